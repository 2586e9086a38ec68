// The porting interface: everything kolu needs from the machine it runs on.
//
// A port (platform/host/, platform/mips/) implements these five operations and
// nothing else machine-specific. The rest of the system reaches the machine
// only through them, via the runtime (runtime/runtime.h).
#pragma once

#include <stdint.h>

namespace kolu::port {

// One byte of console text, emitted at once and in call order.
void console_out(char c);

// One byte of the standard error stream (only the out-of-memory message).
void error_out(char c);

// The free-running 32-bit cycle counter; it counts up and wraps modulo 2^32.
uint32_t counter();

// How many times the counter wrapped between the last two counter() calls,
// for a port that extends it in software; the runtime's default (a weak
// definition) says 0, which a port whose runs stay below 2^31 ticks keeps.
uint32_t counter_wraps();

// Ends the run: status 0 signals success, anything else failure.
// Nothing is flushed and no exit handler runs.
[[noreturn]] void end_run(int status);

// One byte to the write-only progress port.
void progress_out(uint8_t byte);

}  // namespace kolu::port
