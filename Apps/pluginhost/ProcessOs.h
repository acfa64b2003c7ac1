#pragma once
// What Process.cpp, the portable part of the child process, needs from the system to name a
// crash (posix/ and win32/ implement these, and CChildProcess itself). A crash is a signal on
// POSIX, an exception code on Windows: CrashCodeMember() is that word.

namespace ProcessOs {

// Async-signal-safe. The crash's name ("segmentation fault", "access violation"), or null for a
// code without one.
const char* CrashName(int code);
// Whether codes read best in hexadecimal, eight digits (exception codes), or in decimal (signals).
bool CrashCodeIsHex();

}  // namespace ProcessOs
