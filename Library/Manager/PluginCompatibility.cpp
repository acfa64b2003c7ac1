#include "PluginCompatibility.h"

#include "CPluginAdapter.h"
#include "ErrorTexts.h"
#include "PluginBuildKey.h"
#include "PluginFrameworkVersion.h"
#include "PluginSDK.h"

#include "Platform/Module.h"

#include <cstddef>
#include <cstring>

namespace {

constexpr std::size_t kKeyOffset = offsetof(PluginBuildInfo, msBuildKey);

// The record's key when the record holds a terminated one within its size and capacity.
bool ReadKey(const PluginBuildInfo& info, CString& key) {
  if (info.mnSize <= kKeyOffset)
    return false;
  std::size_t room = info.mnSize - kKeyOffset;
  if (room > PLUGIN_BUILD_KEY_CAPACITY)
    room = PLUGIN_BUILD_KEY_CAPACITY;
  const void* end = std::memchr(info.msBuildKey, '\0', room);
  if (end == nullptr)
    return false;
  key = CString::FromUtf8(std::string(info.msBuildKey, static_cast<const char*>(end) - info.msBuildKey));
  return true;
}

}  // namespace

bool IsBuiltForThisFramework(HMODULE library, const CString& name) {
  const bool factory = GetProcAddress(library, PLUGIN_FACTORY_NAME) != nullptr;
  // A C plug-in shares no C++ object, so it needs no build record; but with a factory beside its
  // entry, which of the two is the plug-in cannot be told.
  if (factory && HasCPluginEntry(library)) {
    ReportError(TEXT_CAMBIGUOUS, name);
    return false;
  }
  if (!factory)
    return true;
  const int ownInterface = static_cast<int>(PLUGINFRAMEWORK_INTERFACE_VERSION);
  const CString ownKey = CString::FromUtf8(PLUGINFRAMEWORK_BUILD_KEY);
  const auto* info = reinterpret_cast<const PluginBuildInfo*>(GetProcAddress(library, PLUGIN_BUILD_INFO_EXPORT));
  if (info == nullptr || info->mnSize < kKeyOffset) {
    ReportError(TEXT_NOBUILDKEY, name, ownInterface, ownKey);
    return false;
  }
  CString key;
  const bool keyRead = ReadKey(*info, key);
  if (info->mnInterfaceVersion == PLUGINFRAMEWORK_INTERFACE_VERSION && keyRead && key == ownKey)
    return true;
  if (!keyRead)
    key = L"?";
  ReportError(TEXT_BUILDKEYMISMATCH, name, static_cast<int>(info->mnInterfaceVersion), key, ownInterface, ownKey);
  return false;
}
