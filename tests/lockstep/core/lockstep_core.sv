// A plain MIPS I integer core for kolu's lock-step tests (README.md): one
// instruction per cycle, two for a load, no pipeline, no exceptions.
//
// Memory ports: synchronous reads, the word arriving the cycle after the
// request; byte-lane writes at the edge of the request.  Addresses are the
// virtual ones: the SoC maps them.
//
// `define PLANT_DIV_REMAINDER_SIGN (or the parameter of the same name)
// gives signed div's remainder the divisor's sign instead of the
// dividend's: a fault the lock-step reference must name.
module lockstep_core #(
`ifdef PLANT_DIV_REMAINDER_SIGN
    parameter bit PLANT_DIV_REMAINDER_SIGN = 1'b1,
`else
    parameter bit PLANT_DIV_REMAINDER_SIGN = 1'b0,
`endif
    parameter logic [31:0] RESET_PC = 32'hbfc0_0000
) (
    input  logic        clk,
    input  logic        resetn,           // synchronous, active low
    // instruction fetch
    output logic        inst_sram_en,
    output logic [31:0] inst_sram_addr,
    input  logic [31:0] inst_sram_rdata,
    // loads and stores; wen: one bit per byte lane, 0 for a read
    output logic        data_sram_en,
    output logic [ 3:0] data_sram_wen,
    output logic [31:0] data_sram_addr,
    output logic [31:0] data_sram_wdata,
    input  logic [31:0] data_sram_rdata,
    // the instruction retired this cycle
    output logic        debug_wb_valid,
    output logic [31:0] debug_wb_pc,
    output logic [31:0] debug_wb_insn,
    output logic        debug_wb_rf_wen,
    output logic [ 4:0] debug_wb_rf_wnum,
    output logic [31:0] debug_wb_rf_wdata,
    output logic        debug_wb_store,
    output logic [31:0] debug_wb_store_addr,
    output logic [ 2:0] debug_wb_store_bytes,
    output logic [31:0] debug_wb_store_data
);
  // FETCH: the first request after reset; EXEC: the instruction is on
  // inst_sram_rdata; LOAD: a load's word is on data_sram_rdata.
  typedef enum logic [1:0] {
    FETCH,
    EXEC,
    LOAD
  } state_t;
  state_t state;

  logic [31:0] pc, npc;  // the instruction in EXEC and the one after it (delay slots)
  logic [31:0] rf[32];
  logic [31:0] hi, lo;
  logic [31:0] count;  // CP0 Count: one tick every second cycle
  logic count_half;

  // What a load in flight needs in LOAD.
  logic [31:0] load_pc, load_insn;
  logic [ 1:0] lane;  // its address's byte in the word

  logic [31:0] insn;
  assign insn = inst_sram_rdata;
  logic [5:0] op, funct;
  logic [4:0] rs, rt, rd, sa;
  logic [15:0] imm;
  assign op = insn[31:26];
  assign rs = insn[25:21];
  assign rt = insn[20:16];
  assign rd = insn[15:11];
  assign sa = insn[10:6];
  assign funct = insn[5:0];
  assign imm = insn[15:0];

  logic [31:0] a, b, simm, zimm;
  assign a = rf[rs];
  assign b = rf[rt];
  assign simm = {{16{imm[15]}}, imm};
  assign zimm = {16'b0, imm};

  // Division on magnitudes: no signed overflow in the simulator's `/`
  // (0x80000000 / -1 gives LO 0x80000000, HI 0, as MIPS cores do).
  logic [31:0] a_mag, b_mag, q_mag, r_mag, div_q, div_r;
  logic r_negative;
  assign a_mag = a[31] ? -a : a;
  assign b_mag = b[31] ? -b : b;
  assign q_mag = b_mag == 0 ? 32'b0 : a_mag / b_mag;
  assign r_mag = b_mag == 0 ? 32'b0 : a_mag % b_mag;
  assign div_q = a[31] ^ b[31] ? -q_mag : q_mag;
  assign r_negative = PLANT_DIV_REMAINDER_SIGN ? b[31] : a[31];
  assign div_r = r_negative ? -r_mag : r_mag;

  logic [63:0] product_s, product_u;
  assign product_s = $signed({{32{a[31]}}, a}) * $signed({{32{b[31]}}, b});
  assign product_u = {32'b0, a} * {32'b0, b};

  // Decoded effects of the instruction in EXEC.
  logic        wen;  // writes register wnum with wdata (loads: in LOAD)
  logic [ 4:0] wnum;
  logic [31:0] wdata;
  logic        taken;  // a branch or jump to target
  logic [31:0] target;
  logic        is_load, is_store;
  logic [ 2:0] mem_bytes;
  logic [31:0] mem_addr;
  logic        hi_wen, lo_wen;
  logic [31:0] hi_next, lo_next;

  assign mem_addr = a + simm;

  always_comb begin
    wen = 1'b0;
    wnum = rd;
    wdata = 32'b0;
    taken = 1'b0;
    target = npc + {simm[29:0], 2'b00};
    is_load = 1'b0;
    is_store = 1'b0;
    mem_bytes = 3'd4;
    hi_wen = 1'b0;
    lo_wen = 1'b0;
    hi_next = 32'b0;
    lo_next = 32'b0;
    case (op)
      6'h00: begin
        wen = 1'b1;
        case (funct)
          6'h00: wdata = b << sa;  // sll
          6'h02: wdata = b >> sa;  // srl
          6'h03: wdata = $signed(b) >>> sa;  // sra
          6'h04: wdata = b << a[4:0];  // sllv
          6'h06: wdata = b >> a[4:0];  // srlv
          6'h07: wdata = $signed(b) >>> a[4:0];  // srav
          6'h08: begin  // jr
            wen = 1'b0;
            taken = 1'b1;
            target = a;
          end
          6'h09: begin  // jalr
            taken = 1'b1;
            target = a;
            wdata = pc + 32'd8;
          end
          6'h10: wdata = hi;  // mfhi
          6'h12: wdata = lo;  // mflo
          6'h11: begin  // mthi
            wen = 1'b0;
            hi_wen = 1'b1;
            hi_next = a;
          end
          6'h13: begin  // mtlo
            wen = 1'b0;
            lo_wen = 1'b1;
            lo_next = a;
          end
          6'h18, 6'h19: begin  // mult, multu
            wen = 1'b0;
            hi_wen = 1'b1;
            lo_wen = 1'b1;
            {hi_next, lo_next} = funct[0] ? product_u : product_s;
          end
          6'h1a: begin  // div
            wen = 1'b0;
            hi_wen = 1'b1;
            lo_wen = 1'b1;
            hi_next = div_r;
            lo_next = div_q;
          end
          6'h1b: begin  // divu
            wen = 1'b0;
            hi_wen = 1'b1;
            lo_wen = 1'b1;
            hi_next = b == 0 ? 32'b0 : a % b;
            lo_next = b == 0 ? 32'b0 : a / b;
          end
          // No exceptions: add and sub are addu and subu.
          6'h20, 6'h21: wdata = a + b;
          6'h22, 6'h23: wdata = a - b;
          6'h24: wdata = a & b;
          6'h25: wdata = a | b;
          6'h26: wdata = a ^ b;
          6'h27: wdata = ~(a | b);
          6'h2a: wdata = {31'b0, $signed(a) < $signed(b)};
          6'h2b: wdata = {31'b0, a < b};
          default: wen = 1'b0;  // syscall, break, the rest: a nop here
        endcase
      end
      6'h01: taken = rt[0] ? !a[31] : a[31];  // bgez, bltz
      6'h02, 6'h03: begin  // j, jal
        taken = 1'b1;
        target = {npc[31:28], insn[25:0], 2'b00};
        wen = op[0];
        wnum = 5'd31;
        wdata = pc + 32'd8;
      end
      6'h04: taken = a == b;  // beq
      6'h05: taken = a != b;  // bne
      6'h06: taken = a[31] || a == 0;  // blez
      6'h07: taken = !a[31] && a != 0;  // bgtz
      6'h08, 6'h09, 6'h0a, 6'h0b, 6'h0c, 6'h0d, 6'h0e, 6'h0f: begin
        wen = 1'b1;
        wnum = rt;
        case (op[2:0])
          3'h0, 3'h1: wdata = a + simm;  // addi, addiu
          3'h2: wdata = {31'b0, $signed(a) < $signed(simm)};  // slti
          3'h3: wdata = {31'b0, a < simm};  // sltiu
          3'h4: wdata = a & zimm;  // andi
          3'h5: wdata = a | zimm;  // ori
          3'h6: wdata = a ^ zimm;  // xori
          default: wdata = {imm, 16'b0};  // lui
        endcase
      end
      6'h10: begin  // mfc0 rt, $9 (Count): the only CP0 access
        wen = rs == 5'd0 && rd == 5'd9;
        wnum = rt;
        wdata = count;
      end
      6'h20, 6'h21, 6'h23, 6'h24, 6'h25: begin  // lb, lh, lw, lbu, lhu
        is_load = 1'b1;
        wnum = rt;
      end
      6'h28, 6'h29, 6'h2b: begin  // sb, sh, sw
        is_store = 1'b1;
        mem_bytes = op[1:0] == 2'd0 ? 3'd1 : op[1:0] == 2'd1 ? 3'd2 : 3'd4;
      end
      default: ;
    endcase
  end

  // A loaded word's bytes, picked from their lanes (little-endian).
  logic [7:0] load_byte;
  logic [15:0] load_half;
  logic [31:0] load_value;
  assign load_byte = data_sram_rdata[8*lane+:8];
  assign load_half = lane[1] ? data_sram_rdata[31:16] : data_sram_rdata[15:0];
  always_comb begin
    case (load_insn[28:26])
      3'h0: load_value = {{24{load_byte[7]}}, load_byte};  // lb
      3'h1: load_value = {{16{load_half[15]}}, load_half};  // lh
      3'h4: load_value = {24'b0, load_byte};  // lbu
      3'h5: load_value = {16'b0, load_half};  // lhu
      default: load_value = data_sram_rdata;  // lw
    endcase
  end

  logic exec, retire;
  assign exec = state == EXEC;
  assign retire = exec && !is_load || state == LOAD;

  // The next instruction is fetched while this one executes: its address
  // is npc whatever a branch decides.  A load's cycle fetches it again.
  assign inst_sram_en = resetn;
  assign inst_sram_addr = exec ? npc : pc;

  assign data_sram_en = exec && (is_load || is_store);
  assign data_sram_addr = mem_addr;
  always_comb begin
    data_sram_wen = 4'b0;
    data_sram_wdata = b;
    if (exec && is_store)
      case (mem_bytes)
        3'd1: begin
          data_sram_wen = 4'b0001 << mem_addr[1:0];
          data_sram_wdata = {4{b[7:0]}};
        end
        3'd2: begin
          data_sram_wen = mem_addr[1] ? 4'b1100 : 4'b0011;
          data_sram_wdata = {2{b[15:0]}};
        end
        default: data_sram_wen = 4'b1111;
      endcase
  end

  logic        rf_wen;
  logic [ 4:0] rf_wnum;
  logic [31:0] rf_wdata;
  assign rf_wen = state == LOAD ? load_insn[20:16] != 0 : exec && wen && wnum != 0;
  assign rf_wnum = state == LOAD ? load_insn[20:16] : wnum;
  assign rf_wdata = state == LOAD ? load_value : wdata;

  assign debug_wb_valid = retire;
  assign debug_wb_pc = state == LOAD ? load_pc : pc;
  assign debug_wb_insn = state == LOAD ? load_insn : insn;
  assign debug_wb_rf_wen = retire && rf_wen;
  assign debug_wb_rf_wnum = rf_wnum;
  assign debug_wb_rf_wdata = rf_wdata;
  assign debug_wb_store = exec && is_store;
  assign debug_wb_store_addr = mem_addr;
  assign debug_wb_store_bytes = mem_bytes;
  assign debug_wb_store_data = mem_bytes == 3'd1 ? {24'b0, b[7:0]} : mem_bytes == 3'd2 ? {16'b0, b[15:0]} : b;

  always_ff @(posedge clk) begin
    if (!resetn) begin
      state <= FETCH;
      pc <= RESET_PC;
      npc <= RESET_PC + 32'd4;
      count <= 32'b0;
      count_half <= 1'b0;
    end else begin
      count_half <= !count_half;
      if (count_half) count <= count + 32'd1;
      if (rf_wen) rf[rf_wnum] <= rf_wdata;
      case (state)
        FETCH: state <= EXEC;
        EXEC: begin
          pc <= npc;
          npc <= taken ? target : npc + 32'd4;
          if (hi_wen) hi <= hi_next;
          if (lo_wen) lo <= lo_next;
          if (is_load) begin
            state <= LOAD;
            load_pc <= pc;
            load_insn <= insn;
            lane <= mem_addr[1:0];
          end
        end
        default: state <= EXEC;  // LOAD
      endcase
    end
  end

  initial rf[0] = 32'b0;  // never written
endmodule
