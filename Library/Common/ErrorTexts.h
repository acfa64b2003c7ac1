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

// The configuration file that the host named cannot be found or is a folder: its path.
inline constexpr TextId<250, CString> TEXT_NAMEDCONFIGURATIONMISSING{};
// The C host interface's own reasons for a failed call (PluginHost.h).
// The framework has not been started, or has been torn down.
inline constexpr TextId<251> TEXT_HOST_NOTSTARTED{};
// The framework runs already (a start-up, or a setting for the next one).
inline constexpr TextId<252> TEXT_HOST_RUNNING{};
// A call on another thread than the host's main thread: the function's name.
inline constexpr TextId<253, CString> TEXT_HOST_WRONGTHREAD{};
// A call while start-up or teardown runs on the host's main thread.
inline constexpr TextId<254> TEXT_HOST_CHANGING{};
// No registered plug-in has the id given.
inline constexpr TextId<255> TEXT_HOST_UNKNOWNID{};
// A load after a start-up without a view.
inline constexpr TextId<256> TEXT_HOST_NOVIEW{};
// The view given to start-up is not a window.
inline constexpr TextId<257> TEXT_HOST_VIEWNOTWINDOW{};
// The plug-in folder named by the host does not exist or is no folder: the folder.
inline constexpr TextId<258, CString> TEXT_HOST_NOFOLDER{};
// The plug-in folder named by the host holds no descriptor: the folder.
inline constexpr TextId<259, CString> TEXT_HOST_EMPTYFOLDER{};
// Start-up registered no plug-in: the folder searched.
inline constexpr TextId<260, CString> TEXT_HOST_NOPLUGIN{};
// A load failed without a text of the framework's: the id, the result code.
inline constexpr TextId<261, CString, int> TEXT_HOST_LOADFAILED{};
// Start or stop without a loaded plug-in.
inline constexpr TextId<262> TEXT_HOST_NOTLOADED{};
// An index outside its list: the index.
inline constexpr TextId<263, int> TEXT_HOST_BADINDEX{};
// A prerequisite list that is neither of the two: the number given.
inline constexpr TextId<264, int> TEXT_HOST_BADLIST{};
// Start-up failed without a text of the framework's.
inline constexpr TextId<265> TEXT_HOST_STARTUPFAILED{};
// A start or stop for the loaded plug-in was refused, as that many wait for its thread already:
// the plug-in's name, the number waiting.
inline constexpr TextId<300, CString, int> TEXT_COMMANDQUEUEFULL{};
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
// Files that someone besides the host's user and the administrators could change. Each names
// the file asked about first, then what is at fault.
// Owned by another user: the file, the file, link or folder at fault, its owner.
inline constexpr TextId<370, CString, CString, CString> TEXT_TRUSTOWNER{};
// A group with other members may write it: the file, the group, the object at fault, its mode.
inline constexpr TextId<371, CString, CString, CString, CString> TEXT_TRUSTGROUPWRITE{};
// Every user may write it: the file, the object at fault, its mode.
inline constexpr TextId<372, CString, CString, CString> TEXT_TRUSTOTHERSWRITE{};
// An account's access entry allows writing, deleting, or changing the permissions: the file, the
// account, the object at fault.
inline constexpr TextId<373, CString, CString, CString> TEXT_TRUSTWRITE{};
inline constexpr TextId<374, CString, CString, CString> TEXT_TRUSTDELETE{};
inline constexpr TextId<375, CString, CString, CString> TEXT_TRUSTPERMISSIONS{};
// The file or a folder above it cannot be examined: the file, the object, the system's text.
inline constexpr TextId<376, CString, CString, CString> TEXT_TRUSTUNEXAMINED{};
// The plug-in folder exists but cannot be entered: the folder, the system's text.
inline constexpr TextId<377, CString, CString> TEXT_FOLDERNOTENTERED{};
// An XML file passes one of the reader's limits (each bounds the time a file takes): the limit.
inline constexpr TextId<420, long long> TEXT_XMLENTITYTEXT{};
inline constexpr TextId<421, long long> TEXT_XMLDEPTH{};
inline constexpr TextId<422, long long> TEXT_XMLELEMENTS{};
inline constexpr TextId<423, long long> TEXT_XMLATTRIBUTES{};
inline constexpr TextId<424, long long> TEXT_XMLATTRIBUTETEXT{};
inline constexpr TextId<425, long long> TEXT_XMLNAMELENGTH{};
// An XML file's entity references would add more than the parser admits for its size.
inline constexpr TextId<426> TEXT_XMLAMPLIFICATION{};
// A path is longer than the system takes: the path, the most characters it may have.
inline constexpr TextId<427, CString, long long> TEXT_PATHTOOLONG{};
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

// The one way a failure reports its text: replaces ErrorState::msLastError, and is the reason of
// the calling thread's open C call (ErrorState::Report). Any thread.
template <UINT Id, typename... Params, typename... Args>
void ReportError(TextId<Id, Params...> text, const Args&... args) {
  ErrorState::Report(LoadErrorText(text, args...));
}
