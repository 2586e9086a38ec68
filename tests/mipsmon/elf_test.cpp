// mipsmon's ELF reader, and what mipsmon does with a file it cannot run.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tools/common/elf_image.h"
#include "run_process.h"

namespace {

constexpr uint32_t kBase = 0x80100000;
constexpr size_t kCodeOffset = 52 + 32;
const std::vector<uint32_t> kCode = {0x3c1c8011, 0x00000034, 0x03fffc0d, 0x1000ffff};

// Fields in the file's byte order (EI_DATA): little-endian unless `big`.
void put16(std::vector<uint8_t>& f, size_t at, uint16_t v, bool big = false) {
  for (int i = 0; i < 2; ++i) f[at + i] = (v >> (8 * (big ? 1 - i : i))) & 0xff;
}
void put32(std::vector<uint8_t>& f, size_t at, uint32_t v, bool big = false) {
  for (int i = 0; i < 4; ++i) f[at + i] = (v >> (8 * (big ? 3 - i : i))) & 0xff;
}

// A minimal runnable image: ELF header, one loadable segment of code at
// kBase with the entry at its start, no section table; little- or
// big-endian, header and code alike.
std::vector<uint8_t> minimal_elf(bool big = false) {
  std::vector<uint8_t> f(kCodeOffset + 4 * kCode.size());
  std::memcpy(f.data(), big ? "\x7f" "ELF\x01\x02\x01" : "\x7f" "ELF\x01\x01\x01", 7);
  put16(f, 16, 2, big);          // ET_EXEC
  put16(f, 18, 8, big);          // EM_MIPS
  put32(f, 20, 1, big);          // version
  put32(f, 24, kBase, big);      // entry
  put32(f, 28, 52, big);         // phoff
  put16(f, 40, 52, big);         // ehsize
  put16(f, 42, 32, big);         // phentsize
  put16(f, 44, 1, big);          // phnum
  put16(f, 46, 40, big);         // shentsize
  put32(f, 52, 1, big);                         // PT_LOAD
  put32(f, 56, kCodeOffset, big);               // offset
  put32(f, 60, kBase, big);                     // vaddr
  put32(f, 64, kBase, big);                     // paddr
  put32(f, 68, 4 * kCode.size(), big);          // filesz
  put32(f, 72, 4 * kCode.size() + 64, big);     // memsz
  put32(f, 76, 5, big);                         // R+X
  for (size_t i = 0; i < kCode.size(); ++i) put32(f, kCodeOffset + 4 * i, kCode[i], big);
  return f;
}

TEST(ElfImage, ReadsAMinimalImage) {
  const auto image = mipsmon::parse_elf(minimal_elf());
  EXPECT_EQ(image.entry, kBase);
  ASSERT_EQ(image.segments.size(), 1u);
  EXPECT_EQ(image.segments[0].vaddr, kBase);
  EXPECT_EQ(image.segments[0].memsz, 4 * kCode.size() + 64);
  EXPECT_TRUE(image.segments[0].executable);
  EXPECT_FALSE(image.segments[0].writable);
  ASSERT_EQ(image.code.size(), 1u);
  EXPECT_EQ(image.code[0].vaddr, kBase);
  EXPECT_EQ(image.code[0].words, kCode);
  EXPECT_FALSE(image.tls.has_value());
}

TEST(ElfImage, ReadsABigEndianImageInItsOwnOrder) {
  const auto little = mipsmon::parse_elf(minimal_elf(false));
  const auto big = mipsmon::parse_elf(minimal_elf(true));
  EXPECT_EQ(little.order, mipsmon::ByteOrder::little);
  EXPECT_EQ(big.order, mipsmon::ByteOrder::big);
  EXPECT_EQ(big.entry, kBase);
  ASSERT_EQ(big.segments.size(), 1u);
  EXPECT_EQ(big.segments[0].memsz, 4 * kCode.size() + 64);
  ASSERT_EQ(big.code.size(), 1u);
  EXPECT_EQ(big.code[0].words, kCode);  // the same instructions as the little-endian file
}

TEST(ElfImage, ReadsTheSegmentFlags) {
  auto f = minimal_elf();
  put32(f, 76, 7);  // R+W+X
  const auto image = mipsmon::parse_elf(f);
  ASSERT_EQ(image.segments.size(), 1u);
  EXPECT_TRUE(image.segments[0].writable);
  EXPECT_TRUE(image.segments[0].executable);
}

// Many small segments of alternating protection, after the code segment,
// each on a page of its own.
void add_many_small_segments(std::vector<uint8_t>& f, uint32_t segments) {
  const size_t phoff = f.size();
  f.resize(phoff + 32 * (segments + 1));
  put16(f, 44, static_cast<uint16_t>(segments + 1));
  put32(f, 28, static_cast<uint32_t>(phoff));
  std::memcpy(&f[phoff], &f[52], 32);  // the code segment first
  for (uint32_t i = 1; i <= segments; ++i) {
    const size_t ph = phoff + 32 * i;
    const uint32_t vaddr = kBase + 0x1000 * i;
    put32(f, ph, 1);                        // PT_LOAD
    put32(f, ph + 8, vaddr);                // vaddr
    put32(f, ph + 12, vaddr);               // paddr
    put32(f, ph + 20, 16);                  // memsz, no file bytes
    put32(f, ph + 24, i % 2 == 0 ? 4 : 6);  // R, R+W
  }
}

// One more loadable segment of 16 bytes (no file bytes) at `vaddr`.
void add_segment(std::vector<uint8_t>& f, uint32_t vaddr, uint32_t flags) {
  const uint16_t n = static_cast<uint16_t>(f[44] | f[45] << 8);
  const size_t phoff = f.size();
  f.resize(phoff + 32 * (n + 1));
  std::memcpy(&f[phoff], &f[52], 32 * n);
  const size_t ph = phoff + 32 * n;
  put32(f, ph, 1);
  put32(f, ph + 8, vaddr);
  put32(f, ph + 12, vaddr);
  put32(f, ph + 20, 16);
  put32(f, ph + 24, flags);
  put16(f, 44, static_cast<uint16_t>(n + 1));
  put32(f, 28, static_cast<uint32_t>(phoff));
}

struct BadCase {
  const char* name;
  std::function<void(std::vector<uint8_t>&)> spoil;
  const char* reason;
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

const BadCase kBadCases[] = {
    {"Empty", [](auto& f) { f.clear(); }, "not an ELF file"},
    {"NotElf", [](auto& f) { f[0] = 'M'; f[1] = 'Z'; }, "not an ELF file"},
    {"TruncatedHeader", [](auto& f) { f.resize(40); }, "truncated ELF header"},
    {"SixtyFourBit", [](auto& f) { f[4] = 2; }, "not a 32-bit ELF file"},
    // A header that names one byte order over fields in the other.
    {"SaysBigIsLittle", [](auto& f) { f[5] = 2; }, "the ELF header says big-endian but its fields are little-endian"},
    {"UnknownByteOrder", [](auto& f) { f[5] = 3; }, "unknown byte order 3 in the ELF header"},
    {"OtherMachine", [](auto& f) { put16(f, 18, 62); }, "not a MIPS executable (machine 62)"},
    {"Relocatable", [](auto& f) { put16(f, 16, 1); }, "not an executable ELF file"},
    {"NoProgramHeaders", [](auto& f) { put16(f, 44, 0); }, "no program headers"},
    {"ProgramHeadersOutside", [](auto& f) { put32(f, 28, 0xfffffff0); }, "program headers lie outside the file"},
    {"SegmentCutShort", [](auto& f) { f.resize(f.size() - 4); }, "segment 0 at 0x80100000 lies outside the file"},
    {"SegmentOffsetHuge", [](auto& f) { put32(f, 56, 0xffffffff); }, "segment 0 at 0x80100000 lies outside the file"},
    {"FileLargerThanMemory", [](auto& f) { put32(f, 72, 4); }, "segment 0 at 0x80100000 has more file bytes than memory"},
    {"SegmentWraps", [](auto& f) { put32(f, 60, 0xfffffff0); put32(f, 24, 0xfffffff0); },
     "segment 0 at 0xfffffff0 wraps past the end of the address space"},
    {"EntryOutsideCode", [](auto& f) { put32(f, 24, kBase + 0x1000); }, "entry point 0x80101000 is not in executable code"},
    {"EntryJustPastCode", [](auto& f) { put32(f, 24, kBase + 4 * 4 + 64); },
     "entry point 0x80100050 is not in executable code"},
    {"SegmentsOverlapByOneByte", [](auto& f) { add_segment(f, kBase + 4 * 4 + 64 - 1, 6); },
     "segments 0 at 0x80100000 and 1 at 0x8010004f overlap in memory"},
    {"TooManySegments", [](auto& f) { add_many_small_segments(f, 257); }, "more than 256 loadable segments"},
    {"EntryInDataOnly", [](auto& f) { put32(f, 76, 6); }, "entry point 0x80100000 is not in executable code"},
    {"SectionTableOutside", [](auto& f) { put32(f, 32, 0x10000); put16(f, 48, 3); }, "section headers lie outside the file"},
};

class ElfRejects : public ::testing::TestWithParam<BadCase> {};

TEST_P(ElfRejects, WithItsReason) {
  auto file = minimal_elf();
  GetParam().spoil(file);
  try {
    mipsmon::parse_elf(file);
    FAIL() << "accepted";
  } catch (const mipsmon::ElfError& e) {
    EXPECT_STREQ(e.what(), GetParam().reason);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, ElfRejects, ::testing::ValuesIn(kBadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// What the command line shows: one line naming file and reason, status 2,
// nothing on the console.
struct CliCase {
  const char* name;
  std::function<void(std::vector<uint8_t>&)> spoil;  // null: no file at all
  const char* reason;
};

void PrintTo(const CliCase& c, std::ostream* os) { *os << c.name; }

const CliCase kCliCases[] = {
    {"Truncated", [](auto& f) { f.resize(f.size() - 4); }, "segment 0 at 0x80100000 lies outside the file"},
    {"WrongMachine", [](auto& f) { put16(f, 18, 3); }, "not a MIPS executable (machine 3)"},
    {"OutsideRam", [](auto& f) { put32(f, 60, 0x00400000); put32(f, 24, 0x00400000); },
     "segment at 0x00400000 of 80 bytes lies outside RAM"},
    {"Missing", nullptr, "cannot read the file: No such file or directory"},
    {"TooManyRegions", [](auto& f) { add_many_small_segments(f, 62); },
     "the segments need 65 memory regions of different rights; at most 64 are mapped"},
};

class MipsmonRefuses : public ::testing::TestWithParam<CliCase> {};

TEST_P(MipsmonRefuses, WithOneLineAndStatus2) {
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("mipsmon-bad-" + std::string(GetParam().name) + ".elf")).string();
  std::filesystem::remove(path);
  if (GetParam().spoil) {
    auto file = minimal_elf();
    GetParam().spoil(file);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size());
  }
  const auto run = mipstest::run_process({MIPSMON, path});
  std::filesystem::remove(path);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "mipsmon: " + path + ": " + GetParam().reason + "\n");
}

// The same minimal image runs, unspoilt and with changes that must not
// matter: its console trap prints $v0 (zero) and its break signals success.
struct RunCase {
  const char* name;
  std::function<void(std::vector<uint8_t>&)> change;  // null: as it is
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

const RunCase kRunCases[] = {
    {"Minimal", nullptr},
    // As many regions of different rights as the machine maps.
    {"ManySmallSegments", [](auto& f) { add_many_small_segments(f, 61); }},
};

class MipsmonRuns : public ::testing::TestWithParam<RunCase> {};

TEST_P(MipsmonRuns, ToSuccess) {
  auto file = minimal_elf();
  if (GetParam().change) GetParam().change(file);
  const std::string path = mipstest::temp_path(std::string(GetParam().name) + ".elf");
  mipstest::write_file(path, std::string(file.begin(), file.end()));
  const auto run = mipstest::mipsmon({"--no-check", path});
  std::filesystem::remove(path);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, std::string(1, '\0'));
  EXPECT_EQ(run.err, "");
}

INSTANTIATE_TEST_SUITE_P(Table, MipsmonRefuses, ::testing::ValuesIn(kCliCases),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Table, MipsmonRuns, ::testing::ValuesIn(kRunCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

constexpr uint32_t kData = 0x80110000;

struct TestSymbol {
  const char* name;
  uint32_t value, size;
  uint8_t type;     // 1 object, 2 function
  uint16_t shndx;   // 1 .text, 2 .data
};

// The minimal image with a data segment (8 bytes of .data in 16 of
// memory) and a section table: .text, .data, the symbol table, its strings.
std::vector<uint8_t> image_with_symbols(const std::vector<TestSymbol>& symbols) {
  auto f = minimal_elf();
  add_segment(f, kData, 6);
  const size_t data_off = f.size();
  f.resize(data_off + 8);
  std::string strings(1, '\0');
  std::vector<uint8_t> table(16, 0);  // the null symbol
  for (const TestSymbol& s : symbols) {
    std::vector<uint8_t> e(16, 0);
    put32(e, 0, static_cast<uint32_t>(strings.size()));
    put32(e, 4, s.value);
    put32(e, 8, s.size);
    e[12] = static_cast<uint8_t>(0x10 | s.type);  // global
    put16(e, 14, s.shndx);
    table.insert(table.end(), e.begin(), e.end());
    strings += std::string(s.name) + '\0';
  }
  const size_t sym_off = f.size();
  f.insert(f.end(), table.begin(), table.end());
  const size_t str_off = f.size();
  f.insert(f.end(), strings.begin(), strings.end());
  while (f.size() % 4 != 0) f.push_back(0);
  const size_t shoff = f.size();
  f.resize(shoff + 5 * 40);
  auto section = [&](int i, uint32_t type, uint32_t flags, uint32_t addr, size_t off, size_t size, uint32_t link) {
    const size_t sh = shoff + 40 * i;
    put32(f, sh + 4, type);
    put32(f, sh + 8, flags);
    put32(f, sh + 12, addr);
    put32(f, sh + 16, static_cast<uint32_t>(off));
    put32(f, sh + 20, static_cast<uint32_t>(size));
    put32(f, sh + 24, link);
  };
  section(1, 1, 6, kBase, kCodeOffset, 4 * kCode.size(), 0);  // PROGBITS, ALLOC+EXECINSTR
  section(2, 1, 3, kData, data_off, 8, 0);                    // PROGBITS, WRITE+ALLOC
  section(3, 2, 0, 0, sym_off, table.size(), 4);              // SYMTAB, strings in 4
  section(4, 3, 0, 0, str_off, strings.size(), 0);            // STRTAB
  put32(f, 32, static_cast<uint32_t>(shoff));
  put16(f, 48, 5);
  // The data segment's one file byte range: .data.
  const size_t ph = (f[28] | f[29] << 8 | f[30] << 16 | static_cast<size_t>(f[31]) << 24) + 32;
  put32(f, ph + 4, static_cast<uint32_t>(data_off));
  put32(f, ph + 16, 8);
  return f;
}

// The symbol table's every entry is read, the last one too.
TEST(ElfSymbols, EveryEntryUpToTheLast) {
  const auto image = mipsmon::parse_elf(image_with_symbols(
      {{"first", kBase, 16, 2, 1}, {"middle", kData, 4, 1, 2}, {"last", kData + 4, 4, 1, 2}}));
  ASSERT_EQ(image.symbols.size(), 3u);
  EXPECT_EQ(image.symbols.back().name, "last");
  EXPECT_EQ(image.symbols.back().value, kData + 4);
  ASSERT_NE(image.find_symbol("last"), nullptr);
  EXPECT_TRUE(image.symbols.front().function);
}

// A data word is only one the image can write: not code, not a function,
// not the padding after a section, not a word of another size.
TEST(ElfSymbols, DataWordsLieInWritableData) {
  const auto image = mipsmon::parse_elf(image_with_symbols({
      {"good", kData + 4, 4, 1, 2},
      {"in_code", kBase + 4, 4, 1, 1},
      {"a_function", kData, 4, 2, 2},
      {"in_padding", kData + 8, 4, 1, 2},  // past .data, inside its segment
      {"half", kData, 2, 1, 2},
      {"unaligned", kData + 2, 4, 1, 2},
      {"absolute", kData, 4, 1, 0xfff1},
  }));
  EXPECT_EQ(image.data_word("good"), kData + 4);
  for (const char* name : {"in_code", "a_function", "in_padding", "half", "unaligned", "absolute", "missing"})
    EXPECT_FALSE(image.data_word(name)) << name;
}

// The minimal image with symbols, and `more` entries after them, each
// naming the string at offset `name_of(i)` of its string table.
std::vector<uint8_t> image_with_more_symbols(const std::vector<TestSymbol>& symbols, uint32_t more,
                                             const std::function<uint32_t(uint32_t)>& name_of) {
  auto f = image_with_symbols(symbols);
  const uint32_t shoff = f[32] | f[33] << 8 | f[34] << 16 | static_cast<uint32_t>(f[35]) << 24;
  const size_t sym_sh = shoff + 3 * 40;
  const uint32_t sym_off = f[sym_sh + 16] | f[sym_sh + 17] << 8 | f[sym_sh + 18] << 16 |
                           static_cast<uint32_t>(f[sym_sh + 19]) << 24;
  const uint32_t sym_size = f[sym_sh + 20] | f[sym_sh + 21] << 8 | f[sym_sh + 22] << 16 |
                            static_cast<uint32_t>(f[sym_sh + 23]) << 24;
  std::vector<uint8_t> entry(f.begin() + sym_off + 16, f.begin() + sym_off + 32);
  const size_t table = f.size();
  f.insert(f.end(), f.begin() + sym_off, f.begin() + sym_off + sym_size);
  for (uint32_t i = 0; i < more; ++i) {
    put32(entry, 0, name_of(i));
    f.insert(f.end(), entry.begin(), entry.end());
  }
  put32(f, sym_sh + 16, static_cast<uint32_t>(table));
  put32(f, sym_sh + 20, sym_size + 16 * more);
  return f;
}

// Names are views into one copy of the string table, each found in one
// walk over the table: tens of thousands of symbols naming the same long
// string, each from its own offset, cost their entries, not a copy or a
// scan each.
TEST(ElfSymbols, ManyNamesShareOneString) {
  const std::string long_name(4096, 'x');
  constexpr uint32_t kMore = mipsmon::kMaxSymbols - 2;  // with the null symbol and the first, the most allowed
  const auto image = mipsmon::parse_elf(
      image_with_more_symbols({{long_name.c_str(), kData, 4, 1, 2}}, kMore, [](uint32_t i) { return 1 + i % 4096; }));
  ASSERT_EQ(image.symbols.size(), kMore + 1);
  EXPECT_EQ(image.symbols.front().name, long_name);
  for (const uint32_t i : {0u, 1u, 4095u, 4096u, kMore - 1}) {
    const std::string_view name = image.symbols[1 + i].name;
    EXPECT_EQ(name, std::string_view(long_name).substr(i % 4096)) << i;
    EXPECT_EQ(name.data(), image.symbols.front().name.data() + i % 4096) << i;
  }
  EXPECT_EQ(mipsmon::demangle(long_name).size(), mipsmon::kMaxShownName + 3);
}

// A name without its NUL (past the table's last one) is dropped, the
// others kept.
TEST(ElfSymbols, NamesWithoutTheirEndAreDropped) {
  auto f = image_with_symbols({{"first", kData, 4, 1, 2}, {"last", kData + 4, 4, 1, 2}});
  // The string table ends "...last\0": leave its final NUL out of the table.
  const uint32_t shoff = f[32] | f[33] << 8 | f[34] << 16 | static_cast<uint32_t>(f[35]) << 24;
  const size_t str_sh = shoff + 4 * 40;
  const uint32_t str_size = f[str_sh + 20] | f[str_sh + 21] << 8 | f[str_sh + 22] << 16 |
                            static_cast<uint32_t>(f[str_sh + 23]) << 24;
  put32(f, str_sh + 20, str_size - 1);
  const auto image = mipsmon::parse_elf(f);
  ASSERT_EQ(image.symbols.size(), 1u);
  EXPECT_EQ(image.symbols.front().name, "first");
}

// Past kMaxSymbols entries the image is refused in one line, before any
// name is looked at.
TEST(ElfSymbols, TooManySymbolsAreRefused) {
  const auto f = image_with_more_symbols({{"first", kData, 4, 1, 2}}, mipsmon::kMaxSymbols - 1,
                                         [](uint32_t) { return 1; });
  try {
    (void)mipsmon::parse_elf(f);
    ADD_FAILURE() << "accepted";
  } catch (const mipsmon::ElfError& e) {
    EXPECT_EQ(std::string(e.what()), "a symbol table of " + std::to_string(mipsmon::kMaxSymbols + 1) +
                                         " entries, more than " + std::to_string(mipsmon::kMaxSymbols));
  }
}

// A section index is checked against the section count before the section
// header is read: an index equal to the count names no section (the table
// ends the file here, so reading there would fail the whole image).
TEST(ElfSymbols, SectionIndexAtTheCountIsNoSection) {
  const auto image = mipsmon::parse_elf(image_with_symbols({{"past_the_table", kData, 4, 1, 5}, {"good", kData, 4, 1, 2}}));
  ASSERT_EQ(image.symbols.size(), 2u);
  EXPECT_FALSE(image.symbols[0].writable_data);
  EXPECT_FALSE(image.symbols[0].initialised_data);
  EXPECT_FALSE(image.data_word("past_the_table"));
  EXPECT_EQ(image.data_word("good"), kData);
}

// An object's initial bytes are the file's only inside a section with file
// contents: not in the zeros past them, not in .bss.
TEST(ElfSymbols, InitialisedDataLiesInFileBytes) {
  const auto image = mipsmon::parse_elf(image_with_symbols({
      {"in_data", kData + 4, 4, 1, 2},
      {"in_code", kBase, 4, 1, 1},
      {"in_padding", kData + 8, 4, 1, 2},
      {"straddling", kData + 6, 4, 1, 2},
  }));
  std::map<std::string_view, bool> got;
  for (const auto& s : image.symbols) got[s.name] = s.initialised_data;
  EXPECT_TRUE(got["in_data"]);
  EXPECT_TRUE(got["in_code"]);
  EXPECT_FALSE(got["in_padding"]);
  EXPECT_FALSE(got["straddling"]);
}

}  // namespace
