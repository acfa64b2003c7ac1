// A plug-in library without resources: its object names its own library as resource module,
// which has no string 1001, so discovery finds the plug-in's name empty.

#include "PluginSDK.h"

class NoNamePlugin : public AbstractPlugin {};

PLUGIN_IMPLEMENT_FACTORY(NoNamePlugin)
