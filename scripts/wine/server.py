"""The prefix's Wine server, started and ended only by the runner, always under the prefix's lock, so
no program starts while the prefix is made or while the server is starting or ending:
  1. The first caller makes the prefix; everyone else waits on the lock meanwhile.
  2. A caller that finds no server starts one, starts the session's background processes detached
     (they would otherwise keep the caller's output open), and starts a watcher; each running
     program holds a shared lock on "DIR.active" from before the lock is released until it ends.
  3. The watcher ends the server once no program has run for a few seconds; it checks that under
     the same lock, so a program that starts meanwhile finds either the server or none. The server
     would end by itself only long after that, should the watcher be gone.
Python opens every file not inheritable, so Wine's long-lived processes hold none of the locks.
Every Wine process of a prefix must find the same server: Wine looks for it in a folder below TMPDIR
(named in the prefix's file "wineserver" by this system's Wine, keyed by the prefix folder's device
and inode), so the runner gives them all one TMPDIR, whatever the caller's. A program started with
another would get a second server of its own, which the watcher and --stop never end."""
import fcntl
import os
import shutil
import signal
import struct
import subprocess
import sys
import time

# Seconds the server lives on by itself: only a server whose watcher is gone (or whose prefix was
# deleted) gets that far.
ORPHAN_SECONDS = 600
# Every other caller waits while the prefix is made (it takes seconds) or the session starts.
MAKE_SECONDS = 300
SESSION_SECONDS = 120
# As scripts/wine-run starts the runner.
PYTHON_OPTIONS = ['-B', '-E', '-S']
# The TMPDIR of every Wine process the runner starts.
SERVER_TMPDIR = '/tmp'


class Wine:
    """The loader and server of this machine, and the files of one prefix."""

    def __init__(self, prefix, loader, server):
        self.prefix = prefix
        self.loader = loader
        self.server = server
        self.lock = prefix + '.lock'
        self.active = prefix + '.active'
        self.watcher = prefix + '.watcher'
        self.ready = os.path.join(prefix, '.wine-run-ready')


def keep_callers_locale():
    """Undoes what Python's start did to the locale variables where the caller's locale is C: it
    sets LC_CTYPE for itself, which Wine, its processes and the program would inherit (Wine takes
    its language and code page from them). The caller's own environment is the process's first."""
    with open('/proc/self/environ', 'rb') as f:
        first = dict(entry.partition(b'=')[::2] for entry in f.read().split(b'\0') if entry)
    if b'LC_CTYPE' in first:
        os.environb[b'LC_CTYPE'] = first[b'LC_CTYPE']
    else:
        os.environb.pop(b'LC_CTYPE', None)


def find_wine(prefix):
    """The system's Wine, or the one WINE_RUN_LOADER and WINE_RUN_SERVER name."""
    loader = os.environ.get('WINE_RUN_LOADER') or '/usr/lib/wine/wine64'
    if not os.access(loader, os.X_OK):
        loader = shutil.which('wine64')
    server = os.environ.get('WINE_RUN_SERVER') or shutil.which('wineserver') or '/usr/lib/wine/wineserver'
    if not loader or not os.access(server, os.X_OK):
        return None
    return Wine(prefix, loader, server)


def lock(path, how=fcntl.LOCK_EX):
    """The open file holding a lock on path (flock, as flock(1) takes it), or None when how has
    LOCK_NB and another holds it."""
    held = open(path, 'a')
    try:
        fcntl.flock(held, how)
    except BlockingIOError:
        held.close()
        return None
    return held


def is_free(path):
    held = lock(path, fcntl.LOCK_EX | fcntl.LOCK_NB)
    if held:
        held.close()
    return held is not None


def touch(path):
    with open(path, 'a'):
        os.utime(path)


def detached(command, seconds=None):
    """Runs command with no standard files of the caller's, in a session of its own; after
    seconds its processes are ended. The exit status, or None when the time was up."""
    child = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        return child.wait(seconds)
    except subprocess.TimeoutExpired:
        for sig, grace in ((signal.SIGTERM, 10), (signal.SIGKILL, None)):
            try:
                os.killpg(child.pid, sig)
            except ProcessLookupError:
                pass
            try:
                child.wait(grace)
                break
            except subprocess.TimeoutExpired:
                pass
        return None


def start_server(wine):
    """True when a new server was started (its status 0; 2: one is running)."""
    return detached([wine.server, '-p%d' % ORPHAN_SECONDS]) == 0


def server_pid(wine):
    """The process id of the prefix's running server, or None: the server holds a lock on the file
    "lock" in its folder, which is TMPDIR's folder named in the prefix's "wineserver" (this system's
    Wine) or /tmp/.wine-UID (Wine's own layout), then "server-DEV-INODE" of the prefix folder."""
    try:
        with open(os.path.join(wine.prefix, 'wineserver')) as f:
            top = os.path.join(SERVER_TMPDIR, f.read().strip())
    except OSError:
        top = '/tmp/.wine-%d' % os.getuid()
    try:
        st = os.stat(wine.prefix)
        fd = os.open(os.path.join(top, 'server-%x-%x' % (st.st_dev, st.st_ino), 'lock'), os.O_RDWR)
    except OSError:
        return None
    try:
        # struct flock: type, whence, start, length, pid
        asked = struct.pack('hhqqi4x', fcntl.F_WRLCK, os.SEEK_SET, 0, 0, 0)
        kind, _, _, _, pid = struct.unpack('hhqqi4x', fcntl.fcntl(fd, fcntl.F_GETLK, asked))
    except OSError:
        return None
    finally:
        os.close(fd)
    return pid if kind != fcntl.F_UNLCK and pid > 0 else None


def stop_server(wine):
    if os.path.isdir(wine.prefix):
        for flag in ('-k', '-w'):
            subprocess.run([wine.server, flag], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)


def stop_watcher(wine):
    try:
        with open(wine.watcher) as f:
            pid = int(f.read().strip() or 0)
    except (OSError, ValueError):
        return
    # Only a watcher still holding its lock is ours; a stale file may name another process.
    if not pid or is_free(wine.watcher):
        return
    try:
        with open('/proc/%d/cmdline' % pid, 'rb') as f:
            command = f.read().replace(b'\0', b' ').decode('utf-8', 'replace')
    except OSError:
        return
    if ('--prefix %s --watch' % wine.prefix) in command:
        try:
            os.kill(pid, signal.SIGTERM)
        except OSError:
            pass


def stop(wine):
    with lock(wine.lock):
        stop_watcher(wine)
        stop_server(wine)


def watch(wine, idle, poll=1.0):
    """The watcher of step 3: ends the server once no program has run for idle seconds."""
    own = lock(wine.watcher, fcntl.LOCK_EX | fcntl.LOCK_NB)
    if not own:
        return  # another watcher has the prefix
    with open(wine.watcher, 'w') as f:
        f.write('%d\n' % os.getpid())
    while True:
        time.sleep(poll)
        try:
            last = os.stat(wine.active).st_mtime
        except OSError:
            last = 0
        if time.time() - last < idle:
            continue
        with lock(wine.lock):
            # No program holds the shared lock, and none can start while this one holds the prefix's.
            running = lock(wine.active, fcntl.LOCK_EX | fcntl.LOCK_NB)
            if running:
                stop_server(wine)
                # Free before the prefix's lock, so the next caller starts a new watcher.
                own.close()
                running.close()
                return


def make_prefix(wine):
    """The prefix with Wine's null graphics driver; an error text, or None."""
    stop_server(wine)
    shutil.rmtree(wine.prefix, ignore_errors=True)
    os.makedirs(wine.prefix, exist_ok=True)
    # Where Wine keys the server by the folder alone, a new folder may repeat a deleted one's device
    # and inode, and a server still running for that one would answer for this one.
    stop_server(wine)
    start_server(wine)
    status = detached([wine.loader, 'reg.exe', 'add', r'HKCU\Software\Wine\Drivers', '/v', 'Graphics',
                       '/d', 'null', '/f'], MAKE_SECONDS)
    if status != 0:
        stop_server(wine)
        return 'Wine could not make the prefix %s' % wine.prefix
    # The server writes the registry out when it ends; only then is the prefix complete.
    stop_server(wine)
    try:
        with open(os.path.join(wine.prefix, 'user.reg'), encoding='utf-8', errors='replace') as f:
            kept = '"Graphics"="null"' in f.read()
    except OSError:
        kept = False
    if not kept:
        return 'the Wine prefix %s did not keep its graphics setting' % wine.prefix
    touch(wine.ready)
    return None


def start_watcher(wine, runner):
    # Its own session and no parent that waits for it, so neither a test's time limit nor a closed
    # terminal ends it.
    # setsid -f leaves it without the caller as its parent: a test's time limit ends the test's
    # processes and their children.
    subprocess.run(['setsid', '-f', sys.executable] + PYTHON_OPTIONS + [runner, '--prefix', wine.prefix, '--watch'],
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def enter(wine, runner):
    """Steps 1 and 2: the prefix made, the server running and watched. The shared lock a program holds
    while it runs (close it when the program has ended), or an error text."""
    with lock(wine.lock):
        if not os.path.isfile(wine.ready):
            error = make_prefix(wine)
            if error:
                return error
        if start_server(wine):
            if detached([wine.loader, 'reg.exe', 'query', r'HKCU\Software\Wine\Drivers'], SESSION_SECONDS) != 0:
                stop_server(wine)
                return 'Wine could not start its session in %s' % wine.prefix
        if is_free(wine.watcher):
            start_watcher(wine, runner)
        running = lock(wine.active, fcntl.LOCK_SH)
        touch(wine.active)
    return running
