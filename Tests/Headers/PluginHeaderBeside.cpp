// The C plug-in interface's C++ layer beside the framework's and the Platform's C++ headers, as a
// plug-in built by our tool chain may have them: the handle types are the same, no name clashes.

#include "PluginCppLayer.h"
#include "AbstractPlugin.h"
#include "Platform/Window.h"

#include <type_traits>

static_assert(std::is_same<PluginCWindow, HWND>::value, "a plug-in's window is the Platform's HWND");
static_assert(std::is_same<PluginCIcon, HICON>::value, "a plug-in's icon is the Platform's HICON");

namespace {
class Beside : public pluginc::Plugin {};
}  // namespace

PLUGINC_CPP_PLUGIN(Beside)
