#include "tools/common/elf_image.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "tools/common/byte_order.h"
#include "tools/common/hex_text.h"
#include "contract/mips_isa.h"

namespace mipsmon {
namespace {

// The few ELF constants this reader needs.
constexpr uint8_t kClass32 = 1;
constexpr uint8_t kData2Lsb = 1;
constexpr uint8_t kData2Msb = 2;
constexpr uint16_t kTypeExec = 2;
constexpr uint16_t kMachineMips = 8;
constexpr uint32_t kPtLoad = 1;
constexpr uint32_t kPtTls = 7;
constexpr uint32_t kPfX = 1;
constexpr uint32_t kPfW = 2;
constexpr uint32_t kShtProgbits = 1;
constexpr uint32_t kShtSymtab = 2;
constexpr uint8_t kSttObject = 1;
constexpr uint8_t kSttFunc = 2;
constexpr size_t kSymSize = 16;
constexpr uint32_t kShfWrite = 1;
constexpr uint32_t kShfAlloc = 2;
constexpr uint32_t kShfExecinstr = 4;
constexpr size_t kEhdrSize = 52;
constexpr size_t kPhdrSize = 32;
constexpr size_t kShdrSize = 40;

class Reader {
 public:
  // Fields in the byte order of the file's header (EI_DATA).
  Reader(std::span<const uint8_t> file, ByteOrder order) : file_(file), order_(order) {}

  ByteOrder order() const { return order_; }
  uint16_t u16(uint64_t off) const {
    need(off, 2);
    return load_half(&file_[off], order_);
  }
  uint32_t u32(uint64_t off) const {
    need(off, 4);
    return load_word(&file_[off], order_);
  }
  // Whether [off, off+len) lies inside the file (64-bit sums cannot wrap).
  bool holds(uint64_t off, uint64_t len) const { return off + len <= file_.size(); }
  std::span<const uint8_t> bytes(uint64_t off, uint64_t len) const {
    need(off, len);
    return file_.subspan(off, len);
  }

 private:
  void need(uint64_t off, uint64_t len) const {
    if (!holds(off, len)) throw ElfError("truncated file");
  }
  std::span<const uint8_t> file_;
  ByteOrder order_;
};

std::vector<uint32_t> words_of(std::span<const uint8_t> bytes, ByteOrder order) {
  std::vector<uint32_t> words(bytes.size() / 4);
  for (size_t i = 0; i < words.size(); ++i) words[i] = load_word(&bytes[4 * i], order);
  return words;
}

// What a symbol's extent [value, value+size) lies in: section `shndx`,
// allocated, and writable or with file contents.  A reserved or
// out-of-range index (absolute, common, or past the table) is neither.
struct Placement {
  bool writable = false;     // data the image may change, never code, constants or padding
  bool initialised = false;  // bytes the file gives (not .bss, not the padding between sections)
};
Placement placement(const Reader& r, uint64_t shoff, uint16_t shnum, uint16_t shndx, uint32_t value, uint32_t size) {
  if (shndx >= shnum) return {};
  const uint64_t sh = shoff + uint64_t{shndx} * kShdrSize;
  const uint32_t type = r.u32(sh + 4), flags = r.u32(sh + 8), addr = r.u32(sh + 12), sec_size = r.u32(sh + 20);
  if ((flags & kShfAlloc) == 0 || value < addr || uint64_t{value} + size > uint64_t{addr} + sec_size) return {};
  return {(flags & kShfWrite) != 0, type == kShtProgbits};
}

// Where each name given as an offset into `table` ends (its NUL; npos if
// none): one walk over the table in offset order, so that many names
// ending at one far NUL cost one scan, not one each.
std::vector<size_t> name_ends(std::string_view table, const std::vector<uint32_t>& offsets) {
  std::vector<uint32_t> order(offsets.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return offsets[a] < offsets[b]; });
  std::vector<size_t> ends(offsets.size());
  size_t nul = 0;
  bool found = false;
  for (const uint32_t i : order) {
    if (!found || nul < offsets[i]) {
      nul = table.find('\0', offsets[i]);
      found = true;
    }
    ends[i] = nul;
  }
  return ends;
}

// Functions and objects of the symbol table in section `index`, their names
// viewing one copy of its string table; anything malformed there only costs
// the names, never the run.  A table of more than kMaxSymbols entries is
// refused: every tool's work grows with their number.
void read_symbols(const Reader& r, uint64_t shoff, uint16_t shnum, uint32_t index, ElfImage& image) {
  image.symbols.clear();
  const uint64_t sh = shoff + uint64_t{index} * kShdrSize;
  const uint32_t offset = r.u32(sh + 16), size = r.u32(sh + 20), link = r.u32(sh + 24);
  if (link >= shnum || !r.holds(offset, size)) return;
  if (size / kSymSize > kMaxSymbols)
    throw ElfError("a symbol table of " + std::to_string(size / kSymSize) + " entries, more than " +
                   std::to_string(kMaxSymbols));
  const uint64_t strsh = shoff + uint64_t{link} * kShdrSize;
  const uint32_t stroff = r.u32(strsh + 16), strsize = r.u32(strsh + 20);
  if (!r.holds(stroff, strsize)) return;
  const auto bytes = r.bytes(stroff, strsize);
  auto strings = std::make_shared<const std::string>(bytes.begin(), bytes.end());
  const std::string_view table(*strings);
  std::vector<uint32_t> names;
  for (uint64_t off = offset; off + kSymSize <= uint64_t{offset} + size; off += kSymSize) {
    const uint32_t name = r.u32(off), value = r.u32(off + 4), sym_size = r.u32(off + 8);
    const uint8_t type = r.bytes(off + 12, 1)[0] & 15;
    const uint16_t shndx = r.u16(off + 14);
    if ((type != kSttFunc && type != kSttObject) || shndx == 0 || name >= strsize) continue;
    const Placement at = placement(r, shoff, shnum, shndx, value, sym_size);
    image.symbols.push_back(Symbol{{}, value, sym_size, type == kSttFunc, type == kSttObject && at.writable,
                                   type == kSttObject && at.initialised});
    names.push_back(name);
  }
  const std::vector<size_t> ends = name_ends(table, names);
  size_t kept = 0;
  for (size_t i = 0; i < names.size(); ++i) {
    if (ends[i] == std::string_view::npos) continue;  // a name without its end
    image.symbols[kept] = image.symbols[i];
    image.symbols[kept++].name = table.substr(names[i], ends[i] - names[i]);
  }
  image.symbols.resize(kept);
  image.strings = std::move(strings);
}

// Where a segment lands in the machine's memory: kseg0 and kseg1 are two
// views of the same physical memory, so their addresses are compared there.
uint64_t kseg_folded(uint32_t vaddr) {
  return vaddr >= 0x80000000 && vaddr < 0xc0000000 ? vaddr & kolu::isa::kKsegPhysMask : vaddr;
}

// Two segments that share a byte of memory, directly or through the other
// kseg's alias, would overwrite each other at load time: in virtual
// addresses and in the physical memory behind kseg0 and kseg1, no two may
// meet.
void check_overlaps(const std::vector<Segment>& segments, const std::vector<uint32_t>& index) {
  for (const bool phys : {false, true}) {
    auto start = [&](size_t i) { return phys ? kseg_folded(segments[i].vaddr) : uint64_t{segments[i].vaddr}; };
    std::vector<size_t> order(segments.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return start(a) < start(b); });
    for (size_t k = 1; k < order.size(); ++k) {
      const size_t prev = order[k - 1], next = order[k];
      if (start(next) < start(prev) + segments[prev].memsz)
        throw ElfError("segments " + std::to_string(index[prev]) + " at " + hex_unpadded(segments[prev].vaddr) + " and " +
                       std::to_string(index[next]) + " at " + hex_unpadded(segments[next].vaddr) + " overlap in memory");
    }
  }
}

// A code section must be what an executable segment loads: the CPU runs the
// segments, so a section that lies elsewhere or says otherwise misleads
// every tool that reads sections.
void check_code_section(const std::vector<const Segment*>& code_segments, uint32_t i, uint32_t addr,
                        std::span<const uint8_t> bytes) {
  // The executable segments sorted by address: the last that starts at or
  // before the section is the only one that can hold it.
  auto it = std::upper_bound(code_segments.begin(), code_segments.end(), addr,
                             [](uint32_t a, const Segment* s) { return a < s->vaddr; });
  const Segment* s = it == code_segments.begin() ? nullptr : *(it - 1);
  if (s == nullptr || uint64_t{addr - s->vaddr} + bytes.size() > s->memsz)
    throw ElfError("code section " + std::to_string(i) + " at " + hex_unpadded(addr) + " lies outside the executable segments");
  const uint32_t start = addr - s->vaddr;
  for (size_t k = 0; k < bytes.size(); ++k) {
    const uint8_t loaded = start + k < s->bytes.size() ? s->bytes[start + k] : 0;
    if (loaded != bytes[k])
      throw ElfError("code section " + std::to_string(i) + " at " + hex_unpadded(addr) +
                     " differs from the segment that loads it at " + hex_unpadded(addr + k));
  }
}

}  // namespace

const Symbol* ElfImage::find_symbol(std::string_view name) const {
  for (const Symbol& s : symbols)
    if (s.name == name) return &s;
  return nullptr;
}

std::optional<uint32_t> ElfImage::data_word(std::string_view name) const {
  const Symbol* sym = find_symbol(name);
  if (sym == nullptr || sym->function || !sym->writable_data || sym->size != 4 || sym->value % 4 != 0)
    return std::nullopt;
  for (const Segment& s : segments)
    if (s.writable && sym->value >= s.vaddr && uint64_t{sym->value - s.vaddr} + 4 <= s.memsz) return sym->value;
  return std::nullopt;
}

std::optional<std::vector<uint8_t>> ElfImage::initial_bytes(uint32_t vaddr, uint32_t size) const {
  for (const Segment& s : segments) {
    if (vaddr < s.vaddr || uint64_t{vaddr - s.vaddr} + size > s.memsz) continue;
    std::vector<uint8_t> out(size, 0);
    const uint32_t start = vaddr - s.vaddr;
    for (uint32_t i = 0; i < size && start + i < s.bytes.size(); ++i) out[i] = s.bytes[start + i];
    return out;
  }
  return std::nullopt;
}

std::optional<std::vector<uint8_t>> ElfImage::constant_bytes(uint32_t vaddr, uint32_t size) const {
  for (const Segment& s : segments) {
    if (s.writable || s.executable) continue;
    if (vaddr < s.vaddr || uint64_t{vaddr - s.vaddr} + size > s.bytes.size()) continue;
    const auto from = s.bytes.begin() + (vaddr - s.vaddr);
    return std::vector<uint8_t>(from, from + size);
  }
  return std::nullopt;
}

namespace {

// The loadable segments (and the TLS template) of the program headers.
void read_segments(const Reader& r, uint32_t phoff, uint16_t phnum, ElfImage& image) {
  std::vector<uint32_t> index;  // program header number of each segment
  for (uint32_t i = 0; i < phnum; ++i) {
    const uint64_t ph = phoff + uint64_t{i} * kPhdrSize;
    const uint32_t type = r.u32(ph), offset = r.u32(ph + 4), vaddr = r.u32(ph + 8);
    const uint32_t filesz = r.u32(ph + 16), memsz = r.u32(ph + 20), flags = r.u32(ph + 24);
    if (type == kPtTls) {
      image.tls = TlsTemplate{vaddr, memsz};
      continue;
    }
    if (type != kPtLoad || memsz == 0) continue;
    if (image.segments.size() == kMaxSegments)
      throw ElfError("more than " + std::to_string(kMaxSegments) + " loadable segments");
    const std::string where = "segment " + std::to_string(i) + " at " + hex_unpadded(vaddr);
    if (!r.holds(offset, filesz)) throw ElfError(where + " lies outside the file");
    if (filesz > memsz) throw ElfError(where + " has more file bytes than memory");
    if (uint64_t{vaddr} + memsz > 0x100000000) throw ElfError(where + " wraps past the end of the address space");
    auto bytes = r.bytes(offset, filesz);
    image.segments.push_back(
        Segment{vaddr, memsz, {bytes.begin(), bytes.end()}, (flags & kPfX) != 0, (flags & kPfW) != 0});
    index.push_back(i);
  }
  if (image.segments.empty()) throw ElfError("nothing to load");
  check_overlaps(image.segments, index);
}

// The code sections, checked against the segments, and the symbol table.
void read_sections(const Reader& r, uint32_t shoff, uint16_t shnum, ElfImage& image) {
  std::vector<const Segment*> code_segments;
  for (const Segment& seg : image.segments)
    if (seg.executable) code_segments.push_back(&seg);
  std::sort(code_segments.begin(), code_segments.end(), [](auto* a, auto* b) { return a->vaddr < b->vaddr; });
  if (!r.holds(shoff, uint64_t{shnum} * kShdrSize)) throw ElfError("section headers lie outside the file");
  for (uint32_t i = 0; i < shnum; ++i) {
    const uint64_t sh = shoff + uint64_t{i} * kShdrSize;
    const uint32_t type = r.u32(sh + 4), flags = r.u32(sh + 8), addr = r.u32(sh + 12);
    const uint32_t offset = r.u32(sh + 16), size = r.u32(sh + 20);
    if (type == kShtSymtab) {
      read_symbols(r, shoff, shnum, i, image);
      continue;
    }
    if (type != kShtProgbits || (flags & (kShfAlloc | kShfExecinstr)) != (kShfAlloc | kShfExecinstr)) continue;
    if (!r.holds(offset, size)) throw ElfError("section " + std::to_string(i) + " lies outside the file");
    if (addr % 4 != 0) throw ElfError("code section " + std::to_string(i) + " is not word-aligned");
    check_code_section(code_segments, i, addr, r.bytes(offset, size));
    image.code.push_back(CodeRange{addr, words_of(r.bytes(offset, size), r.order())});
  }
}

}  // namespace

std::string demangle(std::string_view name) {
  if (name.size() > kMaxShownName) return std::string(name.substr(0, kMaxShownName)) + "...";
  const std::string mangled(name);
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> text(abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status),
                                                  &std::free);
  if (status != 0 || !text) return mangled;
  std::string out(text.get());
  return out.size() > kMaxShownName ? out.substr(0, kMaxShownName) + "..." : out;
}

ElfImage parse_elf(std::string_view file) {
  return parse_elf(std::span(reinterpret_cast<const uint8_t*>(file.data()), file.size()));
}

ElfImage parse_elf(std::span<const uint8_t> file) {
  if (file.size() < 4 || std::memcmp(file.data(), "\x7f" "ELF", 4) != 0)
    throw ElfError("not an ELF file");
  if (file.size() < kEhdrSize) throw ElfError("truncated ELF header");
  if (file[4] != kClass32) throw ElfError("not a 32-bit ELF file");
  if (file[5] != kData2Lsb && file[5] != kData2Msb)
    throw ElfError("unknown byte order " + std::to_string(file[5]) + " in the ELF header");
  const ByteOrder order = file[5] == kData2Msb ? ByteOrder::big : ByteOrder::little;
  const ByteOrder other = order == ByteOrder::big ? ByteOrder::little : ByteOrder::big;
  const Reader r(file, order);
  if (r.u16(18) != kMachineMips) {
    // A header that names one byte order over fields written in the other.
    if (Reader(file, other).u16(18) == kMachineMips)
      throw ElfError(std::string("the ELF header says ") + name_of(order) + " but its fields are " + name_of(other));
    throw ElfError("not a MIPS executable (machine " + std::to_string(r.u16(18)) + ")");
  }
  if (r.u16(16) != kTypeExec) throw ElfError("not an executable ELF file");

  ElfImage image;
  image.order = order;
  image.entry = r.u32(24);
  const uint32_t phoff = r.u32(28), shoff = r.u32(32);
  const uint16_t phentsize = r.u16(42), phnum = r.u16(44), shentsize = r.u16(46), shnum = r.u16(48);
  if (phnum == 0) throw ElfError("no program headers");
  if (phentsize != kPhdrSize) throw ElfError("bad program header size " + std::to_string(phentsize));
  if (!r.holds(phoff, uint64_t{phnum} * kPhdrSize)) throw ElfError("program headers lie outside the file");
  read_segments(r, phoff, phnum, image);

  bool entry_ok = false;
  for (const Segment& s : image.segments)
    entry_ok |= s.executable && image.entry >= s.vaddr && image.entry - s.vaddr < s.memsz;
  if (!entry_ok || image.entry % 4 != 0)
    throw ElfError("entry point " + hex_unpadded(image.entry) + " is not in executable code");

  if (shoff != 0 && shnum != 0) {
    if (shentsize != kShdrSize) throw ElfError("bad section header size " + std::to_string(shentsize));
    read_sections(r, shoff, shnum, image);
  } else {
    // No section table: the executable segments are the code.
    for (const Segment& s : image.segments)
      if (s.executable && s.vaddr % 4 == 0) image.code.push_back(CodeRange{s.vaddr, words_of(s.bytes, image.order)});
  }
  return image;
}

}  // namespace mipsmon
