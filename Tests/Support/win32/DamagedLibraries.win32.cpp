// The damaged copies of a PE library (a DLL), and what loading each must give. The system's
// loader checks the image itself; its text carries no reason of its own, so only the code is
// expected.

#include "TestSupport/DamagedLibraries.h"

#include "TestSupport/Files.h"

#include "DamagedImage.h"

#include <windows.h>

#include <functional>

namespace TestSupport {

using namespace DamagedImage;

std::vector<DamagedLibrary> DamagedCopiesOf(const std::filesystem::path& library) {
  const Bytes original = ReadFileBytes(library);
  const std::size_t size = original.size();
  const auto dos = Read<IMAGE_DOS_HEADER>(original, 0);
  const std::size_t pe = static_cast<std::size_t>(dos.e_lfanew);
  const auto file = Read<IMAGE_FILE_HEADER>(original, pe + 4);
  const std::size_t sections = pe + 4 + sizeof(IMAGE_FILE_HEADER) + file.SizeOfOptionalHeader;
  std::size_t loadEnd = 0;
  std::size_t last = 0;
  for (std::size_t i = 0; i < file.NumberOfSections; ++i) {
    const auto section = Read<IMAGE_SECTION_HEADER>(original, sections + i * sizeof(IMAGE_SECTION_HEADER));
    if (section.SizeOfRawData != 0 && section.PointerToRawData + section.SizeOfRawData >= loadEnd) {
      loadEnd = section.PointerToRawData + section.SizeOfRawData;
      last = i;
    }
  }
  const std::size_t lastAt = sections + last * sizeof(IMAGE_SECTION_HEADER);

  std::vector<DamagedLibrary> table;
  auto add = [&](const std::string& name, const std::function<void(Bytes&)>& damage, DWORD code) {
    Bytes copy = original;
    damage(copy);
    table.push_back({name, std::move(copy), false, code, ""});
  };
  auto cut = [&](const std::string& name, std::size_t length, DWORD code) {
    table.push_back({name, Cut(original, length), false, code, ""});
  };
  auto field = [&](const std::string& name, std::size_t offset, auto value, DWORD code) {
    add(name, [=](Bytes& b) { Write(b, offset, value); }, code);
  };
  const DWORD refused = ERROR_BAD_EXE_FORMAT;

  // Nothing of a library.
  table.push_back({"empty", {}, false, refused, ""});
  table.push_back({"folder", {}, true, refused, ""});
  add("random-bytes", [&](Bytes& b) { Scramble(b, 0, b.size(), 1); }, refused);

  // An interrupted copy, cut at each part the loader reads.
  cut("cut-in-dos-header", 10, refused);
  cut("cut-in-pe-header", pe + 12, refused);
  cut("cut-in-section-table", sections + sizeof(IMAGE_SECTION_HEADER) + 8, refused);
  cut("cut-in-half", loadEnd / 2, refused);
  // Not inside the last section's data: Wine loads such a file, with zeros for the missing bytes,
  // and refuses it once a whole section is missing.
  cut("cut-before-the-last-section", Read<IMAGE_SECTION_HEADER>(original, lastAt).PointerToRawData, refused);
  // What follows the sections (the symbols for debuggers) is not the loader's.
  cut("cut-after-the-sections", loadEnd, ERROR_SUCCESS);

  // The headers' fields.
  field("wrong-magic", 1, static_cast<unsigned char>('X'), refused);
  field("header-past-the-end", offsetof(IMAGE_DOS_HEADER, e_lfanew), static_cast<LONG>(size), refused);
  field("wrong-signature", pe + 1, static_cast<unsigned char>('X'), refused);
  field("other-machine", pe + 4 + offsetof(IMAGE_FILE_HEADER, Machine),
        static_cast<WORD>(file.Machine == IMAGE_FILE_MACHINE_ARM64 ? IMAGE_FILE_MACHINE_AMD64
                                                                    : IMAGE_FILE_MACHINE_ARM64),
        refused);
  field("section-past-the-end", lastAt + offsetof(IMAGE_SECTION_HEADER, PointerToRawData), static_cast<DWORD>(size),
        refused);
  return table;
}

}  // namespace TestSupport
