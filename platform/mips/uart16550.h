// The 16550 UART as the board path drives it: byte registers at byte
// offsets from the base (KOLU_BOARD_CONSOLE_UART, KOLU_BOARD_ERROR_UART in
// machine_contract.h), reached uncached through kseg1.
#pragma once

#include <stdint.h>

namespace kolu::uart {

// Register offsets from the base.
constexpr uint32_t kThr = 0;  // transmitter holding register (write)
constexpr uint32_t kIer = 1;  // interrupt enable
constexpr uint32_t kFcr = 2;  // FIFO control (write)
constexpr uint32_t kLcr = 3;  // line control; bit 7 selects the divisor latch
constexpr uint32_t kMcr = 4;  // modem control
constexpr uint32_t kLsr = 5;  // line status (read)
// LSR bit 5: the transmitter holding register is empty, THR takes a byte.
constexpr uint8_t kLsrThre = 0x20;

inline volatile uint8_t& reg(uint32_t base, uint32_t offset) {
  return *reinterpret_cast<volatile uint8_t*>(base + offset);
}

// Waits until THR is free (reads LSR), then writes the byte to THR: the
// only two registers this touches.
inline void put(uint32_t base, uint8_t c) {
  while ((reg(base, kLsr) & kLsrThre) == 0) {
  }
  reg(base, kThr) = c;
}

}  // namespace kolu::uart
