// Clock: shows the time in its window once a second and the minute in its caption. When it is
// started it gives the application its own icon (the icon stays the plug-in's).

#include "SamplePlugin.h"

#include "PluginSDK.h"

#include "Platform/Resources.h"

#include <ctime>

class ClockPlugin : public CSamplePlugin {
public:
  ClockPlugin() : CSamplePlugin(L"--:--:--", 1000), mhIcon(nullptr), mnShownMinute(-1) {
    mLook = SampleLook::LARGE_TEXT;
  }
  ~ClockPlugin() override {
    if (mhIcon != nullptr)
      DestroyIcon(mhIcon);
  }

protected:
  void OnStart(WPARAM wParam, LPARAM lParam) override {
    CSamplePlugin::OnStart(wParam, lParam);
    if (mhIcon == nullptr)
      mhIcon = static_cast<HICON>(LoadImageW(mhResHandle, MAKEINTRESOURCEW(999), IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR));
    if (mhIcon != nullptr)
      RequestChangeApplicationIcon(mhIcon);
  }

  void OnTick() override {
    const std::tm local = LocalTimeNow();
    CString time;
    time.Format(L"%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
    ShowOutput(time);
    if (local.tm_min != mnShownMinute) {
      mnShownMinute = local.tm_min;
      CString caption;
      caption.Format(L"%s %02d:%02d", LoadText(1003).GetString(), local.tm_hour, local.tm_min);
      ShowCaption(caption);
    }
  }

private:
  HICON mhIcon;  // the plug-in's thread
  int mnShownMinute;
};

PLUGIN_IMPLEMENT_FACTORY(ClockPlugin)
