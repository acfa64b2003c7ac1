#pragma once
// The descriptor record of one plug-in: id, texts and icon, library names, start-up flags,
// permissions and prerequisites. Written only while the manager starts up, on that thread;
// read afterwards from any thread, which is why every getter returns a copy.

#include "FrameworkExport.h"

#include "Platform/String.h"
#include "Platform/Types.h"

#include <list>
#include <set>

class PLUGINFRAMEWORK_API PluginMetadata {
public:
  // The framework's own writes of the record, which hosts do not make (PluginMetadataWriter.h,
  // not installed).
  class Writer;

  PluginMetadata();
  explicit PluginMetadata(const CString& id);
  PluginMetadata(const PluginMetadata& other);
  PluginMetadata& operator=(const PluginMetadata& other);
  ~PluginMetadata();

  CString GetID() const;
  CString GetName() const;
  HICON GetIcon() const;
  bool IsForceLoad() const;
  bool IsStayLoaded() const;
  CString GetCaptionText() const;
  CString GetDescription() const;
  bool CanRestart() const;
  bool CanExitApp() const;
  bool CanShutdown() const;
  bool IsShowCaptionTextOnlyFirstPage() const;
  std::set<CString> GetDLLNames() const;
  std::list<CString> GetRecommendedPlugins() const;
  std::list<CString> GetRequiredPlugins() const;

  void SetName(const CString& name);
  // The record does not own the icon; copies of the record share it.
  void SetIcon(const HICON& icon);
  // An empty text keeps the caption that is there.
  void SetCaptionText(const CString& text);

private:
  CString msID;
  CString msName;
  HICON mhIcon;
  bool mbForceLoad;
  std::set<CString> mDLLNames;
  bool mbStayLoaded;
  CString msCaptionText;
  CString msDescription;
  std::list<CString> mRecommendedPlugins;
  std::list<CString> mRequiredPlugins;
  bool mbCanRestart;
  bool mbCanExitApp;
  bool mbShowCaptionTextOnlyFirstPage;
  bool mbCanShutdown;
};
