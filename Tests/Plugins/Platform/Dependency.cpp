// A library that others depend on; it carries the same resource ids as they do.
#include "TestExport.h"

PLUGIN_TEST_EXPORT int PluginTestDependencyOnly() { return 7; }
