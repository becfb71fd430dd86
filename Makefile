# SPDX-License-Identifier: GPL-3.0-or-later
# The two commands of the README: `make run` and `make test`. Every build is
# a preset of CMakePresets.json (configure, build and test under one name),
# with its own folder: build, build-asan, build-aarch64, build-aarch64-full,
# build-fuzz.
FUZZ_SECONDS ?= 60
# The host build's configuration: `make test` treats warnings as errors
# there, as in every build the tests make; `make build` sets it back.
HOST_PRESET = host

.PHONY: all deps build run test test-host test-sanitizer test-asan host-oracle test-aarch64-engine test-aarch64 bench fuzz package clean

all: build

deps:
	@scripts/install-deps

build: deps
	@cmake --preset $(HOST_PRESET) >/dev/null
	@cmake --build --preset host

run: build
	build/app/pellomar

# Tests run side by side, as many as the cores this process may use, the
# longest first (each test's size: cmake/PellomarTestBudget.cmake).
JOBS ?= $(shell nproc)
LEG_TIMES = build/leg-times.txt
timed = scripts/timed-leg

# Each leg's wall time is printed at the end. The aarch64 leg comes last: it
# compares with x87 results of a program of the host build.
test:
	@rm -f $(LEG_TIMES)
	@$(timed) $(LEG_TIMES) packages scripts/install-deps
	@$(timed) $(LEG_TIMES) host $(MAKE) --no-print-directory test-host
	@$(timed) $(LEG_TIMES) sanitizer $(MAKE) --no-print-directory test-sanitizer
	@$(timed) --last $(LEG_TIMES) aarch64 $(MAKE) --no-print-directory test-aarch64-engine

test-host: HOST_PRESET = host-werror
test-host: build
	ctest --preset host -j$(JOBS)

test-sanitizer: test-asan
	ctest --preset sanitizer -j$(JOBS)

# The whole program and its tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer: the engine, the window and the shell.
test-asan: deps
	@cmake --preset sanitizer >/dev/null
	@cmake --build --preset sanitizer

# The aarch64 legs compare with the x87 program of the host build, built in
# whichever configuration build/ has, so that neither leg builds the whole
# host tree again in the other's.
host-oracle: deps
	@[ -f build/CMakeCache.txt ] || cmake --preset $(HOST_PRESET) >/dev/null
	@cmake --build --preset host --target x87_oracle_digests

# The engine's tests cross-built for aarch64 and run under qemu-user (ctest
# puts the emulator in front of each test).
test-aarch64-engine: host-oracle
	@scripts/install-deps aarch64
	@cmake --preset aarch64 >/dev/null
	@cmake --build --preset aarch64
	ctest --preset aarch64 -j$(JOBS)

# The whole program for aarch64: the binary end to end on a private Xvfb,
# then its ctest (without the end-to-end test just run), under qemu-user.
test-aarch64: host-oracle
	@scripts/install-deps aarch64-full
	@cmake --preset aarch64-full >/dev/null
	@cmake --build --preset aarch64-full
	tests/app/EndToEndAarch64.sh build-aarch64-full/app/pellomar
	ctest --preset aarch64-full -j$(JOBS)

bench: build
	build/bench/engine_bench
	build/bench/field/field_bench
	cmake --build --preset host --target startup_benchmark
	cmake --build --preset host --target batch_benchmark
	cmake --build --preset host --target python_benchmark

# Bounded libFuzzer runs of the text reader and of the CSV reader, as tests.
fuzz:
	@scripts/install-deps fuzz
	@cmake --preset fuzz -DPELLOMAR_FUZZ_SECONDS=$(FUZZ_SECONDS) >/dev/null
	@cmake --build --preset fuzz
	ctest --preset fuzz

package: build
	cd build && cpack -G DEB

clean:
	rm -rf build build-asan build-fuzz build-aarch64 build-aarch64-full
