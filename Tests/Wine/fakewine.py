"""Stands in for Wine's loader and server in the unit tests (the runner takes them from
WINE_RUN_LOADER and WINE_RUN_SERVER). Every call is logged, one line each, in WINEPREFIX.log.
  fakewine.py server -pN|-k|-w          0 for -p when no server runs (2: one does), as the server
  fakewine.py loader reg.exe add|query  writes the prefix's user.reg for add, after
                                        FAKE_WINE_REG_SECONDS
  fakewine.py loader PROGRAM MODE ...   MODE:
     replay FILE STATUS     FILE's bytes on standard error, "ran" on standard output, exit STATUS
     map-fails FILE N       the first N starts (counted in FILE) print Wine's line of a start
                            that could not map its shared user data and end with status 1
     environment NAME...    prints NAME=value (or NAME unset) for each, as it was given
     wait                   prints its SIGINT disposition, then waits for a signal; a TERM or
                            HUP is answered "got N" with exit 7 when it was asked to catch"""
import os
import signal
import sys
import time


def log(words):
    with open(os.environ['WINEPREFIX'] + '.log', 'a') as f:
        f.write(' '.join(words) + '\n')


def server(flag):
    running = os.environ['WINEPREFIX'] + '.server'
    if flag.startswith('-p'):
        if os.path.exists(running):
            return 2
        open(running, 'w').close()
        return 0
    if flag == '-k' and os.path.exists(running):
        os.remove(running)
    return 0


def loader(args):
    prefix = os.environ['WINEPREFIX']
    if args[:2] == ['reg.exe', 'add']:
        delay = float(os.environ.get('FAKE_WINE_REG_SECONDS', '0'))
        time.sleep(delay)
        with open(os.path.join(prefix, 'user.reg'), 'w') as f:
            f.write('[Software\\\\Wine\\\\Drivers]\n"Graphics"="null"\n')
        return 0
    if args[:2] == ['reg.exe', 'query']:
        return 0
    mode, rest = args[1], args[2:]
    if mode == 'replay':
        with open(rest[0], 'rb') as f:
            os.write(2, f.read())
        print('ran', flush=True)
        return int(rest[1])
    if mode == 'map-fails':
        starts = 1
        if os.path.exists(rest[0]):
            with open(rest[0]) as f:
                starts = int(f.read()) + 1
        with open(rest[0], 'w') as f:
            f.write(str(starts))
        if starts <= int(rest[1]):
            os.write(2, b'err:virtual:virtual_alloc_first_teb wine: failed to map the shared user data: c0000018\n')
            return 1
        print('started %d times' % starts, flush=True)
        return 0
    if mode == 'environment':
        # As it was given: this Python's own start may have set LC_CTYPE.
        with open('/proc/self/environ', 'rb') as f:
            given = dict(e.decode().partition('=')[::2] for e in f.read().split(b'\0') if e)
        for name in rest:
            print('%s=%s' % (name, given[name]) if name in given else name + ' unset')
        return 0
    if mode == 'wait':
        if 'catch' in rest:
            for sig in (signal.SIGTERM, signal.SIGHUP):
                signal.signal(sig, lambda n, _: (print('got %d' % n, flush=True), os._exit(7)))
        ignored = signal.getsignal(signal.SIGINT) == signal.SIG_IGN
        if not ignored:
            signal.signal(signal.SIGINT, signal.SIG_DFL)  # ended by it, as a program is
        print('SIGINT ' + ('ignored' if ignored else 'default'), flush=True)
        while True:
            time.sleep(1)
    return 2


if __name__ == '__main__':
    log(sys.argv[1:])
    sys.exit(server(sys.argv[2]) if sys.argv[1] == 'server' else loader(sys.argv[2:]))
