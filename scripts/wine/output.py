"""What the runner makes of Wine's standard error: the filter that keeps Wine's own lines from the
caller, the loader's reason for a program Wine could not start, the start to make again, and the
runner's last word on a program that failed."""
import os
import re
import select

# Wine's messages are lines "tid:class:channel:function text" on the process's Unix standard error,
# which is also the program's; lines from before a thread exists have no tid.
WINE_LINE = re.compile(rb'^(?:[0-9a-f]{4,8}:)?(?:err|warn|fixme|trace):\w+:')
# A line's beginning that may still become one of Wine's.
WINE_START = re.compile(rb'^(?:[0-9a-f]{1,8}(?::(?:[a-z]{0,5}(?::\w*)?)?)?|[a-z]{1,5}(?::\w*)?)\Z')
KEPT_LINES = 200
# How long a line's beginning that may be Wine's waits for the rest before it counts as the program's:
# a prompt without its line's end reaches the caller before the program has its answer.
HOLD_SECONDS = 0.05


class OutputFilter:
    """Passes the program's output through at once, a begun line included, and keeps the first of
    Wine's lines. feed, pause and finish return the bytes for the caller."""

    def __init__(self):
        self.kept = []
        self.held = b''
        self.at_start = True

    def feed(self, data):
        data = self.held + data
        self.held = b''
        out = []
        lines = data.split(b'\n')
        rest = lines.pop()
        for line in lines:
            line += b'\n'
            if self.at_start and WINE_LINE.match(line):
                if len(self.kept) < KEPT_LINES:
                    self.kept.append(line.decode('utf-8', 'replace'))
            else:
                out.append(line)
            self.at_start = True
        if self.at_start and (WINE_START.match(rest) or WINE_LINE.match(rest)):
            self.held = rest
        elif rest:
            out.append(rest)
            self.at_start = False
        return b''.join(out)

    def undecided(self):
        """Whether a held beginning may still be the program's (a pipe may split Wine's line too)."""
        return bool(self.held) and not WINE_LINE.match(self.held)

    def pause(self):
        """Nothing more came for a while: a held beginning is the program's."""
        if not self.undecided():
            return b''
        out, self.held = self.held, b''
        self.at_start = False
        return out

    def finish(self):
        if self.held and not self.undecided():
            return self.feed(b'\n')  # Wine's line without its end
        out, self.held = self.held, b''
        return out


def write_all(fd, data):
    while data:
        try:
            data = data[os.write(fd, data):]
        except BlockingIOError:
            select.select([], [fd], [])
        except OSError:
            return


def pump(source, filter_, target=2):
    """Filters the pipe source into target until its end; closes source."""
    try:
        while True:
            ready, _, _ = select.select([source], [], [], HOLD_SECONDS if filter_.undecided() else None)
            if not ready:
                write_all(target, filter_.pause())
                continue
            data = os.read(source, 65536)
            if not data:
                break
            write_all(target, filter_.feed(data))
        write_all(target, filter_.finish())
    finally:
        os.close(source)


LOADER_FAILED = re.compile(
    r'^(\w+):err:module:LdrInitializeThunk .* for L"(?:[^"]*\\)?([^"\\]+)" failed, status ([0-9a-f]+)')


def program_name(program):
    return os.path.basename(program.replace('\\', '/'))


def loader_reason(lines, name, status):
    """The loader's lines of the thread that could not start name, when its status is the exit
    status: a program may exit with 53 (0xc0000135, a DLL not found) or 66 (0xc0000142, a DLL that
    failed to initialise) itself, so only the loader's word for this program counts."""
    for i, line in enumerate(lines):
        found = LOADER_FAILED.match(line)
        if not found:
            continue
        tid, program, code = found.group(1), found.group(2), int(found.group(3), 16)
        if (code & 0xff) != status or program.lower() not in (name.lower(), name.lower() + '.exe'):
            return []
        own = re.compile('^' + re.escape(tid) + r':err:module:\w+ (.*)$')
        return [m.group(1) for m in map(own.match, lines[:i + 1]) if m]
    return []


SHARED_DATA_FAILED = re.compile(r'^err:virtual:virtual_alloc_first_teb .*failed to map the shared user data')
START_ATTEMPTS = 3


def failed_to_map(lines, status):
    """The code when Wine ended the start before the program ran, unable to map its shared user data
    at its fixed address (now and then the address is taken); None otherwise."""
    if status != 1 or not lines or not SHARED_DATA_FAILED.match(lines[0]):
        return None
    code = re.search(r'c[0-9a-f]{7}', lines[0])
    return code.group(0) if code else ''


def verdict(name, status, signal, lines):
    """The runner's lines on a program that ended with status (or of signal), given Wine's lines."""
    if status == 0 and not signal:
        return []
    reason = [] if signal else loader_reason(lines, name, status)
    if reason:
        said = ['wine-run: Wine could not start %s:' % name] + ['  ' + r for r in reason]
        if status == 53:
            said.append("wine-run: a program finds its DLLs beside it, in Wine's system folder, "
                        "or in the folders of WINEPATH (Z:\\ paths)")
        return said
    # The program's own failure, or Wine's (a process Wine ends gets SIGQUIT), which its errors may
    # explain. Said either way: a program that printed nothing shows at least that.
    if signal:
        said = "wine-run: Wine's process for %s was ended by signal %d" % (name, signal)
    else:
        said = 'wine-run: %s ended with status %d' % (name, status)
    if not lines:
        return [said]
    return [said + "; Wine's errors meanwhile:"] + ['  ' + l.rstrip('\n') for l in lines[:40]]
