// The two library probes: in this process, and in the probe program's (IsolatedProbe.cpp).

#include "LibraryProber.h"

#include "ErrorState.h"
#include "ErrorTexts.h"
#include "IsolatedProbe.h"
#include "ProbeWire.h"
#include "VerdictCache.h"

#include <utility>

namespace {

class InProcessProbe final : public LibraryProber {
protected:
  PluginLoader::Probed Run(const CString& id, const std::list<CString>& names) override {
    return PluginLoader::ProbeLibraries(id, names);
  }
};

}  // namespace

// The cache is attached to the base class, so either probe can have one; without it mpCache stays
// null and each Probe call reaches Run.
std::unique_ptr<LibraryProber> LibraryProber::Make(const ProbeSettings& settings, const CString& pluginFolder) {
  std::unique_ptr<LibraryProber> prober;
  if (settings.inProcess)
    prober = std::make_unique<InProcessProbe>();
  else
    prober = std::make_unique<IsolatedProbe>(settings.timeLimit);
  if (settings.cache)
    prober->mpCache = std::make_unique<VerdictCache>(settings.cacheFolder, pluginFolder);
  return prober;
}

LibraryProber::LibraryProber() = default;

// Defined here because the header only declares VerdictCache, and destroying mpCache needs the
// complete type.
LibraryProber::~LibraryProber() = default;

PluginLoader::Probed LibraryProber::Probe(const CString& id, const std::list<CString>& names) {
  // Taken before the probe: a file replaced while it is probed is then refused at its load.
  std::map<CString, Platform::FileIdentity> identities;
  for (const CString& name : names) {
    Platform::FileIdentity identity;
    // One file that cannot be identified rejects the whole plug-in before any of its libraries is
    // probed.
    if (!Platform::GetFileIdentity(name, identity)) {
      ReportError(TEXT_DLLNOTFOUND, name);
      return {};
    }
    identities[name] = identity;
  }
  const ProbeWire::Fields key = mpCache ? VerdictCache::Key(id, names) : ProbeWire::Fields();
  ProbeWire::Fields verdict;
  PluginLoader::Probed probed;
  CString reason;
  // A stored verdict that does not parse counts as a miss, and the probe runs. A stored rejection
  // sets its reason as last error again, as Run would have.
  if (mpCache && mpCache->Find(key, verdict) && ProbeWire::ParseProbed(verdict, id, probed, reason)) {
    if (probed.record == nullptr)
      ErrorState::msLastError = reason;
  } else {
    // Both are reset because the previous plug-in's Run may have changed them; a leftover verdict
    // would be stored under this key.
    mbKeep = true;
    mVerdict.clear();
    probed = Run(id, names);
    if (mpCache && mbKeep) {
      // Empty when Run did not call Keep, as in the in-process probe.
      if (mVerdict.empty())
        mVerdict = ProbeWire::FormatProbed(probed, probed.record != nullptr ? CString() : CString(ErrorState::msLastError));
      mpCache->Store(key, mVerdict);
    }
  }
  if (probed.record != nullptr)
    mIdentities[id] = std::move(identities);
  return probed;
}

bool IsProbedFile(const ProbedLibraries& probed, const CString& id, const CString& name) {
  const auto plugin = probed.find(id);
  if (plugin == probed.end())
    return true;
  // A name that was not probed, or a file that cannot be identified now, counts as changed.
  const auto library = plugin->second.find(name);
  Platform::FileIdentity now;
  return library != plugin->second.end() && Platform::GetFileIdentity(name, now) && now == library->second;
}
