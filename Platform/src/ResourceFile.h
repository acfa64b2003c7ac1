#pragma once
// Reader of compiled resource files (.res, as llvm-rc writes them) and of the icon images they
// hold. Every function here takes untrusted bytes: malformed input gives false or an empty
// result, never a read outside the given range.

#include "Platform/Types.h"

#include <cstddef>
#include <string>
#include <vector>

namespace Platform::Detail {

constexpr WORD kResourceTypeIcon = 3;
constexpr WORD kResourceTypeString = 6;
constexpr WORD kResourceTypeGroupIcon = 14;

// A resource type or name: a number, or a string (stored upper-cased, as the compiler does).
struct ResourceName {
  bool isId = true;
  WORD id = 0;
  std::u16string text;

  static ResourceName Id(WORD value) { ResourceName n; n.id = value; return n; }
  bool operator==(const ResourceName& other) const {
    return isId == other.isId && (isId ? id == other.id : text == other.text);
  }
};

struct ResourceEntry {
  ResourceName type;
  ResourceName name;
  WORD language = 0;
  const BYTE* data = nullptr;  // points into the parsed bytes
  std::size_t size = 0;
};

struct ResourceFile {
  std::vector<ResourceEntry> entries;
};

// Reads the entries of a .res image. Returns false when the bytes are malformed; the entries up
// to the damage are kept in out.
bool ParseResourceFile(const BYTE* data, std::size_t size, ResourceFile& out);

// The entry of that type and name whose language fits language best: the same language, else
// the same primary language, else neutral, else the first in the file. Null when there is none.
const ResourceEntry* FindResource(const ResourceFile& file, WORD type, const ResourceName& name, WORD language);

// String id of a string table (the block of id's language as FindResource picks it). False when
// the id has no block or the block has no such string; a string of length 0 counts as missing.
bool FindString(const ResourceFile& file, UINT id, WORD language, std::u16string& text);

// One entry of an icon group.
struct IconGroupEntry {
  int width = 0;   // 256 for the stored 0
  int height = 0;
  int bitCount = 0;
  std::size_t bytes = 0;
  WORD iconId = 0;
};
bool ParseIconGroup(const BYTE* data, std::size_t size, std::vector<IconGroupEntry>& entries);
// Index of the entry that fits cx by cy best (exact size, else smallest |dw|+|dh|, then larger,
// then higher bit count, then first); -1 for no entries.
int PickIconEntry(const std::vector<IconGroupEntry>& entries, int cx, int cy);

// A decoded icon image.
struct IconImage {
  int width = 0;
  int height = 0;
  bool png = false;
  std::vector<BYTE> rgba;  // width * height * 4, top row first; empty when not decodable
};
// Decodes an icon image as stored in the resources: a DIB (BITMAPINFOHEADER, 32/24/8/4/1 bits,
// uncompressed, with AND mask) or a PNG (size always; pixels for non-interlaced images of 8 bits a
// sample or a palette).
bool DecodeIconImage(const BYTE* data, std::size_t size, IconImage& image);

}  // namespace Platform::Detail
