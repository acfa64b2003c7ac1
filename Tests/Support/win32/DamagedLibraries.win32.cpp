// The damaged copies of a PE library (a DLL), and what loading each must give. The system's
// loader checks the image itself; its text carries no reason of its own, so only the code is
// expected.

#include "TestSupport/DamagedLibraries.h"

#include "TestSupport/Files.h"

#include "DamagedImage.h"

#include <windows.h>

#include <cstring>
#include <functional>
#include <stdexcept>

namespace TestSupport {

using namespace DamagedImage;

namespace {

// The parts of the image that the harmful damage aims at.
struct Image {
  std::size_t optional = 0;  // file offset of the optional header
  IMAGE_OPTIONAL_HEADER header{};
  std::vector<IMAGE_SECTION_HEADER> sections;
  std::size_t sectionsAt = 0;

  std::size_t DirectoryAt(int index) const {
    return optional + offsetof(IMAGE_OPTIONAL_HEADER, DataDirectory) + index * sizeof(IMAGE_DATA_DIRECTORY);
  }
  const IMAGE_DATA_DIRECTORY& Directory(int index) const { return header.DataDirectory[index]; }
  // The file offset of rva, or 0 when no section's data holds it.
  std::size_t Offset(DWORD rva) const {
    for (const IMAGE_SECTION_HEADER& s : sections) {
      const DWORD size = s.Misc.VirtualSize > s.SizeOfRawData ? s.SizeOfRawData : s.Misc.VirtualSize;
      if (rva >= s.VirtualAddress && rva < s.VirtualAddress + (size != 0 ? size : s.SizeOfRawData))
        return s.PointerToRawData + (rva - s.VirtualAddress);
    }
    return 0;
  }
  const IMAGE_SECTION_HEADER* Section(const char* name) const {
    for (const IMAGE_SECTION_HEADER& s : sections) {
      if (std::strncmp(reinterpret_cast<const char*>(s.Name), name, IMAGE_SIZEOF_SHORT_NAME) == 0) return &s;
    }
    return nullptr;
  }
  std::size_t SectionAt(const IMAGE_SECTION_HEADER* s) const {
    return sectionsAt + static_cast<std::size_t>(s - sections.data()) * sizeof(IMAGE_SECTION_HEADER);
  }
};

// The file offset of the export address table's entry of the export called name; 0 for none.
std::size_t ExportEntryAt(const Bytes& bytes, const Image& image, const char* name) {
  const IMAGE_DATA_DIRECTORY& directory = image.Directory(IMAGE_DIRECTORY_ENTRY_EXPORT);
  const std::size_t at = directory.VirtualAddress != 0 ? image.Offset(directory.VirtualAddress) : 0;
  if (at == 0) return 0;
  const auto exports = Read<IMAGE_EXPORT_DIRECTORY>(bytes, at);
  const std::size_t names = image.Offset(exports.AddressOfNames);
  const std::size_t ordinals = image.Offset(exports.AddressOfNameOrdinals);
  const std::size_t functions = image.Offset(exports.AddressOfFunctions);
  for (DWORD i = 0; names != 0 && ordinals != 0 && functions != 0 && i < exports.NumberOfNames; ++i) {
    const std::size_t text = image.Offset(Read<DWORD>(bytes, names + i * sizeof(DWORD)));
    if (text == 0 || text + std::strlen(name) >= bytes.size() ||
        std::strcmp(reinterpret_cast<const char*>(bytes.data() + text), name) != 0)
      continue;
    return functions + Read<WORD>(bytes, ordinals + i * sizeof(WORD)) * sizeof(DWORD);
  }
  return 0;
}

// Every leaf of the resource tree below the directory at offset (resource section base, tree at).
void ResourceLeaves(const Bytes& bytes, std::size_t base, std::size_t at, int depth, std::vector<std::size_t>& leaves) {
  if (depth > 3) return;
  const auto directory = Read<IMAGE_RESOURCE_DIRECTORY>(bytes, base + at);
  const std::size_t count = directory.NumberOfNamedEntries + directory.NumberOfIdEntries;
  for (std::size_t i = 0; i < count; ++i) {
    const auto entry = Read<IMAGE_RESOURCE_DIRECTORY_ENTRY>(
        bytes, base + at + sizeof(IMAGE_RESOURCE_DIRECTORY) + i * sizeof(IMAGE_RESOURCE_DIRECTORY_ENTRY));
    if (entry.DataIsDirectory)
      ResourceLeaves(bytes, base, entry.OffsetToDirectory, depth + 1, leaves);
    else
      leaves.push_back(base + entry.OffsetToData);
  }
}

void AddHarmfulCopies(const Bytes& original, const Image& image, const std::string& forwarderName,
                      std::vector<DamagedLibrary>& table) {
  auto add = [&](const std::string& name, const std::function<void(Bytes&)>& damage) {
    Bytes copy = original;
    damage(copy);
    table.push_back({name, std::move(copy), false, ERROR_SUCCESS, "", true});
  };
  auto field = [&](const std::string& name, std::size_t offset, auto value) {
    add(name, [=](Bytes& b) { Write(b, offset, value); });
  };
  const DWORD outside = image.header.SizeOfImage + 0x10000;
  const IMAGE_SECTION_HEADER* text = image.Section(".text");
  const IMAGE_SECTION_HEADER* rdata = image.Section(".rdata");
  if (text == nullptr || rdata == nullptr) throw std::runtime_error("the library lacks the usual sections");

  // The import and export directories out of the image or into the code.
  for (const auto& [what, index] : {std::make_pair(std::string("import"), IMAGE_DIRECTORY_ENTRY_IMPORT),
                                     std::make_pair(std::string("export"), IMAGE_DIRECTORY_ENTRY_EXPORT)}) {
    if (image.Directory(index).VirtualAddress == 0) continue;
    const std::size_t at = image.DirectoryAt(index) + offsetof(IMAGE_DATA_DIRECTORY, VirtualAddress);
    field(what + "-directory-out-of-the-image", at, outside);
    field(what + "-directory-in-the-code", at, text->VirtualAddress);
  }
  // The export table's counts, and the factory's and the build record's addresses.
  const IMAGE_DATA_DIRECTORY& exports = image.Directory(IMAGE_DIRECTORY_ENTRY_EXPORT);
  if (const std::size_t at = exports.VirtualAddress != 0 ? image.Offset(exports.VirtualAddress) : 0) {
    field("export-functions-0x7fffffff", at + offsetof(IMAGE_EXPORT_DIRECTORY, NumberOfFunctions), DWORD{0x7fffffff});
    field("export-names-0x7fffffff", at + offsetof(IMAGE_EXPORT_DIRECTORY, NumberOfNames), DWORD{0x7fffffff});
  }
  for (const auto& [what, name] : {std::make_pair(std::string("factory"), "CreatePlugin"),
                                   std::make_pair(std::string("build-record"), "PluginFrameworkBuildInfo")}) {
    const std::size_t entry = ExportEntryAt(original, image, name);
    if (entry == 0) continue;
    field(what + "-out-of-the-image", entry, outside);
    field(what + "-in-read-only-data", entry, rdata->VirtualAddress);
  }
  // The factory forwarded to this very library's factory: the forwarder text goes after the
  // export directory, which grows to hold it, as does its section.
  const std::size_t factory = ExportEntryAt(original, image, "CreatePlugin");
  const std::string forwarder = forwarderName + ".CreatePlugin";
  for (const IMAGE_SECTION_HEADER& s : image.sections) {
    const DWORD end = exports.VirtualAddress + exports.Size;
    if (factory == 0 || exports.VirtualAddress < s.VirtualAddress || end > s.VirtualAddress + s.SizeOfRawData ||
        end + forwarder.size() + 1 > s.VirtualAddress + s.SizeOfRawData)
      continue;
    const IMAGE_SECTION_HEADER* section = &s;
    add("factory-forwarded-to-itself", [&, section, end, forwarder](Bytes& b) {
      const std::size_t text = section->PointerToRawData + (end - section->VirtualAddress);
      std::memcpy(b.data() + text, forwarder.c_str(), forwarder.size() + 1);
      const DWORD size = exports.Size + static_cast<DWORD>(forwarder.size() + 1);
      Write(b, image.DirectoryAt(IMAGE_DIRECTORY_ENTRY_EXPORT) + offsetof(IMAGE_DATA_DIRECTORY, Size), size);
      const DWORD needed = end + static_cast<DWORD>(forwarder.size() + 1) - section->VirtualAddress;
      if (section->Misc.VirtualSize < needed)
        Write(b, image.SectionAt(section) + offsetof(IMAGE_SECTION_HEADER, Misc), needed);
      Write(b, factory, end);
    });
    break;
  }
  // Every resource's data far out of the image.
  const IMAGE_DATA_DIRECTORY& resources = image.Directory(IMAGE_DIRECTORY_ENTRY_RESOURCE);
  if (const std::size_t base = resources.VirtualAddress != 0 ? image.Offset(resources.VirtualAddress) : 0) {
    std::vector<std::size_t> leaves;
    ResourceLeaves(original, base, 0, 0, leaves);
    add("resource-data-0x7fff0000", [=](Bytes& b) {
      for (std::size_t leaf : leaves)
        Write(b, leaf + offsetof(IMAGE_RESOURCE_DATA_ENTRY, OffsetToData), DWORD{0x7fff0000});
    });
  }
  // The thread-local storage's callbacks out of the image.
  const IMAGE_DATA_DIRECTORY& tls = image.Directory(IMAGE_DIRECTORY_ENTRY_TLS);
  if (const std::size_t at = tls.VirtualAddress != 0 ? image.Offset(tls.VirtualAddress) : 0) {
    const auto directory = Read<IMAGE_TLS_DIRECTORY>(original, at);
    const std::size_t callbacks =
        directory.AddressOfCallBacks != 0
            ? image.Offset(static_cast<DWORD>(directory.AddressOfCallBacks - image.header.ImageBase))
            : 0;
    if (callbacks != 0) {
      add("tls-callbacks-out-of-the-image", [=](Bytes& b) {
        using Address = decltype(directory.AddressOfCallBacks);
        const Address away = static_cast<Address>(image.header.ImageBase + outside);
        for (std::size_t i = 0; i < 4 && Read<Address>(b, callbacks + i * sizeof away) != 0; ++i)
          Write(b, callbacks + i * sizeof away, away);
      });
    }
  }
  // The headers: another preferred base, and headers that claim nearly 2 GiB.
  field("image-base-changed", image.optional + offsetof(IMAGE_OPTIONAL_HEADER, ImageBase),
        static_cast<decltype(image.header.ImageBase)>(image.header.ImageBase + 0x10000000));
  field("headers-size-0x7ffffe00", image.optional + offsetof(IMAGE_OPTIONAL_HEADER, SizeOfHeaders), DWORD{0x7ffffe00});
}

}  // namespace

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

  Image image;
  image.optional = pe + 4 + sizeof(IMAGE_FILE_HEADER);
  image.header = Read<IMAGE_OPTIONAL_HEADER>(original, image.optional);
  image.sectionsAt = sections;
  for (std::size_t i = 0; i < file.NumberOfSections; ++i)
    image.sections.push_back(Read<IMAGE_SECTION_HEADER>(original, sections + i * sizeof(IMAGE_SECTION_HEADER)));
  // The forwarder names the copy's own file, without its suffix.
  DamagedLibrary forwarded;
  forwarded.name = "factory-forwarded-to-itself";
  const std::string own = DamagedFileName(forwarded);
  AddHarmfulCopies(original, image, own.substr(0, own.rfind('.')), table);
  return table;
}

}  // namespace TestSupport
