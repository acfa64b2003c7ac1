// Greeter: a plug-in of the C++ layer (PluginCppLayer.h), which any C++ compiler builds: it
// derives from pluginc::Plugin and uses no class of the framework's. Each start greets with the
// number of starts so far and gives the application the plug-in's icon; a stop says goodbye.
//
// Its window: on Windows a window of its own class, made with the system's calls, that paints
// its text and destroys itself on the framework's destroy message; elsewhere the table's window
// (the Platform's, which the plug-in does not link). Either way its text is its output, and the
// view hears of a change by README's window-text form (UWM_PLGWNDTOAPP_UPDCAPTION_MSG sent, wParam
// 0, lParam the window).

#include "PluginCppLayer.h"

#include <stdio.h>

namespace {

#if defined(_WIN32)
const wchar_t kWindowClass[] = L"PluginSamples.Greeter";
UINT gDestroyMessage = 0;  // the host's thread

LRESULT CALLBACK GreeterWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == gDestroyMessage && gDestroyMessage != 0) {
    DestroyWindow(window);
    return 0;
  }
  if (message == WM_PAINT) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    RECT client;
    GetClientRect(window, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
    wchar_t text[128];
    GetWindowTextW(window, text, 128);
    SetBkMode(dc, TRANSPARENT);
    DrawTextW(dc, text, -1, &client, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    EndPaint(window, &paint);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}
#endif

class Greeter : public pluginc::Plugin {
public:
#if defined(_WIN32)
  // The window class goes with the library: a class left registered would keep a procedure
  // that the next load of the library may have at another address. Its window has gone first.
  ~Greeter() override { UnregisterClassW(kWindowClass, ModuleOfThis()); }
#endif

  int32_t OnLoad() override {
    mnUpdateMessage = MessageId(PLUGINC_MSG_UPDCAPTION);
    return mnUpdateMessage != 0 ? PLUGINC_SUCCESSFUL : PLUGINC_NOTSUCCESSFUL;
  }

  // The host's thread.
  int32_t CreatePluginWindow(PluginCWindow parent, PluginCWindow* window) override {
    mhView = parent;
    const pluginc::String text("Ready to greet.");
#if defined(_WIN32)
    gDestroyMessage = MessageId(PLUGINC_MSG_DESTROY);
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = GreeterWindowProc;
    windowClass.hInstance = ModuleOfThis();
    windowClass.lpszClassName = kWindowClass;
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
    RegisterClassW(&windowClass);  // fails harmlessly when it exists from an earlier load
    RECT view = {};
    GetClientRect(parent, &view);
    mhWindow = CreateWindowExW(0, kWindowClass, text.c_str(), WS_CHILD | WS_VISIBLE, 0, 0, view.right, view.bottom,
                               parent, nullptr, ModuleOfThis(), nullptr);
    if (mhWindow == nullptr)
      return PLUGINC_NOTSUCCESSFUL;
#else
    if (Framework().WindowCreate(Handle(), parent, text.c_str(), nullptr, nullptr, &mhWindow) != PLUGINC_SUCCESSFUL)
      return PLUGINC_NOTSUCCESSFUL;
#endif
    *window = mhWindow;
    Announce();
    return PLUGINC_SUCCESSFUL;
  }

protected:
  // The plug-in's thread.
  void OnStart(uintptr_t) override {
    ++mnStarts;
    char text[96];
    snprintf(text, sizeof text, "Hello from the C++ layer! Started %d time%s.", mnStarts, mnStarts == 1 ? "" : "s");
    Show(text);
    if (mhIcon == nullptr)
      Framework().LoadPluginIcon(Handle(), 999, 16, &mhIcon);  // the framework frees it
    if (mhIcon != nullptr)
      RequestChangeApplicationIcon(mhIcon);
  }
  void OnStop() override { Show("Goodbye for now."); }

private:
#if defined(_WIN32)
  static HINSTANCE ModuleOfThis() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&GreeterWindowProc), &module);
    return module;
  }
#endif

  void Show(const char* text) {
    const pluginc::String output(text);
    if (Framework().WindowSetText(Handle(), mhWindow, output.c_str()) != PLUGINC_SUCCESSFUL)
      return;
    Framework().WindowRepaint(Handle(), mhWindow);
    Announce();
  }
  void Announce() {
    Framework().WindowSend(Handle(), mhView, mnUpdateMessage, PLUGINC_SHOW_OUTPUT, intptr_t(mhWindow), nullptr);
  }

  uint32_t mnUpdateMessage = 0;
  PluginCWindow mhView = nullptr;    // written on the host's thread before the start
  PluginCWindow mhWindow = nullptr;
  PluginCIcon mhIcon = nullptr;      // the plug-in's thread
  int mnStarts = 0;
};

}  // namespace

PLUGINC_CPP_PLUGIN(Greeter)
