// Linked into PluginTestMissingDep but kept out of every folder the loader looks in.
#include "TestExport.h"

PLUGIN_TEST_EXPORT int PluginTestGone() { return 3; }
