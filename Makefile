# The two commands of the README: `make run` and `make test`.
PRESET ?= host
BUILD  := build/$(PRESET)

# The build matrix that `make test` runs after the main build's whole suite:
# one workflow preset of CMakePresets.json per leg (configure, build, test).
# Every leg checks the console byte for byte against the golden transcript.
#   host-debug-run   gcc -O0: the unit tests and the whole runs
#   host-clang-run   clang -O2: the unit tests and the whole runs
#   host-san         clang, AddressSanitizer + UndefinedBehaviorSanitizer:
#                    the whole suite, unit tests included
#   fuzz             the libFuzzer targets: a bounded run of each
# The MIPS image at -O2 and at -Os runs on mipsmon (and QEMU) within the main
# suite: the host preset builds both images.
MATRIX ?= host-debug-run host-clang-run host-san fuzz

.PHONY: run test test-matrix run-host run-mips bench build deps deps-run build-run configure clean \
        instructions mutation faults trace-compare $(MATRIX:%=leg-%)

# The benchmark as a MIPS user sees it: the bare-metal image on mipsmon.
run: run-mips

# `make run` needs only the compilers, the cross compiler and mipsmon's
# libraries, and builds only mipsmon and the MIPS image (the run preset: no
# tests, no benchmarks, no QEMU); the rest comes with `make test`.
RUN_BUILD := build/run

deps-run:
	@scripts/install-deps.sh run

build-run: deps-run
	@cmake --preset run -DKOLU_BOARD= >/dev/null
	@cmake --build --preset run

run-mips: build-run
	@$(RUN_BUILD)/tools/mipsmon $(RUN_BUILD)/mips/platform/mips/kolu.elf

# The integer-only image on a core without an FPU, where any exception
# would end the run with an error (docs/porting.md, section 9).
.PHONY: run-int
run-int: build-run
	@$(RUN_BUILD)/tools/mipsmon --cpu 24Kc --no-exceptions $(RUN_BUILD)/mips-int/platform/mips/kolu-int.elf

# The MIPS I image for the Malta map on mipsmon's MIPS I model of that
# board (docs/porting.md, section 11).
.PHONY: run-mips1
run-mips1: build-run
	@$(RUN_BUILD)/tools/mipsmon --board malta $(RUN_BUILD)/mips1/platform/mips/kolu-mips1.elf

# The MIPS I image for one board: BOARD names a shipped profile
# (boards/*.json) or a profile file of your own; a bad profile is refused
# with one line naming the field, and nothing is built.
.PHONY: image
image: deps-run
	@scripts/board-image.sh "$(BOARD)"

run-host: build-run
	@cmake --build --preset run --target kolu
	@$(RUN_BUILD)/platform/host/kolu

deps:
	@scripts/install-deps.sh test

configure: deps
	@cmake --preset $(PRESET) >/dev/null

build: configure
	@cmake --build --preset $(PRESET) -j 2

# The speed figures: host benchmarks and instruction counts, MIPS profile.
bench: build
	@scripts/bench.sh $(BUILD)

# The main build first, then the other legs.
test: build
	@ctest --preset $(PRESET)
	@$(MAKE) --no-print-directory test-matrix

test-matrix: $(MATRIX:%=leg-%)

$(MATRIX:%=leg-%): leg-%: deps
	@start=$$(date +%s); cmake --workflow --preset $* && \
	  echo "kolu: leg $* passed in $$(( $$(date +%s) - start )) s"

clean:
	rm -rf build

# Mutation testing (docs/mutation.md): COUNT one-token faults chosen by SEED,
# each built and tested in a scratch copy under build/mutation. Slow: not
# part of `make test`.
SEED  ?= 1
COUNT ?= 100
mutation: deps
	@scripts/mutate.py --seed $(SEED) --count $(COUNT)

# ---- QEMU's Malta board ---------------------------------------------------
# The same MIPS image on a board that we did not write; its resident monitor
# (platform/mips/board.cpp) serves the traps.  scripts/run-malta.sh holds the
# command line.
.PHONY: run-qemu
# Three legs: the 24Kf (with an FPU), then the 24Kc, which has none: there
# the monitor emulates every floating-point instruction; then kolu-be.elf.
# Needs the run set and QEMU; builds only what `make run` builds.
run-qemu: build-run
	@scripts/install-deps.sh qemu
	@scripts/run-malta.sh $(RUN_BUILD)/mips/platform/mips/kolu.elf 24Kf
	@echo "kolu: the same image on a 24Kc (no FPU: the board monitor emulates it)" >&2
	@scripts/run-malta.sh $(RUN_BUILD)/mips/platform/mips/kolu.elf 24Kc
	@echo "kolu: its big-endian twin on the big-endian Malta (24Kf)" >&2
	@scripts/run-malta.sh $(RUN_BUILD)/mips-be/platform/mips/kolu-be.elf 24Kf

# ---- What the checks catch: a fault-injection campaign ---------------------
# COUNT random single-bit faults (mipsmon --inject), drawn from SEED, each run
# classified: masked, caught only by the result signature, caught by the
# picture too, crashed or hung (docs/validation.md).  COUNT and SEED as above.
# Needs the run set and Python; builds only what `make run` builds. One
# shard of a campaign spread over machines: SHARD=I/N RESULTS=file.json,
# then scripts/fault_campaign.py --merge (docs/validation.md).
SHARD ?= 0/1
RESULTS ?=
.PHONY: faults
faults: build-run
	@scripts/install-deps.sh python
	@python3 scripts/fault_campaign.py --count $(COUNT) --seed $(SEED) --shard $(SHARD) \
	  $(if $(RESULTS),--results $(RESULTS)) \
	  --mipsmon $(RUN_BUILD)/tools/mipsmon --image $(RUN_BUILD)/mips/platform/mips/kolu.elf

# ---- Lock-step: QEMU's instruction trace against mipsmon's -----------------
# kolu.elf's whole run on both machines, traced into FIFOs and compared by
# tracediff from main, without the board monitor's handler, up to
# sign_preview, the end of the timed work: the timing line after it prints
# each machine's own Count, and on QEMU Count also advanced through the
# handler.  Takes 4 to 5 minutes (QEMU logging every instruction); the
# suite compares the first 2 million instructions.
# Needs the run set and QEMU; builds what `make run` builds and tracediff.
.PHONY: trace-compare
trace-compare: build-run
	@scripts/install-deps.sh qemu
	@cmake --build --preset run --target tracediff
	@scripts/trace-compare.sh $(RUN_BUILD)/tools/mipsmon $(RUN_BUILD)/tools/tracediff \
	  $(RUN_BUILD)/mips/platform/mips/kolu.elf --until 'kolu::sign_preview()'

# ---- docs/instructions.md: the instructions of kolu.elf ---------------------
# The build writes them beside the image (kolu.insns.md); the suite fails
# while the committed page differs.
# Needs the run set; builds what `make run` builds and kolu-insns.
instructions: build-run
	@cmake --build --preset run --target kolu_instructions
	@cp $(RUN_BUILD)/mips/platform/mips/kolu.insns.md docs/instructions.md
	@echo "kolu: docs/instructions.md updated"
