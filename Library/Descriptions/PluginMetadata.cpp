/*
 * Stores one plug-in's descriptor values and hands them out by copy. Name, icon and caption have
 * setters here; the other fields are filled through the nested Writer, which reaches the private
 * members directly.
 */
#include "PluginMetadata.h"

// Delegates, so the defaults below are set in one place; the id stays UNKNOWN until SetID replaces
// it.
PluginMetadata::PluginMetadata() : PluginMetadata(CString(L"UNKNOWN")) {}

// Texts and containers start empty by themselves; a new flag or handle must be added here, or it
// starts indeterminate.
PluginMetadata::PluginMetadata(const CString& id)
    : msID(id),
      mhIcon(nullptr),
      mbForceLoad(false),
      mbStayLoaded(false),
      mbCanRestart(false),
      mbCanExitApp(false),
      mbShowCaptionTextOnlyFirstPage(false),
      mbCanShutdown(false) {}

PluginMetadata::PluginMetadata(const PluginMetadata& other) = default;

PluginMetadata& PluginMetadata::operator=(const PluginMetadata& other) = default;

PluginMetadata::~PluginMetadata() = default;

CString PluginMetadata::GetID() const { return msID; }
CString PluginMetadata::GetName() const { return msName; }
HICON PluginMetadata::GetIcon() const { return mhIcon; }
bool PluginMetadata::IsForceLoad() const { return mbForceLoad; }
bool PluginMetadata::IsStayLoaded() const { return mbStayLoaded; }
CString PluginMetadata::GetCaptionText() const { return msCaptionText; }
CString PluginMetadata::GetDescription() const { return msDescription; }
bool PluginMetadata::CanRestart() const { return mbCanRestart; }
bool PluginMetadata::CanExitApp() const { return mbCanExitApp; }
bool PluginMetadata::CanShutdown() const { return mbCanShutdown; }
bool PluginMetadata::IsShowCaptionTextOnlyFirstPage() const { return mbShowCaptionTextOnlyFirstPage; }
// Each call builds a new set, so take begin and end from one stored result, not from two calls.
std::set<CString> PluginMetadata::GetDLLNames() const { return mDLLNames; }
std::list<CString> PluginMetadata::GetRecommendedPlugins() const { return mRecommendedPlugins; }
std::list<CString> PluginMetadata::GetRequiredPlugins() const { return mRequiredPlugins; }

void PluginMetadata::SetName(const CString& name) { msName = name; }
void PluginMetadata::SetIcon(const HICON& icon) { mhIcon = icon; }

void PluginMetadata::SetCaptionText(const CString& text) {
  // A caption can thus be replaced here but not cleared, whereas SetName accepts an empty text.
  if (!text.IsEmpty())
    msCaptionText = text;
}

