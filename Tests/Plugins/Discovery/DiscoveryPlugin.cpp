// The discovery and start-up tests' plug-in, built several times:
//   DP_NAME        the name its events carry
//   DP_NO_FACTORY  the library exports no CreatePlugin
//   DP_NO_BUILD_INFO  a factory written by hand without the record of the build, as a plug-in
//                  built for an earlier framework has it
//   DP_INTERFACE_VERSION, DP_BUILD_KEY  the record says this interface version or key instead
//                  of what the library is built with
// Built with -D_GLIBCXX_USE_CXX11_ABI=0 it is a plug-in of the other standard-library ABI.
// Every event is appended as one line "<name> <event>" to the file that the environment
// variable DISCOVERY_LOG names, so a scenario can tell what was loaded, made and started.

#include "PluginSDK.h"

#include "TestSupport/DestroyOnRequestWindow.h"

#include "Platform/Sync.h"
#include "Platform/Window.h"

#include <cstdio>
#include <cstdlib>

namespace {

void Log(const char* event) {
  const char* path = std::getenv("DISCOVERY_LOG");
  if (path == nullptr)
    return;
  if (std::FILE* file = std::fopen(path, "a")) {
    std::fprintf(file, "%s %s\n", DP_NAME, event);
    std::fclose(file);
  }
}

struct LibraryTrace {
  LibraryTrace() { Log("loaded"); }
  ~LibraryTrace() { Log("unloaded"); }
} gLibraryTrace;

#ifndef DP_NO_FACTORY

class DiscoveryPlugin : public AbstractPlugin {
public:
  DiscoveryPlugin() : mStarted(FALSE, TRUE) { Log("created"); }
  ~DiscoveryPlugin() override { Log("deleted"); }

  BOOL InitInstance() override {
    Log("thread-started");
    mStarted.SetEvent();
    return AbstractPlugin::InitInstance();
  }
  int ExitInstance() override {
    Log("thread-ended");
    return AbstractPlugin::ExitInstance();
  }
  // The host's thread. Waits for the plug-in's thread first, so the log has one order.
  int CreatePluginWindow(CWnd* parent) override {
    if (WaitForSingleObject(mStarted.m_hObject, 10000) != WAIT_OBJECT_0)
      return ErrorLibrary::NOTSUCCESSFUL;
    auto* window = new TestSupport::DestroyOnRequestWindow([](WPARAM, LPARAM) { Log("window-destroyed"); });
    const RECT rect{0, 0, 10, 10};
    if (!window->Create(nullptr, L"discovery", WS_CHILD, rect, parent, 1)) {
      delete window;
      return ErrorLibrary::NOTSUCCESSFUL;
    }
    mhPluginWnd = window->GetSafeHwnd();
    Log("window-created");
    return ErrorLibrary::SUCCESSFUL;
  }

protected:
  int OnForceLoad() override {
    Log("force-loaded");
    return ErrorLibrary::SUCCESSFUL;
  }

private:
  CEvent mStarted;
};

#endif

}  // namespace

#if defined(DP_NO_FACTORY)
#elif defined(DP_NO_BUILD_INFO) || defined(DP_INTERFACE_VERSION) || defined(DP_BUILD_KEY)
#ifndef DP_INTERFACE_VERSION
#define DP_INTERFACE_VERSION PLUGINFRAMEWORK_INTERFACE_VERSION
#endif
#ifndef DP_BUILD_KEY
#define DP_BUILD_KEY PLUGINFRAMEWORK_BUILD_KEY
#endif
#ifndef DP_NO_BUILD_INFO
extern "C" PLUGINFRAMEWORK_PLUGIN_EXPORT const PluginBuildInfo PluginFrameworkBuildInfo = {
    sizeof(PluginBuildInfo), DP_INTERFACE_VERSION, DP_BUILD_KEY};
#endif
PLUGIN_FACTORY_EXPORT AbstractPlugin* CreatePlugin() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return new DiscoveryPlugin;
}
#else
PLUGIN_IMPLEMENT_FACTORY(DiscoveryPlugin)
#endif
