// Farewell: counts down and then asks the application to exit, which "plugins.xml" allows it
// (canexitapp="yes"). The manager stops it first and then closes the host's main window.

#include "SamplePlugin.h"

#include "PluginSDK.h"

class FarewellPlugin : public CSamplePlugin {
public:
  FarewellPlugin() : CSamplePlugin(L"Waiting for the start.", 400), mnLeft(3) {}

protected:
  void OnTick() override {
    CString text;
    if (mnLeft > 0) {
      text.Format(L"Asking the application to exit in %d...", mnLeft--);
      ShowOutput(text);
      return;
    }
    if (mnLeft == 0) {
      --mnLeft;
      ShowOutput(L"Asked the application to exit.");
      RequestExitApp();
    }
  }

  void OnStop(WPARAM wParam, LPARAM lParam) override {
    ShowOutput(L"Stopped. Goodbye!");
    CSamplePlugin::OnStop(wParam, lParam);
  }

private:
  int mnLeft;  // the plug-in's thread
};

PLUGIN_IMPLEMENT_FACTORY(FarewellPlugin)
