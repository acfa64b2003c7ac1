// Resident: force-loaded at start-up ("forceload" and "stayloaded" in its descriptor, force
// loading on in "plugins.xml"), so it is there with its window before the host loads anything,
// and stays until the host loads another plug-in.

#include "SamplePlugin.h"

#include "ErrorLibrary.h"
#include "PluginSDK.h"

#include <ctime>

class ResidentPlugin : public CSamplePlugin {
public:
  ResidentPlugin() : CSamplePlugin(L"Loaded by the host.", 0) {}

  int CreatePluginWindow(CWnd* parent) override {
    const int result = CSamplePlugin::CreatePluginWindow(parent);
    if (result == ErrorLibrary::SUCCESSFUL && !msForceLoadedAt.IsEmpty())
      ShowOutput(L"Force-loaded at start-up at " + msForceLoadedAt + L"; stays loaded.");
    return result;
  }

protected:
  // Host's thread, during start-up; any answer but DONOTLOADPLUGINUI keeps it with its window.
  int OnForceLoad() override {
    const std::tm local = LocalTimeNow();
    msForceLoadedAt.Format(L"%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
    return ErrorLibrary::SUCCESSFUL;
  }

  void OnStart(WPARAM wParam, LPARAM lParam) override {
    CSamplePlugin::OnStart(wParam, lParam);
    ShowOutput(msForceLoadedAt.IsEmpty() ? CString(L"Started.") : L"Started; force-loaded at " + msForceLoadedAt + L".");
  }

private:
  // Written on the host's thread before the plug-in's thread starts.
  CString msForceLoadedAt;
};

PLUGIN_IMPLEMENT_FACTORY(ResidentPlugin)
