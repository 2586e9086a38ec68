# The two commands of the README: `make run` and `make test`.
PRESET ?= host
BUILD  := build/$(PRESET)

.PHONY: run test run-host build deps configure clean

run: run-host

deps:
	@scripts/install-deps.sh

configure: deps
	@cmake --preset $(PRESET) >/dev/null

build: configure
	@cmake --build --preset $(PRESET) -j 2

run-host: build
	@$(BUILD)/platform/host/kolu

test: build
	@ctest --preset $(PRESET)

clean:
	rm -rf build
