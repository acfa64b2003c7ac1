// The framework's version and build key as the running library has them (PluginFrameworkVersion.h).

#include "PluginBuildKey.h"
#include "PluginFrameworkVersion.h"

const char* PluginFrameworkVersion(void) { return PLUGINFRAMEWORK_VERSION_STRING; }

unsigned int PluginFrameworkInterfaceVersion(void) { return PLUGINFRAMEWORK_INTERFACE_VERSION; }

const char* PluginFrameworkBuildKey(void) { return PLUGINFRAMEWORK_BUILD_KEY; }
