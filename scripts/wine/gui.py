"""Hosts under a virtual display: Windows builds under Wine with its X11 graphics driver, on an
Xvfb of its own, checked on screenshots of their windows.
  scripts/gui-test --exe BIN/pluginhost.exe --out FOLDER [--prefix DIR] [--hello LIBRARY]
  scripts/gui-test --host win32host --exe APP/Win32Host.exe --out FOLDER [--prefix DIR]
The first checks pluginhost's frame (with --hello also the guide's Hello plug-in, whose window
draws nothing, in an application folder of its own); the second the plain C host of
Tests/HostInterface showing the clock, closed from outside. FOLDER keeps the screenshots of a failed
run. Exit status 0 passed, 1 failed, 77 skipped (no Xvfb could be started here). The prefix
(default: a "wine-gui" folder beside FOLDER's parent) is one of its own, as the other Windows tests
run with Wine's null driver; two runs must not share one at the same time."""
import glob
import os
import select
import shutil
import subprocess
import sys
import time

import server

HERE = os.path.dirname(os.path.abspath(__file__))
WINE_RUN = os.path.join(os.path.dirname(HERE), 'wine-run')
TOOLS = ('Xvfb', 'xwininfo', 'xprop', 'import', 'convert')
# The frame's title starts with it.
TITLES = {'pluginhost': 'pluginhost', 'win32host': 'Win32Host'}
# Seconds a step may take at most; every wait polls.
LIMIT = 60
# Each X client call has a limit of its own: a capture of a window that is not mapped yet, or goes
# meanwhile, can block in import.
X_CALL_SECONDS = 5
SAMPLE_COLOURS = ('2f7fd0', 'e08a1e', '8a3fc0', 'c03030', '3a9a50', '607080')


def usage_error(text):
    print('gui-test: ' + text, file=sys.stderr)
    sys.exit(2)


def parse(argv):
    options = {'exe': '', 'out': '', 'prefix': '', 'host': 'pluginhost', 'hello': ''}
    args = list(argv)
    while args:
        arg = args.pop(0)
        if arg in ('-h', '--help'):
            print(__doc__)
            sys.exit(0)
        if not arg.startswith('--') or arg[2:] not in options:
            usage_error('unknown option ' + arg)
        options[arg[2:]] = args.pop(0) if args else ''
    if not options['exe'] or not options['out']:
        usage_error('--exe and --out are needed')
    if options['host'] not in TITLES:
        usage_error('unknown host %s (pluginhost or win32host)' % options['host'])
    if not options['prefix']:
        options['prefix'] = os.path.join(os.path.dirname(options['out']), 'wine-gui')
    return options


def wait_until(condition, seconds=LIMIT, pause=0.1):
    """condition's last value: polled until it is true or seconds have passed."""
    deadline = time.monotonic() + seconds
    while True:
        value = condition()
        if value or time.monotonic() >= deadline:
            return value
        time.sleep(pause)


def tool(command, seconds=X_CALL_SECONDS):
    """A tool's standard output, or None when it failed or took too long."""
    try:
        done = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, timeout=seconds)
    except (subprocess.TimeoutExpired, OSError):
        return None
    return done.stdout.decode('utf-8', 'replace') if done.returncode == 0 else None


def number(text):
    try:
        return int(float(text.strip()))
    except (AttributeError, ValueError):
        return 0


def frame_in_tree(tree, title):
    """The X window whose title starts with title, in xwininfo -root -tree's text, or None. The title
    is the first quoted field of a line; the program's name comes later on every line of its windows
    (its input method's window too), so it must not count."""
    for line in (tree or '').splitlines():
        fields = line.split()
        if len(fields) >= 2 and fields[1].startswith('"' + title):
            return fields[0]
    return None


def icon_pixels(xprop_text, rrggbb):
    """Pixels of colour RRGGBB in an icon as xprop gives _NET_WM_ICON (width, height, then ARGB)."""
    value = (xprop_text or '').partition('=')[2]
    wanted = int('ff' + rrggbb, 16)
    return sum(1 for word in value.replace(' ', '').split(',') if word.strip().isdigit() and int(word) == wanted)


# ImageMagick's views of a region WxH+X+Y of an image; 0 when it cannot tell.
def count_colour(image, region, colour):
    """Pixels of colour (with a small tolerance)."""
    return number(tool(['convert', image, '-crop', region, '+repage', '-fuzz', '8%', '-fill', 'black',
                        '+opaque', colour, '-fill', 'white', '-opaque', colour,
                        '-format', '%[fx:round(mean*w*h)]', 'info:'], LIMIT))


def colours_in(image, region):
    return number(tool(['convert', image, '-crop', region, '+repage', '-format', '%k', 'info:'], LIMIT))


def dark_pixels(image, region):
    """Pixels darker than middle grey."""
    return number(tool(['convert', image, '-crop', region, '+repage', '-colorspace', 'gray', '-threshold', '50%',
                        '-negate', '-format', '%[fx:round(mean*w*h)]', 'info:'], LIMIT))


def dark_height(image, region):
    """The height of what the dark pixels cover (1 or 0 for none)."""
    return number(tool(['convert', image, '-crop', region, '+repage', '-colorspace', 'gray', '-threshold', '50%',
                        '-trim', '-format', '%h', 'info:'], LIMIT))


def same_region(first, second, region):
    return (tool(['convert', first, second, '-crop', region, '+repage', '-compose', 'difference', '-composite',
                  '-format', '%[fx:maxima==0]', 'info:'], LIMIT) or '').strip() == '1'


# pluginhost's frame is 960 pixels wide with the list in its left 320; the view is right of it, below
# the buttons. Regions leave the frame's border and title some room.
LIST_REGION = '300x520+0+40'
VIEW_REGION = '560x420+360+90'
# The C host's window is 640x480 with Wine's title bar at its top; the view fills the rest, the
# clock's caption strip its top 30 pixels and the time below, drawn large.
TIME_REGION = '600x380+20+70'


def icons_shown(image):
    """Whether every sample's icon colour shows in the list."""
    return all(count_colour(image, LIST_REGION, '#' + c) >= 200 for c in SAMPLE_COLOURS)


def start_xvfb(log_path):
    """(Xvfb's process, display number) on a free display, which it names once it is ready; the
    display is None when it did not start."""
    read_end, write_end = os.pipe()
    with open(log_path, 'wb') as log:
        xvfb = subprocess.Popen(['Xvfb', '-displayfd', str(write_end), '-screen', '0', '1280x900x24',
                                 '-nolisten', 'tcp'], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=log, pass_fds=(write_end,))
    os.close(write_end)
    named = b''
    deadline = time.monotonic() + 20
    while not named.endswith(b'\n') and time.monotonic() < deadline:
        ready, _, _ = select.select([read_end], [], [], max(0, deadline - time.monotonic()))
        data = os.read(read_end, 64) if ready else b''
        if not data:
            break
        named += data
    os.close(read_end)
    return xvfb, named.decode().strip() or None


def make_hello_app(folder, exe, hello):
    """The guide's Hello in an application folder of its own: the host, its DLLs and the
    framework's probe program, the plug-in in plugins/ with its descriptor. The host in it, or None
    when it could not be made."""
    try:
        os.makedirs(os.path.join(folder, 'plugins'), exist_ok=True)
        beside = os.path.dirname(exe)
        for f in [exe] + glob.glob(os.path.join(beside, '*.dll')) + glob.glob(os.path.join(beside, 'PluginProbe.exe')):
            shutil.copy(f, folder)
        shutil.copy(hello, os.path.join(folder, 'plugins'))
    except OSError:
        return None
    with open(os.path.join(folder, 'plugins.xml'), 'w') as f:
        f.write('<plugins><folder path="plugins"/><plugin id="hello" active="yes"/></plugins>\n')
    with open(os.path.join(folder, 'plugins', 'hello.xml'), 'w') as f:
        f.write('<plugin id="hello" active="yes"><dll name="%s"/></plugin>\n' % os.path.basename(hello))
    return os.path.join(folder, os.path.basename(exe))


class Driver:
    """One run: the display, the prefix, the host being checked and what failed."""

    def __init__(self, options):
        self.exe = options['exe']
        self.prefix = options['prefix']
        self.title = TITLES[options['host']]
        self.out = options['out']
        self.failed = False
        self.host = None
        self.host_out = None
        self.window = None
        self.ended = None

    def fail(self, text):
        print('FAILED: ' + text, flush=True)
        self.failed = True

    def wine(self, args, **files):
        return subprocess.Popen([WINE_RUN, '--prefix', self.prefix] + list(args), **files)

    def wine_quietly(self, *args):
        return self.wine(args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL).wait() == 0

    def stop_wine(self):
        subprocess.run([WINE_RUN, '--prefix', self.prefix, '--stop'], stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def switch_to_x11(self):
        """The prefix is made with the null driver; these tests switch it to the X11 one, unmanaged,
        so that showing and hiding a window needs no window manager."""
        if not (self.wine_quietly('reg.exe', 'add', r'HKCU\Software\Wine\Drivers', '/v', 'Graphics', '/d', 'x11', '/f')
                and self.wine_quietly('reg.exe', 'add', r'HKCU\Software\Wine\X11 Driver', '/v', 'Managed',
                                      '/d', 'N', '/f')):
            return False
        # The session's desktop process keeps the driver it started with: the next program starts a new one.
        self.stop_wine()
        return True

    def frame_window(self):
        return frame_in_tree(tool(['xwininfo', '-root', '-tree']), self.title)

    def host_output(self):
        with open(os.path.join(self.out, 'host.out'), errors='replace') as f:
            return f.read().rstrip('\n')

    def start_host(self, args, exe=None):
        """Starts the host with args in the background and waits for its frame."""
        # The frame of the host before may still be on the display for a moment: not that one.
        wait_until(lambda: not self.frame_window())
        self.host_out = open(os.path.join(self.out, 'host.out'), 'w')
        self.host = self.wine([exe or self.exe] + list(args), stdin=subprocess.DEVNULL, stdout=self.host_out,
                              stderr=subprocess.STDOUT)
        def appeared():
            self.window = self.frame_window()
            return self.window or self.host.poll() is not None
        wait_until(appeared)
        return bool(self.window)

    def wait_host(self, seconds):
        """Whether the host ended by itself within seconds; its status in ended."""
        try:
            status = self.host.wait(seconds)
            self.ended = 128 - status if status < 0 else status
            ended_in_time = True
        except subprocess.TimeoutExpired:
            self.end_host()
            self.ended = 'timeout'
            ended_in_time = False
        self.host = None
        self.host_out.close()
        return ended_in_time

    def check_end(self, late, seconds=30):
        if not self.wait_host(seconds):
            self.fail(late)
        elif self.ended != 0:
            self.fail('the host ended with status %s: %s' % (self.ended, self.host_output()))

    def no_frame(self, what='no frame window'):
        self.fail('%s appeared within %d seconds: %s' % (what, LIMIT, self.host_output()))
        # Not left running into the next check.
        if self.host.poll() is None:
            self.end_host()
        self.host = None
        self.host_out.close()

    def capture(self, image):
        """Saves the frame in image; a frame that is not mapped yet is waited for."""
        return wait_until(lambda: tool(['import', '-window', self.window, image]) is not None)

    def capture_change(self, first, second, region):
        """Captures the frame into second until its region is not one colour and differs from first's:
        another second, another picture."""
        def changed():
            self.capture(second)
            return colours_in(second, region) > 2 and not same_region(first, second, region)
        return wait_until(changed, pause=0.2)

    def shot(self, name):
        return os.path.join(self.out, name)

    # ---- pluginhost's frame ----
    def check_clock(self):
        print('== gui --load clock --start', flush=True)
        if not self.start_host(['gui', '--load', 'clock', '--start', '--screenshot', self.shot('clock.png'),
                                '--after', '8']):
            return self.no_frame()
        first, second = self.shot('clock-1.png'), self.shot('clock-2.png')
        # The icon of every sample in the list, once the frame has painted.
        wait_until(lambda: not self.capture(first) or icons_shown(first))
        for colour in SAMPLE_COLOURS:
            n = count_colour(first, LIST_REGION, '#' + colour)
            if n < 200:
                self.fail('the icon colour #%s shows in %d pixels of the list, fewer than 200' % (colour, n))
        # The view shows the clock: not one colour, and another second another picture.
        if not self.capture_change(first, second, VIEW_REGION):
            self.fail("the clock's region did not change within %d seconds" % LIMIT)
        if colours_in(second, VIEW_REGION) <= 2:
            self.fail('the view is blank')
        # The screenshot closes the frame: the host ends by itself with status 0, every library freed.
        self.check_end('the host did not end within 30 seconds after its screenshot')
        if tool(['identify', self.shot('clock.png')], LIMIT) is None:
            self.fail("the host's own screenshot is not a readable PNG")

    def check_counter(self):
        print('== gui --load counter --start', flush=True)
        if not self.start_host(['gui', '--load', 'counter', '--start', '--screenshot', self.shot('counter.png'),
                                '--after', '8']):
            return self.no_frame()
        bar = [0, 0]  # filled pixels first seen, captures made

        def grew():
            bar[1] += 1
            image = self.shot('counter-%d.png' % bar[1])
            self.capture(image)
            n = count_colour(image, VIEW_REGION, '#e08a1e')
            if bar[0] > 0 and n > bar[0]:
                return True
            if n > 0:
                bar[0] = n
            return False
        if not wait_until(grew):
            self.fail("the counter's bar did not grow within %d seconds (filled: %d pixels)" % (LIMIT, bar[0]))
        self.check_end('the host did not end within 30 seconds after its screenshot')

    def check_farewell(self):
        # A granted exit request closes the frame.
        print('== gui --load farewell --start', flush=True)
        if not self.start_host(['gui', '--load', 'farewell', '--start']):
            return self.no_frame()
        self.check_end("the farewell sample's exit request did not close the frame within 30 seconds")

    def check_hello(self, hello):
        """The guide's Hello, whose window draws nothing: the view draws its text."""
        print("== gui --load hello --start (the guide's plug-in)", flush=True)
        app = make_hello_app(self.shot('hello-app'), self.exe, hello)
        if not app:
            return self.fail('the application folder for Hello could not be made')
        if not self.start_host(['gui', '--load', 'hello', '--start', '--screenshot', self.shot('hello.png'),
                                '--after', '8'], exe=app):
            return self.no_frame()
        # Its text, dark on the view's light ground (the 28 characters come to about 1500 pixels).
        image = self.shot('hello-1.png')
        dark = [0]

        def drawn():
            if not self.capture(image):
                return True  # nothing more to see
            dark[0] = dark_pixels(image, VIEW_REGION)
            return dark[0] >= 300
        wait_until(drawn)
        if dark[0] < 300:
            self.fail("the view shows Hello's text in %d dark pixels, fewer than 300" % dark[0])
        self.check_end('the host did not end within 30 seconds after its screenshot')

    def check_win32host(self):
        """The C host's main window, with the clock in its view."""
        print('== Win32Host --show clock', flush=True)
        # Its own limit is far beyond the test's; a host that is not closed in time ends with 2.
        if not self.start_host(['--show', 'clock', '--seconds', '300']):
            return self.no_frame('no window titled Win32Host')
        # The time, dark on light, in at least 5000 pixels and 48 high (the samples' plain text is 18
        # high; the counter's text and bar frame come to about 2000).
        first, second = self.shot('win32host-1.png'), self.shot('win32host-2.png')
        seen = [0, 0]

        def drawn():
            if not self.capture(first):
                return True
            seen[:] = [dark_pixels(first, TIME_REGION), dark_height(first, TIME_REGION)]
            return seen[0] >= 5000 and seen[1] >= 48
        wait_until(drawn)
        if colours_in(first, TIME_REGION) <= 2:
            self.fail('the view is blank')
        if seen[0] < 5000:
            self.fail("the clock's time shows in %d dark pixels, fewer than 5000" % seen[0])
        if seen[1] < 48:
            self.fail("the clock's time is %d pixels high, less than 48" % seen[1])
        if not self.capture_change(first, second, TIME_REGION):
            self.fail("the clock's time did not change within %d seconds" % LIMIT)
        # The icon the clock gave the main window (WM_SETICON), in the clock's colour.
        icon = ['xprop', '-id', self.window, '-notype', '-f', '_NET_WM_ICON', '32c', '=$0+\n', '_NET_WM_ICON']
        n = [0]

        def icon_shown():
            n[0] = icon_pixels(tool(icon), '2f7fd0')
            return n[0] >= 50
        if not wait_until(icon_shown):
            self.fail("the window's icon has %d pixels of the clock's colour #2f7fd0, fewer than 50" % n[0])
        # Closed from outside, the host unloads the clock, tears down and ends with status 0.
        with open(os.path.join(self.out, 'host.out'), 'a') as log:
            if self.wine([self.exe, '--close', 'Win32Host'], stdin=subprocess.DEVNULL, stdout=log,
                         stderr=subprocess.STDOUT).wait() != 0:
                self.fail('WM_CLOSE could not be posted to Win32Host')
        self.check_end('the host did not end within 30 seconds after WM_CLOSE')

    def end_host(self):
        # The runner passes the TERM on to the host.
        self.host.terminate()
        try:
            self.host.wait(LIMIT)
        except subprocess.TimeoutExpired:
            self.host.kill()
            self.host.wait()

    def cleanup(self):
        if self.host:
            self.end_host()
        self.stop_wine()


def main(argv):
    server.keep_callers_locale()
    options = parse(argv)
    for name in TOOLS:
        if not shutil.which(name):
            print('gui-test: %s is missing (scripts/setup --windows installs it)' % name, file=sys.stderr)
            return 1
    shutil.rmtree(options['out'], ignore_errors=True)
    os.makedirs(options['out'])
    options['out'] = os.path.abspath(options['out'])
    driver = Driver(options)
    log = os.path.join(driver.out, 'xvfb.log')
    xvfb, display = start_xvfb(log)
    try:
        if not display:
            with open(log, errors='replace') as f:
                last = ' '.join(f.read().splitlines()[-3:])
            print('gui-test: SKIPPED: Xvfb could not start here: ' + last, flush=True)
            return 77
        os.environ['DISPLAY'] = ':' + display
        if not driver.switch_to_x11():
            print('gui-test: the Wine prefix %s could not be switched to the X11 driver' % driver.prefix,
                  file=sys.stderr)
            return 1
        if options['host'] == 'pluginhost':
            driver.check_clock()
            driver.check_counter()
            driver.check_farewell()
            if options['hello']:
                driver.check_hello(options['hello'])
        else:
            driver.check_win32host()
    finally:
        driver.cleanup()
        xvfb.terminate()
        xvfb.wait()
    if driver.failed:
        print('The screenshots are in ' + driver.out)
        return 1
    shutil.rmtree(driver.out)
    print('passed')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
