#pragma once
// The framework's error texts: string resources of the satellite library, by id. Each constant
// carries the types of its format arguments, so a call with the wrong number or kind of
// arguments does not compile, and each argument reaches CString::Format with exactly the type
// the translators' pattern is written for. The texts come from the satellite of ErrorState.h, and
// a failure's text goes to its last-error text.

#include "ErrorState.h"

#include "Platform/String.h"
#include "Platform/Types.h"

#include <type_traits>

template <UINT Id, typename... Params>
struct TextId {
  static constexpr UINT id = Id;
};

// A library named in a descriptor is missing or its status cannot be read: its name.
inline constexpr TextId<101, CString> TEXT_DLLNOTFOUND{};
// A library named in a descriptor is too large: its full path, the limit in bytes.
inline constexpr TextId<102, CString, long long> TEXT_DLLTOOLARGE{};
// A restart request was refused: the plug-in's name.
inline constexpr TextId<104, CString> TEXT_RESTARTREFUSED{};
// The XML document object cannot be created.
inline constexpr TextId<107> TEXT_XMLNODOCUMENT{};
// An XML file cannot be loaded, parsed or read.
inline constexpr TextId<108> TEXT_XMLUNREADABLE{};
// An application-exit or shutdown request was refused: the plug-in's name.
inline constexpr TextId<111, CString> TEXT_EXITREFUSED{};
// The executable's folder cannot be made the current directory: the folder.
inline constexpr TextId<112, CString> TEXT_NOEXEFOLDER{};
// The configuration file is not beside the executable: its name.
inline constexpr TextId<113, CString> TEXT_NOCONFIGURATION{};
// A worker job ended with a failure: its result code.
inline constexpr TextId<114, int> TEXT_JOBFAILED{};
// The system has no text for an error code: the code as "%08x (%d)".
inline constexpr TextId<117, CString> TEXT_UNKNOWNSYSTEMERROR{};
// A plug-in library yields an empty plug-in name: the number given to the text.
inline constexpr TextId<118, int> TEXT_EMPTYPLUGINNAME{};
// A plug-in library exports a factory but no record of its build: its name, this framework's
// interface version and build key.
inline constexpr TextId<119, CString, int, CString> TEXT_NOBUILDKEY{};
// A plug-in library was built for another interface version or build key: its name, its interface
// version and key, this framework's interface version and key.
inline constexpr TextId<120, CString, int, CString, int, CString> TEXT_BUILDKEYMISMATCH{};
// A granted exit, restart, shutdown or icon request found no host main window: the plug-in's name.
inline constexpr TextId<121, CString> TEXT_NOHOSTWINDOW{};
// Initialize's caller is in a single-threaded apartment: the result of CoInitializeEx as "0x%08X".
inline constexpr TextId<122, CString> TEXT_SINGLETHREADEDAPARTMENT{};
// CoInitializeEx failed otherwise: its result as "0x%08X", the system's text for it.
inline constexpr TextId<123, CString, CString> TEXT_NOMULTITHREADEDAPARTMENT{};

// The library probe in its own process (IsolatedProbe.cpp). A plug-in library crashed its probe:
// the library's name, the crash ("signal 11, segmentation fault", "exception 0xC0000005, access
// violation").
inline constexpr TextId<320, CString, CString> TEXT_PROBECRASHED{};
// A plug-in library ended its probe's process: the library's name, the exit status.
inline constexpr TextId<321, CString, int> TEXT_PROBEENDED{};
// A plug-in library's probe did not finish in time and was stopped: the library's name, the
// limit in seconds.
inline constexpr TextId<322, CString, int> TEXT_PROBETIMEDOUT{};
// The probe program cannot be started: its path, the library that was to be probed.
inline constexpr TextId<323, CString, CString> TEXT_PROBENOTSTARTED{};
// The probe's answer for a library cannot be read: the library's name.
inline constexpr TextId<324, CString> TEXT_PROBEGARBLED{};
// A library changed after its probe and is not loaded: the library's name.
inline constexpr TextId<325, CString> TEXT_LIBRARYCHANGED{};

// Loads text `id` from ErrorState::mhSatResHandle (null: the executable's resources) and
// formats it with the arguments, each converted to the type its id declares. A missing text
// gives an empty string. Any thread.
template <UINT Id, typename... Params, typename... Args>
CString LoadErrorText(TextId<Id, Params...>, const Args&... args) {
  static_assert(sizeof...(Params) == sizeof...(Args), "wrong number of arguments for this text");
  static_assert((std::is_convertible_v<const Args&, Params> && ...), "wrong argument type for this text");
  CString pattern;
  pattern.LoadString(ErrorState::mhSatResHandle, Id);
  if constexpr (sizeof...(Params) == 0) {
    return pattern;
  } else {
    CString text;
    text.Format(pattern, static_cast<Params>(args)...);
    return text;
  }
}

// The one way a failure reports its text: replaces ErrorState::msLastError. Any thread.
template <UINT Id, typename... Params, typename... Args>
void ReportError(TextId<Id, Params...> text, const Args&... args) {
  ErrorState::msLastError = LoadErrorText(text, args...);
}
