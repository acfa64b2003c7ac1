// POSIX backend: string and icon resources from the embedded .res of each module (ModuleTable.posix.h),
// and icon objects. May contain: CString::LoadString of a module, the icon calls of
// Resources.h and the icon table.

#include "OsPath.posix.h"
#include "Platform/Resources.h"

#include "HandleTable.h"
#include "IconFile.h"
#include "LastError.posix.h"
#include "ModuleTable.posix.h"
#include "ResourceFile.h"
#include "Utf8.h"

#include "Platform/ModuleState.h"
#include "Platform/String.h"

#include <cstring>
#include <cwctype>
#include <memory>
#include <mutex>

using namespace Platform::Detail;

namespace {

// An icon owns a copy of its image, so it outlives the module it came from.
struct IconObject {
  std::vector<BYTE> stored;  // the image as the module stored it (DIB or PNG)
  int width = 0;
  int height = 0;
  int bitCount = 0;
  // Decoded on first use: discovery keeps every plug-in's icon, and few are ever drawn.
  mutable std::once_flag decodeOnce;
  mutable std::vector<BYTE> rgba;  // empty when the image cannot be decoded

  const std::vector<BYTE>& Pixels() const {
    std::call_once(decodeOnce, [this] {
      IconImage image;
      if (DecodeIconImage(stored.data(), stored.size(), image)) rgba = std::move(image.rgba);
    });
    return rgba;
  }
};

// Icons are handles like every other kind: a destroyed icon's value never comes back.
HandleTable<std::shared_ptr<const IconObject>>& Icons() {
  static auto* table = new HandleTable<std::shared_ptr<const IconObject>>(0x1000, 4);
  return *table;
}

// Runs use on the icon, which stays alive meanwhile even if another thread destroys it; false
// for an unknown handle.
template <typename Use>
bool WithIcon(HICON icon, Use&& use) {
  const std::shared_ptr<const IconObject> object = Icons().Find(HandleValue(icon));
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  return use(*object);
}

// Resource names given as strings are stored upper-cased by the compiler.
ResourceName NameOf(LPCWSTR name) {
  if (IS_INTRESOURCE(name)) return ResourceName::Id(static_cast<WORD>(reinterpret_cast<std::uintptr_t>(name)));
  ResourceName result;
  result.isId = false;
  for (const wchar_t* p = name; *p != L'\0'; ++p) {
    AppendUtf16(result.text, static_cast<unsigned long>(std::towupper(static_cast<wint_t>(*p))));
  }
  return result;
}

}  // namespace

BOOL CString::LoadString(HINSTANCE module, UINT id) {
  Empty();
  std::u16string text;
  bool found = false;
  const LANGID language = GetThreadUILanguage();
  if (!VisitModuleResources(module, [&](const ResourceFile& file) {
        found = FindString(file, id, language, text);
      })) {
    return FALSE;
  }
  if (!found) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return FALSE;
  }
  *this = FromUtf16(text);
  return TRUE;
}

HANDLE LoadImageW(HINSTANCE module, LPCWSTR name, UINT type, int cx, int cy, UINT /*flags*/) {
  if (type != IMAGE_ICON || name == nullptr) {
    SetLastError(type != IMAGE_ICON ? ERROR_NOT_SUPPORTED : ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The desktop's default icon size.
  if (cx <= 0) cx = 32;
  if (cy <= 0) cy = 32;
  const ResourceName groupName = NameOf(name);
  const LANGID language = GetThreadUILanguage();
  std::vector<BYTE> stored;
  int bitCount = 0;
  DWORD error = ERROR_SUCCESS;
  if (!VisitModuleResources(module, [&](const ResourceFile& file) {
        const ResourceEntry* group =
            FindResource(file, kResourceTypeGroupIcon, groupName, language);
        std::vector<IconGroupEntry> entries;
        if (group == nullptr) {
          error = ERROR_RESOURCE_NAME_NOT_FOUND;
          return;
        }
        if (!ParseIconGroup(group->data, group->size, entries) || entries.empty()) {
          error = ERROR_INVALID_DATA;
          return;
        }
        const IconGroupEntry& pick = entries[static_cast<std::size_t>(PickIconEntry(entries, cx, cy))];
        // The image of the group's own language first.
        const ResourceEntry* image = FindResource(
            file, kResourceTypeIcon, ResourceName::Id(pick.iconId), group->language);
        if (image == nullptr) {
          error = ERROR_RESOURCE_DATA_NOT_FOUND;
          return;
        }
        stored.assign(image->data, image->data + image->size);
        bitCount = pick.bitCount;
      })) {
    return nullptr;
  }
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return nullptr;
  }
  // Everything that decoding could refuse is refused here, so a returned icon has a usable size.
  IconImage header;
  if (!ReadIconImageHeader(stored.data(), stored.size(), header)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  auto icon = std::make_shared<IconObject>();
  icon->stored = std::move(stored);
  icon->width = header.width;
  icon->height = header.height;
  icon->bitCount = bitCount;
  return reinterpret_cast<HANDLE>(Icons().Add(std::move(icon)));
}

BOOL DestroyIcon(HICON icon) {
  // The image goes after the table's lock (or after a WithIcon still using it).
  if (!Icons().Take(HandleValue(icon))) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

HICON CreateIconFromPixels(int cx, int cy, const BYTE* rgba) {
  if (rgba == nullptr || cx < 1 || cy < 1 || cx > 256 || cy > 256) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto icon = std::make_shared<IconObject>();
  icon->stored = IconDib32(cx, cy, rgba);
  icon->width = cx;
  icon->height = cy;
  icon->bitCount = 32;
  return reinterpret_cast<HICON>(Icons().Add(std::move(icon)));
}

BOOL GetIconSize(HICON icon, int* cx, int* cy) {
  return WithIcon(icon, [&](const IconObject& object) {
           if (cx) *cx = object.width;
           if (cy) *cy = object.height;
           return true;
         })
             ? TRUE
             : FALSE;
}

BOOL GetIconPixels(HICON icon, BYTE* rgba, std::size_t bytes) {
  return WithIcon(icon, [&](const IconObject& object) {
           const std::vector<BYTE>& pixels = object.Pixels();
           if (pixels.empty()) {
             SetLastError(ERROR_NOT_SUPPORTED);
             return false;
           }
           if (rgba == nullptr || bytes < pixels.size()) {
             SetLastError(ERROR_INSUFFICIENT_BUFFER);
             return false;
           }
           std::memcpy(rgba, pixels.data(), pixels.size());
           return true;
         })
             ? TRUE
             : FALSE;
}

BOOL SaveIconFile(HICON icon, LPCWSTR path) {
  std::vector<IconFileImage> images;
  if (path == nullptr || !WithIcon(icon, [&](const IconObject& object) {
        // The stored image as it is.
        images.push_back({object.width, object.height, object.bitCount, 0, object.stored});
        return true;
      })) {
    if (path == nullptr) SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const IconFileResult written = WriteIconFile(Platform::Detail::ToOsPath(path).c_str(), images);
  if (written.failure == IconFileFailure::NotOpened) SetLastErrorFromErrno(written.error.value());
  if (written.failure == IconFileFailure::NotWritten) SetLastError(ERROR_DISK_FULL);
  return written ? TRUE : FALSE;
}
