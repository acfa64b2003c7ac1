// Reader of compiled resource files and of icon images. All input is untrusted: every read is
// checked against the remaining length first.

#include "ResourceFile.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include <zlib.h>

namespace Platform::Detail {
namespace {

// Little-endian reads from a bounded range.
class Reader {
public:
  Reader(const BYTE* data, std::size_t size) : m_data(data), m_size(size) {}

  std::size_t Offset() const { return m_offset; }
  // Cannot wrap below zero, because every method that moves the offset keeps it at or below
  // m_size.
  std::size_t Remaining() const { return m_size - m_offset; }
  bool Skip(std::size_t n) {
    // Compares with what is left instead of adding n to the offset, since that sum could overflow
    // for a huge n.
    if (n > Remaining()) return false;
    m_offset += n;
    return true;
  }
  bool Seek(std::size_t offset) {
    if (offset > m_size) return false;
    m_offset = offset;
    return true;
  }
  bool Word(WORD& value) {
    if (Remaining() < 2) return false;
    value = static_cast<WORD>(m_data[m_offset] | (m_data[m_offset + 1] << 8));
    m_offset += 2;
    return true;
  }
  bool Dword(DWORD& value) {
    if (Remaining() < 4) return false;
    value = static_cast<DWORD>(m_data[m_offset]) | (static_cast<DWORD>(m_data[m_offset + 1]) << 8) |
            (static_cast<DWORD>(m_data[m_offset + 2]) << 16) | (static_cast<DWORD>(m_data[m_offset + 3]) << 24);
    m_offset += 4;
    return true;
  }
  // A type or name field: 0xFFFF followed by a number, or a terminated UTF-16 string.
  bool Name(ResourceName& name) {
    WORD first = 0;
    if (!Word(first)) return false;
    // 0xFFFF marks a number; any other first word is already the first character of the text, or
    // its terminator when the text is empty.
    if (first == 0xFFFF) {
      name.isId = true;
      return Word(name.id);
    }
    name.isId = false;
    name.text.clear();
    for (WORD ch = first; ch != 0;) {
      name.text.push_back(static_cast<char16_t>(ch));
      // Running out of data before the terminator fails the read, so an unterminated string is
      // never accepted.
      if (!Word(ch)) return false;
    }
    return true;
  }

private:
  const BYTE* m_data;
  std::size_t m_size;
  std::size_t m_offset = 0;
};

// Rounds up to a multiple of four: 42 becomes 44, and 44 stays 44.
std::size_t Align4(std::size_t n) { return (n + 3) & ~static_cast<std::size_t>(3); }

// Does no bounds check, and neither do the two readers below; callers must have checked the
// length.
std::uint32_t ReadLe32(const BYTE* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t ReadLe16(const BYTE* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t ReadBe32(const BYTE* p) {
  return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
         (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
}

// Lower is better: exact id, same primary language (the low ten bits), neutral, anything else.
// With 0x0C07 wanted, an entry of 0x0407 ranks 1 since both have 7 in those bits, 0 ranks 2 and
// 0x0409 ranks 3.
int LanguageRank(WORD entry, WORD wanted) {
  if (entry == wanted) return 0;
  if ((entry & 0x3ff) == (wanted & 0x3ff) && (wanted & 0x3ff) != 0) return 1;
  if ((entry & 0x3ff) == 0) return 2;
  return 3;
}

// Large enough for any icon; keeps a hostile header from asking for gigabytes.
constexpr long kMaxIconSide = 4096;

// Samples per pixel for a PNG colour type; 0 stands for an unknown type and makes the caller give
// up.
std::size_t PngChannels(unsigned colorType) {
  switch (colorType) {
    case 0: return 1;  // grey
    case 2: return 3;  // RGB
    case 3: return 1;  // palette index
    case 4: return 2;  // grey and alpha
    case 6: return 4;  // RGBA
    default: return 0;
  }
}

// PNG's Paeth predictor picks whichever of left, up and upper left lies closest to a + b - c. Ties
// must go to a, then b, then c, or the rows decode wrongly. For 10, 20 and 15 the estimate is 15,
// so c is taken.
BYTE Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<BYTE>(a);
  return static_cast<BYTE>(pb <= pc ? b : c);
}

// Inflates exactly expected bytes of a zlib stream; false for a damaged or short stream.
bool Inflate(const std::vector<BYTE>& compressed, std::vector<BYTE>& out, std::size_t expected) {
  out.assign(expected, 0);
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return false;
  stream.next_in = const_cast<Bytef*>(compressed.data());
  stream.avail_in = static_cast<uInt>(compressed.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(expected);
  const int result = inflate(&stream, Z_FINISH);
  // The output buffer has exactly the expected size, so zlib may stop with it full before it has
  // seen the end of the stream. A full buffer therefore decides, together with a result that is
  // not a data error.
  const bool complete = (result == Z_STREAM_END || result == Z_BUF_ERROR || result == Z_OK) && stream.avail_out == 0;
  inflateEnd(&stream);
  return complete;
}

// Pixels of a non-interlaced PNG of 8 bits a sample (or a palette of 1, 2, 4 or 8 bits).
void DecodePngPixels(const BYTE* data, std::size_t size, unsigned bitDepth, unsigned colorType, IconImage& image) {
  const std::size_t channels = PngChannels(colorType);
  const bool palette = colorType == 3;
  // Returning early leaves image.rgba empty, which is how this function reports pixels it cannot
  // decode.
  if (channels == 0 || (palette ? (bitDepth != 1 && bitDepth != 2 && bitDepth != 4 && bitDepth != 8) : bitDepth != 8)) return;
  std::vector<BYTE> compressed;
  std::vector<BYTE> colours;      // RGB triples
  std::vector<BYTE> transparency;  // alpha of palette entries
  // Chunks start after the 8-byte signature. Each needs 12 bytes besides its body: length, type
  // and CRC. The length check keeps at within size, so size - at cannot wrap.
  for (std::size_t at = 8; size - at >= 12;) {
    const std::uint32_t length = ReadBe32(data + at);
    if (length > size - at - 12) return;
    const BYTE* type = data + at + 4;
    const BYTE* body = data + at + 8;
    // The compressed stream may be split over several IDAT chunks, so their bodies are joined
    // before inflating.
    if (std::equal(type, type + 4, reinterpret_cast<const BYTE*>("IDAT"))) compressed.insert(compressed.end(), body, body + length);
    if (std::equal(type, type + 4, reinterpret_cast<const BYTE*>("PLTE"))) colours.assign(body, body + length);
    if (std::equal(type, type + 4, reinterpret_cast<const BYTE*>("tRNS"))) transparency.assign(body, body + length);
    if (std::equal(type, type + 4, reinterpret_cast<const BYTE*>("IEND"))) break;
    at += 12 + static_cast<std::size_t>(length);
  }
  const std::size_t width = static_cast<std::size_t>(image.width), height = static_cast<std::size_t>(image.height);
  // Rows are padded to whole bytes: 10 palette pixels of 4 bits are 40 bits, or 5 bytes.
  const std::size_t rowBytes = (width * channels * bitDepth + 7) / 8;
  // Filters work on bytes, not pixels; with less than 8 bits a pixel, the left neighbour is simply
  // the previous byte.
  const std::size_t pixelBytes = std::max<std::size_t>(1, channels * bitDepth / 8);
  std::vector<BYTE> raw;
  // Each row is preceded by one filter byte, hence rowBytes + 1.
  if (!Inflate(compressed, raw, height * (rowBytes + 1))) return;

  // The row above the first one counts as all zeros.
  std::vector<BYTE> previous(rowBytes, 0), row(rowBytes);
  std::vector<BYTE> rgba(width * height * 4);
  for (std::size_t y = 0; y < height; ++y) {
    const BYTE filter = raw[y * (rowBytes + 1)];
    const BYTE* in = &raw[y * (rowBytes + 1) + 1];
    for (std::size_t i = 0; i < rowBytes; ++i) {
      // The predictors use bytes already reconstructed in row and previous, not the filtered
      // input, so bytes have to be processed from left to right.
      const int left = i >= pixelBytes ? row[i - pixelBytes] : 0;
      const int up = previous[i];
      const int upLeft = i >= pixelBytes ? previous[i - pixelBytes] : 0;
      int value = in[i];
      switch (filter) {
        case 0: break;
        case 1: value += left; break;
        case 2: value += up; break;
        case 3: value += (left + up) / 2; break;
        case 4: value += Paeth(left, up, upLeft); break;
        default: return;
      }
      // The cast wraps modulo 256, as PNG filters require: 250 + 10 gives 4.
      row[i] = static_cast<BYTE>(value);
    }
    for (std::size_t x = 0; x < width; ++x) {
      BYTE* out = &rgba[(y * width + x) * 4];
      if (palette) {
        const std::size_t bit = x * bitDepth;
        // Pixels are packed from the high bits down. With 4 bits, x = 3 starts at bit 12: byte 1,
        // shift 8 - 4 - 4 = 0, so the low half.
        const std::size_t index = (row[bit / 8] >> (8 - bitDepth - bit % 8)) & ((1u << bitDepth) - 1);
        // An index beyond the palette leaves the zeros from the allocation, which show as black.
        if (index * 3 + 2 < colours.size()) {
          out[0] = colours[index * 3];
          out[1] = colours[index * 3 + 1];
          out[2] = colours[index * 3 + 2];
        }
        // The transparency table may be shorter than the palette; entries past its end are opaque.
        out[3] = index < transparency.size() ? transparency[index] : 255;
      } else {
        const BYTE* p = &row[x * channels];
        const bool colour = channels >= 3;
        out[0] = p[0];
        // Grey images repeat their single sample in all three colour channels.
        out[1] = colour ? p[1] : p[0];
        out[2] = colour ? p[2] : p[0];
        out[3] = channels == 4 ? p[3] : channels == 2 ? p[1] : 255;
      }
    }
    // Makes this row the previous one without copying. The old contents left in row do no harm, as
    // each byte is rewritten before it is read as a left neighbour.
    previous.swap(row);
  }
  // Stored only once all rows have decoded, so a failure halfway never leaves partial pixels.
  image.rgba = std::move(rgba);
}

bool DecodePng(const BYTE* data, std::size_t size, IconImage& image) {
  static const BYTE kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  // Signature, then the IHDR chunk: length 13, type, width, height, depth, colour type, ...
  if (size < 8 + 8 + 13 || !std::equal(kSignature, kSignature + 8, data)) return false;
  if (ReadBe32(data + 8) != 13 || !std::equal(data + 12, data + 16, reinterpret_cast<const BYTE*>("IHDR"))) return false;
  const std::uint32_t width = ReadBe32(data + 16);
  const std::uint32_t height = ReadBe32(data + 20);
  // The limit also bounds the later buffer sizes: at most 4096 * 4096 * 4 bytes of pixels.
  if (width == 0 || height == 0 || width > kMaxIconSide || height > kMaxIconSide) return false;
  // The size is set before the pixels are tried, so a true result can come with an empty rgba.
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  image.png = true;
  // The length test at the top, 8 + 8 + 13 = 29 bytes, covers index 28, the last one read here.
  const unsigned bitDepth = data[24], colorType = data[25], compression = data[26], filter = data[27], interlace = data[28];
  // Other forms keep their size but have no pixels.
  if (compression == 0 && filter == 0 && interlace == 0) DecodePngPixels(data, size, bitDepth, colorType, image);
  return true;
}

bool DecodeDib(const BYTE* data, std::size_t size, IconImage& image) {
  if (size < 40) return false;
  const std::uint32_t headerSize = ReadLe32(data);
  const std::int32_t width = static_cast<std::int32_t>(ReadLe32(data + 4));
  const std::int32_t doubleHeight = static_cast<std::int32_t>(ReadLe32(data + 8));
  const unsigned bitCount = ReadLe16(data + 14);
  const std::uint32_t compression = ReadLe32(data + 16);
  const std::uint32_t colorsUsed = ReadLe32(data + 32);
  // Accepts longer headers, since the palette is located by headerSize, but only uncompressed
  // pixels.
  if (headerSize < 40 || headerSize > size || compression != 0) return false;
  // An icon's DIB height counts the colour bitmap and the mask.
  if (width <= 0 || width > kMaxIconSide || doubleHeight <= 0 || doubleHeight / 2 > kMaxIconSide) return false;
  const long w = width;
  const long h = doubleHeight / 2;
  // A stored height of 1 passes the range test above but halves to 0.
  if (h == 0) return false;
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32) return false;

  std::size_t paletteCount = 0;
  if (bitCount <= 8) {
    // A count of 0 means the full palette for the depth, such as 16 entries for 4 bits. Depths of
    // 24 and 32 keep a palette count of 0.
    paletteCount = colorsUsed != 0 ? colorsUsed : (1u << bitCount);
    if (paletteCount > (1u << bitCount)) return false;
  }
  const std::size_t paletteOffset = headerSize;
  // Each size check subtracts an offset already known to be within size, so neither side can wrap.
  if (paletteCount * 4 > size - paletteOffset) return false;
  const std::size_t pixelOffset = paletteOffset + paletteCount * 4;
  // Rows are padded to 4 bytes: 10 pixels of 4 bits take (40 + 31) / 32 = 2 units, or 8 bytes. The
  // 1-bit mask row of the same width takes 4.
  const std::size_t xorStride = ((static_cast<std::size_t>(w) * bitCount + 31) / 32) * 4;
  const std::size_t andStride = ((static_cast<std::size_t>(w) + 31) / 32) * 4;
  const std::size_t rows = static_cast<std::size_t>(h);
  if (xorStride * rows > size - pixelOffset) return false;
  const std::size_t maskOffset = pixelOffset + xorStride * rows;
  // 32-bit images carry their own alpha; some writers leave the mask out.
  const bool hasMask = andStride * rows <= size - maskOffset;
  if (!hasMask && bitCount != 32) return false;

  image.width = width;
  image.height = static_cast<int>(h);
  image.png = false;
  image.rgba.assign(static_cast<std::size_t>(w) * rows * 4, 0);
  // Records whether some 32-bit pixel has a non-zero alpha, which decides below between that alpha
  // and the mask.
  bool anyAlpha = false;
  for (std::size_t y = 0; y < rows; ++y) {
    // Rows are stored bottom-up.
    const BYTE* row = data + pixelOffset + (rows - 1 - y) * xorStride;
    for (long x = 0; x < w; ++x) {
      BYTE* out = &image.rgba[(y * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 4];
      const std::size_t ux = static_cast<std::size_t>(x);
      BYTE b = 0, g = 0, r = 0, a = 255;
      if (bitCount == 32) {
        b = row[ux * 4];
        g = row[ux * 4 + 1];
        r = row[ux * 4 + 2];
        a = row[ux * 4 + 3];
        anyAlpha = anyAlpha || a != 0;
      } else if (bitCount == 24) {
        b = row[ux * 3];
        g = row[ux * 3 + 1];
        r = row[ux * 3 + 2];
      } else {
        const std::size_t bit = ux * bitCount;
        // The leftmost pixel sits in the highest bits. With 1 bit, x = 10 reads byte 1 with shift
        // 8 - 1 - 2 = 5.
        const unsigned shift = 8 - bitCount - static_cast<unsigned>(bit % 8);
        const std::size_t index = (row[bit / 8] >> shift) & ((1u << bitCount) - 1);
        // A short palette can leave indexes without an entry; those pixels stay black.
        if (index < paletteCount) {
          const BYTE* entry = data + paletteOffset + index * 4;
          b = entry[0];
          g = entry[1];
          r = entry[2];
        }
      }
      // The DIB stores blue first; the result is in RGBA order.
      out[0] = r;
      out[1] = g;
      out[2] = b;
      out[3] = a;
    }
  }
  // Without an alpha channel (or with an all-zero one) the mask tells transparency.
  if (hasMask && (bitCount != 32 || !anyAlpha)) {
    // Needs a second pass, because only after all pixels are read is it known whether an alpha
    // channel is in use. Mask rows are bottom-up too, and a set bit means transparent.
    for (std::size_t y = 0; y < rows; ++y) {
      const BYTE* maskRow = data + maskOffset + (rows - 1 - y) * andStride;
      for (std::size_t x = 0; x < static_cast<std::size_t>(w); ++x) {
        const bool transparent = (maskRow[x / 8] >> (7 - x % 8)) & 1;
        image.rgba[(y * static_cast<std::size_t>(w) + x) * 4 + 3] = transparent ? 0 : 255;
      }
    }
  }
  return true;
}

}  // namespace

// Walks the entries from one aligned offset to the next. The entries point into data instead of
// copying it, so the buffer must outlive out. On false, entries parsed before the damage remain in
// out.
bool ParseResourceFile(const BYTE* data, std::size_t size, ResourceFile& out) {
  out.entries.clear();
  if (data == nullptr) return size == 0;
  std::size_t offset = 0;
  while (offset < size) {
    // The reader spans the whole file, so its offsets count from the start of the file and not of
    // the entry.
    Reader reader(data, size);
    reader.Seek(offset);
    DWORD dataSize = 0, headerSize = 0;
    if (!reader.Dword(dataSize) || !reader.Dword(headerSize)) return false;
    const std::size_t remaining = size - offset;
    // 32 is the smallest header: two sizes (8 bytes), two numeric names (8) and the fixed part
    // (16). headerSize is checked first so that remaining - headerSize cannot wrap.
    if (headerSize < 32 || headerSize > remaining || dataSize > remaining - headerSize) return false;
    ResourceEntry entry;
    if (!reader.Name(entry.type) || !reader.Name(entry.name)) return false;
    // The fixed part follows the names, aligned to four bytes.
    const std::size_t fixed = Align4(reader.Offset());
    // The names were read against the file's end only; this makes sure that they and the 16-byte
    // fixed part lie within the stated header.
    if (fixed < offset || fixed - offset + 16 > headerSize) return false;
    reader.Seek(fixed);
    // Version and flags are read just to reach the language that follows them.
    DWORD dataVersion = 0;
    WORD memoryFlags = 0;
    if (!reader.Dword(dataVersion) || !reader.Word(memoryFlags) || !reader.Word(entry.language)) return false;
    entry.data = data + offset + headerSize;
    entry.size = dataSize;
    // The compiler writes an empty entry first, as a marker of the format.
    if (!(dataSize == 0 && entry.type.isId && entry.type.id == 0)) out.entries.push_back(std::move(entry));
    const std::size_t end = offset + headerSize + dataSize;
    // Entries start on four-byte boundaries: a 32-byte header with 10 bytes of data ends at 42,
    // and the next entry starts at 44.
    offset = Align4(end);
    if (offset > size) offset = size;  // the last entry's padding may be missing
  }
  return true;
}

// Returns the entry with the best LanguageRank; among equals the earliest wins. The pointer refers
// into file.entries and is invalid once that vector changes.
const ResourceEntry* FindResource(const ResourceFile& file, WORD type, const ResourceName& name, WORD language) {
  const ResourceEntry* best = nullptr;
  // One worse than the lowest rank, so an entry in an unrelated language is still returned when
  // there is nothing better.
  int bestRank = 4;
  for (const ResourceEntry& entry : file.entries) {
    if (!entry.type.isId || entry.type.id != type || !(entry.name == name)) continue;
    const int rank = LanguageRank(entry.language, language);
    if (rank < bestRank) {
      best = &entry;
      bestRank = rank;
    }
  }
  return best;
}

bool FindString(const ResourceFile& file, UINT id, WORD language, std::u16string& text) {
  text.clear();
  if (id > 0xFFFF) return false;
  // Strings are stored in blocks of 16, numbered from 1. Id 1000 is in block (1000 >> 4) + 1 = 63
  // at position 1000 & 15 = 8.
  const ResourceEntry* block =
      FindResource(file, kResourceTypeString, ResourceName::Id(static_cast<WORD>((id >> 4) + 1)), language);
  if (block == nullptr) return false;
  Reader reader(block->data, block->size);
  // Strings have varying lengths and no index, so the ones before the wanted position must be
  // stepped over one by one.
  for (UINT index = 0; index <= (id & 15); ++index) {
    WORD length = 0;
    if (!reader.Word(length)) return false;
    if (static_cast<std::size_t>(length) * 2 > reader.Remaining()) return false;
    if (index == (id & 15)) {
      const BYTE* chars = block->data + reader.Offset();
      for (WORD i = 0; i < length; ++i) text.push_back(static_cast<char16_t>(ReadLe16(chars + 2 * i)));
      // An empty slot has length 0 and counts as not found.
      return length != 0;
    }
    reader.Skip(static_cast<std::size_t>(length) * 2);
  }
  return false;
}

bool ParseIconGroup(const BYTE* data, std::size_t size, std::vector<IconGroupEntry>& entries) {
  entries.clear();
  Reader reader(data, size);
  WORD reserved = 0, type = 0, count = 0;
  if (!reader.Word(reserved) || !reader.Word(type) || !reader.Word(count) || reserved != 0 || type != 1) return false;
  // Checks all 14-byte records at once, so the direct reads through p in the loop stay in bounds.
  if (static_cast<std::size_t>(count) * 14 > reader.Remaining()) return false;
  for (WORD i = 0; i < count; ++i) {
    const BYTE* p = data + reader.Offset();
    IconGroupEntry entry;
    // One byte cannot hold 256, so the format writes it as 0.
    entry.width = p[0] == 0 ? 256 : p[0];
    entry.height = p[1] == 0 ? 256 : p[1];
    entry.bitCount = ReadLe16(p + 6);
    entry.bytes = ReadLe32(p + 8);
    entry.iconId = ReadLe16(p + 12);
    entries.push_back(entry);
    reader.Skip(14);
  }
  return true;
}

// Picks the entry whose width and height differ least from cx and cy in total, or -1 for an empty
// list. Ties go to the larger area, then to more bits, then to the earlier entry. For 32 by 32,
// entries of 16 and 48 both differ by 32, so 48 wins.
int PickIconEntry(const std::vector<IconGroupEntry>& entries, int cx, int cy) {
  int best = -1;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const IconGroupEntry& e = entries[i];
    if (best < 0) {
      best = static_cast<int>(i);
      continue;
    }
    const IconGroupEntry& b = entries[static_cast<std::size_t>(best)];
    const long distance = std::labs(static_cast<long>(e.width) - cx) + std::labs(static_cast<long>(e.height) - cy);
    const long bestDistance = std::labs(static_cast<long>(b.width) - cx) + std::labs(static_cast<long>(b.height) - cy);
    const long area = static_cast<long>(e.width) * e.height;
    const long bestArea = static_cast<long>(b.width) * b.height;
    if (distance < bestDistance || (distance == bestDistance && area > bestArea) ||
        (distance == bestDistance && area == bestArea && e.bitCount > b.bitCount)) {
      best = static_cast<int>(i);
    }
  }
  return best;
}

// Resets image first, so after a failure it holds no data from an earlier call.
bool DecodeIconImage(const BYTE* data, std::size_t size, IconImage& image) {
  image = IconImage();
  if (data == nullptr) return false;
  // Two bytes are enough to choose the decoder; DecodePng then checks the full signature.
  if (size >= 8 && data[0] == 0x89 && data[1] == 'P') return DecodePng(data, size, image);
  return DecodeDib(data, size, image);
}

}  // namespace Platform::Detail
