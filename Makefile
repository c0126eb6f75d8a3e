# make run: install what is missing, build a Release build, play the show.
# make test: the same, plus what the tests need, then every test through ctest.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: run test build deps deps-test bench clean

run: deps build
	./$(BUILD)/orbiflux

test: deps-test build web web-test-deps
	ORBIFLUX_WEB_BUILD=$(abspath $(WEB_BUILD)) ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

deps:
	sh tools/setup-deps.sh

deps-test:
	sh tools/setup-deps.sh --test

bench: deps-test build
	./$(BUILD)/bench/device_bench
	./$(BUILD)/bench/render_bench

clean:
	rm -rf $(BUILD)

# make stills: regenerate the README's pictures of the show in docs/stills/.
.PHONY: stills
stills: deps build
	BUILD=$(BUILD) sh tools/make-stills.sh

# The show in a web browser. make web builds it with Debian's emscripten into $(WEB_BUILD)/
# (the page, orbiflux.js and orbiflux.wasm: serve that folder as it is); make serve serves
# it on 127.0.0.1; make bench-web plays the whole show in real time in headless chromium.
WEB_BUILD ?= web-build
PORT ?= 8080
# Debian's emscripten runs its JavaScript tools with node, which must find Debian's
# node modules (acorn) also when node itself does not come from Debian.
WEB_ENV = NODE_PATH=/usr/share/nodejs$${NODE_PATH:+:$$NODE_PATH}

.PHONY: web serve deps-web web-test-deps bench-web

web: deps-web
	$(WEB_ENV) emcmake cmake -S . -B $(WEB_BUILD) -DCMAKE_BUILD_TYPE=Release
	$(WEB_ENV) cmake --build $(WEB_BUILD) -j $(JOBS)
	@wc -c $(WEB_BUILD)/orbiflux.js $(WEB_BUILD)/orbiflux.wasm | sed '$$d'

serve: web
	node tools/web_serve.js $(WEB_BUILD) --port $(PORT)

deps-web:
	sh tools/setup-deps.sh --web

# The browser tests' one package, playwright-core, exactly as locked.
web-test-deps: tests/web/node_modules/.package-lock.json
tests/web/node_modules/.package-lock.json: tests/web/package.json tests/web/package-lock.json
	npm ci --prefix tests/web --no-audit --no-fund

bench-web: deps-test web web-test-deps
	node bench/web_realtime.mjs $(WEB_BUILD) --runs 3
# The window's pacing and cost, measured in a window on private Xvfbs and weston and with
# SDL's offscreen driver (about a quarter of an hour; see README.md, "Pacing"). A shorter
# run, e.g.: make pacing PACING_OPTIONS="--show-ms 30000 --only wayland-1,x11-4"
PACING_OPTIONS ?=
.PHONY: pacing
pacing: deps-test build
	./$(BUILD)/bench/pacing $(PACING_OPTIONS)

# Hardening (README): a sanitized build (ASan + UBSan, clang) that runs every test and
# builds the device fuzzer, a bounded fuzz run, and static analysis; check-deep adds a
# long fuzz run and the show's timing under load.
ASAN_BUILD ?= build-asan
FUZZ_SECONDS ?= 60
DEEP_FUZZ_SECONDS ?= 900
SANITIZER_ENV = ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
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
