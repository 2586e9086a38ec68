// The contest-soc board (boards/contest-soc.json) around a core: 1 MiB of
// RAM at physical 0, seen again every 1 MiB, and a byte console.  kolu's
// image for the board runs on it unchanged.
//
// Two memory ports, one for fetches and one for loads and stores, each
// with synchronous reads: the word arrives the cycle after the request.
// Writes take the byte lanes whose wen bit is set, little-endian (the byte
// at address a is lane a % 4, bits 8*(a%4)+7 .. 8*(a%4)).  A port's
// address may be virtual: kseg0 and kseg1 lose their top three bits here,
// as a core without a TLB would drop them.
//
// The console: a byte stored at physical 0x1faffff0 is printed on
// standard output, except the end byte 0xff, which raises `end_seen`.
// It has no status to read: loads from it give 0.
module soc #(
    parameter int unsigned RAM_BYTES = 32'h0010_0000,  // RAM size in bytes (1 MiB), a power of two
    parameter logic [31:0] CONSOLE = 32'h1faf_fff0,    // the console's physical address
    parameter logic [7:0] END_BYTE = 8'hff             // the console byte that ends the run
) (
    input  logic        clk,
    input  logic        resetn,  // synchronous, active low
    input  logic        inst_sram_en,
    // The bits above the RAM's size choose nothing (it repeats) and those
    // below a word are the lanes' business: not every address bit is read.
    /* verilator lint_off UNUSEDSIGNAL */
    input  logic [31:0] inst_sram_addr,
    output logic [31:0] inst_sram_rdata,
    input  logic        data_sram_en,
    input  logic [ 3:0] data_sram_wen,
    input  logic [31:0] data_sram_addr,
    /* verilator lint_on UNUSEDSIGNAL */
    input  logic [31:0] data_sram_wdata,
    output logic [31:0] data_sram_rdata,
    output logic        end_seen  // the end byte was written
);
  localparam int unsigned WORDS = RAM_BYTES / 4;
  localparam int INDEX_BITS = $clog2(WORDS);

  logic [31:0] ram[WORDS];

  // The image: +kolu_hex=FILE, $readmemh words addressed by word from RAM's
  // base (kolu's .hex for the board).
  initial begin
    string hex;
    if ($value$plusargs("kolu_hex=%s", hex)) $readmemh(hex, ram);
  end

  // RAM repeats every RAM_BYTES, so the low address bits pick a word,
  // whatever the segment.
  logic [INDEX_BITS-1:0] inst_word, data_word;
  assign inst_word = inst_sram_addr[INDEX_BITS+1:2];
  assign data_word = data_sram_addr[INDEX_BITS+1:2];

  // This data access is the console's word (kseg0 and kseg1 map to
  // physical 0: the top three bits do not count).
  logic console;
  assign console = data_sram_addr[28:2] == CONSOLE[28:2];

  logic [7:0] console_byte;
  assign console_byte = data_sram_wdata[8*CONSOLE[1:0]+:8];

  always_ff @(posedge clk) begin
    if (inst_sram_en) inst_sram_rdata <= ram[inst_word];
    if (data_sram_en) begin
      data_sram_rdata <= console ? 32'b0 : ram[data_word];
      if (!console) begin
        for (int lane = 0; lane < 4; lane++)
          if (data_sram_wen[lane]) ram[data_word][8*lane+:8] <= data_sram_wdata[8*lane+:8];
      end
    end
  end

  always_ff @(posedge clk) begin
    if (!resetn) end_seen <= 1'b0;
    else if (data_sram_en && console && data_sram_wen[CONSOLE[1:0]]) begin
      if (console_byte == END_BYTE) end_seen <= 1'b1;
      else begin
        $write("%c", console_byte);
        $fflush(32'h8000_0001);  // stdout: a slow run shows its progress dots as they come
      end
    end
  end
endmodule
