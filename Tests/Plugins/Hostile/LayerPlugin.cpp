// A plug-in of the C++ layer (PluginCppLayer.h) whose callbacks throw, as LT_ says:
//   LT_CONSTRUCTOR_THROWS  its constructor throws a std::exception
//   LT_WINDOW_THROWS       its CreatePluginWindow does
// and its OnStart throws a std::exception for the parameter 1 and an int for 2. The layer must
// catch each and report it through the framework.

#include "PluginCppLayer.h"

#include <stdexcept>

namespace {

class Thrower : public pluginc::Plugin {
public:
  Thrower() {
#ifdef LT_CONSTRUCTOR_THROWS
    throw std::runtime_error("no object today");
#endif
  }
  int32_t CreatePluginWindow(PluginCWindow, PluginCWindow*) override {
#ifdef LT_WINDOW_THROWS
    throw std::runtime_error("no window today");
#else
    return PLUGINC_SUCCESSFUL;
#endif
  }

protected:
  void OnStart(uintptr_t parameter) override {
    if (parameter == 1)
      throw std::logic_error("no start today");
    if (parameter == 2)
      throw 2;
  }
};

}  // namespace

PLUGINC_CPP_PLUGIN(Thrower)
