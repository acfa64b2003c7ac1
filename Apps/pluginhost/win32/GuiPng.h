#pragma once
// A PNG file of 8-bit RGB pixels, written without a compression library: the image data is a
// zlib stream of stored (uncompressed) deflate blocks, which every PNG reader accepts.

#include <cstdint>
#include <string>
#include <vector>

// rgb holds height rows of width pixels, top row first, three bytes each. False when the file
// cannot be written or the sizes do not fit the pixels.
bool WritePng(const std::string& file, int width, int height, const std::vector<std::uint8_t>& rgb);
