"""The GUI driver's parts (scripts/wine/gui.py) over what this machine's Xvfb, Wine and X tools gave
for pluginhost's frame and the C host's window (recorded/: xwininfo's tree, xprop's icon, a capture
by import), and the driver run without a display it can start."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import gui

HERE = os.path.dirname(os.path.abspath(__file__))
RECORDED = os.path.join(HERE, 'recorded')
GUI_TEST = os.path.join(HERE, '..', '..', 'scripts', 'gui-test')


def recorded(name):
    with open(os.path.join(RECORDED, name)) as f:
        return f.read()


class FrameTest(unittest.TestCase):
    def test_the_frame_is_found_by_its_title_alone(self):
        tree = recorded('xwininfo-pluginhost.txt')
        lines = tree.splitlines()
        frame = next(l for l in lines if '"pluginhost - Clock' in l)
        # The input method's window names the program too, and came first at times.
        ime_first = '\n'.join(l for l in lines if l is not frame) + '\n' + frame
        cases = [
            (tree, 'pluginhost', '0xa00001'),
            (ime_first, 'pluginhost', '0xa00001'),
            (recorded('xwininfo-win32host.txt'), 'Win32Host', '0xa00001'),
            (recorded('xwininfo-win32host.txt'), 'pluginhost', None),  # the program's name is no title
            (recorded('xwininfo-pluginhost.txt'), 'Win32Host', None),
            (None, 'pluginhost', None),  # xwininfo failed
        ]
        for text, title, window in cases:
            with self.subTest(title=title, window=window):
                self.assertEqual(gui.frame_in_tree(text, title), window)

    def test_icon_pixels_of_a_colour(self):
        icon = recorded('xprop-icon-win32host.txt')
        self.assertGreaterEqual(gui.icon_pixels(icon, '2f7fd0'), 50)  # the clock's colour
        self.assertEqual(gui.icon_pixels(icon, 'e08a1e'), 0)          # the counter's
        self.assertEqual(gui.icon_pixels('_NET_WM_ICON:  not found.\n', '2f7fd0'), 0)
        self.assertEqual(gui.icon_pixels(None, '2f7fd0'), 0)


@unittest.skipUnless(shutil.which('convert'), 'ImageMagick is not installed (scripts/setup --windows installs it)')
class PixelsTest(unittest.TestCase):
    def setUp(self):
        work = tempfile.TemporaryDirectory()
        self.addCleanup(work.cleanup)
        self.blank = os.path.join(work.name, 'blank.png')
        subprocess.run(['convert', '-size', '960x620', 'xc:white', self.blank], check=True)
        self.frame = os.path.join(RECORDED, 'screenshot-pluginhost.png')
        self.win32host = os.path.join(RECORDED, 'screenshot-win32host.png')

    def test_every_samples_icon_shows_in_the_list(self):
        self.assertTrue(gui.icons_shown(self.frame))
        self.assertFalse(gui.icons_shown(self.blank))
        self.assertEqual(gui.count_colour(self.blank, gui.LIST_REGION, '#2f7fd0'), 0)

    def test_the_view_and_the_large_time(self):
        view, time_region = gui.VIEW_REGION, gui.TIME_REGION
        self.assertGreater(gui.colours_in(self.frame, view), 2)
        self.assertLessEqual(gui.colours_in(self.blank, view), 2)
        self.assertGreaterEqual(gui.dark_pixels(self.win32host, time_region), 5000)
        self.assertGreaterEqual(gui.dark_height(self.win32host, time_region), 48)
        self.assertEqual(gui.dark_pixels(self.blank, time_region), 0)
        self.assertLessEqual(gui.dark_height(self.blank, time_region), 1)

    def test_a_region_that_changed(self):
        view = gui.VIEW_REGION
        self.assertTrue(gui.same_region(self.frame, self.frame, view))
        self.assertFalse(gui.same_region(self.frame, self.blank, view))

    def test_an_unreadable_image_counts_nothing(self):
        missing = self.blank + '.missing'
        self.assertEqual(gui.count_colour(missing, gui.LIST_REGION, '#2f7fd0'), 0)
        self.assertEqual(gui.colours_in(missing, gui.VIEW_REGION), 0)
        self.assertFalse(gui.same_region(missing, self.blank, gui.VIEW_REGION))


class HelloFolderTest(unittest.TestCase):
    def test_the_guides_hello_gets_an_application_folder_of_its_own(self):
        with tempfile.TemporaryDirectory() as work:
            bin_dir = os.path.join(work, 'bin')
            os.makedirs(bin_dir)
            for name in ('pluginhost.exe', 'PluginFramework.dll', 'libPluginPlatform.dll', 'notes.txt'):
                open(os.path.join(bin_dir, name), 'w').close()
            hello = os.path.join(work, 'GuiHello.dll')
            open(hello, 'w').close()
            app = gui.make_hello_app(os.path.join(work, 'app'), os.path.join(bin_dir, 'pluginhost.exe'), hello)
            self.assertEqual(app, os.path.join(work, 'app', 'pluginhost.exe'))
            self.assertEqual(sorted(os.listdir(os.path.join(work, 'app'))),
                             ['PluginFramework.dll', 'libPluginPlatform.dll', 'pluginhost.exe', 'plugins', 'plugins.xml'])
            with open(os.path.join(work, 'app', 'plugins', 'hello.xml')) as f:
                self.assertEqual(f.read(), '<plugin id="hello" active="yes"><dll name="GuiHello.dll"/></plugin>\n')
            with open(os.path.join(work, 'app', 'plugins.xml')) as f:
                self.assertIn('<folder path="plugins"/><plugin id="hello" active="yes"/>', f.read())
            self.assertTrue(os.path.isfile(os.path.join(work, 'app', 'plugins', 'GuiHello.dll')))
            self.assertIsNone(gui.make_hello_app(os.path.join(work, 'app2'), os.path.join(bin_dir, 'pluginhost.exe'),
                                                 os.path.join(work, 'missing.dll')))


class CommandLineTest(unittest.TestCase):
    def run_gui_test(self, args, path=None):
        env = dict(os.environ, PATH=path or os.environ['PATH'])
        done = subprocess.run([GUI_TEST] + args, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              stdin=subprocess.DEVNULL, timeout=120)
        return done.returncode, done.stdout.decode(), done.stderr.decode()

    def test_wrong_command_lines(self):
        cases = [(['--exe', 'a.exe'], '--exe and --out are needed'),
                 (['--exe', 'a.exe', '--out', 'o', '--host', 'other'], 'unknown host other (pluginhost or win32host)'),
                 (['--shots', 'o'], 'unknown option --shots')]
        for args, said in cases:
            with self.subTest(args=args):
                self.assertEqual(self.run_gui_test(args), (2, '', 'gui-test: %s\n' % said))

    def test_skipped_with_the_reason_where_no_xvfb_starts(self):
        with tempfile.TemporaryDirectory() as work:
            tools = os.path.join(work, 'tools')
            os.makedirs(tools)
            for name in gui.TOOLS:
                with open(os.path.join(tools, name), 'w') as f:
                    f.write('#!/bin/sh\necho "%s: no screens here" >&2\nexit 1\n' % name)
                os.chmod(os.path.join(tools, name), 0o755)
            out = os.path.join(work, 'shots')
            code, printed, _ = self.run_gui_test(['--exe', 'a.exe', '--out', out],
                                                 path=tools + os.pathsep + os.environ['PATH'])
            self.assertEqual((code, printed), (77, 'gui-test: SKIPPED: Xvfb could not start here: Xvfb: no screens here\n'))

    def test_a_missing_tool_is_named(self):
        with tempfile.TemporaryDirectory() as work:
            # Only what the entry point itself needs.
            os.symlink(sys.executable, os.path.join(work, 'python3'))
            os.symlink(shutil.which('dirname'), os.path.join(work, 'dirname'))
            code, _, said = self.run_gui_test(['--exe', 'a.exe', '--out', os.path.join(work, 'o')], path=work)
            self.assertEqual(code, 1)
            self.assertRegex(said, r'^gui-test: \w+ is missing \(scripts/setup --windows installs it\)\n$')


if __name__ == '__main__':
    unittest.main()
