// A plug-in built against the installed framework: a window whose text says what happened.

#include "PluginSDK.h"

#include "ErrorLibrary.h"
#include "MessageLibrary.h"

#include "Platform/Window.h"

// The plug-in creates its window on the heap and keeps only the handle, so the window object has
// to end itself: the destroy request calls DestroyWindow, and PostNcDestroy then deletes the
// object. The text starts as "loaded" and becomes the greeting once OnStart runs.
class GreeterWindow : public CWnd {
protected:
  LRESULT OnDestroyRequest(WPARAM, LPARAM) {
    DestroyWindow();
    return 0;
  }
  void PostNcDestroy() override { delete this; }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(GreeterWindow, CWnd)
  ON_REGISTERED_MESSAGE(MessageLibrary::UWM_MGRTOPLGWND_DESTROY_MSG, OnDestroyRequest)
END_MESSAGE_MAP()

class GreeterPlugin : public AbstractPlugin {
public:
  int CreatePluginWindow(CWnd* parent) override {
    GreeterWindow* window = new GreeterWindow;
    const RECT rect = {0, 0, 100, 100};
    // Without WS_VISIBLE the child is created hidden, yet its text can be set and read through the
    // handle.
    if (!window->Create(nullptr, L"loaded", WS_CHILD, rect, parent, 0)) {
      delete window;
      return ErrorLibrary::NOTSUCCESSFUL;
    }
    mhPluginWnd = window->GetSafeHwnd();
    return ErrorLibrary::SUCCESSFUL;
  }

protected:
  void OnStart(WPARAM wParam, LPARAM lParam) override {
    AbstractPlugin::OnStart(wParam, lParam);
    SetWindowTextW(mhPluginWnd, L"Hello from a plug-in built against the installed framework");
  }
};

PLUGIN_IMPLEMENT_FACTORY(GreeterPlugin)
