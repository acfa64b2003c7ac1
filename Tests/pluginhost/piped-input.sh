#!/bin/sh
# pluginhost with its standard input piped by a shell, as a user pipes commands into it. Under
# Wine such a pipe is the shell's own, not one that a Windows program makes (which the tests of
# the Program runner give it).
#   piped-input.sh [RUNNER...] PLUGINHOST    RUNNER: what starts a program of the build (Wine)
set -u
[ $# -ge 1 ] || { echo "usage: piped-input.sh [RUNNER...] PLUGINHOST" >&2; exit 2; }
status=0
out=$(mktemp)
trap 'rm -f "$out"' EXIT

# expect WHAT TEXT...: each text is in what the last run printed.
expect() {
  what=$1
  shift
  for text in "$@"; do
    if ! grep -qF -- "$text" "$out"; then
      echo "FAIL: $what: \"$text\" is not in:" >&2
      cat "$out" >&2
      status=1
    fi
  done
}

# The lines run one after the other; none after quit.
printf 'status\nlist\nquit\nload clock\n' | timeout 60 "$@" shell >"$out" 2>&1
echo "shell: exit status $?" >>"$out"
expect "shell" "Loaded: Resident (resident)" "clock: Clock" "shell: exit status 0"
if grep -qF "Loaded Clock" "$out"; then
  echo "FAIL: shell ran a line after quit" >&2
  status=1
fi

# A piped q ends run.
printf 'q' | timeout 60 "$@" run clock >"$out" 2>&1
echo "run: exit status $?" >>"$out"
expect "run" "Ended by the user." "run: exit status 0"
exit $status
