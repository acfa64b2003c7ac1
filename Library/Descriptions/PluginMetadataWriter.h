#pragma once
// Internal: the writes of a plug-in record that only the framework makes: discovery (id,
// description, libraries, start-up flags, the caption rule), the configuration pass (permissions
// and prerequisite lists) and the tests' registrations. A member class of PluginMetadata, so the
// installed header names no class of the framework's internals as its friend. Not installed.
// The thread that starts the manager up, before any other thread reads the record.

#include "PluginMetadata.h"

class PluginMetadata::Writer {
public:
  static void SetID(PluginMetadata& record, const CString& id) { record.msID = id; }
  static void SetDescription(PluginMetadata& record, const CString& description) {
    record.msDescription = description;
  }
  static void SetForceLoad(PluginMetadata& record, bool forceLoad) { record.mbForceLoad = forceLoad; }
  static void SetStayLoaded(PluginMetadata& record, bool stayLoaded) { record.mbStayLoaded = stayLoaded; }
  static void SetShowCaptionTextOnlyFirstPage(PluginMetadata& record, bool onlyFirstPage) {
    record.mbShowCaptionTextOnlyFirstPage = onlyFirstPage;
  }
  // Returns the number of names afterwards; an equal name is not added twice.
  static int AddDLL(PluginMetadata& record, const CString& name) {
    record.mDLLNames.insert(name);
    return static_cast<int>(record.mDLLNames.size());
  }
  // The names themselves, for start-up to replace by full paths.
  static std::set<CString>& DLLNames(PluginMetadata& record) { return record.mDLLNames; }
  static void SetCanRestart(PluginMetadata& record, bool canRestart) { record.mbCanRestart = canRestart; }
  static void SetCanExitApp(PluginMetadata& record, bool canExitApp) { record.mbCanExitApp = canExitApp; }
  static void SetCanShutdown(PluginMetadata& record, bool canShutdown) { record.mbCanShutdown = canShutdown; }
  // The lists themselves, for the configuration pass to replace; assigning one its own content
  // keeps it.
  static std::list<CString>& RecommendedPlugins(PluginMetadata& record) { return record.mRecommendedPlugins; }
  static std::list<CString>& RequiredPlugins(PluginMetadata& record) { return record.mRequiredPlugins; }
};
