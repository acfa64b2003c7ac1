// Self-unload: counts down and then asks the manager to unload it (RequestUnload). The manager
// takes its window down, ends its thread and frees its library, as for any other unload.

#include "SamplePlugin.h"

#include "PluginSDK.h"

class SelfUnloadPlugin : public CSamplePlugin {
public:
  SelfUnloadPlugin() : CSamplePlugin(L"Waiting for the start.", 400), mnLeft(3) {}

protected:
  void OnTick() override {
    CString text;
    if (mnLeft > 0) {
      text.Format(L"Unloading myself in %d...", mnLeft--);
      ShowOutput(text);
    } else if (mnLeft == 0) {
      --mnLeft;
      ShowOutput(L"Asked the manager to unload me.");
      RequestUnload(false);
    }
  }

private:
  int mnLeft;  // the plug-in's thread
};

PLUGIN_IMPLEMENT_FACTORY(SelfUnloadPlugin)
