// The porting interface of the board images (kolu-mips1*.elf), from the
// board's profile (board_profile.h, written by kolu-board): plain loads and
// stores that no core turns into an exception.  Console and error stream
// go to the profile's transmit registers, each byte after its status
// register says ready; the end of the run stores the status and/or writes
// the end byte, then stays in a branch to itself.
#include "board_profile.h"
#include "contract/machine_contract.h"
#include "platform/mips/count_extend.h"
#include "runtime/port.h"

namespace kolu::port {
namespace {

template <uint32_t Width>
uint32_t device_read(uint32_t address) {
  if constexpr (Width == 1) return *reinterpret_cast<volatile uint8_t*>(address);
  if constexpr (Width == 2) return *reinterpret_cast<volatile uint16_t*>(address);
  if constexpr (Width == 4) return *reinterpret_cast<volatile uint32_t*>(address);
}

// The value in the low byte(s) of a store of Width bytes.
template <uint32_t Width>
void device_write(uint32_t address, uint32_t value) {
  if constexpr (Width == 1) *reinterpret_cast<volatile uint8_t*>(address) = static_cast<uint8_t>(value);
  if constexpr (Width == 2) *reinterpret_cast<volatile uint16_t*>(address) = static_cast<uint16_t>(value);
  if constexpr (Width == 4) *reinterpret_cast<volatile uint32_t*>(address) = value;
}

template <uint32_t Data, uint32_t Width, uint32_t Status, uint32_t StatusWidth, uint32_t Mask, uint32_t Ready>
void transmit(uint8_t c) {
  if constexpr (Status != 0) {
    while ((device_read<StatusWidth>(Status) & Mask) != Ready) {
    }
  }
  device_write<Width>(Data, c);
}

void console_byte(uint8_t c) {
  transmit<KOLU_PROFILE_CONSOLE_DATA, KOLU_PROFILE_CONSOLE_WIDTH, KOLU_PROFILE_CONSOLE_STATUS,
           KOLU_PROFILE_CONSOLE_STATUS_WIDTH, KOLU_PROFILE_CONSOLE_STATUS_MASK, KOLU_PROFILE_CONSOLE_STATUS_READY>(c);
}

void error_byte(uint8_t c) {
  transmit<KOLU_PROFILE_ERROR_DATA, KOLU_PROFILE_ERROR_WIDTH, KOLU_PROFILE_ERROR_STATUS, KOLU_PROFILE_ERROR_STATUS_WIDTH,
           KOLU_PROFILE_ERROR_STATUS_MASK, KOLU_PROFILE_ERROR_STATUS_READY>(c);
}

#if KOLU_PROFILE_COUNT
// Count, sampled at every counter read and every progress byte (each
// drawing call), far less than 2^32 ticks apart.
CountExtension count_extension;

uint32_t read_count() {
  uint32_t count;
  asm volatile("mfc0 %0, $9" : "=r"(count));
  return count;
}
#endif

}  // namespace

void console_out(char c) { console_byte(static_cast<uint8_t>(c)); }

void error_out(char c) { error_byte(static_cast<uint8_t>(c)); }

#if KOLU_PROFILE_COUNT
uint32_t counter() { return count_extension.timed_read(read_count()); }
uint32_t counter_wraps() { return count_extension.wraps_between_reads(); }
#else
// No Count on this board: the counter never moves, and the timing line
// says so.
uint32_t counter() { return 0; }
uint32_t counter_wraps() { return 0; }
#endif

void end_run(int status) {
#if KOLU_PROFILE_END_STATUS != 0
  device_write<4>(KOLU_PROFILE_END_STATUS, static_cast<uint32_t>(status));
#else
  // Without a status store the end byte alone ends the run: a failure must
  // show on the console before it.
  if (status != 0)
    for (const char* p = KOLU_BOARD_FAILURE_LINE; *p != '\0'; ++p) error_byte(static_cast<uint8_t>(*p));
#endif
#if KOLU_PROFILE_END_BYTE >= 0
  console_byte(KOLU_PROFILE_END_BYTE);
#endif
  for (;;) {
    asm volatile("" ::: "memory");
  }
}

void progress_out(uint8_t byte) {
#if KOLU_PROFILE_COUNT
  count_extension.sample(read_count());
#endif
#if KOLU_PROFILE_PROGRESS != 0
  device_write<1>(KOLU_PROFILE_PROGRESS, byte);
#else
  (void)byte;
#endif
}

}  // namespace kolu::port
