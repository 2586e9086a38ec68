// kolu's lock-step testbench: the core, the contest-soc board (soc.sv) and
// the reference (kolu_ref.sv), which checks every instruction the core
// retires against kolu's image and names the first one that differs.
//
// The core is the module KOLU_CORE (+define+KOLU_CORE=name), with the
// ports below; adapt the instance to yours (README.md).  main.cpp drives
// clk and resetn and reads the verdict from `done` and `result`.
//
// Plusargs: +kolu_elf=FILE (the image, for the reference), +kolu_hex=FILE
// (the same image for RAM, soc.sv), +kolu_machine=ARGS (the reference's
// machine in mipsmon's words, default "--board contest-soc").
`ifndef KOLU_CORE
`define KOLU_CORE mycpu_top
`endif

module tb_top (
    input  logic        clk,
    input  logic        resetn,   // synchronous, active low
    output logic        done,     // the run is over: `result` holds the verdict
    output logic [ 7:0] result,   // RESULT_* below
    output logic [63:0] retired   // instructions retired so far
);
  import kolu_ref::*;

  // The verdicts, main.cpp's exit status.
  localparam logic [7:0] RESULT_SUCCESS = 8'd0;  // end byte, the reference agreed, image status 0
  localparam logic [7:0] RESULT_FAILED = 8'd1;  // the same, but the image reported a failure
  localparam logic [7:0] RESULT_MISMATCH = 8'd2;  // the core differs from the reference
  localparam logic [7:0] RESULT_NO_REFERENCE = 8'd4;  // the reference refused the image or machine

  // The end: a 1-byte store of the end byte to the console.  The commit
  // port and the SoC see it at different cycles on a pipelined core; the
  // run ends when both have, and fails if one lags more than END_WINDOW
  // cycles behind the other.
  localparam logic [31:0] CONSOLE = 32'h1faf_fff0;  // physical
  localparam logic [7:0] END_BYTE = 8'hff;
  localparam int END_WINDOW = 64;  // cycles

  localparam int STDERR = 32'h8000_0002;  // $fwrite descriptor

  logic inst_sram_en, data_sram_en, end_seen;
  logic [3:0] data_sram_wen;
  logic [31:0] inst_sram_addr, inst_sram_rdata, data_sram_addr, data_sram_wdata, data_sram_rdata;

  logic debug_wb_valid, debug_wb_rf_wen, debug_wb_store;
  logic [31:0] debug_wb_pc, debug_wb_insn, debug_wb_rf_wdata, debug_wb_store_addr, debug_wb_store_data;
  logic [4:0] debug_wb_rf_wnum;
  logic [2:0] debug_wb_store_bytes;

  `KOLU_CORE core (
      .clk,
      .resetn,
      .inst_sram_en,
      .inst_sram_addr,
      .inst_sram_rdata,
      .data_sram_en,
      .data_sram_wen,
      .data_sram_addr,
      .data_sram_wdata,
      .data_sram_rdata,
      .debug_wb_valid,
      .debug_wb_pc,
      .debug_wb_insn,
      .debug_wb_rf_wen,
      .debug_wb_rf_wnum,
      .debug_wb_rf_wdata,
      .debug_wb_store,
      .debug_wb_store_addr,
      .debug_wb_store_bytes,
      .debug_wb_store_data
  );

  soc board (
      .clk,
      .resetn,
      .inst_sram_en,
      .inst_sram_addr,
      .inst_sram_rdata,
      .data_sram_en,
      .data_sram_wen,
      .data_sram_addr,
      .data_sram_wdata,
      .data_sram_rdata,
      .end_seen
  );

  chandle reference;
  initial begin
    string elf, machine;
    if (!$value$plusargs("kolu_elf=%s", elf)) elf = "";
    if (!$value$plusargs("kolu_machine=%s", machine)) machine = "--board contest-soc";
    reference = kolu_ref_open(elf, machine);
    if (reference == null) $fwrite(STDERR, "%s\n", kolu_ref_message(reference));
  end

  final if (reference != null) kolu_ref_close(reference);

  logic committed_end;  // the end store has been committed
  int end_wait;  // cycles since the first of the two ends

  // One commit: the reference's answer.
  function automatic int commit();
    int wnum = debug_wb_rf_wen ? int'(debug_wb_rf_wnum) : 0;
    if (debug_wb_store)
      return kolu_ref_commit_store(reference, debug_wb_pc, debug_wb_insn, wnum, debug_wb_rf_wdata,
                                   debug_wb_store_addr, int'(debug_wb_store_bytes), debug_wb_store_data);
    return kolu_ref_commit(reference, debug_wb_pc, debug_wb_insn, wnum, debug_wb_rf_wdata);
  endfunction

  function automatic logic end_store();
    return debug_wb_store && debug_wb_store_bytes == 3'd1 && debug_wb_store_data[7:0] == END_BYTE
        && {3'b0, debug_wb_store_addr[28:0]} == CONSOLE;
  endfunction

  // What a commit the reference refused means.
  function automatic string refusal(int answer);
    case (answer)
      KOLU_REF_MISMATCH: return "the core differs from the reference";
      KOLU_REF_ERROR: return "the reference cannot take this commit";
      default: return $sformatf("the reference answered %0d", answer);
    endcase
  endfunction

  // The verdict once both ends are seen: the reference's run must have
  // ended there too, and its status says whether the image succeeded.
  function automatic logic [7:0] verdict();
    int answer = kolu_ref_finish(reference);
    if (answer != KOLU_REF_OK) begin
      $fwrite(STDERR, "lock-step: at the end byte %s\n%s\n", refusal(answer), kolu_ref_message(reference));
      return RESULT_MISMATCH;
    end
    $fwrite(STDERR, "lock-step: %0d instructions agree with the reference, image status %0d\n",
            kolu_ref_checked(reference), kolu_ref_status(reference));
    return kolu_ref_status(reference) == 0 ? RESULT_SUCCESS : RESULT_FAILED;
  endfunction

  always_ff @(posedge clk) begin
    int answer;
    if (!resetn) begin
      done <= reference == null;
      result <= reference == null ? RESULT_NO_REFERENCE : RESULT_SUCCESS;
      retired <= 64'b0;
      committed_end <= 1'b0;
      end_wait <= 0;
    end else if (!done) begin
      // After the end store nothing more is checked: a pipelined core
      // retires a few instructions more before the run stops.
      if (debug_wb_valid && !committed_end) begin
        retired <= retired + 64'd1;
        answer = commit();
        if (answer != KOLU_REF_OK) begin
          $fwrite(STDERR, "lock-step: %s\n%s\n", refusal(answer), kolu_ref_message(reference));
          done <= 1'b1;
          result <= RESULT_MISMATCH;
        end else if (end_store()) committed_end <= 1'b1;
      end
      if (committed_end && end_seen) begin
        done <= 1'b1;
        result <= verdict();
      end else if (committed_end || end_seen) begin
        end_wait <= end_wait + 1;
        if (end_wait == END_WINDOW) begin
          $fwrite(STDERR, "lock-step: the end byte %s but the core %s within %0d cycles\n",
                  committed_end ? "was committed" : "reached the console",
                  committed_end ? "never wrote it to the console" : "never committed its store", END_WINDOW);
          done <= 1'b1;
          result <= RESULT_MISMATCH;
        end
      end
    end
  end
endmodule
