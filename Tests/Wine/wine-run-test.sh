#!/usr/bin/env bash
# The runner's test, in one of two parts:
#   wine-run-test.sh loader RUNNER PREFIX FOLDER   the loader's reasons, and output passed through
#   wine-run-test.sh starts RUNNER PREFIX FOLDER   programs started at once on a new prefix, and
#                                                  while the prefix's server is being ended
# FOLDER is this folder's build folder (the programs); PREFIX is deleted by "starts".
set -uo pipefail
mode="$1"
runner="$2"
prefix="$3"
dir="$4"
failed=0
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

fail() {
  echo "FAILED: $*"
  failed=1
}

# Windows' form of a Linux path, as WINEPATH takes it.
winpath() { printf 'Z:%s' "${1//\//\\}"; }

# check NAME STATUS STDOUT STDERR...: runs the command in $cmd (array) and compares. STDOUT is the
# whole output without carriage returns; each STDERR word must be in the error output (one that
# starts with ! must not), and none given means the error output must be empty.
check() {
  local name="$1" want_status="$2" want_out="$3"
  shift 3
  local status=0
  timeout 120 "${cmd[@]}" >"$work/out" 2>"$work/err" </dev/null || status=$?
  local out
  out="$(tr -d '\r' <"$work/out")"
  [ "$status" -eq "$want_status" ] || fail "$name: exit status $status, expected $want_status"
  [ "$out" = "$want_out" ] || fail "$name: printed [$out], expected [$want_out]"
  if [ $# -eq 0 ]; then
    [ ! -s "$work/err" ] || fail "$name: error output [$(cat "$work/err")], expected none"
  fi
  local word
  for word in "$@"; do
    if [ "${word#!}" != "$word" ]; then
      ! grep -qF -- "${word#!}" "$work/err" || fail "$name: error output [$(cat "$work/err")] names [${word#!}]"
    else
      grep -qF -- "$word" "$work/err" || fail "$name: error output [$(cat "$work/err")] does not name [$word]"
    fi
  done
}

loader() {
  local needs=RunnerNeedsDep.exe
  # name | status | output | environment | program and arguments | what the error output names
  local cases=(
    "beside it|0|dep 42||ok/$needs|"
    "missing|53|||missing/$needs|could not start $needs;RunnerDep.dll;WINEPATH"
    "missing below it|53|||nested/$needs|could not start $needs;RunnerInner.dll"
    "failing to initialise|66|||initfail/$needs|could not start $needs;\"RunnerDep.dll\" failed to initialize"
    "found through WINEPATH|0|dep 42|WINEPATH=$(winpath "$dir/ok")|missing/$needs|"
    "its own status 53|53|probe 53||probe/RunnerProbe.exe exit 53|ended with status 53;!could not start"
    "its own status 66|66|probe 66||probe/RunnerProbe.exe exit 66|ended with status 66;!could not start"
    "a load that fails while it runs|0|load failed 126||probe/RunnerProbe.exe load $(winpath "$dir/nested/RunnerDep.dll")|"
    "failing after a load that failed|3|load failed 126||probe/RunnerProbe.exe load $(winpath "$dir/nested/RunnerDep.dll") 3|ended with status 3;RunnerInner.dll"
    "Wine failing to map its shared data twice|0|started 3 times||probe/RunnerProbe.exe map-fails $(winpath "$work/twice") 2|could not map its shared user data (c0000018); starting"
    "Wine failing to map its shared data each time|1|||probe/RunnerProbe.exe map-fails $(winpath "$work/always") 9|ended with status 1;failed to map the shared user data"
  )
  local row name status out env program names
  for row in "${cases[@]}"; do
    IFS='|' read -r name status out env program names <<<"$row"
    read -r -a program <<<"$program"
    program[0]="$dir/${program[0]}"
    cmd=(env ${env:+"$env"} "$runner" --prefix "$prefix" "${program[@]}")
    local words=()
    [ -z "$names" ] || IFS=';' read -r -a words <<<"$names"
    check "$name" "$status" "$out" "${words[@]}"
  done

  # A question without its line's end reaches the caller before the program has its answer.
  mkfifo "$work/in" "$work/err-pipe"
  exec 4<>"$work/in"
  "$runner" --prefix "$prefix" "$dir/probe/RunnerProbe.exe" prompt <"$work/in" 2>"$work/err-pipe" >"$work/out" &
  local pid=$! question=""
  exec 5<"$work/err-pipe"
  IFS= read -r -N 6 -t 60 question <&5
  [ "$question" = "name? " ] || fail "prompt: the question [$question] did not arrive before the answer"
  echo Ann >&4
  wait "$pid" || fail "prompt: exit status $?"
  exec 4>&- 5<&-
  [ "$(tr -d '\r' <"$work/out")" = "hello Ann" ] || fail "prompt: printed [$(cat "$work/out")]"
}

# run_together COUNT BASE: COUNT programs started at once, program k exiting with BASE+k.
run_together() {
  local count="$1" base="$2" k pids=()
  for k in $(seq "$count"); do
    timeout 120 "$runner" --prefix "$prefix" "$dir/probe/RunnerProbe.exe" exit $((base + k)) \
      >"$work/out.$k" 2>"$work/err.$k" </dev/null &
    pids+=($!)
  done
  for k in $(seq "$count"); do
    local status=0
    wait "${pids[k - 1]}" || status=$?
    [ "$status" -eq $((base + k)) ] && [ "$(tr -d '\r' <"$work/out.$k")" = "probe $((base + k))" ] ||
      fail "$3: program $k of $count: exit status $status, printed [$(cat "$work/out.$k")], error output [$(cat "$work/err.$k")]"
  done
}

starts() {
  "$runner" --prefix "$prefix" --stop
  rm -rf "$prefix"
  run_together 12 10 "new prefix"

  # The watcher ends the server a second after the last program; programs are started the moment
  # it holds the prefix's lock to do so (or, should that moment be missed, once it is done).
  export WINE_RUN_IDLE=1
  local round caught=0
  for round in 1 2 3 4 5; do
    run_together 1 0 "before the end, round $round"
    local deadline=$((SECONDS + 60)) state=""
    while [ $SECONDS -lt $deadline ]; do
      if ! flock -n "$prefix.lock" true; then state=ending; break; fi
      if flock -n "$prefix.watcher" true; then state=ended; break; fi
      sleep 0.01
    done
    [ -n "$state" ] || fail "round $round: the server was not ended within 60 s of its last program"
    [ "$state" = ending ] && caught=$((caught + 1))
    run_together 3 30 "while the server ends ($state), round $round"
  done
  echo "programs started while the server was being ended in $caught of 5 rounds"
  "$runner" --prefix "$prefix" --stop
  rm -rf "$prefix"
}

case "$mode" in
  loader) loader ;;
  starts) starts ;;
  *) echo "wine-run-test.sh: unknown part $mode" >&2; exit 2 ;;
esac
[ "$failed" -eq 0 ] && echo "passed"
exit "$failed"
