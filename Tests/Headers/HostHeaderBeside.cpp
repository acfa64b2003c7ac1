// PluginHost.h and the framework's C++ headers agree on the handle types they both declare,
// whichever comes first.

#ifdef HEADER_CHECK_HOST_FIRST
#include "PluginHost.h"
#include "PluginManager.h"
#else
#include "PluginManager.h"
#include "PluginHost.h"
#endif

#include <type_traits>

static_assert(std::is_same_v<decltype(PluginHost_GetLoadedPluginWindow()),
                             decltype(PluginManager::Instance()->GetLoadedPluginWindow())>);
static_assert(std::is_same_v<decltype(PluginHost_GetPluginIcon(nullptr)),
                             decltype(PluginManager::Instance()->GetLoadedPluginMetadata()->GetIcon())>);
static_assert(std::is_same_v<decltype(PluginHost_GetLoadedPluginMessage(0)), std::set<UINT>::value_type>);
