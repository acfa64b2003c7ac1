"""Runs a Windows program under Wine in a private prefix; the Windows build runs its tests with it.
  scripts/wine-run --prefix DIR PROGRAM [ARGS...]   run PROGRAM, exit with its exit code
  scripts/wine-run --prefix DIR --stop              end the prefix's Wine server now
The prefix is made on first use and kept. It uses Wine's null graphics driver, so ordinary windows
work with no display. When Wine cannot start PROGRAM (a DLL it needs is missing or fails to
initialise), the loader's reason is printed; when PROGRAM fails otherwise, Wine's errors meanwhile.
A program finds DLLs beside it, in Wine's system folder and in the folders of WINEPATH (not PATH).
A program whose Wine server ends while it runs (ended from outside, or failed) is ended too, with a
word, when it does not end by itself soon: Wine's processes cannot end without it.
How the prefix's server is started and ended: server.py."""
import os
import select
import signal
import subprocess
import sys
import threading

import output
import server

# How long the output of a program that has ended may take to arrive: a process the program left
# behind may hold the pipe, and must not keep the caller waiting.
DRAIN_SECONDS = 5
# How long a program whose Wine server has ended may take to end too. Its threads that wait on the
# server would wait for good (its main thread gone, the process never ends), so it is ended then.
ORPHAN_SECONDS = 10


def parse(argv):
    """(prefix, stop, watch, program and arguments), or exits as the shell's usage did."""
    prefix = os.environ.get('WINEPREFIX', '')
    stop = watch = False
    args = list(argv)
    while args:
        arg = args[0]
        if arg == '--prefix':
            if len(args) < 2:
                usage_error('--prefix needs a folder')
            prefix = args[1]
            del args[0]
        elif arg == '--stop':
            stop = True
        elif arg == '--watch':  # internal: the watcher of server.py
            watch = True
        elif arg == '--':
            del args[0]
            break
        elif arg in ('-h', '--help'):
            print(__doc__.split('How the')[0].rstrip())
            sys.exit(0)
        else:
            break
        del args[0]
    if not prefix:
        usage_error('no prefix given (--prefix DIR)')
    if not stop and not watch and not args:
        usage_error('no program given')
    return prefix, stop, watch, args


def say(line):
    # As the filter writes: a caller that stopped reading changes no exit status.
    output.write_all(2, (line + '\n').encode('utf-8', 'replace'))


def usage_error(text):
    say('wine-run: ' + text)
    sys.exit(2)


def environment(prefix):
    env = dict(os.environ)
    env['WINEPREFIX'] = prefix
    # Wine's errors go through the filter, not to the caller: they are printed only when the program
    # fails. A crash's messages are not asked for: one of them goes on over a second line, which
    # would reach the caller.
    env['WINEDEBUG'] = '-all,err+all,err-seh'
    # No debugger on a crash (with it a crashed program may exit 0, or hang on a dialog nobody
    # sees), and no offer to install Mono or Gecko.
    env['WINEDLLOVERRIDES'] = 'winedbg.exe=d;mscoree,mshtml='
    # One server for the prefix, whatever the caller's TMPDIR (server.py).
    env['TMPDIR'] = server.SERVER_TMPDIR
    return env


class Parent:
    """The program runs as this process's child: a TERM or HUP is passed on to it, and Ctrl-C or
    Ctrl-\\ at a terminal, which reach the program directly (it is in the same process group), do not
    end the runner before it. A signal the runner ignored from its start the program ignores too."""

    PASSED_ON = (signal.SIGTERM, signal.SIGHUP)
    GIVEN_BACK = (signal.SIGINT, signal.SIGQUIT)

    def __init__(self):
        self.child = None
        self.pending = []
        for sig in self.PASSED_ON:
            signal.signal(sig, self.pass_on)
        for sig in self.GIVEN_BACK:
            # A handler, not SIG_IGN: the program's start restores the default of a handled signal.
            if signal.getsignal(sig) != signal.SIG_IGN:
                signal.signal(sig, lambda *_: None)

    def pass_on(self, sig, _frame):
        if self.child is None:
            self.pending.append(sig)
            return
        try:
            self.child.send_signal(sig)
        except OSError:
            pass

    def start(self, command, env):
        self.child = subprocess.Popen(command, env=env, stderr=subprocess.PIPE)
        for sig in self.pending:
            self.pass_on(sig, None)
        self.pending = []
        return self.child


def process_handle(pid):
    """A descriptor that becomes readable when process pid ends, or None."""
    if pid is None:
        return None
    try:
        return os.pidfd_open(pid)
    except (AttributeError, OSError):
        return None


def wait_for(child, server_handle):
    """The program's exit status, or None when its server ended while it ran and it was ended."""
    own = process_handle(child.pid)
    if own is None or server_handle is None:
        return child.wait()
    try:
        watched = select.poll()
        watched.register(own, select.POLLIN)
        watched.register(server_handle, select.POLLIN)
        ready = [fd for fd, _ in watched.poll()]
        if own not in ready:
            watched.unregister(server_handle)
            if not watched.poll(int(ORPHAN_SECONDS * 1000)):
                child.kill()
                child.wait()
                return None
        return child.wait()
    finally:
        os.close(own)


def run_once(parent, command, env, server_handle=None):
    """(exit status, signal that ended it or 0, Wine's lines); status None when the program's Wine
    server ended while it ran and the program was ended."""
    filter_ = output.OutputFilter()
    child = parent.start(command, env)
    pipe = os.dup(child.stderr.fileno())
    child.stderr.close()
    reader = threading.Thread(target=output.pump, args=(pipe, filter_), daemon=True)
    reader.start()
    code = wait_for(child, server_handle)
    reader.join(DRAIN_SECONDS)
    parent.child = None
    if code is None:
        return None, signal.SIGKILL, filter_.kept
    if code < 0:
        return 128 - code, -code, filter_.kept
    return code, 0, filter_.kept


def run(wine, args, env):
    parent = Parent()
    name = output.program_name(args[0])
    # The server the program finds, which no runner ends while the program runs.
    server_handle = process_handle(server.server_pid(wine))
    for attempt in range(1, output.START_ATTEMPTS + 1):
        status, sig, lines = run_once(parent, [wine.loader] + args, env, server_handle)
        if status is None:
            say("wine-run: Wine's server of %s ended while %s ran, and %s did not end in %g s "
                "without it: ended" % (wine.prefix, name, name, ORPHAN_SECONDS))
            status = 128 + sig
            break
        code = output.failed_to_map(lines, status) if not sig else None
        if code is None or attempt == output.START_ATTEMPTS:
            break
        # The program never ran: started again.
        say('wine-run: Wine could not map its shared user data (%s); starting %s again' % (code, args[0]))
    for line in output.verdict(name, status, sig, lines):
        say(line)
    return status


def main(argv):
    server.keep_callers_locale()
    prefix, stop, watch, args = parse(argv)
    prefix = prefix.rstrip('/') or '/'
    parent_dir = os.path.dirname(prefix) or '.'
    os.makedirs(parent_dir, exist_ok=True)
    prefix = os.path.join(os.path.abspath(parent_dir), os.path.basename(prefix))
    env = environment(prefix)
    os.environ.update(env)
    wine = server.find_wine(prefix)
    if not wine:
        say('wine-run: Wine is not installed (scripts/setup --windows installs it)')
        return 1
    if stop:
        server.stop(wine)
        return 0
    if watch:
        server.watch(wine, float(os.environ.get('WINE_RUN_IDLE', '10')))
        return 0
    running = server.enter(wine, os.path.abspath(__file__))
    if isinstance(running, str):
        say('wine-run: ' + running)
        return 1
    try:
        return run(wine, args, env)
    finally:
        server.touch(wine.active)
        running.close()


if __name__ == '__main__':
    status = main(sys.argv[1:])
    # The filter's thread may still wait on a pipe a process the program left behind holds.
    os._exit(status)
