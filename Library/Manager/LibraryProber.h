#pragma once
// Internal: where discovery's library probe runs. The probe loads each library a descriptor
// names and asks it for its plug-in object, so a damaged or hostile library may crash, end or
// hang the process that probes it. By default the probe runs in a child process of the
// framework's probe program (PluginProbe, beside the framework library): one child serves the
// whole discovery, and one that dies or hangs (PluginManager::SetProbeTimeLimit) on a library is
// replaced for the rest; the library is rejected with a text naming it and what happened. A host
// can choose the probe in its own process instead (PluginManager::SetInProcessProbe), which is
// faster to start and risks the host with every library it probes.
//
// Either way the identity of each probed file is kept, so that a load takes only the file that
// was probed (Loading.cpp), and each verdict is kept in the verdict cache (VerdictCache.h): a
// plug-in whose files have not changed since is judged from there, without a load or a child.
// The thread that runs discovery.

#include "PluginLoader.h"

#include "Platform/Files.h"
#include "Platform/Module.h"
#include "Platform/String.h"
#include "Platform/Types.h"

#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct ProbeSettings {
  // Of one library's probe in the child, in milliseconds.
  static constexpr DWORD kDefaultTimeLimit = 10000;
  bool inProcess = false;
  DWORD timeLimit = kDefaultTimeLimit;
  // The verdict cache (VerdictCache.h), in cacheFolder (empty: its default folder).
  bool cache = true;
  CString cacheFolder;
};

// Plug-in id to each of its libraries' names (as its descriptor gives them) and the identity
// its file had when it was probed.
using ProbedLibraries = std::map<CString, std::map<CString, Platform::FileIdentity>>;

class VerdictCache;

class LibraryProber {
public:
  // The probe the settings choose, with the verdict cache of pluginFolder's plug-ins.
  static std::unique_ptr<LibraryProber> Make(const ProbeSettings& settings, const CString& pluginFolder);
  LibraryProber();
  // Writes the verdict cache.
  virtual ~LibraryProber();

  // The probe of plug-in id's libraries (names, relative to the current directory, whose files
  // were checked): as PluginLoader::ProbeLibraries, the record without the descriptor's flags,
  // or none with the reason as last error.
  PluginLoader::Probed Probe(const CString& id, const std::list<CString>& names);
  // The identities of the files that each accepted plug-in's probe examined.
  ProbedLibraries TakeIdentities() { return std::move(mIdentities); }

protected:
  virtual PluginLoader::Probed Run(const CString& id, const std::list<CString>& names) = 0;
  // From Run: this verdict says nothing of the library (a time limit, a probe that could not
  // run) and is not kept.
  void DoNotKeep() { mbKeep = false; }
  // From Run: the verdict to keep, as ProbeWire's FormatProbed wrote it (else it is written from
  // Run's result).
  void Keep(std::vector<std::string> verdict) { mVerdict = std::move(verdict); }

private:
  ProbedLibraries mIdentities;
  std::unique_ptr<VerdictCache> mpCache;
  bool mbKeep = true;
  std::vector<std::string> mVerdict;
};

// The full path of a loaded module (the satellite, the framework library); empty when unknown.
inline CString ModuleFile(HMODULE module) {
  std::vector<wchar_t> path(MAX_PATH);
  for (;;) {
    const DWORD length = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0)
      return CString();
    if (length < path.size())
      return CString(path.data(), static_cast<int>(length));
    path.resize(path.size() * 2);
  }
}

// Whether the file name names is the one probed for plug-in id: true for a plug-in that no
// probe examined (a record registered by other means).
bool IsProbedFile(const ProbedLibraries& probed, const CString& id, const CString& name);
