"""scripts/wine-run as its callers run it, with fakewine.py as Wine (replaying recorded output):
the start made again, the loader's reason, the parent's signals, the prefix made once."""
import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest
from unittest import mock

import run
import server

HERE = os.path.dirname(os.path.abspath(__file__))
RUNNER = os.path.join(HERE, '..', '..', 'scripts', 'wine-run')
LIMIT = 60


def fake_wine(folder):
    """The loader and server executables, in folder."""
    paths = []
    for part in ('loader', 'server'):
        path = os.path.join(folder, 'fake-' + part)
        with open(path, 'w') as f:
            f.write('#!/bin/sh\nexec "%s" -B "%s" %s "$@"\n' % (sys.executable, os.path.join(HERE, 'fakewine.py'), part))
        os.chmod(path, 0o755)
        paths.append(path)
    return paths


class RunnerCase(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.TemporaryDirectory()
        self.addCleanup(self.work.cleanup)
        self.prefix = os.path.join(self.work.name, 'wine')
        loader, server = fake_wine(self.work.name)
        self.env = dict(os.environ, WINE_RUN_LOADER=loader, WINE_RUN_SERVER=server, WINE_RUN_IDLE='1')
        self.addCleanup(self.stop)

    def stop(self):
        subprocess.run([RUNNER, '--prefix', self.prefix, '--stop'], env=self.env, timeout=LIMIT)

    def runner(self, *args, program='A.exe', **options):
        return subprocess.Popen([RUNNER, '--prefix', self.prefix, program] + list(args), env=self.env,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL,
                                **options)

    def run_runner(self, *args, program='A.exe'):
        child = self.runner(*args, program=program)
        out, err = child.communicate(timeout=LIMIT)
        return child.returncode, out.decode(), err.decode()

    def calls(self):
        with open(self.prefix + '.log') as f:
            return f.read().splitlines()


class RetryTest(RunnerCase):
    def test_a_start_wine_ended_is_made_again_up_to_three_times(self):
        counter = os.path.join(self.work.name, 'starts')
        # failed starts, status, output, what the error output says
        cases = [(2, 0, 'started 3 times\n', ['(c0000018); starting A.exe again'] * 2),
                 (9, 1, '', ['(c0000018); starting A.exe again'] * 2 +
                  ["A.exe ended with status 1; Wine's errors meanwhile:", 'failed to map the shared user data'])]
        for fails, status, out, said in cases:
            with self.subTest(fails=fails):
                if os.path.exists(counter):
                    os.remove(counter)
                code, printed, err = self.run_runner('map-fails', counter, str(fails))
                self.assertEqual((code, printed), (status, out))
                lines = err.splitlines()
                self.assertEqual(len(lines), len(said), err)
                for line, part in zip(lines, said):
                    self.assertIn(part, line)
                with open(counter) as f:
                    self.assertEqual(int(f.read()), min(fails + 1, 3))


class LoaderStatusTest(RunnerCase):
    def test_the_loaders_reason_is_said_and_a_programs_own_status_is_not_one(self):
        missing = os.path.join(HERE, 'recorded', 'loader-missing.txt')
        program = r'Z:\src\RunnerNeedsDep.exe'
        code, out, err = self.run_runner('replay', missing, '53', program=program)
        self.assertEqual((code, out), (53, 'ran\n'))
        self.assertIn('Wine could not start RunnerNeedsDep.exe:\n  Library RunnerDep.dll', err)
        self.assertIn('WINEPATH', err)
        code, out, err = self.run_runner('replay', os.devnull, '53')
        self.assertEqual((code, err), (53, 'wine-run: A.exe ended with status 53\n'))

    def test_a_program_that_succeeds_says_nothing_of_wines_lines(self):
        code, out, err = self.run_runner('replay', os.path.join(HERE, 'recorded', 'mixed-output.txt'), '0')
        self.assertEqual((code, out), (0, 'ran\n'))
        self.assertEqual(err.replace('\r', ''), 'load failed 126\nname? hello Ann\n')


class SignalsTest(RunnerCase):
    def started(self, *args, **options):
        child = self.runner('wait', *args, **options)
        line = child.stdout.readline().decode()
        self.addCleanup(self.end, child)
        return child, line

    @staticmethod
    def end(child):
        if child.poll() is None:
            child.terminate()  # passed on: a kill would leave the program with the pipes
        child.communicate(timeout=LIMIT)

    def test_term_and_hup_are_passed_on(self):
        for sig in (signal.SIGTERM, signal.SIGHUP):
            with self.subTest(sig=sig):
                # Caught by the program: its own status.
                child, _ = self.started('catch')
                child.send_signal(sig)
                out, err = child.communicate(timeout=LIMIT)
                self.assertEqual((child.returncode, out.decode()), (7, 'got %d\n' % sig))
                # Not caught: the program ends of it, and the runner says so.
                child, _ = self.started()
                child.send_signal(sig)
                out, err = child.communicate(timeout=LIMIT)
                self.assertEqual(child.returncode, 128 + sig)
                self.assertEqual(err.decode(), "wine-run: Wine's process for A.exe was ended by signal %d\n" % sig)

    def test_ctrl_c_reaches_the_program_and_not_the_runner_first(self):
        child, line = self.started(start_new_session=True)
        self.assertEqual(line, 'SIGINT default\n')
        os.killpg(child.pid, signal.SIGINT)  # as a terminal sends it: to the whole foreground group
        out, err = child.communicate(timeout=LIMIT)
        self.assertEqual(child.returncode, 128 + signal.SIGINT)
        self.assertIn('ended by signal 2', err.decode())

    def test_a_signal_ignored_from_the_start_stays_ignored(self):
        child, line = self.started(preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_IGN))
        self.assertEqual(line, 'SIGINT ignored\n')


class EnvironmentTest(RunnerCase):
    def test_the_program_has_the_callers_locale_and_wines_settings(self):
        names = ['LC_CTYPE', 'LANG', 'WINEPREFIX', 'WINEDEBUG', 'WINEDLLOVERRIDES', 'TMPDIR']
        settings = ['WINEPREFIX=' + self.prefix, 'WINEDEBUG=-all,err+all,err-seh',
                    'WINEDLLOVERRIDES=winedbg.exe=d;mscoree,mshtml=', 'TMPDIR=/tmp']
        # Not the caller's TMPDIR: Wine finds the prefix's server below it.
        self.env['TMPDIR'] = self.work.name
        # The caller's locale variables; Python's start sets LC_CTYPE for itself where the locale is C.
        for locale in ({}, {'LANG': 'C'}, {'LANG': 'C.UTF-8'}, {'LC_CTYPE': 'C.UTF-8', 'LANG': 'C'}):
            with self.subTest(locale=locale):
                for name in ('LC_ALL', 'LC_CTYPE', 'LANG', 'WINEDEBUG'):
                    self.env.pop(name, None)
                self.env.update(locale)
                code, out, _ = self.run_runner('environment', *names)
                expected = ['%s=%s' % (n, locale[n]) if n in locale else n + ' unset' for n in names[:2]]
                self.assertEqual((code, out.splitlines()), (0, expected + settings))


class PrefixTest(RunnerCase):
    def test_the_prefix_is_made_once_and_the_session_started_with_a_new_server(self):
        for _ in range(2):
            self.assertEqual(self.run_runner('replay', os.devnull, '0')[0], 0)
        self.assertTrue(os.path.isfile(os.path.join(self.prefix, '.wine-run-ready')))
        calls = self.calls()
        self.assertEqual(sum('reg.exe add' in c for c in calls), 1, calls)
        # The first server made the prefix and was ended; the next one started the session.
        self.assertEqual(sum('reg.exe query' in c for c in calls), 1, calls)
        self.assertEqual(sum(c.endswith('replay %s 0' % os.devnull) for c in calls), 2, calls)

    def test_the_watcher_ends_the_server_after_the_last_program(self):
        self.assertEqual(self.run_runner('replay', os.devnull, '0')[0], 0)
        deadline = time.monotonic() + LIMIT
        while os.path.exists(self.prefix + '.server') and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertFalse(os.path.exists(self.prefix + '.server'))


class ServerGoneTest(unittest.TestCase):
    """A program whose Wine server ends while it runs, in this process with fakewine.py as the program."""

    def setUp(self):
        work = tempfile.TemporaryDirectory()
        self.addCleanup(work.cleanup)
        self.loader, _ = fake_wine(work.name)
        self.env = dict(os.environ, WINEPREFIX=os.path.join(work.name, 'wine'))
        for sig in run.Parent.PASSED_ON + run.Parent.GIVEN_BACK:
            self.addCleanup(signal.signal, sig, signal.getsignal(sig))
        self.parent = run.Parent()
        self.server = subprocess.Popen(['sleep', str(LIMIT)])
        self.addCleanup(self.server.wait)
        self.addCleanup(self.server.kill)
        self.handle = run.process_handle(self.server.pid)
        self.addCleanup(os.close, self.handle)

    def test_it_is_ended_only_when_it_outlives_its_server(self):
        # what the program does, whether its server has ended, the time it has then, its status
        # and signal
        cases = [(['replay', os.devnull, '3'], False, 0.5, 3, 0),
                 (['replay', os.devnull, '3'], True, LIMIT, 3, 0),
                 (['wait'], True, 0.5, None, signal.SIGKILL)]
        for mode, gone, seconds, status, sig in cases:
            with self.subTest(mode=mode, server_gone=gone):
                if gone:
                    self.server.kill()
                with mock.patch.object(run, 'ORPHAN_SECONDS', seconds):
                    got = run.run_once(self.parent, [self.loader, 'A.exe'] + mode, self.env, self.handle)
                self.assertEqual(got[:2], (status, sig))

    def test_the_runner_says_so_and_fails(self):
        self.server.kill()
        said = []
        wine = server.Wine(self.env['WINEPREFIX'], self.loader, 'unused')
        with mock.patch.object(server, 'server_pid', return_value=self.server.pid), \
             mock.patch.object(run, 'ORPHAN_SECONDS', 0.5), mock.patch.object(run, 'say', said.append):
            status = run.run(wine, ['A.exe', 'wait'], self.env)
        self.assertEqual(status, 128 + signal.SIGKILL)
        self.assertEqual(said[0], "wine-run: Wine's server of %s ended while A.exe ran, and A.exe did not end "
                                  "in 0.5 s without it: ended" % wine.prefix)


if __name__ == '__main__':
    unittest.main()
