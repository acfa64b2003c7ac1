// A plug-in whose restart and shutdown requests its configuration grants: once started it asks
// for both and then for its unload, which the manager serves in that order.

#include "PluginSDK.h"

#include "ErrorLibrary.h"
#include "TestSupport/DestroyOnRequestWindow.h"

class GrantedPlugin : public AbstractPlugin {
public:
  int CreatePluginWindow(CWnd* parent) override {
    auto* window = new TestSupport::DestroyOnRequestWindow;
    const RECT rect = {0, 0, 10, 10};
    if (!window->Create(nullptr, L"", WS_CHILD, rect, parent, 0)) {
      delete window;
      return ErrorLibrary::NOTSUCCESSFUL;
    }
    mhPluginWnd = window->GetSafeHwnd();
    return ErrorLibrary::SUCCESSFUL;
  }

protected:
  void OnStart(WPARAM wParam, LPARAM lParam) override {
    AbstractPlugin::OnStart(wParam, lParam);
    RequestRestart();
    RequestShutdown();
    RequestUnload(false);
  }
};

PLUGIN_IMPLEMENT_FACTORY(GrantedPlugin)
