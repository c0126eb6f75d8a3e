# make run: install what is missing, build a Release build, play the show.
# make test: the same, plus what the tests need, then every test through ctest.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: run test build deps deps-test bench clean

run: deps build
	./$(BUILD)/orbiflux

test: deps-test build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

deps:
	sh tools/setup-deps.sh

deps-test:
	sh tools/setup-deps.sh --test

bench: deps-test build
	./$(BUILD)/bench/device_bench

clean:
	rm -rf $(BUILD)

# Hardening (README): a sanitized build (ASan + UBSan, clang) that runs every test and
# builds the device fuzzer, a bounded fuzz run, and static analysis; check-deep adds a
# long fuzz run and the show's timing under load.
ASAN_BUILD ?= build-asan
FUZZ_SECONDS ?= 60
DEEP_FUZZ_SECONDS ?= 900
SANITIZER_ENV = ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

.PHONY: build-asan test-asan fuzz lint check-deep

test: test-asan fuzz lint

build-asan: deps-test
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DORBIFLUX_SANITIZE=ON -DORBIFLUX_FUZZ=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)

test-asan: build-asan
	$(SANITIZER_ENV) ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

fuzz: build-asan
	sh tools/fuzz.sh $(ASAN_BUILD) $(FUZZ_SECONDS) $(JOBS)

lint: build-asan
	sh tools/lint.sh $(ASAN_BUILD)

check-deep: build build-asan
	sh tools/fuzz.sh $(ASAN_BUILD) $(DEEP_FUZZ_SECONDS) $(JOBS)
	sh tools/load-ratio.sh $(BUILD)
