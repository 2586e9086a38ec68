// kolu-figures: the figures of a kolu run on any machine, from its console
// as captured there (a UART log).  Validates the console against the
// reference transcript and turns the timing line into Count ticks, cycles,
// CPI and kolu/MHz, with one result line to publish (docs/porting.md,
// "Figures and publishing").
//
// Status: 0 the console (and the signature, if given) validated and the
// figures printed; 1 the console, its timing line or the signature is wrong;
// 2 unusable command line or input (one "kolu-figures:" line on stderr).
#include <CLI/CLI.hpp>

#include <openssl/evp.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>

#include "tools/mipsmon/machine/cpu_models.h"
#include "tools/common/elf_image.h"
#include "tools/common/hex_text.h"
#include "tools/kolu-figures/figures.h"
#include "tools/common/input_file.h"
#include "tools/mipsmon/board_choice.h"
#include "tools/mipsmon/machine/machine.h"
#include "contract/machine_contract.h"
#include "tools/mipsmon/report.h"
#include "tools/mipsmon/machine/streams.h"
#include "tools/common/transcript.h"
#include "tools/mipsmon/verdict.h"

namespace {

// A capture is a console of 2211 bytes and whatever the machine printed
// around it; a boot log of a few MiB is plausible, more is not a console.
constexpr size_t kMaxCapture = 16u << 20;
constexpr size_t kMaxStatsJson = 1u << 20;
constexpr size_t kMaxText = 300;  // a CPU name, a compiler's flags from JSON

struct Settings {
  std::string capture, stats_json, image, board, cpu, signature, released;
  std::string cycles_per_count = "2", count, cycles, instructions, mhz;
  bool strict = false;
};

// Fails with the one line to print.
struct Unusable {
  std::string why;
};

std::string check_count(const std::string& t) {
  if (t.empty() || t.size() > 19 || t.find_first_not_of("0123456789") != std::string::npos)
    return "expected a whole number, got '" + t + "'";
  return "";
}

// A positive decimal number up to a million (cycles per tick, MHz).
std::string check_positive(const std::string& t) {
  if (t.empty() || t.size() > 20 || t.find_first_not_of("0123456789.") != std::string::npos ||
      t.find('.') != t.rfind('.') || t == ".")
    return "expected a positive number such as 2 or 1.5, got '" + t + "'";
  const double v = std::stod(t);
  if (!(v > 0 && v <= 1e6)) return "expected a number above 0 and up to 1000000, got '" + t + "'";
  return "";
}

std::string check_hex(const std::string& t) {
  const std::string digits = t.rfind("0x", 0) == 0 || t.rfind("0X", 0) == 0 ? t.substr(2) : t;
  if (digits.empty() || digits.size() > 8 || digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    return "expected a 32-bit hexadecimal value such as 0xe9c980b3, got '" + t + "'";
  return "";
}

std::string check_sha256(const std::string& t) {
  if (t.size() != 64 || t.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    return "expected 64 hexadecimal digits (sha256sum's output), got '" + t.substr(0, 80) + "'";
  return "";
}

std::string check_text(const std::string& t) {
  if (t.size() > kMaxText) return "longer than " + std::to_string(kMaxText) + " characters";
  for (const char c : t)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return "control characters in '" + t.substr(0, 40) + "'";
  return "";
}

// Printable text from a file we do not trust, within kMaxText.
std::string printable(const std::string& t) {
  std::string out;
  for (const char c : t.substr(0, kMaxText)) out += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c;
  return out;
}

std::variant<Settings, int> parse(int argc, char** argv) {
  CLI::App app{
      "Validates a kolu console captured on any machine (a UART log: CR LF line ends, noise before the console,\n"
      "emulator chatter between lines) and prints the run's figures: Count ticks, cycles, CPI, kolu/MHz.\n"
      "Exit status: 0 validated, 1 the console, its timing line or the signature is wrong, 2 unusable input.",
      "kolu-figures"};
  Settings s;
  app.add_option("CONSOLE", s.capture, "the captured console (- for standard input)")->required();
  app.add_option("--cycles-per-count", s.cycles_per_count, "core cycles per Count tick (default 2)")
      ->type_name("N")->check(check_positive);
  app.add_option("--count", s.count, "the exact Count interval, if your simulator knows it")->type_name("N")->check(check_count);
  app.add_option("--cycles", s.cycles,
                 "the timed interval's cycles, counted by your testbench (needed when Count did not move)")
      ->type_name("N")->check(check_count);
  auto* insns = app.add_option("--instructions", s.instructions, "the timed interval's instructions (mipsmon --stats)")
                    ->type_name("N")->check(check_count);
  auto* json = app.add_option("--stats-json", s.stats_json, "take them, and the build, from mipsmon --stats-json FILE")
                   ->type_name("FILE");
  auto* image = app.add_option("--image", s.image, "take them, and the build, from a run of this image on mipsmon")
                    ->type_name("kolu.elf");
  insns->excludes(json)->excludes(image);
  json->excludes(image);
  app.add_option("--board", s.board, "with --image of a board image: the board profile it was built for (NAME or FILE)")
      ->type_name("NAME|FILE");
  app.add_option("--mhz", s.mhz, "the core's clock in MHz")->type_name("F")->check(check_positive);
  app.add_option("--cpu", s.cpu, "the core's name, for the result line")->type_name("NAME")->check(check_text);
  app.add_option("--signature", s.signature, "kolu_signature's value at the end of the run")->type_name("HEX")->check(check_hex);
  app.add_option("--released-sha256", s.released, "the released image's SHA-256, to check --image against")
      ->type_name("HEX")->check(check_sha256);
  app.add_flag("--strict", s.strict, "no chatter: every line from the console's start on is the console's");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app.exit(e);
    std::fprintf(stderr, "kolu-figures: %s (--help lists the options)\n", e.what());
    return 2;
  }
  return s;
}

// Status 0 alone does not make a run validated: under --no-check or
// --reference mipsmon checks less, and its figures then count a run nobody
// proved.  Only a run checked against the built-in reference counts: its
// verdict "validated", its signature and the expected one the reference's.
void require_validated(const std::string& path, const nlohmann::json& j) {
  auto text = [&j](const char* key) {
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? printable(it->get<std::string>()) : std::string("none");
  };
  const std::string reference = mipsmon::hex(mipsmon::reference_signature());
  const std::string check = text("check"), got = text("signature"), expected = text("signature_expected");
  if (check != "validated" || expected != reference || got != reference)
    throw Unusable{path + ": the mipsmon run was not validated against the reference (check '" + check +
                   "', signature " + got + ", expected " + expected + ", reference " + reference +
                   "): run mipsmon without --no-check and --reference"};
}

void from_stats_json(const std::string& path, kit::Known& k) {
  const mipsmon::FileContents file = mipsmon::read_bounded(path, kMaxStatsJson);
  if (!file.bytes) throw Unusable{path + ": " + file.error};
  const auto j = nlohmann::json::parse(*file.bytes, nullptr, false);
  if (j.is_discarded() || !j.is_object()) throw Unusable{path + ": not a JSON object (mipsmon --stats-json FILE)"};
  const auto status = j.find("exit_status");
  if (status == j.end() || !status->is_number_integer()) throw Unusable{path + ": no exit_status: not mipsmon's figures"};
  if (status->get<int64_t>() != 0)
    throw Unusable{path + ": the mipsmon run did not succeed (exit status " + std::to_string(status->get<int64_t>()) + ")"};
  require_validated(path, j);
  const auto timed = j.find("timed_interval");
  if (timed == j.end() || !timed->is_object() || !timed->contains("instructions") ||
      !(*timed)["instructions"].is_number_unsigned())
    throw Unusable{path + ": no timed_interval.instructions"};
  k.instructions = (*timed)["instructions"].get<uint64_t>();
  k.instructions_from = "mipsmon's figures in " + path;
  // mipsmon's Count advances once every KOLU_INSNS_PER_COUNT instructions:
  // figures where the two disagree were not written by it.
  const auto count = timed->find("count");
  const uint64_t n = *k.instructions;
  if (count == timed->end() || !count->is_number_unsigned() ||
      count->get<uint64_t>() > n / KOLU_INSNS_PER_COUNT + 1 || count->get<uint64_t>() + 1 < n / KOLU_INSNS_PER_COUNT)
    throw Unusable{path + ": timed_interval.count does not go with its " + std::to_string(n) +
                   " instructions (one Count tick per " + std::to_string(KOLU_INSNS_PER_COUNT) +
                   "): not mipsmon's figures"};
  const auto build = j.find("build");
  if (build != j.end() && build->is_object()) {
    auto text = [&](const char* key) {
      const auto it = build->find(key);
      return it != build->end() && it->is_string() ? printable(it->get<std::string>()) : std::string();
    };
    k.version = text("version");
    k.compiler = text("compiler");
    k.flags = text("flags");
    k.image = text("image");
  }
}

// The SHA-256 of `bytes`, in hexadecimal (OpenSSL's EVP).
std::string sha256(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr) != 1)
    throw Unusable{"cannot compute a SHA-256"};
  std::string hex;
  for (unsigned int i = 0; i < size; ++i) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", digest[i]);
    hex += two;
  }
  return hex;
}

// The image on mipsmon's 74Kf, nothing printed, judged as mipsmon judges
// it: the console, the result signature and a quiet error stream.
// The machine a run of `build`'s image takes on mipsmon: a board image
// (image=mips1) its board's, on the MIPS I model.
void choose_machine(const mipsmon::BuildInfo& build, const std::string& board, mipsmon::MachineOptions& mo) {
  if (build.image == "mips1") {
    if (board.empty()) throw Unusable{"--image of a board image (kolu-mips1*.elf) needs --board, the profile it was built for"};
    mipsmon::BoardChoice choice = mipsmon::choose_board(board);
    if (!choice.profile) throw Unusable{choice.reason};
    mo.board = std::move(choice.profile);
    mo.cpu = *mipsmon::choose_cpu("mips1").model;
    mo.max_insns = mipsmon::kDefaultMaxInsnsNoExceptions;
    return;
  }
  if (!board.empty()) throw Unusable{"--board is for a board image (kolu-mips1*.elf), and this one is image=" + build.image};
  // The integer-only image runs where it is meant to: a core without an
  // FPU, taking no exception.
  const bool integer_only = build.image == "int";
  mo.cpu = *mipsmon::choose_cpu(integer_only ? "24Kc" : "74Kf").model;
  mo.max_insns = integer_only ? mipsmon::kDefaultMaxInsnsNoExceptions : mipsmon::kDefaultMaxInsns;
  mo.no_exceptions = integer_only;
}

void from_image(const std::string& path, const std::string& board, kit::Known& k) {
  const mipsmon::FileContents file = mipsmon::read_bounded(path, mipsmon::kMaxImageFile);
  if (!file.bytes) throw Unusable{path + ": " + file.error};
  k.image_sha256 = sha256(*file.bytes);
  mipsmon::ElfImage elf;
  try {
    elf = mipsmon::parse_elf(*file.bytes);
  } catch (const mipsmon::ElfError& e) {
    throw Unusable{path + ": " + e.what()};
  }
  const auto build = mipsmon::build_info(elf);
  if (!build) throw Unusable{path + ": no kolu_build_info: not the benchmark image"};
  if (const auto why = mipsmon::why_unchecked(elf, mipsmon::reference_signature()))
    throw Unusable{path + ": " + *why + ": its run cannot be checked"};
  std::FILE* null = std::fopen("/dev/null", "w");
  if (null == nullptr) throw Unusable{"cannot open /dev/null"};
  mipsmon::Streams streams(null, null);
  streams.expect(mipsmon::builtin_reference());
  mipsmon::MachineOptions mo;
  try {
    choose_machine(*build, board, mo);
  } catch (const Unusable&) {
    std::fclose(null);
    throw;
  }
  mipsmon::RunResult r;
  std::optional<mipsmon::Verdict> v;
  try {
    mipsmon::Machine machine(elf, mo, streams);
    r = machine.run();
    v = streams.finish();
  } catch (const std::exception& e) {
    std::fclose(null);
    throw Unusable{path + ": " + e.what()};
  }
  std::fclose(null);
  const mipsmon::Judgement j = mipsmon::judge({&r, v, mipsmon::reference_signature(), {}});
  const auto timed = mipsmon::timed_interval(r.stats);
  if (j.status != mipsmon::kSuccess)
    throw Unusable{path + ": the run on mipsmon did not validate (status " + std::to_string(j.status) +
                   (j.lines.empty() ? "" : ": " + j.lines.front()) + ")"};
  // Validated, yet with nothing to count: the console's timing line does
  // not say whether the image read Count at all.
  if (!timed)
    throw Unusable{path + ": the run on mipsmon validated, but the image read Count " +
                   std::to_string(r.stats.counter_reads) + " times (2 or more make the timed interval): no instruction count"};
  k.instructions = timed->insns;
  k.instructions_from = "mipsmon's " + std::string(mo.cpu.name) + ", " + path;
  k.version = printable(build->version);
  k.image = printable(build->image);
  k.compiler = printable(build->compiler);
  k.flags = printable(build->flags);
}

int run(const Settings& s) {
  kit::Known k;
  k.cycles_per_count = std::stod(s.cycles_per_count);
  if (!s.count.empty()) k.count = std::stoull(s.count);
  if (!s.cycles.empty()) k.cycles = std::stoull(s.cycles);
  if (k.cycles == uint64_t{0}) throw Unusable{"--cycles: the timed interval takes cycles, not 0"};
  if (!s.mhz.empty()) k.mhz = std::stod(s.mhz);
  k.cpu = s.cpu;
  if (!s.instructions.empty()) {
    k.instructions = std::stoull(s.instructions);
    k.instructions_from = "given";
    if (*k.instructions == 0) throw Unusable{"--instructions: the timed interval has instructions, not 0"};
  }
  if (!s.stats_json.empty()) from_stats_json(s.stats_json, k);
  if (!s.image.empty()) from_image(s.image, s.board, k);
  if (!s.released.empty() && s.image.empty()) throw Unusable{"--released-sha256 checks the --image: give it"};
  std::string released = s.released;
  for (char& c : released) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

  const mipsmon::FileContents capture =
      s.capture == "-" ? mipsmon::read_standard_input(kMaxCapture) : mipsmon::read_bounded(s.capture, kMaxCapture);
  if (!capture.bytes) throw Unusable{s.capture + ": " + capture.error};
  const std::string_view reference = mipsmon::builtin_reference();
  const kit::Capture c = kit::find_console(*capture.bytes, reference, s.strict);

  kit::Verdicts v{kit::check(c, reference), std::nullopt, ""};
  if (!s.signature.empty()) {
    const uint32_t got = static_cast<uint32_t>(std::stoul(s.signature, nullptr, 16));
    v.signature_ok = got == mipsmon::reference_signature();
    v.signature_detail = kit::signature_text(got, mipsmon::reference_signature());
  }
  std::optional<kit::Timing> timing;
  std::optional<kit::Figures> figures;
  std::string why;
  if (c.timing_line) timing = kit::parse_timing(*c.timing_line);
  if (timing && timing->consistent) figures = kit::compute(*timing, k, why);
  const bool released_ok = released.empty() || released == k.image_sha256;
  if (!k.image_sha256.empty())
    std::printf("kolu-figures: image SHA-256: %s%s\n", k.image_sha256.c_str(),
                released.empty() ? " (name it with the result)"
                : released_ok    ? ", the released image's"
                                 : (", not the released image's " + released).c_str());
  if (!why.empty()) std::printf("kolu-figures: no figures: %s\n", why.c_str());
  for (const std::string& line : kit::report(c, v, timing, figures, k)) std::printf("kolu-figures: %s\n", line.c_str());
  if (std::fflush(stdout) != 0) {
    std::fprintf(stderr, "kolu-figures: cannot write the figures\n");
    return 2;
  }
  return kit::validated(c, v, timing, figures) && released_ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const auto parsed = parse(argc, argv);
  if (const int* status = std::get_if<int>(&parsed)) return *status;
  try {
    return run(std::get<Settings>(parsed));
  } catch (const Unusable& u) {
    std::fprintf(stderr, "kolu-figures: %s\n", u.why.c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kolu-figures: %s\n", e.what());
  }
  return 2;
}
