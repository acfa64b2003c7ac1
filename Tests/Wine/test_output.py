"""The runner's reading of Wine's standard error (scripts/wine/output.py), over output recorded from
this machine's Wine 8 (recorded/, made with WINEDEBUG=-all,err+all,err-seh as the runner sets it;
the build folder's path shortened to Z:\\src)."""
import os
import unittest

import output

RECORDED = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'recorded')


def recorded(name):
    with open(os.path.join(RECORDED, name), 'rb') as f:
        return f.read()


def wine_lines(name):
    return recorded(name).decode().splitlines(keepends=True)


def filtered(chunks):
    """What the caller gets and what is kept when chunks arrive one by one, with a pause after each."""
    f = output.OutputFilter()
    out = b''
    for chunk in chunks:
        out += f.feed(chunk)
        if chunk is not chunks[-1]:
            out += f.pause()
    return out + f.finish(), f.kept


class OutputFilterTest(unittest.TestCase):
    def test_wine_lines_are_kept_from_the_caller_and_the_programs_pass(self):
        out, kept = filtered([recorded('mixed-output.txt')])
        self.assertEqual(out, b'load failed 126\r\nname? hello Ann\r\n')
        self.assertEqual(kept, wine_lines('mixed-output.txt')[:4])

    def test_recorded_noise_never_reaches_the_caller(self):
        for name in sorted(n for n in os.listdir(RECORDED) if n.startswith(('loader-', 'noise-', 'shared-'))):
            with self.subTest(name):
                out, kept = filtered([recorded(name)])
                self.assertEqual(out, b'')
                self.assertEqual(kept, wine_lines(name))

    def test_a_wine_line_split_anywhere_is_still_kept(self):
        data = recorded('loader-missing.txt')
        for cut in range(1, len(data)):
            with self.subTest(cut=cut):
                # Wine writes its line in one go, but a read may end inside it.
                f = output.OutputFilter()
                out = f.feed(data[:cut]) + f.feed(data[cut:]) + f.finish()
                self.assertEqual(out, b'')
                self.assertEqual(f.kept, wine_lines('loader-missing.txt'))

    def test_a_pause_inside_a_line_begun_as_wines_keeps_it_wines(self):
        data = recorded('loader-missing.txt')
        for cut, end in [(30, len(data)), (30, -1)]:  # with its end and without
            with self.subTest(end=end):
                f = output.OutputFilter()
                out = f.feed(data[:cut]) + f.pause() + f.pause() + f.feed(data[cut:end]) + f.finish()
                self.assertEqual(out, b'')
                self.assertEqual(f.kept, wine_lines('loader-missing.txt'))

    def test_a_begun_line_reaches_the_caller_at_once_or_after_a_pause(self):
        cases = [
            # chunks, what the caller has after the first chunk and its pause
            ([b'name? ', b'Ann\n'], b'name? '),        # no Wine line starts so: passed at once
            ([b'0044', b':no\n'], b'0044'),           # could be a tid: passed after the pause
            ([b'err', b'or 3\n'], b'err'),            # could be a class without a tid
            ([b'result: 12', b'\n'], b'result: 12'),
        ]
        for chunks, first in cases:
            with self.subTest(chunks=chunks):
                f = output.OutputFilter()
                self.assertEqual(f.feed(chunks[0]) + f.pause(), first)
                out, kept = filtered(chunks)
                self.assertEqual(out, b''.join(chunks))
                self.assertEqual(kept, [])

    def test_a_wine_like_text_inside_the_programs_line_is_the_programs(self):
        # The program's line goes on after a pause; only a line's beginning counts as Wine's.
        out, kept = filtered([b'step ', b'0044:err:module:x y\n', b'0044:err:module:x z\n'])
        self.assertEqual(out, b'step 0044:err:module:x y\n')
        self.assertEqual(kept, ['0044:err:module:x z\n'])

    def test_classes_other_than_err_and_lines_before_a_thread(self):
        for line, wine in [(b'0024:fixme:ntdll:NtQuerySystemInformation info_class 88\n', True),
                           (b'warn:virtual:x y\n', True),
                           (b'trace:seh:x y\n', True),
                           (b'0024:note:module:x\n', False),
                           (b'err: file missing\n', False),
                           (b'24:err:module:x\n', False)]:
            with self.subTest(line=line):
                out, kept = filtered([line])
                self.assertEqual((out, len(kept)), (b'', 1) if wine else (line, 0))

    def test_only_the_first_lines_are_kept(self):
        f = output.OutputFilter()
        f.feed(recorded('noise-com.txt') * 100)
        self.assertEqual(len(f.kept), output.KEPT_LINES)

    def test_pump_passes_a_begun_line_before_its_end_arrives(self):
        read_end, write_end = os.pipe()
        caller_read, caller_write = os.pipe()
        import threading
        f = output.OutputFilter()
        t = threading.Thread(target=output.pump, args=(read_end, f, caller_write))
        t.start()
        os.write(write_end, recorded('loader-nested.txt') + b'0044')
        # The held beginning arrives after a pause, with the end of the line still to come.
        self.assertEqual(os.read(caller_read, 100), b'0044')
        os.write(write_end, b' left\n')
        os.close(write_end)
        t.join(60)
        self.assertFalse(t.is_alive())
        os.close(caller_write)
        self.assertEqual(os.read(caller_read, 100), b' left\n')
        os.close(caller_read)
        self.assertEqual(f.kept, wine_lines('loader-nested.txt'))


class LoaderStatusTest(unittest.TestCase):
    def test_the_loaders_reason_for_this_program_and_status(self):
        # recording, program, status, reason lines (none: not the loader's failure)
        cases = [
            ('loader-missing.txt', 'RunnerNeedsDep.exe', 53, ['Library RunnerDep.dll', 'failed, status c0000135']),
            ('loader-missing.txt', 'runnerneedsdep', 53, ['Library RunnerDep.dll', 'failed, status c0000135']),
            ('loader-nested.txt', 'RunnerNeedsDep.exe', 53,
             ['Library RunnerInner.dll', 'Library RunnerDep.dll', 'failed, status c0000135']),
            ('loader-initfail.txt', 'RunnerNeedsDep.exe', 66, ['"RunnerDep.dll" failed to initialize', 'c0000142']),
            # A program's own 53 or 66, or another program's failure, is not the loader's.
            ('loader-missing.txt', 'RunnerNeedsDep.exe', 66, []),
            ('loader-initfail.txt', 'RunnerNeedsDep.exe', 53, []),
            ('loader-missing.txt', 'Other.exe', 53, []),
            ('loader-load.txt', 'RunnerProbe.exe', 3, []),
            ('noise-damaged-image.txt', 'PlatformDamagedLibraryTest.exe', 53, []),
        ]
        for name, program, status, expected in cases:
            with self.subTest(name=name, program=program, status=status):
                reason = output.loader_reason(wine_lines(name), program, status)
                self.assertEqual(len(reason), len(expected))
                for line, part in zip(reason, expected):
                    self.assertIn(part, line)

    def test_lines_of_other_threads_are_left_out(self):
        lines = wine_lines('noise-no-driver.txt') + wine_lines('loader-missing.txt')
        reason = output.loader_reason(lines, 'RunnerNeedsDep.exe', 53)
        self.assertEqual(len(reason), 2)
        self.assertFalse(any('driver' in line for line in reason))

    def test_program_name_of_a_windows_or_linux_path(self):
        for path, name in [('build/tests/bin/A.exe', 'A.exe'), (r'Z:\build\A.exe', 'A.exe'), ('A', 'A')]:
            self.assertEqual(output.program_name(path), name)

    def test_verdicts(self):
        missing = wine_lines('loader-missing.txt')
        # name, status, signal, Wine's lines, what the lines say in order (none: nothing said)
        cases = [
            ('A.exe', 0, 0, missing, []),
            ('RunnerNeedsDep.exe', 53, 0, missing,
             ['Wine could not start RunnerNeedsDep.exe:', '  Library RunnerDep.dll', '  Importing dlls', 'WINEPATH']),
            ('RunnerNeedsDep.exe', 66, 0, wine_lines('loader-initfail.txt'),
             ['Wine could not start RunnerNeedsDep.exe:', '  "RunnerDep.dll"', '  Initializing dlls']),
            ('probe.exe', 53, 0, [], ['probe.exe ended with status 53']),
            ('probe.exe', 3, 0, wine_lines('loader-load.txt'),
             ["probe.exe ended with status 3; Wine's errors meanwhile:", '  0130:err:module:import_dll Library RunnerInner']),
            ('probe.exe', 143, 15, missing, ["Wine's process for probe.exe was ended by signal 15; Wine's errors",
                                             '  0118:err', '  0118:err']),
            ('probe.exe', 131, 3, [], ["Wine's process for probe.exe was ended by signal 3"]),
        ]
        for name, status, signal, lines, expected in cases:
            with self.subTest(name=name, status=status, signal=signal):
                said = output.verdict(name, status, signal, lines)
                self.assertEqual(len(said), len(expected), said)
                for line, part in zip(said, expected):
                    self.assertIn(part, line)

    def test_at_most_forty_of_wines_lines_are_said(self):
        said = output.verdict('A.exe', 1, 0, wine_lines('noise-com.txt') * 30)
        self.assertEqual(len(said), 41)


class RetryTest(unittest.TestCase):
    def test_only_a_start_that_failed_to_map_the_shared_data_is_made_again(self):
        shared = wine_lines('shared-user-data.txt')
        # Wine's lines, exit status, the code said (None: not made again)
        cases = [
            (shared, 1, 'c0000018'),
            (shared + wine_lines('noise-com.txt'), 1, 'c0000018'),
            (shared, 3, None),                                     # the program ran
            (wine_lines('noise-com.txt') + shared, 1, None),       # not Wine's first word
            ([], 1, None),
            (wine_lines('loader-missing.txt'), 1, None),
        ]
        for lines, status, code in cases:
            with self.subTest(lines=lines[:2], status=status):
                self.assertEqual(output.failed_to_map(lines, status), code)


if __name__ == '__main__':
    unittest.main()
