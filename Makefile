# SPDX-License-Identifier: GPL-3.0-or-later
# The two commands of the README: `make run` and `make test`.
BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
AARCH64_BUILD ?= build-aarch64
AARCH64_FULL_BUILD ?= build-aarch64-full
FUZZ_SECONDS ?= 60
CMAKE_FLAGS ?= -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
# Cross builds for 64-bit ARM, run under qemu-user; their engine tests
# compare with x87 results of a program of the host build.
AARCH64_FLAGS = -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/aarch64-linux-gnu.cmake \
  -DPELLOMAR_HOST_BUILD=$(abspath $(BUILD))

.PHONY: all deps build run test test-asan test-aarch64-engine test-aarch64 bench fuzz package clean

all: build

deps:
	@scripts/install-deps

build: deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD)

run: build
	$(BUILD)/app/pellomar

# The aarch64 leg comes last: it needs the host build. Warnings are errors
# here (and so in CI), in every build the tests make.
test: CMAKE_FLAGS += -DPELLOMAR_WERROR=ON
test: build test-asan
	ctest --test-dir $(BUILD) --output-on-failure
	$(ASAN_ENV) ctest --test-dir $(ASAN_BUILD) --output-on-failure -E '$(ASAN_SKIP)'
	@$(MAKE) --no-print-directory test-aarch64-engine CMAKE_FLAGS='$(CMAKE_FLAGS)'

# The whole program and its tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer: the engine, the window and the shell. Leaks
# inside the system's libraries that the program cannot free are suppressed
# (tests/lsan.supp says which and why). The package test is the host build's:
# a package of a sanitizer build is no package.
ASAN_ENV = LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0
ASAN_SKIP = ^app[.]Package$$
test-asan: deps
	@cmake -S . -B $(ASAN_BUILD) $(CMAKE_FLAGS) -DPELLOMAR_ENGINE_ONLY=OFF -DPELLOMAR_SANITIZE=ON >/dev/null
	@cmake --build $(ASAN_BUILD)

# The engine's tests cross-built for aarch64 and run under qemu-user (ctest
# puts the emulator in front of each test).
test-aarch64-engine: build
	@scripts/install-deps aarch64
	@cmake -S . -B $(AARCH64_BUILD) $(CMAKE_FLAGS) $(AARCH64_FLAGS) -DPELLOMAR_ENGINE_ONLY=ON >/dev/null
	@cmake --build $(AARCH64_BUILD)
	ctest --test-dir $(AARCH64_BUILD) --output-on-failure

# The whole program for aarch64: the binary end to end on a private Xvfb,
# then its ctest (without the end-to-end test just run), under qemu-user.
test-aarch64: build
	@scripts/install-deps aarch64-full
	@cmake -S . -B $(AARCH64_FULL_BUILD) $(CMAKE_FLAGS) $(AARCH64_FLAGS) >/dev/null
	@cmake --build $(AARCH64_FULL_BUILD)
	tests/app/EndToEndAarch64.sh $(AARCH64_FULL_BUILD)/app/pellomar
	ctest --test-dir $(AARCH64_FULL_BUILD) --output-on-failure -E '^app\.EndToEnd$$'

bench: build
	$(BUILD)/bench/engine_bench
	$(BUILD)/bench/field/field_bench
	cmake --build $(BUILD) --target startup_benchmark
	cmake --build $(BUILD) --target batch_benchmark

fuzz:
	@scripts/install-deps fuzz
	@cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_COMPILER=clang++ -DPELLOMAR_ENGINE_ONLY=ON -DPELLOMAR_FUZZ=ON >/dev/null
	@cmake --build $(FUZZ_BUILD) --target text_to_number_fuzz csv_reader_fuzz
	$(FUZZ_BUILD)/tests/engine/text_to_number_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=256
	$(FUZZ_BUILD)/tests/batch/csv_reader_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=512

package: build
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(AARCH64_BUILD) $(AARCH64_FULL_BUILD)
