// Strings, icons and languages; depends on the dependency library, which has the same ids.
#include "TestExport.h"

PLUGIN_TEST_IMPORT int PluginTestDependencyOnly();

PLUGIN_TEST_EXPORT int PluginTestStringsValue() { return 100 + PluginTestDependencyOnly(); }
