// POSIX backend: the check of a library's ELF file before dlopen. May contain only functions
// without state besides the process's own machine, read once: the tests link this file directly.

#include "ElfImage.posix.h"

#include "LastError.posix.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <vector>

namespace Platform::Detail {
namespace {

using Header = ElfW(Ehdr);
using Segment = ElfW(Phdr);
using Dynamic = ElfW(Dyn);
using Offset = unsigned long long;

#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr unsigned char kByteOrder = ELFDATA2LSB;
#else
constexpr unsigned char kByteOrder = ELFDATA2MSB;
#endif
constexpr unsigned char kClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;

// The machine this process runs on: the one its own code was built for. 0 when unknown.
ElfW(Half) OwnMachine() {
  static const ElfW(Half) machine = [] {
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&OwnMachine), &info) == 0 || info.dli_fbase == nullptr)
      return ElfW(Half){0};
    // The first loadable segment starts at file offset 0, so the ELF header is mapped at the base.
    const auto* self = static_cast<const Header*>(info.dli_fbase);
    return std::memcmp(self->e_ident, ELFMAG, SELFMAG) == 0 ? self->e_machine : ElfW(Half){0};
  }();
  return machine;
}

const char* MachineName(unsigned machine) {
  switch (machine) {
    case EM_386: return "x86";
    case EM_X86_64: return "x86-64";
    case EM_ARM: return "ARM";
    case EM_AARCH64: return "AArch64";
    case EM_PPC: return "PowerPC";
    case EM_PPC64: return "64-bit PowerPC";
    case EM_S390: return "s390";
    case EM_MIPS: return "MIPS";
    case EM_RISCV: return "RISC-V";
    case EM_SPARC:
    case EM_SPARCV9: return "SPARC";
    case EM_IA_64: return "IA-64";
#ifdef EM_LOONGARCH
    case EM_LOONGARCH: return "LoongArch";
#endif
    default: return nullptr;
  }
}

// "a 26,708-byte file", "an 8,192-byte file": the article as the number is spoken.
std::string FileOfSize(Offset size) {
  const std::string digits = std::to_string(size);
  const std::size_t lead = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
  const std::string first = digits.substr(0, lead);
  const bool vowel = first[0] == '8' || first == "11" || first == "18";
  return std::string(vowel ? "an " : "a ") + GroupedNumber(size) + "-byte file";
}

ElfVerdict Foreign(std::string reason) { return {ERROR_BAD_EXE_FORMAT, std::move(reason)}; }
ElfVerdict Damaged(std::string reason) { return {ERROR_FILE_CORRUPT, "damaged: " + std::move(reason)}; }

// The verdict for a part of the file at [offset, offset + length): none when it lies inside.
bool OutsideFile(Offset offset, Offset length, Offset fileSize, const std::string& what, ElfVerdict& verdict) {
  if (offset > std::numeric_limits<Offset>::max() - length) {
    verdict = Damaged(what + " has an impossible offset or size");
    return true;
  }
  if (offset + length > fileSize) {
    verdict = {ERROR_FILE_CORRUPT, "cut short: " + what + " ends at byte " + GroupedNumber(offset + length) + " of " +
                                       FileOfSize(fileSize)};
    return true;
  }
  return false;
}

// Reads exactly length bytes at offset; false on a read error or a file that got shorter.
bool ReadAt(int fd, void* buffer, std::size_t length, Offset offset) {
  auto* target = static_cast<unsigned char*>(buffer);
  while (length > 0) {
    const ssize_t n = pread(fd, target, length, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = 0;  // the file got shorter: no error of the system's
      return false;
    }
    target += n;
    length -= static_cast<std::size_t>(n);
    offset += static_cast<Offset>(n);
  }
  return true;
}

ElfVerdict Unreadable(int error) {
  return {error != 0 ? ErrorFromErrno(error) : ERROR_FILE_CORRUPT,
          std::string("cannot be read: ") +
              (error != 0 ? std::strerror(error) : "the file got shorter while it was read")};
}

struct Range {
  Offset start;
  Offset end;  // one past the last byte
};

// The memory the loader maps for the loadable segments, in ascending order.
class Segments {
public:
  void Add(Offset start, Offset size) { mRanges.push_back({start, start + size}); }
  bool Empty() const { return mRanges.empty(); }
  Offset End() const { return mRanges.back().end; }
  // Whether [start, start + size) lies inside one loadable segment's memory.
  bool Hold(Offset start, Offset size) const {
    if (start > std::numeric_limits<Offset>::max() - size) return false;
    for (const Range& r : mRanges) {
      if (start >= r.start && start + size <= r.end) return true;
    }
    return false;
  }

private:
  std::vector<Range> mRanges;
};

std::string SegmentName(std::size_t index) { return "segment " + std::to_string(index); }

// The entries of the dynamic section that the loader follows as addresses, with the entry
// that gives the size of what they point at (DT_NULL: none).
struct AddressEntry {
  ElfW(Sxword) tag;
  ElfW(Sxword) sizeTag;
  const char* name;
};

const AddressEntry kAddressEntries[] = {
    {DT_PLTGOT, DT_NULL, "DT_PLTGOT"},
    {DT_HASH, DT_NULL, "DT_HASH"},
    {DT_GNU_HASH, DT_NULL, "DT_GNU_HASH"},
    {DT_STRTAB, DT_STRSZ, "DT_STRTAB"},
    {DT_SYMTAB, DT_NULL, "DT_SYMTAB"},
    {DT_RELA, DT_RELASZ, "DT_RELA"},
    {DT_REL, DT_RELSZ, "DT_REL"},
    {DT_JMPREL, DT_PLTRELSZ, "DT_JMPREL"},
#ifdef DT_RELR
    {DT_RELR, DT_RELRSZ, "DT_RELR"},
#endif
    {DT_INIT, DT_NULL, "DT_INIT"},
    {DT_FINI, DT_NULL, "DT_FINI"},
    {DT_INIT_ARRAY, DT_INIT_ARRAYSZ, "DT_INIT_ARRAY"},
    {DT_FINI_ARRAY, DT_FINI_ARRAYSZ, "DT_FINI_ARRAY"},
    {DT_PREINIT_ARRAY, DT_PREINIT_ARRAYSZ, "DT_PREINIT_ARRAY"},
    {DT_VERSYM, DT_NULL, "DT_VERSYM"},
    {DT_VERDEF, DT_NULL, "DT_VERDEF"},
    {DT_VERNEED, DT_NULL, "DT_VERNEED"},
};

// Entries that name a string by its offset in the string table.
bool NamesAString(ElfW(Sxword) tag) {
  return tag == DT_NEEDED || tag == DT_SONAME || tag == DT_RPATH || tag == DT_RUNPATH;
}

// The dynamic section as the loader reads it: size bytes of the file from fileOffset on, and
// when zerosFollow, zero-filled memory after them, which ends the entries.
ElfVerdict CheckDynamic(int fd, Offset fileOffset, Offset size, bool zerosFollow, const Segments& segments) {
  constexpr std::size_t kChunk = 256;
  std::vector<Dynamic> entries;
  Dynamic chunk[kChunk];
  bool ended = false;
  for (Offset done = 0; done + sizeof(Dynamic) <= size && !ended;) {
    const std::size_t count =
        static_cast<std::size_t>(std::min<Offset>(kChunk, (size - done) / sizeof(Dynamic)));
    if (!ReadAt(fd, chunk, count * sizeof(Dynamic), fileOffset + done)) return Unreadable(errno);
    for (std::size_t i = 0; i < count && !ended; ++i) {
      if (chunk[i].d_tag == DT_NULL) {
        ended = true;
      } else {
        entries.push_back(chunk[i]);
      }
    }
    done += count * sizeof(Dynamic);
  }
  // The loader reads entries up to the end marker, past the section if it has none.
  if (!ended && !zerosFollow) return Damaged("the dynamic section has no end marker");

  auto find = [&](ElfW(Sxword) tag, Offset& value) {
    for (const Dynamic& d : entries) {
      if (d.d_tag == tag) {
        value = d.d_un.d_val;
        return true;
      }
    }
    return false;
  };
  Offset stringTable = 0;
  Offset stringsSize = 0;
  Offset symbols = 0;
  if (!find(DT_STRTAB, stringTable)) return Damaged("the dynamic section has no string table (DT_STRTAB)");
  if (!find(DT_SYMTAB, symbols)) return Damaged("the dynamic section has no symbol table (DT_SYMTAB)");
  find(DT_STRSZ, stringsSize);
  for (const AddressEntry& entry : kAddressEntries) {
    Offset address = 0;
    if (!find(entry.tag, address)) continue;
    Offset size = 1;
    if (entry.sizeTag != DT_NULL && find(entry.sizeTag, size) && size == 0) size = 1;
    if (!segments.Hold(address, size)) {
      return Damaged(std::string("the dynamic section's ") + entry.name + " points outside the loaded segments");
    }
  }
  for (const Dynamic& d : entries) {
    if (NamesAString(d.d_tag) && d.d_un.d_val >= stringsSize) {
      return Damaged("a name in the dynamic section lies past the end of the string table");
    }
  }
  return {};
}

}  // namespace

std::string GroupedNumber(unsigned long long n) {
  std::string digits = std::to_string(n);
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

ElfVerdict CheckElfImage(int fd) {
  struct stat status{};
  if (fstat(fd, &status) != 0) return Unreadable(errno);
  const Offset fileSize = static_cast<Offset>(status.st_size);
  if (fileSize == 0) return Foreign("an empty file, not a library");

  unsigned char ident[EI_NIDENT] = {};
  const std::size_t identSize = static_cast<std::size_t>(std::min<Offset>(fileSize, EI_NIDENT));
  if (!ReadAt(fd, ident, identSize, 0)) return Unreadable(errno);
  if (identSize < SELFMAG || std::memcmp(ident, ELFMAG, SELFMAG) != 0) return Foreign("not an ELF file");
  if (identSize < EI_NIDENT) {
    return {ERROR_FILE_CORRUPT, "cut short: the ELF identification ends at byte " + GroupedNumber(EI_NIDENT) + " of " +
                                    FileOfSize(fileSize)};
  }
  if (ident[EI_CLASS] != kClass) {
    if (ident[EI_CLASS] == ELFCLASS32) return Foreign("built for 32-bit processes");
    if (ident[EI_CLASS] == ELFCLASS64) return Foreign("built for 64-bit processes");
    return Foreign("unknown ELF class " + std::to_string(ident[EI_CLASS]));
  }
  if (ident[EI_DATA] != kByteOrder) {
    if (ident[EI_DATA] == ELFDATA2MSB) return Foreign("built for big-endian machines");
    if (ident[EI_DATA] == ELFDATA2LSB) return Foreign("built for little-endian machines");
    return Foreign("unknown ELF byte order " + std::to_string(ident[EI_DATA]));
  }
  if (ident[EI_VERSION] != EV_CURRENT) return Foreign("unknown ELF version " + std::to_string(ident[EI_VERSION]));
  if (ident[EI_OSABI] != ELFOSABI_SYSV && ident[EI_OSABI] != ELFOSABI_GNU) {
    return Foreign("built for another operating system (ELF OS ABI " + std::to_string(ident[EI_OSABI]) + ")");
  }

  ElfVerdict verdict;
  if (OutsideFile(0, sizeof(Header), fileSize, "the ELF header", verdict)) return verdict;
  Header header{};
  if (!ReadAt(fd, &header, sizeof header, 0)) return Unreadable(errno);
  if (header.e_type != ET_DYN) {
    switch (header.e_type) {
      case ET_EXEC: return Foreign("a program, not a shared library");
      case ET_REL: return Foreign("an object file, not a shared library");
      case ET_CORE: return Foreign("a core dump, not a shared library");
      default: return Foreign("not a shared library (ELF type " + std::to_string(header.e_type) + ")");
    }
  }
  const ElfW(Half) machine = OwnMachine();
  if (machine != 0 && header.e_machine != machine) {
    const char* name = MachineName(header.e_machine);
    return Foreign(std::string("built for another machine (") +
                   (name ? name : "ELF machine " + std::to_string(header.e_machine)) + ")");
  }
  if (header.e_version != EV_CURRENT) return Foreign("unknown ELF version " + std::to_string(header.e_version));

  if (header.e_phnum == 0) return Damaged("no program headers");
  if (header.e_phentsize != sizeof(Segment)) {
    return Damaged("program headers of " + std::to_string(header.e_phentsize) +
                   " bytes each, where this system's have " + std::to_string(sizeof(Segment)));
  }
  const Offset tableSize = static_cast<Offset>(header.e_phnum) * sizeof(Segment);
  if (OutsideFile(header.e_phoff, tableSize, fileSize, "the program header table", verdict)) return verdict;
  std::vector<Segment> table(header.e_phnum);
  if (!ReadAt(fd, table.data(), static_cast<std::size_t>(tableSize), header.e_phoff)) return Unreadable(errno);

  Segments loaded;
  std::vector<Segment> loads;
  for (std::size_t i = 0; i < table.size(); ++i) {
    const Segment& s = table[i];
    if (s.p_type != PT_LOAD) continue;
    const std::string name = SegmentName(i);
    if (OutsideFile(s.p_offset, s.p_filesz, fileSize, name, verdict)) return verdict;
    if (s.p_filesz > s.p_memsz) return Damaged(name + " holds more bytes in the file than in memory");
    if (s.p_vaddr > std::numeric_limits<Offset>::max() - s.p_memsz)
      return Damaged(name + " has an impossible address or size");
    // The loader reserves the span from the first segment to the end of the last and places
    // each one at its address inside it: out of order, a segment would land outside.
    if (!loaded.Empty() && s.p_vaddr < loaded.End())
      return Damaged(name + " overlaps or precedes the segment before it");
    loaded.Add(s.p_vaddr, s.p_memsz);
    loads.push_back(s);
  }
  if (loads.empty()) return Damaged("no loadable segment");

  const Segment* dynamic = nullptr;
  for (std::size_t i = 0; i < table.size(); ++i) {
    const Segment& s = table[i];
    switch (s.p_type) {
      case PT_DYNAMIC:
        if (OutsideFile(s.p_offset, s.p_filesz, fileSize, "the dynamic section", verdict)) return verdict;
        if (!loaded.Hold(s.p_vaddr, s.p_filesz)) return Damaged("the dynamic section lies outside the loaded segments");
        // The loader takes the last one.
        dynamic = &s;
        break;
      case PT_TLS:
        if (!loaded.Hold(s.p_vaddr, s.p_filesz))
          return Damaged(SegmentName(i) + " (TLS) lies outside the loaded segments");
        break;
      case PT_NOTE:
#ifdef PT_GNU_PROPERTY
      case PT_GNU_PROPERTY:
#endif
        if (!loaded.Hold(s.p_vaddr, s.p_memsz))
          return Damaged(SegmentName(i) + " (notes) lies outside the loaded segments");
        break;
      default:
        break;
    }
  }
  if (dynamic == nullptr) return Damaged("no dynamic section");

  // The file bytes behind the dynamic section's memory: those of the loadable segment holding it.
  // Memory past that segment's file bytes is zeros, which end the entries there.
  for (const Segment& load : loads) {
    if (dynamic->p_vaddr < load.p_vaddr || dynamic->p_vaddr - load.p_vaddr >= load.p_memsz) continue;
    const Offset into = dynamic->p_vaddr - load.p_vaddr;
    const Offset inFile = into < load.p_filesz ? std::min<Offset>(dynamic->p_filesz, load.p_filesz - into) : 0;
    return CheckDynamic(fd, load.p_offset + into, inFile, into + inFile < load.p_memsz && inFile < dynamic->p_filesz,
                        loaded);
  }
  return Damaged("the dynamic section lies outside the loaded segments");
}

}  // namespace Platform::Detail
