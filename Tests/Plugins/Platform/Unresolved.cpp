// A library that needs a function no library defines.
#include "TestExport.h"

extern "C" int PluginTestNowhereDefined();

PLUGIN_TEST_EXPORT int PluginTestUnresolved() { return PluginTestNowhereDefined(); }
