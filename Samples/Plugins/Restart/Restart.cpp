// Restart request: asks for a system restart, which "plugins.xml" does not allow it, and shows
// the manager's refusal. Requests are served one after the other, so a start request posted
// right behind the restart request comes back only once the restart has been decided.

#include "SamplePlugin.h"

#include "PluginMetadata.h"
#include "PluginSDK.h"

namespace {

// wParam of the start request that follows the restart request.
const WPARAM kAnswerArrived = 0x52;

}  // namespace

class RestartPlugin : public CSamplePlugin {
public:
  RestartPlugin() : CSamplePlugin(L"Waiting for the start.", 0) {}

protected:
  void OnStart(WPARAM wParam, LPARAM lParam) override {
    if (wParam != kAnswerArrived) {
      CSamplePlugin::OnStart(wParam, lParam);
      ShowOutput(L"Asking the manager for a system restart...");
      RequestRestart();
      RequestStart(kAnswerArrived, 0);
      return;
    }
    const PluginMetadata* record = GetMetadata();
    if (record != nullptr && record->CanRestart())
      ShowOutput(L"The manager passed the restart request on to the application.");
    else
      ShowOutput(L"Refused: " + GetLastPluginError());
  }
};

PLUGIN_IMPLEMENT_FACTORY(RestartPlugin)
