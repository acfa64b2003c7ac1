#pragma once
// Facts in which the systems under the platform layer differ, for tests that must know which
// one they run on. Each OS folder of the helpers answers them.

#include "Platform/Types.h"

#include <string>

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

// LoadImageW decodes an icon's image when it makes the icon on Windows, so a damaged one gives no
// icon; on POSIX the image is decoded when its pixels are first asked for.
bool IconsAreDecodedWhenLoaded();

// The code the icon helpers and DestroyIcon give for a handle that names no icon:
// ERROR_INVALID_HANDLE on POSIX, the system's ERROR_INVALID_CURSOR_HANDLE on Windows.
DWORD InvalidIconError();

// XML documents may take their document type and external entities from local files in their
// own folder on POSIX; on Windows MSXML cannot be limited to that folder, so any such file is
// refused.
bool XmlReadsExternalFilesBesideTheDocument();

// True when the program runs under Wine, for the few tests that cannot hold there.
bool RunningUnderWine();

// A program's end by a crash: on POSIX the signal (SIGSEGV, and SIGABRT for abort()); on
// Windows the exception code (0xC0000005), and the C run-time's abort() exits with status 3.
bool CrashesEndProgramsBySignal();

// The variable that names the user's cache folder: XDG_CACHE_HOME on POSIX (HOME/.cache without
// it), LOCALAPPDATA on Windows.
const char* CacheFolderVariable();

// A program's interrupt (Program::interruptAfter) reaches it: always on POSIX; on Windows
// Ctrl-C goes through the console that the test shares with it, and the tests run from ctest
// (under Wine) have pipes and no console.
bool InterruptReachesPrograms();

// A program can run at a pseudo-terminal that the test drives (Terminal.h) on POSIX; on Windows
// a console is a Windows console or a pipe, never a terminal the test could read back.
bool ProgramsRunAtAPseudoTerminal();

// Reasons for an unreadable XML file are libxml2's words, with line and column, on POSIX. On
// Windows MSXML 3.0 gives its own words, and under Wine a placeholder without a line.
bool XmlReasonsAreLibxml2s();

// Taking a file's permission bits away stops the test's user reading it on POSIX, unless the
// user is root; on Windows the file's access list decides, not its bits.
bool PermissionBitsStopReading();

// Who may change a file is in its mode bits on POSIX, so a test can make a folder writable by
// every user with a chmod; on Windows the folder's access list holds it, which such a test does
// not set.
bool ModeBitsGiveOthersWrite();

// A file's owner and access list, set through the system, are kept as set on Windows. Wine derives
// both from the Unix file's owner and mode: it keeps only what the mode can say (everyone's
// read and write), reports a file of another Unix user as owned by ANONYMOUS LOGON, and ignores
// the group's bits and the sticky bit. POSIX has no access lists.
bool AccessListsAreKept();

// A file name is bytes on POSIX, which need not be UTF-8 (the platform keeps what does not
// decode); Windows names are UTF-16 and cannot be anything else.
bool FileNamesAreBytes();

// A folder can hold a FIFO (CreateFifo in Files.h) on POSIX; Windows keeps its named pipes in a
// name space of their own.
bool FoldersHoldFifos();

// What the loader says of a folder named as a library: "a directory" on POSIX; on Windows the
// system's text for ERROR_BAD_EXE_FORMAT, the longer side of its insert (the file).
std::string FolderAsLibraryReason();

}  // namespace TestSupport
