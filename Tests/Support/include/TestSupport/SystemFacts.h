#pragma once
// Facts in which the systems under the platform layer differ, for tests that must know which
// one they run on. Each OS folder of the helpers answers them.

#include "Platform/Types.h"

namespace TestSupport {

// The id of the calling thread, one the platform did not start, after giving it its message
// queue. On POSIX asking for the id gives the queue; on Windows the first message call does.
DWORD ThreadIdWithQueue();

// RegisterWindowMessageW compares names ignoring case on Windows, exactly on POSIX.
bool RegisteredNamesIgnoreCase();

// A window is still a window while it handles WM_NCDESTROY on Windows; on POSIX it is gone.
bool WindowDuringNcDestroy();

// The platform never gives a closed handle's value again on POSIX; on Windows the system may
// give it to the next handle made, even by the same DuplicateHandle that closed it.
bool HandleValuesAreNeverReused();

// MsgWaitForMultipleObjects with QS_SENDMESSAGE serves the sends it reports on POSIX; on
// Windows it only reports them, and a PeekMessageW with PM_QS_SENDMESSAGE serves them.
bool MsgWaitServesSends();

// SetTimer and KillTimer refuse a window of another thread on POSIX; Windows leaves that rule
// to the caller within a process.
bool TimersRefuseWindowsOfOtherThreads();

// PeekMessageW with the thread-only filter (HWND -1) gives the thread's timers on POSIX; on
// Windows it gives only messages posted to the thread.
bool ThreadOnlyFilterGivesThreadTimers();

// LoadImageW of an icon gives the entry that fits the asked size best, at its own size, on
// POSIX; on Windows the system stretches that entry to the size asked (0: the first entry).
bool LoadedIconsTakeTheAskedSize();

// The code the icon helpers and DestroyIcon give for a handle that names no icon:
// ERROR_INVALID_HANDLE on POSIX, the system's ERROR_INVALID_CURSOR_HANDLE on Windows.
DWORD InvalidIconError();

// XML documents may take their document type and external entities from local files in their
// own folder on POSIX; on Windows MSXML cannot be limited to that folder, so any such file is
// refused.
bool XmlReadsExternalFilesBesideTheDocument();

// True when the program runs under Wine, for the few tests that cannot hold there.
bool RunningUnderWine();

}  // namespace TestSupport
