// The damaged copies of an ELF shared library of this process's class and byte order, and what
// loading each must give.

#include "TestSupport/DamagedLibraries.h"

#include "TestSupport/Files.h"

#include "DamagedImage.h"

#include "Platform/Error.h"

#include <elf.h>
#include <link.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>

namespace TestSupport {
namespace {

using Header = ElfW(Ehdr);
using Segment = ElfW(Phdr);
using Dynamic = ElfW(Dyn);
using namespace DamagedImage;

// Where the parts of the original are, to aim each damage at one of them.
struct Layout {
  Header header;
  std::vector<Segment> segments;
  // In the order of the program header table. Examine demands at least two, so front() and [1]
  // exist for every Layout it returns.
  std::vector<std::size_t> loads;  // indexes of the PT_LOAD entries
  std::size_t dynamic = 0;         // index of PT_DYNAMIC
  std::size_t dynamicAt = 0;       // file offset of the dynamic entries
  std::size_t loadEnd = 0;         // end of the file bytes the loader maps
  // When two segments end at the same byte, the later entry counts.
  std::size_t lastLoad = 0;        // index of the PT_LOAD that ends there

  // Entries are counted in sizeof(Segment), not in the header's e_phentsize. In a 64-bit library
  // whose table follows the 64-byte header, entry 2 starts at 64 + 2 * 56 = 176.
  std::size_t SegmentAt(std::size_t index) const { return header.e_phoff + index * sizeof(Segment); }
  // File offset of the first dynamic entry with tag.
  std::size_t EntryAt(const Bytes& bytes, ElfW(Sxword) tag) const {
    // Walks the entries up to DT_NULL. The bytes are a parameter so that a damage can search the
    // copy it is changing.
    for (std::size_t at = dynamicAt;; at += sizeof(Dynamic)) {
      const Dynamic d = Read<Dynamic>(bytes, at);
      if (d.d_tag == tag) return at;
      if (d.d_tag == DT_NULL) throw std::runtime_error("the library has no dynamic entry " + std::to_string(tag));
    }
  }
};

// Reads the header, then passes once over the program headers to collect what the damages aim at.
// Throws for a library that lacks the parts they need, so a copy is not built on a wrong offset.
Layout Examine(const Bytes& bytes) {
  Layout layout;
  layout.header = Read<Header>(bytes, 0);
  bool hasDynamic = false;
  for (std::size_t i = 0; i < layout.header.e_phnum; ++i) {
    const Segment s = Read<Segment>(bytes, layout.SegmentAt(i));
    layout.segments.push_back(s);
    if (s.p_type == PT_LOAD) {
      layout.loads.push_back(i);
      // Segments ending at 0x1000, 0x3000 and 0x2e00 give loadEnd 0x3000 and the second one as
      // lastLoad: the furthest end counts, not the last entry.
      if (s.p_offset + s.p_filesz >= layout.loadEnd) {
        layout.loadEnd = s.p_offset + s.p_filesz;
        layout.lastLoad = i;
      }
    }
    if (s.p_type == PT_DYNAMIC) {
      layout.dynamic = i;
      layout.dynamicAt = s.p_offset;
      hasDynamic = true;
    }
  }
  // Two PT_LOAD entries are the least that segments-out-of-order can swap.
  if (layout.loads.size() < 2 || !hasDynamic) throw std::runtime_error("the library lacks the usual segments");
  return layout;
}

// The article follows how the number is spoken, which its leading group of digits decides: 8192
// has the lead "8" and 11500 the lead "11", so both take "an"; 180000 has the lead "180" and takes
// "a".
std::string FileOf(std::size_t size) {
  const std::string digits = std::to_string(size);
  const std::string lead = digits.substr(0, digits.size() % 3 == 0 ? 3 : digits.size() % 3);
  const bool an = lead[0] == '8' || lead == "11" || lead == "18";
  return std::string(an ? "an " : "a ") + GroupedNumber(size) + "-byte file";
}

// end is where the part would have to end by the headers, size the length that the file really
// has.
std::string CutShort(const std::string& what, std::size_t end, std::size_t size) {
  return "cut short: " + what + " ends at byte " + GroupedNumber(end) + " of " + FileOf(size);
}

// The index counts all program headers, not the PT_LOAD entries alone.
std::string SegmentName(std::size_t index) { return "segment " + std::to_string(index); }

using Section = ElfW(Shdr);
using Symbol = ElfW(Sym);
using Relocation = ElfW(Rela);

// The file offset of a virtual address inside one of the loaded segments.
std::size_t FileOffset(const Layout& at, ElfW(Addr) address) {
  // Compares with p_filesz, not p_memsz: zero-filled memory has no bytes in the file, so an
  // address there throws. With p_vaddr 0x2000, p_offset 0x1000 and p_filesz 0x500, address 0x2100
  // is at offset 0x1100.
  for (std::size_t i : at.loads) {
    const Segment& s = at.segments[i];
    if (address >= s.p_vaddr && address < s.p_vaddr + s.p_filesz) return s.p_offset + (address - s.p_vaddr);
  }
  throw std::runtime_error("an address outside the loaded segments");
}

// The section of that name, if the library has section headers and one of them has it.
bool FindSection(const Bytes& bytes, const Header& h, const std::string& name, Section& found) {
  // The entry size must be the one that the reads below step by, and the index of the name table
  // must be a valid one, before either is used to compute an offset.
  if (h.e_shoff == 0 || h.e_shentsize != sizeof(Section) || h.e_shstrndx >= h.e_shnum) return false;
  const Section names = Read<Section>(bytes, h.e_shoff + h.e_shstrndx * sizeof(Section));
  for (std::size_t i = 0; i < h.e_shnum; ++i) {
    const Section section = Read<Section>(bytes, h.e_shoff + i * sizeof(Section));
    const std::size_t at = names.sh_offset + section.sh_name;
    // The comparison takes in the terminating zero, so ".text" does not match ".text.hot"; the
    // bound before it keeps that extra byte inside the file.
    if (at + name.size() < bytes.size() && std::memcmp(bytes.data() + at, name.c_str(), name.size() + 1) == 0) {
      found = section;
      return true;
    }
  }
  return false;
}

// The same walk as Layout::EntryAt, but a missing tag is an answer here and not an error. Damages
// to optional entries ask this first.
bool HasEntry(const Bytes& bytes, const Layout& at, ElfW(Sxword) tag) {
  for (std::size_t e = at.dynamicAt;; e += sizeof(Dynamic)) {
    const Dynamic d = Read<Dynamic>(bytes, e);
    if (d.d_tag == tag) return true;
    if (d.d_tag == DT_NULL) return false;
  }
}

// Appends the copies whose damage lies beyond the header checks. They carry ERROR_SUCCESS and no
// reason, and the last member set to true tells them from the other rows. How many there are
// depends on which optional entries the library has.
void AddHarmfulCopies(const Bytes& original, const Layout& at, std::vector<DamagedLibrary>& table) {
  const Header& h = at.header;
  auto add = [&](const std::string& name, const std::function<void(Bytes&)>& damage) {
    // Each damage starts from the untouched original, so one copy has one damage.
    Bytes copy = original;
    damage(copy);
    table.push_back({name, std::move(copy), false, ERROR_SUCCESS, "", true});
  };
  // Changes the value of one dynamic entry: value gets the old one and returns the new one. A
  // library without the tag gets no such copy.
  auto entry = [&](const std::string& name, ElfW(Sxword) tag, const std::function<ElfW(Xword)(ElfW(Xword))>& value) {
    if (!HasEntry(original, at, tag)) return;
    // The reference to at is good because add runs the damage before it returns.
    add(name, [=, &at](Bytes& b) {
      const std::size_t e = at.EntryAt(b, tag);
      Dynamic d = Read<Dynamic>(b, e);
      // d_val and d_ptr share a union, so this replaces an address as well as a size.
      d.d_un.d_val = value(d.d_un.d_val);
      Write(b, e, d);
    });
  };
  // These give the targets for the pointers below and the tables in which the factory's symbol is
  // looked up, so all four are required.
  Section text{}, rodata{}, dynsym{}, dynstr{};
  const bool sections = FindSection(original, h, ".text", text) && FindSection(original, h, ".rodata", rodata) &&
                        FindSection(original, h, ".dynsym", dynsym) && FindSection(original, h, ".dynstr", dynstr);
  if (!sections) throw std::runtime_error("the library lacks the usual sections");

  // RELRO: a gibibyte to make read-only after the relocations.
  for (std::size_t i = 0; i < at.segments.size(); ++i) {
    // A library without this segment gets no such copy.
    if (at.segments[i].p_type != PT_GNU_RELRO) continue;
    add("relro-a-gibibyte", [&, i](Bytes& b) {
      Segment s = Read<Segment>(b, at.SegmentAt(i));
      s.p_memsz = static_cast<ElfW(Xword)>(1) << 30;
      Write(b, at.SegmentAt(i), s);
    });
  }
  // The dynamic section's tables and init code pointing into other sections.
  entry("symbols-in-the-code", DT_SYMTAB, [&](ElfW(Xword)) { return text.sh_addr; });
  // Skipped for a library that has only the older DT_HASH table.
  entry("hash-table-in-the-code", DT_GNU_HASH, [&](ElfW(Xword)) { return text.sh_addr; });
  // Read-only data is not mapped as executable, so the call of the init code lands where no code
  // may run.
  entry("init-code-in-read-only-data", DT_INIT, [&](ElfW(Xword)) { return rodata.sh_addr; });
  // The loader takes the number of functions from this size. An array of one 8-byte pointer
  // becomes 16 bytes, and whatever follows it is called as a second function.
  entry("init-array-size-doubled", DT_INIT_ARRAYSZ, [](ElfW(Xword) size) { return size * 2; });
  // The hash table itself.
  if (HasEntry(original, at, DT_GNU_HASH)) {
    add("hash-buckets-0x7fffffff", [&](Bytes& b) {
      // The entry holds a virtual address, which must be turned into a file offset before the
      // table can be changed. The bucket count is the table's first 32-bit word.
      const std::size_t table = FileOffset(at, Read<Dynamic>(b, at.EntryAt(b, DT_GNU_HASH)).d_un.d_ptr);
      Write(b, table, static_cast<std::uint32_t>(0x7fffffff));
    });
  }
  // The relocations: one aimed past the segments, one naming a symbol that is not there.
  if (HasEntry(original, at, DT_RELA) && HasEntry(original, at, DT_RELASZ)) {
    const std::size_t first = FileOffset(at, Read<Dynamic>(original, at.EntryAt(original, DT_RELA)).d_un.d_ptr);
    // In a 64-bit library an entry has 24 bytes, so a DT_RELASZ of 240 means 10 relocations.
    const std::size_t count = Read<Dynamic>(original, at.EntryAt(original, DT_RELASZ)).d_un.d_val / sizeof(Relocation);
    // Loadable segments stand in ascending order of address, so the last one ends the image.
    const Segment& top = at.segments[at.loads.back()];
    add("relocation-offset-out-of-range", [=](Bytes& b) {
      Relocation r = Read<Relocation>(b, first);
      // One gibibyte past the end of the image, where nothing of this library is mapped.
      r.r_offset = top.p_vaddr + top.p_memsz + 0x40000000;
      Write(b, first, r);
    });
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t where = first + i * sizeof(Relocation);
      const Relocation r = Read<Relocation>(original, where);
      // Relocations with symbol 0, such as relative ones, look nothing up, so changing their
      // symbol would not aim the damage at a lookup. The macros used here split r_info as 64-bit
      // ELF does, hence the test of the pointer size.
      if (ELF64_R_SYM(r.r_info) == 0 || sizeof(void*) != 8) continue;
      add("relocation-symbol-out-of-range", [=](Bytes& b) {
        Relocation changed = r;
        // The type stays as it was, so the relocation is still processed and goes wrong only at
        // the symbol.
        changed.r_info = ELF64_R_INFO(0xFFFFF0u, ELF64_R_TYPE(r.r_info));
        Write(b, where, changed);
      });
      // The first relocation that names a symbol is enough.
      break;
    }
  }
  // The factory's symbol.
  for (std::size_t i = 0; i < dynsym.sh_size / sizeof(Symbol); ++i) {
    const std::size_t where = dynsym.sh_offset + i * sizeof(Symbol);
    const Symbol symbol = Read<Symbol>(original, where);
    const std::size_t name = dynstr.sh_offset + symbol.st_name;
    // The offset is checked before the string there is compared. Only the exact name counts.
    if (name >= original.size() || std::strcmp(reinterpret_cast<const char*>(original.data() + name), "CreatePlugin") != 0)
      continue;
    add("factory-in-read-only-data", [=](Bytes& b) {
      Symbol changed = symbol;
      // The symbol is still found by its name, but its address now leads into data instead of the
      // function.
      changed.st_value = rodata.sh_addr;
      Write(b, where, changed);
    });
    add("factory-name-0xfffffff0", [=](Bytes& b) {
      Symbol changed = symbol;
      // Far past the end of the string table, so reading the name leaves the library's memory.
      changed.st_name = 0xfffffff0u;
      Write(b, where, changed);
    });
    break;
  }
  // The code.
  add("code-zeroed", [=](Bytes& b) { std::fill_n(b.begin() + static_cast<std::ptrdiff_t>(text.sh_offset), text.sh_size, 0); });
  add("code-int3", [=](Bytes& b) {
    // On x86, 0xCC is the one-byte breakpoint instruction, so execution traps wherever it enters
    // the section. The length of the file and the offsets in it stay the same.
    std::fill_n(b.begin() + static_cast<std::ptrdiff_t>(text.sh_offset), text.sh_size, static_cast<unsigned char>(0xCC));
  });
}

}  // namespace

// Reads the library once, has Examine find its parts, then appends one row for each damage with
// the code and reason that loading it must give. Throws when the library lacks a part that a
// damage aims at.
std::vector<DamagedLibrary> DamagedCopiesOf(const std::filesystem::path& library) {
  const Bytes original = ReadFileBytes(library);
  const Layout at = Examine(original);
  const Header& h = at.header;
  const std::size_t size = original.size();
  const std::size_t phoff = h.e_phoff;
  const std::size_t last = at.lastLoad;
  const Segment& lastSegment = at.segments[last];
  // The first byte after the program headers: with the table at 64 and nine entries of 56 bytes,
  // 64 + 504 = 568.
  const std::size_t tableEnd = phoff + h.e_phnum * sizeof(Segment);

  std::vector<DamagedLibrary> table;
  // One damage: a changed copy of the original.
  auto add = [&](const std::string& name, const std::function<void(Bytes&)>& damage, DWORD code,
                 const std::string& reason) {
    Bytes copy = original;
    damage(copy);
    table.push_back({name, std::move(copy), false, code, reason});
  };
  auto cut = [&](const std::string& name, std::size_t length, DWORD code, const std::string& reason) {
    table.push_back({name, Cut(original, length), false, code, reason});
  };
  // value must have the type of the field it replaces, hence the casts in the calls: a wider type
  // would run into the next field.
  auto field = [&](const std::string& name, std::size_t offset, auto value, DWORD code, const std::string& reason) {
    add(name, [=](Bytes& b) { Write(b, offset, value); }, code, reason);
  };
  // member is a pointer to the field of Segment to change. The whole entry is read, changed and
  // written back, so its other fields keep their values.
  auto segmentField = [&](const std::string& name, std::size_t index, auto member, auto value, DWORD code,
                          const std::string& reason) {
    add(name, [=](Bytes& b) {
      Segment s = Read<Segment>(b, at.SegmentAt(index));
      s.*member = value;
      Write(b, at.SegmentAt(index), s);
    }, code, reason);
  };
  // Two kinds of refusal: foreign for what is no library for this process at all, damaged for a
  // library of the right kind that is incomplete or contradicts itself.
  const DWORD foreign = ERROR_BAD_EXE_FORMAT;
  const DWORD damaged = ERROR_FILE_CORRUPT;

  // Nothing of a library.
  table.push_back({"empty", {}, false, foreign, "an empty file, not a library"});
  table.push_back({"folder", {}, true, foreign, "a directory"});
  add("random-bytes", [&](Bytes& b) { Scramble(b, 0, b.size(), 1); }, foreign, "not an ELF file");

  // An interrupted copy, cut at each part the loader reads.
  cut("cut-in-identification", 10, damaged, CutShort("the ELF identification", EI_NIDENT, 10));
  // Half of a 64-byte header is 32 bytes: the 16 bytes of identification are complete, so the
  // header is the first part found short.
  cut("cut-in-header", sizeof(Header) / 2, damaged, CutShort("the ELF header", sizeof(Header), sizeof(Header) / 2));
  // Leaves the header, one whole entry and 8 bytes of the second, so the cut falls inside the
  // table.
  cut("cut-in-program-headers", phoff + sizeof(Segment) + 8, damaged,
      CutShort("the program header table", tableEnd, phoff + sizeof(Segment) + 8));
  // Which segment crosses the middle depends on the library, so the reason stops before its
  // number.
  cut("cut-in-half", at.loadEnd / 2, damaged, "cut short: segment ");
  // The smallest cut that matters: one byte of the last mapped segment is gone.
  cut("cut-one-byte-short", at.loadEnd - 1, damaged, CutShort(SegmentName(last), at.loadEnd, at.loadEnd - 1));
  // What follows the segments (section headers, symbols for debuggers) is not the loader's.
  cut("cut-after-the-segments", at.loadEnd, ERROR_SUCCESS, "");

  // The identification.
  field("wrong-magic", 1, static_cast<unsigned char>('X'), foreign, "not an ELF file");
  // The opposite of the library's own class, so the copy is foreign to a 32-bit and to a 64-bit
  // process alike.
  const bool wide = h.e_ident[EI_CLASS] == ELFCLASS64;
  field("other-class", EI_CLASS, static_cast<unsigned char>(wide ? ELFCLASS32 : ELFCLASS64), foreign,
        wide ? "built for 32-bit processes" : "built for 64-bit processes");
  field("unknown-class", EI_CLASS, static_cast<unsigned char>(7), foreign, "unknown ELF class 7");
  const bool little = h.e_ident[EI_DATA] == ELFDATA2LSB;
  field("other-byte-order", EI_DATA, static_cast<unsigned char>(little ? ELFDATA2MSB : ELFDATA2LSB), foreign,
        little ? "built for big-endian machines" : "built for little-endian machines");
  field("identification-version", EI_VERSION, static_cast<unsigned char>(2), foreign, "unknown ELF version 2");
  field("other-system", EI_OSABI, static_cast<unsigned char>(9), foreign,
        "built for another operating system (ELF OS ABI 9)");

  // The header's fields.
  field("an-executable", offsetof(Header, e_type), static_cast<ElfW(Half)>(ET_EXEC), foreign,
        "a program, not a shared library");
  // ARM unless the library is itself for ARM, so the machine written differs from the real one.
  const bool onArm = h.e_machine == EM_ARM;
  field("other-machine", offsetof(Header, e_machine), static_cast<ElfW(Half)>(onArm ? EM_X86_64 : EM_ARM), foreign,
        onArm ? "built for another machine (x86-64)" : "built for another machine (ARM)");
  field("header-version", offsetof(Header, e_version), static_cast<ElfW(Word)>(0), foreign, "unknown ELF version 0");
  field("no-program-headers", offsetof(Header, e_phnum), static_cast<ElfW(Half)>(0), damaged,
        "damaged: no program headers");
  field("program-header-size", offsetof(Header, e_phentsize), static_cast<ElfW(Half)>(sizeof(Segment) / 2), damaged,
        "damaged: program headers of " + std::to_string(sizeof(Segment) / 2) + " bytes each");
  field("program-headers-past-the-end", offsetof(Header, e_phoff), static_cast<ElfW(Off)>(size), damaged,
        CutShort("the program header table", size + h.e_phnum * sizeof(Segment), size));
  // The offset is 56 below the wrap in a 64-bit library. Adding nine entries of 56 bytes wraps
  // round to 448, a harmless-looking end, so a check of the plain sum would miss it.
  field("program-headers-offset-overflows", offsetof(Header, e_phoff), static_cast<ElfW(Off)>(-sizeof(Segment)),
        damaged, "damaged: the program header table has an impossible offset or size");
  // The smallest count whose table leaves the file. With 10000 bytes and the table at 64, 9936 /
  // 56 + 1 = 178 entries end at 10032, while 177 would still fit.
  const std::size_t tooMany = (size - phoff) / sizeof(Segment) + 1;
  // e_phnum has 16 bits. For a larger library the count would be truncated to one that fits the
  // file, so the copy is left out.
  if (tooMany <= 0xFFFF) {
    field("too-many-program-headers", offsetof(Header, e_phnum), static_cast<ElfW(Half)>(tooMany), damaged,
          CutShort("the program header table", phoff + tooMany * sizeof(Segment), size));
  }

  // The segments.
  segmentField("segment-past-the-end", last, &Segment::p_offset, static_cast<ElfW(Off)>(size), damaged,
               CutShort(SegmentName(last), size + lastSegment.p_filesz, size));
  // With all bits set, the sum of offset and size wraps: 0x2000 plus this size gives 0x1fff.
  segmentField("segment-size-overflows", last, &Segment::p_filesz, static_cast<ElfW(Xword)>(-1), damaged,
               "damaged: " + SegmentName(last) + " has an impossible offset or size");
  const std::size_t first = at.loads.front();
  // One byte less than the file holds is enough to break the rule that memory size is at least
  // file size.
  segmentField("segment-larger-in-file-than-in-memory", first, &Segment::p_memsz,
               static_cast<ElfW(Xword)>(at.segments[first].p_filesz - 1), damaged,
               "damaged: " + SegmentName(first) + " holds more bytes in the file than in memory");
  add("segments-out-of-order", [&](Bytes& b) {
    const std::size_t second = at.loads[1];
    // Both entries come from the original's layout, so the second write does not pick up what the
    // first one changed.
    Write(b, at.SegmentAt(first), at.segments[second]);
    Write(b, at.SegmentAt(second), at.segments[first]);
  }, damaged, "damaged: " + SegmentName(at.loads[1]) + " overlaps or precedes the segment before it");
  add("no-loadable-segment", [&](Bytes& b) {
    // PT_NULL marks an entry as unused; the count and the other fields stay valid.
    for (std::size_t i : at.loads)
      Write(b, at.SegmentAt(i) + offsetof(Segment, p_type), static_cast<ElfW(Word)>(PT_NULL));
  }, damaged, "damaged: no loadable segment");
  // The header still describes the table correctly, so the check gets as far as the entries and
  // finds no PT_LOAD type among them.
  add("random-program-headers", [&](Bytes& b) { Scramble(b, phoff, tableEnd - phoff, 2); }, damaged,
      "damaged: no loadable segment");

  // The dynamic section.
  const Segment& dynamic = at.segments[at.dynamic];
  segmentField("dynamic-section-past-the-end", at.dynamic, &Segment::p_offset, static_cast<ElfW(Off)>(size), damaged,
               CutShort("the dynamic section", size + dynamic.p_filesz, size));
  const Segment& top = at.segments[at.loads.back()];
  // One mebibyte beyond the image, more than rounding the last segment up to a page can cover.
  segmentField("dynamic-section-outside-the-segments", at.dynamic, &Segment::p_vaddr,
               static_cast<ElfW(Addr)>(top.p_vaddr + top.p_memsz + 0x100000), damaged,
               "damaged: the dynamic section lies outside the loaded segments");
  segmentField("no-dynamic-section", at.dynamic, &Segment::p_type, static_cast<ElfW(Word)>(PT_NULL), damaged,
               "damaged: no dynamic section");
  add("dynamic-section-without-end", [&](Bytes& b) {
    // Linkers may leave several DT_NULL entries as padding, so each one is replaced; changing the
    // first alone would leave a later end marker. DT_FLAGS_1 with the value 0 sets no flag.
    for (std::size_t e = at.dynamicAt; e + sizeof(Dynamic) <= at.dynamicAt + dynamic.p_filesz; e += sizeof(Dynamic)) {
      if (Read<Dynamic>(b, e).d_tag == DT_NULL) Write(b, e, Dynamic{DT_FLAGS_1, {0}});
    }
  }, damaged, "damaged: the dynamic section has no end marker");
  add("string-table-outside-the-segments", [&](Bytes& b) {
    const std::size_t e = at.EntryAt(b, DT_STRTAB);
    Write(b, e, Dynamic{DT_STRTAB, {static_cast<ElfW(Xword)>(top.p_vaddr + top.p_memsz + 0x100000)}});
  }, damaged, "damaged: the dynamic section's DT_STRTAB points outside the loaded segments");
  add("needed-name-outside-the-string-table", [&](Bytes& b) {
    // The size of the string table bounds the names' offsets: with 500 bytes of strings the name
    // is put at 516. The library must need at least one other library, or EntryAt throws.
    const ElfW(Xword) strings = Read<Dynamic>(b, at.EntryAt(b, DT_STRSZ)).d_un.d_val;
    Write(b, at.EntryAt(b, DT_NEEDED), Dynamic{DT_NEEDED, {strings + 16}});
  }, damaged, "damaged: a name in the dynamic section lies past the end of the string table");

  // Damage that the header checks before the load do not see: the loader or the library's code
  // may crash, end or hang the process that loads such a copy, so only a probe in another process
  // may load it (DamagedLibrary::harmful).
  AddHarmfulCopies(original, at, table);

  // What the loader does not read: the section headers.
  if (h.e_shoff != 0 && h.e_shoff + h.e_shnum * sizeof(ElfW(Shdr)) <= size) {
    add("random-section-headers", [&](Bytes& b) { Scramble(b, h.e_shoff, h.e_shnum * sizeof(ElfW(Shdr)), 3); },
        ERROR_SUCCESS, "");
  }
  return table;
}

}  // namespace TestSupport
