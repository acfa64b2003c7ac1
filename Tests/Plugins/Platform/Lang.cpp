// A language resource library; only its resources matter.
#include "TestExport.h"

PLUGIN_TEST_EXPORT int PluginTestLang() { return 1; }
