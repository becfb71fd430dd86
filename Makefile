# SPDX-License-Identifier: GPL-3.0-or-later
# The two commands of the README: `make run` and `make test`. Every build is
# a preset of CMakePresets.json (configure, build and test under one name),
# with its own folder: build, build-asan, build-aarch64, build-aarch64-full,
# build-fuzz.
FUZZ_SECONDS ?= 60
# The host build's configuration: `make test` treats warnings as errors
# there, as in every build the tests make; `make build` sets it back.
HOST_PRESET = host

.PHONY: all deps build run test test-asan test-aarch64-engine test-aarch64 bench fuzz package clean

all: build

deps:
	@scripts/install-deps

build: deps
	@cmake --preset $(HOST_PRESET) >/dev/null
	@cmake --build --preset host

run: build
	build/app/pellomar

# The aarch64 leg comes last: it compares with x87 results of a program of
# the host build.
test: HOST_PRESET = host-werror
test: build test-asan
	ctest --preset host
	ctest --preset sanitizer
	@$(MAKE) --no-print-directory test-aarch64-engine HOST_PRESET=$(HOST_PRESET)

# The whole program and its tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer: the engine, the window and the shell.
test-asan: deps
	@cmake --preset sanitizer >/dev/null
	@cmake --build --preset sanitizer

# The engine's tests cross-built for aarch64 and run under qemu-user (ctest
# puts the emulator in front of each test).
test-aarch64-engine: build
	@scripts/install-deps aarch64
	@cmake --preset aarch64 >/dev/null
	@cmake --build --preset aarch64
	ctest --preset aarch64

# The whole program for aarch64: the binary end to end on a private Xvfb,
# then its ctest (without the end-to-end test just run), under qemu-user.
test-aarch64: build
	@scripts/install-deps aarch64-full
	@cmake --preset aarch64-full >/dev/null
	@cmake --build --preset aarch64-full
	tests/app/EndToEndAarch64.sh build-aarch64-full/app/pellomar
	ctest --preset aarch64-full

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
