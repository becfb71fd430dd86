# The two commands of the README: `make run` and `make test`.
BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
CMAKE_FLAGS ?= -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all deps build run test test-asan bench fuzz package clean

all: build

deps:
	@scripts/install-deps

build: deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD)

run: build
	$(BUILD)/app/pellomar

test: build test-asan
	ctest --test-dir $(BUILD) --output-on-failure
	ctest --test-dir $(ASAN_BUILD) --output-on-failure

# The engine's tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan: deps
	@cmake -S . -B $(ASAN_BUILD) $(CMAKE_FLAGS) -DPELLOMAR_ENGINE_ONLY=ON -DPELLOMAR_SANITIZE=ON >/dev/null
	@cmake --build $(ASAN_BUILD)

bench: build
	$(BUILD)/bench/engine_bench
	cmake --build $(BUILD) --target startup_benchmark

fuzz:
	@scripts/install-deps fuzz
	@cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_COMPILER=clang++ -DPELLOMAR_ENGINE_ONLY=ON -DPELLOMAR_FUZZ=ON >/dev/null
	@cmake --build $(FUZZ_BUILD) --target text_to_number_fuzz
	$(FUZZ_BUILD)/tests/engine/text_to_number_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=256

package: build
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
