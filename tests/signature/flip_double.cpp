// flip_double: a copy of an executable with one bit of one double constant
// flipped, to show that the run notices (tests/signature/CMakeLists.txt).
//   flip_double IN OUT VALUE BIT
// Finds the 8 bytes of VALUE (little-endian IEEE 754) in the loaded sections
// of the ELF file IN (code, constants, data: debug information is not the
// program), requires exactly one occurrence, flips bit BIT (0 = lowest of the
// mantissa, 63 = sign) and writes the result to OUT with IN's permissions.
// Status: 0 done, 1 the file is unusable or the constant not found exactly
// once, 2 bad arguments.  Errors are one line on standard error.
#include <elf.h>
#include <stdint.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

// Larger inputs are refused rather than read whole: no image comes close.
constexpr uintmax_t max_input_bytes = 512u << 20;

struct section {
  std::string name;
  uint64_t offset, size;
};

[[noreturn]] void fail(int status, const std::string& what) {
  std::fprintf(stderr, "flip_double: %s\n", what.c_str());
  std::exit(status);
}

template <class T>
T read_at(const std::vector<unsigned char>& f, uint64_t off) {
  T v;
  if (off > f.size() || sizeof v > f.size() - off) fail(1, "truncated ELF file");
  std::memcpy(&v, f.data() + off, sizeof v);
  return v;
}

// The loaded sections that hold file bytes, for one ELF class.
template <class Ehdr, class Shdr>
std::vector<section> loaded_sections(const std::vector<unsigned char>& f) {
  const auto eh = read_at<Ehdr>(f, 0);
  if (eh.e_shoff == 0 || eh.e_shnum == 0) fail(1, "no section headers");
  if (eh.e_shentsize != sizeof(Shdr)) fail(1, "unexpected section header size");
  std::vector<Shdr> sh;
  for (unsigned i = 0; i < eh.e_shnum; ++i) sh.push_back(read_at<Shdr>(f, eh.e_shoff + uint64_t{i} * sizeof(Shdr)));
  if (eh.e_shstrndx >= sh.size()) fail(1, "no section name table");
  const Shdr& names = sh[eh.e_shstrndx];
  std::vector<section> out;
  for (const Shdr& s : sh) {
    if (!(s.sh_flags & SHF_ALLOC) || s.sh_type == SHT_NOBITS) continue;
    if (s.sh_offset > f.size() || s.sh_size > f.size() - s.sh_offset) fail(1, "a section lies outside the file");
    std::string name;
    for (uint64_t p = uint64_t{names.sh_offset} + s.sh_name; p < f.size() && f[p] != 0 && name.size() < 256; ++p)
      name += static_cast<char>(f[p]);
    out.push_back({name, s.sh_offset, s.sh_size});
  }
  return out;
}

std::optional<long> parse_long(const char* s) {
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(s, &end, 10);
  if (errno != 0 || end == s || *end != '\0') return std::nullopt;
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) fail(2, "usage: flip_double IN OUT VALUE BIT");
  const std::string in = argv[1], out = argv[2];
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(argv[3], &end);
  if (errno != 0 || end == argv[3] || *end != '\0') fail(2, std::string("not a number: '") + argv[3] + "'");
  const auto bit = parse_long(argv[4]);
  if (!bit || *bit < 0 || *bit > 63) fail(2, std::string("BIT must be 0 to 63, not '") + argv[4] + "'");

  std::error_code ec;
  const uintmax_t size = std::filesystem::file_size(in, ec);
  if (ec) fail(1, in + ": " + ec.message());
  if (size > max_input_bytes) fail(1, in + ": larger than 512 MiB");
  std::ifstream is(in, std::ios::binary);
  std::vector<unsigned char> f((std::istreambuf_iterator<char>(is)), std::istreambuf_iterator<char>());
  if (!is.eof() && is.fail()) fail(1, in + ": cannot be read");

  if (f.size() < EI_NIDENT || std::memcmp(f.data(), ELFMAG, SELFMAG) != 0) fail(1, in + ": not an ELF file");
  // The pattern is searched little-endian, as both kolu machines store it.
  if (f[EI_DATA] != ELFDATA2LSB) fail(1, in + ": not a little-endian ELF file");
  std::vector<section> sections;
  if (f[EI_CLASS] == ELFCLASS32) sections = loaded_sections<Elf32_Ehdr, Elf32_Shdr>(f);
  else if (f[EI_CLASS] == ELFCLASS64) sections = loaded_sections<Elf64_Ehdr, Elf64_Shdr>(f);
  else fail(1, in + ": unknown ELF class");

  unsigned char pattern[8];
  const uint64_t bits = __builtin_bit_cast(uint64_t, value);
  for (int i = 0; i < 8; ++i) pattern[i] = static_cast<unsigned char>(bits >> (8 * i));
  std::vector<std::pair<uint64_t, std::string>> hits;
  for (const section& s : sections)
    for (uint64_t p = s.offset; p + 8 <= s.offset + s.size; ++p)
      if (std::memcmp(f.data() + p, pattern, 8) == 0) hits.push_back({p, s.name});
  if (hits.size() != 1)
    fail(1, in + ": " + argv[3] + " found " + std::to_string(hits.size()) + " times in the loaded sections, not once");

  f[hits[0].first + *bit / 8] ^= static_cast<unsigned char>(1u << (*bit % 8));
  {
    std::ofstream os(out, std::ios::binary | std::ios::trunc);
    os.write(reinterpret_cast<const char*>(f.data()), static_cast<std::streamsize>(f.size()));
    if (!os.flush()) fail(1, out + ": cannot be written");
  }
  std::filesystem::permissions(out, std::filesystem::status(in).permissions(), ec);
  if (ec) fail(1, out + ": " + ec.message());
  std::printf("flipped bit %ld of %s at file offset 0x%llx (section %s)\n", *bit, argv[3],
              static_cast<unsigned long long>(hits[0].first), hits[0].second.c_str());
  return 0;
}
