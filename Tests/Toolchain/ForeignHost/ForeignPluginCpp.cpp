// A plug-in of the C++ layer for ForeignHost, built by clang-cl: once started, it throws and
// catches a C++ exception of its own (the Microsoft ABI's exception tables, with the kit's
// type_info, inside the plug-in) and shows what it caught.
#include "PluginCppLayer.h"

namespace {

struct Thrown {
  const wchar_t* text;
};

class ForeignCpp : public pluginc::Plugin {
public:
  int32_t CreatePluginWindow(PluginCWindow parent, PluginCWindow* window) override {
    const int32_t result = Framework().WindowCreate(Handle(), parent, L"ready", nullptr, nullptr, window);
    mhWindow = *window;
    return result;
  }

protected:
  void OnStart(uintptr_t) override {
    const wchar_t* text = L"nothing caught";
    try {
      Throw();
    } catch (const Thrown& thrown) {
      text = thrown.text;
    }
    PluginCWindow view = nullptr;
    Framework().WindowSetText(Handle(), mhWindow, text);
    Framework().WindowGetParent(Handle(), mhWindow, &view);
    Framework().WindowPost(Handle(), view, MessageId(PLUGINC_MSG_UPDCAPTION), PLUGINC_SHOW_OUTPUT,
                           reinterpret_cast<intptr_t>(mhWindow));
  }

private:
  // Not inlined away: the throw crosses a real frame.
  __declspec(noinline) static void Throw() { throw Thrown{L"in C++, caught"}; }

  PluginCWindow mhWindow = nullptr;
};

}  // namespace

PLUGINC_CPP_PLUGIN(ForeignCpp)
