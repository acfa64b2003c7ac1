// A library that needs a function no library defines.
#include "TestExport.h"

PLUGIN_TEST_IMPORT int PluginTestNowhereDefined();

PLUGIN_TEST_EXPORT int PluginTestUnresolved() { return PluginTestNowhereDefined(); }
