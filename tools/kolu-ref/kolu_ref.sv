// kolu's lock-step reference for SystemVerilog testbenches: the C calls of
// kolu_ref.h, imported through DPI-C.  Link the testbench with
// libkolu_ref.so (docs/lockstep.md).
package kolu_ref;
  // What each call returns.  A testbench may use only some of them.
  /* verilator lint_off UNUSEDPARAM */
  localparam int KOLU_REF_OK = 0;
  localparam int KOLU_REF_MISMATCH = 1;
  localparam int KOLU_REF_ERROR = 2;
  /* verilator lint_on UNUSEDPARAM */

  import "DPI-C" function chandle kolu_ref_open(input string image, input string machine);
  import "DPI-C" function void kolu_ref_close(input chandle ref_);
  import "DPI-C" function int kolu_ref_commit(input chandle ref_, input int unsigned pc, input int unsigned insn,
                                              input int wnum, input int unsigned wdata);
  import "DPI-C" function int kolu_ref_commit_store(input chandle ref_, input int unsigned pc, input int unsigned insn,
                                                    input int wnum, input int unsigned wdata, input int unsigned addr,
                                                    input int bytes, input int unsigned data);
  import "DPI-C" function int kolu_ref_write(input chandle ref_, input int unsigned pc, input int wnum,
                                             input int unsigned wdata);
  import "DPI-C" function int kolu_ref_exception(input chandle ref_, input int unsigned code, input int unsigned epc);
  import "DPI-C" function int kolu_ref_interrupt(input chandle ref_, input int unsigned epc);
  import "DPI-C" function int kolu_ref_finish(input chandle ref_);
  import "DPI-C" function int kolu_ref_status(input chandle ref_);
  import "DPI-C" function longint unsigned kolu_ref_checked(input chandle ref_);
  import "DPI-C" function string kolu_ref_message(input chandle ref_);
  import "DPI-C" function void kolu_ref_set_history(input chandle ref_, input int instructions);
endpackage
