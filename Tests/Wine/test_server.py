"""The prefix's lock protocol and watcher (scripts/wine/server.py), with fakewine.py as Wine."""
import fcntl
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest
from unittest import mock

import server
from test_run import LIMIT, fake_wine


def wait_for(condition):
    deadline = time.monotonic() + LIMIT
    while not condition() and time.monotonic() < deadline:
        time.sleep(0.02)
    return condition()


class ServerCase(unittest.TestCase):
    def setUp(self):
        work = tempfile.TemporaryDirectory()
        self.addCleanup(work.cleanup)
        self.work = work.name
        loader, server_ = fake_wine(self.work)
        self.wine = server.Wine(os.path.join(self.work, 'wine'), loader, server_)
        os.makedirs(self.wine.prefix)
        patcher = mock.patch.dict(os.environ, WINEPREFIX=self.wine.prefix)
        patcher.start()
        self.addCleanup(patcher.stop)

    def server_running(self):
        return os.path.exists(self.wine.prefix + '.server')

    def watcher(self, idle=0.3):
        t = threading.Thread(target=server.watch, args=(self.wine, idle, 0.05), daemon=True)
        t.start()
        self.addCleanup(t.join, LIMIT)
        return t


class WatcherTest(ServerCase):
    def test_the_server_ends_only_when_no_program_runs_and_none_starts(self):
        # What the watcher asks of the locks, so that the test waits for its decisions, not for time.
        real_lock = server.lock
        refused = []   # its tries for the lock of a running program, while one runs
        waiting = []   # its waits for the prefix's lock, not yet granted
        def counted(path, how=fcntl.LOCK_EX):
            if path == self.wine.lock:
                waiting.append(path)
            try:
                held = real_lock(path, how)
            finally:
                if path == self.wine.lock:
                    waiting.pop()
            if path == self.wine.active and held is None:
                refused.append(path)
            return held
        patcher = mock.patch.object(server, 'lock', counted)
        patcher.start()
        self.addCleanup(patcher.stop)

        self.assertTrue(server.start_server(self.wine))
        running = real_lock(self.wine.active, fcntl.LOCK_SH)
        watcher = self.watcher()
        # A program runs: its shared lock keeps the server, however often the watcher looks.
        self.assertTrue(wait_for(lambda: len(refused) >= 2))
        self.assertTrue(self.server_running())
        # A caller holds the prefix's lock (it may be about to start a program): the watcher waits.
        prefix_lock = real_lock(self.wine.lock)
        running.close()
        self.assertTrue(wait_for(lambda: len(waiting) == 1))
        self.assertTrue(self.server_running())
        prefix_lock.close()
        watcher.join(LIMIT)
        self.assertFalse(watcher.is_alive())
        self.assertFalse(self.server_running())
        self.assertTrue(server.is_free(self.wine.watcher))

    def test_a_second_watcher_leaves_the_prefix_to_the_first(self):
        # A program has just ended: with none ever run, the first would end the server at once.
        server.touch(self.wine.active)
        first = self.watcher(idle=LIMIT)
        # It names itself once it has the lock, for --stop. Waited for by its name: a try for the
        # lock, held for a moment, would make a watcher that is just starting leave the prefix.
        def named():
            try:
                with open(self.wine.watcher) as f:
                    return f.read()
            except OSError:
                return ''
        self.assertEqual(wait_for(named), '%d\n' % os.getpid())
        self.assertFalse(server.is_free(self.wine.watcher))
        second = self.watcher()
        second.join(LIMIT)
        self.assertFalse(second.is_alive())
        self.assertTrue(first.is_alive())
        # The last program ended long ago.
        server.touch(self.wine.active)
        os.utime(self.wine.active, (0, 0))
        first.join(LIMIT)
        self.assertFalse(first.is_alive())

    def test_stop_ends_only_a_watcher_of_this_prefix(self):
        # A process holding the watcher's lock, with or without the watcher's command line.
        for names_prefix in (False, True):
            with self.subTest(names_prefix=names_prefix):
                words = ['--prefix', self.wine.prefix, '--watch'] if names_prefix else ['--prefix', 'other', '--watch']
                code = ('import fcntl, os, sys, time\n'
                        'f = open(sys.argv[1], "a"); fcntl.flock(f, fcntl.LOCK_EX)\n'
                        'open(sys.argv[1], "w").write(str(os.getpid())); print(flush=True); time.sleep(120)\n')
                child = subprocess.Popen([sys.executable, '-c', code, self.wine.watcher] + words,
                                         stdout=subprocess.PIPE)
                self.addCleanup(child.kill)
                child.stdout.readline()
                if names_prefix:
                    server.stop(self.wine)
                    self.assertEqual(child.wait(LIMIT), -15)
                else:
                    with mock.patch.object(server.os, 'kill') as kill:
                        server.stop(self.wine)
                    kill.assert_not_called()
                    self.assertIsNone(child.poll())
                    child.kill()
                child.wait(LIMIT)
                child.stdout.close()


class ServerPidTest(ServerCase):
    def test_the_server_is_the_holder_of_its_folders_lock(self):
        with open(os.path.join(self.wine.prefix, 'wineserver'), 'w') as f:
            f.write('wine-test\n')
        st = os.stat(self.wine.prefix)
        folder = os.path.join(self.work, 'wine-test', 'server-%x-%x' % (st.st_dev, st.st_ino))
        os.makedirs(folder)
        code = ('import fcntl, sys, time\n'
                'f = open(sys.argv[1], "w"); fcntl.lockf(f, fcntl.LOCK_EX); print(flush=True); time.sleep(120)\n')
        holder = subprocess.Popen([sys.executable, '-c', code, os.path.join(folder, 'lock')], stdout=subprocess.PIPE)
        self.addCleanup(holder.stdout.close)
        self.addCleanup(holder.wait)
        self.addCleanup(holder.kill)
        holder.stdout.readline()
        with mock.patch.object(server, 'SERVER_TMPDIR', self.work):
            self.assertEqual(server.server_pid(self.wine), holder.pid)
            holder.kill()
            holder.wait()
            self.assertIsNone(server.server_pid(self.wine))
            os.remove(os.path.join(self.wine.prefix, 'wineserver'))
            self.assertIsNone(server.server_pid(self.wine))


class MakePrefixTest(ServerCase):
    def test_a_prefix_is_ready_only_once_its_setting_is_kept(self):
        self.assertIsNone(server.make_prefix(self.wine))
        self.assertTrue(os.path.isfile(self.wine.ready))
        self.assertFalse(self.server_running())  # ended, so that it wrote the registry out

    def test_a_server_that_answers_for_the_new_folder_is_ended_first(self):
        # One of a deleted folder whose device and inode the new one repeats.
        shutil.rmtree(self.wine.prefix)
        self.assertEqual(server.start_server(self.wine), True)
        self.assertIsNone(server.make_prefix(self.wine))
        with open(self.wine.prefix + '.log') as f:
            calls = [line.split()[1] for line in f if line.startswith('server')]
        # The old one started, then ended; a new one for the making of the prefix, ended too.
        start = '-p%d' % server.ORPHAN_SECONDS
        self.assertEqual(calls, [start, '-k', '-w', start, '-k', '-w'])

    def test_making_the_prefix_is_bounded(self):
        with mock.patch.object(server, 'MAKE_SECONDS', 0.5), \
             mock.patch.dict(os.environ, FAKE_WINE_REG_SECONDS='120'):
            started = time.monotonic()
            error = server.make_prefix(self.wine)
        self.assertLess(time.monotonic() - started, LIMIT)
        self.assertEqual(error, 'Wine could not make the prefix %s' % self.wine.prefix)
        self.assertFalse(os.path.exists(self.wine.ready))
        self.assertFalse(self.server_running())

    def test_a_setting_not_kept_is_said(self):
        with mock.patch.object(server, 'detached', return_value=0):
            error = server.make_prefix(self.wine)
        self.assertEqual(error, 'the Wine prefix %s did not keep its graphics setting' % self.wine.prefix)
        self.assertFalse(os.path.exists(self.wine.ready))


if __name__ == '__main__':
    unittest.main()
