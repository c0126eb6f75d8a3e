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

# The window's pacing, measured in a window on a private Xvfb and with SDL's offscreen
# driver (a few minutes; see README.md, "Pacing").
.PHONY: pacing
pacing: deps-test build
	./$(BUILD)/bench/pacing
