// Arbitrary bytes as a compiled resource file (.res): every entry is looked up the way LoadString
// and LoadImageW look them up (string tables by id and language, icon groups, the best-fitting
// icon of a group and its image), and the input itself is decoded as an icon image, so the DIB
// and PNG decoders see raw images too.

#include "ResourceFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <tuple>
#include <vector>

namespace {

using namespace Platform::Detail;

constexpr WORD kLanguages[] = {0x0000, 0x0409, 0x0809, 0x0407, 0x0807, 0x040C};
constexpr int kSizes[][2] = {{16, 16}, {32, 32}, {48, 48}, {256, 256}, {24, 32}, {1, 300}};
constexpr std::size_t kMaxGroups = 64;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "fuzz_resources: %s\n", what);
  std::abort();
}

// The documented best fit, written independently: exact size, else smallest |dw|+|dh|, then the
// larger image, then the higher bit count, then the first.
int ExpectedPick(const std::vector<IconGroupEntry>& entries, int cx, int cy) {
  int best = -1;
  std::tuple<long, long, int> bestKey;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const IconGroupEntry& e = entries[i];
    const long distance = std::labs(e.width - static_cast<long>(cx)) + std::labs(e.height - static_cast<long>(cy));
    const std::tuple<long, long, int> key(distance, -static_cast<long>(e.width) * e.height, -e.bitCount);
    if (best < 0 || key < bestKey) {
      best = static_cast<int>(i);
      bestKey = key;
    }
  }
  return best;
}

void Decode(const BYTE* data, std::size_t size) {
  IconImage image;
  if (!DecodeIconImage(data, size, image))
    return;
  if (image.width <= 0 || image.height <= 0)
    Fail("a decoded icon has no size");
  if (!image.rgba.empty() && image.rgba.size() != static_cast<std::size_t>(image.width) * image.height * 4)
    Fail("the pixels of a decoded icon do not match its size");
  if (!image.png && image.rgba.empty())
    Fail("a decoded DIB icon has no pixels");
}

void CheckIconGroup(const ResourceFile& file, const ResourceEntry& group, const uint8_t* data, std::size_t size) {
  std::vector<IconGroupEntry> entries;
  if (!ParseIconGroup(group.data, group.size, entries))
    return;
  std::vector<std::pair<int, int>> sizes;
  for (const auto& s : kSizes)
    sizes.emplace_back(s[0], s[1]);
  // One size from the input's last bytes, as a caller may ask for any.
  if (size >= 2)
    sizes.emplace_back(static_cast<int8_t>(data[size - 2]) * 3, static_cast<int8_t>(data[size - 1]) * 3);
  for (const auto& [cx, cy] : sizes) {
    const int pick = PickIconEntry(entries, cx, cy);
    if (pick != ExpectedPick(entries, cx, cy))
      Fail("PickIconEntry did not choose the best fit");
    if (pick < 0)
      continue;
    const IconGroupEntry& chosen = entries[static_cast<std::size_t>(pick)];
    const ResourceEntry* image = FindResource(file, kResourceTypeIcon, ResourceName::Id(chosen.iconId), group.language);
    if (image)
      Decode(image->data, image->size);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  Decode(data, size);

  ResourceFile file;
  ParseResourceFile(data, size, file);
  std::size_t groups = 0;
  for (const ResourceEntry& entry : file.entries) {
    if (entry.size != 0 && (entry.data < data || entry.data > data + size || entry.size > static_cast<std::size_t>(data + size - entry.data)))
      Fail("an entry lies outside the parsed bytes");
    if (entry.type.isId && entry.type.id == kResourceTypeString && entry.name.isId && entry.name.id != 0) {
      const UINT first = (static_cast<UINT>(entry.name.id) - 1) << 4;
      for (UINT id = first; id < first + 16; ++id) {
        for (WORD language : kLanguages) {
          std::u16string text;
          if (FindString(file, id, language, text) && text.empty())
            Fail("FindString found an empty string");
        }
        std::u16string text;
        FindString(file, id, entry.language, text);
      }
    }
    if (entry.type.isId && entry.type.id == kResourceTypeGroupIcon && groups++ < kMaxGroups) {
      const ResourceEntry* found = FindResource(file, kResourceTypeGroupIcon, entry.name, entry.language);
      if (!found || !(found->name == entry.name) || !(found->type == entry.type) || found->language != entry.language)
        Fail("FindResource missed an entry of the file");
      CheckIconGroup(file, *found, data, size);
    }
    if (entry.type.isId && entry.type.id == kResourceTypeIcon)
      Decode(entry.data, entry.size);
  }
  return 0;
}
