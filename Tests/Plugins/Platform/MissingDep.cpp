// A library whose dependency cannot be found at load.
#include "TestExport.h"

PLUGIN_TEST_IMPORT int PluginTestGone();

PLUGIN_TEST_EXPORT int PluginTestMissingDep() { return PluginTestGone(); }
