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

// The C plug-in interface (PluginC.h); each names the library as its descriptor does.
// Its entry returned a failure (or threw): the library, the result.
inline constexpr TextId<200, CString, int> TEXT_CENTRYFAILED{};
// Its table has size 0: the library.
inline constexpr TextId<201, CString> TEXT_CTABLEEMPTY{};
// Its table has a version this framework does not know: the library, the table's version, the
// framework's.
inline constexpr TextId<202, CString, int, int> TEXT_CTABLEVERSION{};
// Its table is smaller than its version needs: the library, the size, the version, the size needed.
inline constexpr TextId<203, CString, int, int, int> TEXT_CTABLETOOSMALL{};
// Its table lacks a required callback: the library, the callback's name.
inline constexpr TextId<204, CString, CString> TEXT_CCALLBACKMISSING{};
// It exports both the C++ factory and the C entry: the library.
inline constexpr TextId<205, CString> TEXT_CAMBIGUOUS{};
// One of its callbacks failed without a result to say so: the library, the callback, what.
inline constexpr TextId<206, CString, CString, CString> TEXT_CCALLBACKFAILED{};
// A start or stop for the loaded plug-in was refused, as that many wait for its thread already:
// the plug-in's name, the number waiting.
inline constexpr TextId<300, CString, int> TEXT_COMMANDQUEUEFULL{};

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
