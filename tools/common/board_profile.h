// A board profile: what an image for one system-on-chip needs to know, as
// data (boards/*.json).  The image build turns it into a header and a
// linker script (kolu-board), and mipsmon models the board from it
// (--board), so both read it through this one parser.
//
// Addresses are the virtual ones the image uses (kseg0 or kseg1); RAM is
// given by its physical base and size.  docs/boards.md describes every
// field.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace mipsmon {

struct BoardRegister {
  uint32_t address = 0;  // kseg1
  uint32_t width = 1;    // bytes per access: 1, 2 or 4
};

// A transmit register, written one byte per store (in the low byte of a
// wider store), and optionally a status register read before each byte
// until (status & mask) == ready.
struct BoardConsole {
  BoardRegister data;
  std::optional<BoardRegister> status;
  uint32_t mask = 0, ready = 0;
};

struct BoardProfile {
  std::string name;     // [a-z0-9-]+: names the images
  std::string about;    // one line, optional
  bool little = false;  // byte orders the board's images are built in
  bool big = false;
  uint32_t ram_base = 0, ram_size = 0;  // physical
  bool ram_repeats = false;  // RAM is seen again at every multiple of its size where no device is
  uint32_t link = 0;         // where the image is linked and loaded (its first byte, the entry)
  std::optional<uint32_t> reset;  // where the core starts, when that is not the image's entry by the harness
  BoardConsole console;
  BoardConsole error;       // the error stream: the console's device unless the profile names one
  bool error_is_console = true;
  std::optional<uint32_t> end_status;  // the status is stored there as a word
  std::optional<uint32_t> end_byte;    // then this byte is written to the console
  std::optional<uint32_t> progress;    // a byte per drawing call
  bool count = false;                  // Count exists (mfc0 $x, $9)

  // The RAM's end in the link address's segment, and where the stack starts
  // (the top 16 bytes are left to the harness: a status word may lie there).
  uint32_t ram_end() const { return (link & 0xe0000000u) + ram_base + ram_size; }
  uint32_t stack_top() const { return ram_end() - kHarnessBytes - kArgumentArea; }
  // Whether a physical address lies in RAM's own window.
  bool in_ram(uint32_t physical) const;

  static constexpr uint32_t kHarnessBytes = 16;   // at the top of RAM, never written by the image
  static constexpr uint32_t kArgumentArea = 16;   // the o32 argument area main may use above sp
};

// The profile in `text` (from `source`, for messages); throws
// BoardProfileError with one line "FIELD: what is wrong" on any missing,
// unknown or bad field, overlapping devices, a device inside RAM, or an
// image place outside RAM.
BoardProfile parse_board_profile(const std::string& text);

class BoardProfileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The largest profile file read: a profile is a few hundred bytes.
constexpr size_t kMaxBoardProfile = 64u << 10;

// The C header (macros KOLU_PROFILE_*) and the linker-script fragment that an
// image build for the profile includes.
std::string board_header(const BoardProfile& p);
std::string board_linker_script(const BoardProfile& p);

}  // namespace mipsmon
