#pragma once
// Internal: what the framework does to a plug-in object that its author never does: binding it
// to the manager as it is loaded, asking it the force-load question, reading its resource module
// for discovery, and naming the manager UI thread. A member class of AbstractPlugin, so
// AbstractPlugin.h names no class of the framework's internals as its friend. Not installed.

#include "AbstractPlugin.h"

class AbstractPlugin::Binding {
public:
  // Binds plugin as plug-in id with record to manager, whose UI thread then gets every plug-in's
  // requests. The host's thread, before the plug-in's thread starts.
  static void Bind(AbstractPlugin& plugin, PluginManager* manager, CWinThread* managerUIThread, const CString& id,
                   PluginMetadata* record) {
    SetManagerUIThread(managerUIThread);
    plugin.mpManager = manager;
    plugin.SetID(id);
    plugin.SetMetadata(record);
  }
  // The plug-in's OnForceLoad; plug-in code (call it through CallPlugin). The host's thread.
  static int ForceLoad(AbstractPlugin& plugin) { return plugin.OnForceLoad(); }
  // The resource module current when the object was made. Any thread.
  static HINSTANCE ResourceModule(const AbstractPlugin& plugin) { return plugin.mhResHandle; }
  // Where every plug-in's requests and status answers go from now on. The host's thread.
  static void SetManagerUIThread(CWinThread* thread) { AbstractPlugin::SetManagerUIThread(thread); }
};

using PluginBinding = AbstractPlugin::Binding;
