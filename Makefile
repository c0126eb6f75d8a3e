# make help lists the targets. make run: install what is missing, build the show alone,
# play it. make check: the quick tier of the tests. make test: install what the tests
# need, build every program, test and benchmark, run every test through ctest, and the
# hardening below (sanitized tests, a fuzz run, static analysis); it is what CI runs.
# The builds are configured by CMakePresets.json (release, asan, web, windows).
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
WIN_BUILD ?= build-windows
CONFIGURE = cmake --preset release -B $(BUILD) -DORBIFLUX_WINDOWS_BUILD=$(abspath $(WIN_BUILD))
# The tiers of the suite are ctest labels (cmake/TestTiers.cmake).
CHECK_TIERS = -L 'unit|process' -LE 'desktop|web|packaging|windows|memory|slow'

.PHONY: help run check test build render-tool deps deps-test bench clean

help: ## list the targets
	@awk -F ':.*## ' '/^[a-z][a-z-]*:.*## / { printf "  make %-15s %s\n", $$1, $$2 }' $(MAKEFILE_LIST)

# What make run does comes on standard error, a line a step, so that what the show prints
# stays exactly its own; the build's own output is kept in a log, shown when it fails.
run: ## install what is missing, build the show alone (Release), play it
	@sh scripts/run.sh $(BUILD) $(JOBS)

check: deps-test build ## the quick tier: unit and process tests without a display, browser, package or long run
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) $(CHECK_TIERS)

test: deps-test build windows-tested web web-test-deps test-asan fuzz lint ## every test of every build, the fuzzer and lint (what CI runs)
	ORBIFLUX_WEB_BUILD=$(abspath $(WEB_BUILD)) ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# Everything, the tests and benchmarks included: configured only once what they need is
# installed, also under make -j.
build: deps-test render-tool ## build every program, test and benchmark (Release, in build/)
	$(CONFIGURE)
	cmake --build $(BUILD) -j $(JOBS)

# The render tool alone, which draws the page's icons (make web) and the stills: what
# building the show needs is enough for it. build waits for it, so that one build at a
# time runs in $(BUILD).
render-tool: deps ## build orbiflux-render alone (in build/)
	$(CONFIGURE)
	cmake --build $(BUILD) -j $(JOBS) --target orbiflux-render

# One install at a time, each set a superset of the one before (apt-get takes a lock).
deps: ## install what building the show needs
	sh scripts/setup-deps.sh

deps-test: deps-web
	sh scripts/setup-deps.sh --test

# make bench VS=COMMIT: the same benchmarks built at COMMIT too, both run in turn and
# compared (scripts/bench-vs.sh).
bench: deps-test build ## the device's and the render tool's benchmarks (VS=COMMIT: side by side with COMMIT's)
ifeq ($(VS),)
	./$(BUILD)/bench/device_bench
	./$(BUILD)/bench/render_bench
else
	JOBS=$(JOBS) sh scripts/bench-vs.sh $(BUILD) '$(VS)' device_bench render_bench
endif

# The build folders that make makes, and nothing else.
clean: ## remove the build folders that make makes
	rm -rf -- $(BUILD) $(ASAN_BUILD) $(WEB_BUILD) $(WIN_BUILD)

# make windows: orbiflux.exe for Windows x64, built with mingw-w64 against Debian's libpng
# source and zlib, and zipped with its README and licence:
# $(WIN_BUILD)/orbiflux-VERSION-win64.zip (see docs/windows.md). Its tests run under
# wine in make test.
.PHONY: windows windows-tested deps-windows
define WINDOWS_BUILD_STEPS
	sh scripts/libpng-source.sh $(abspath $(WIN_BUILD))/libpng-source
	cmake --preset windows -B $(WIN_BUILD) -DORBIFLUX_LIBPNG_SOURCE=$(abspath $(WIN_BUILD))/libpng-source
	cmake --build $(WIN_BUILD) -j $(JOBS)
	@ls -l $(WIN_BUILD)/orbiflux-*-win64.zip | awk '{ print $$NF ": " $$5 " bytes" }'
endef
windows: deps-windows ## orbiflux.exe for Windows, zipped (build-windows/orbiflux-VERSION-win64.zip)
	$(WINDOWS_BUILD_STEPS)
# The same for make test, after the test set's one install (which holds the Windows set).
windows-tested: deps-test
	$(WINDOWS_BUILD_STEPS)

deps-windows: deps
	sh scripts/setup-deps.sh --windows

# make stills: regenerate the README's pictures of the show in docs/stills/.
.PHONY: stills
stills: render-tool ## regenerate the README's pictures of the show (docs/stills/)
	BUILD=$(BUILD) sh scripts/make-stills.sh

# make player-still: regenerate docs/stills/player-timeline.png, the player's timeline read
# off the window on an Xvfb of its own.
.PHONY: player-still
player-still: deps-test ## regenerate the README's picture of the player's timeline
	$(CONFIGURE)
	cmake --build $(BUILD) -j $(JOBS) --target orbiflux window_shot
	BUILD=$(BUILD) sh scripts/make-player-still.sh

# make panel-still: regenerate docs/stills/panel.png, the page with its panel "How it is
# drawn" open on a call of the star destroyer at rest, taken in headless chromium.
.PHONY: panel-still
panel-still: deps-test web web-test-deps ## regenerate the docs' picture of the page's panel "How it is drawn"
	WEB_BUILD=$(WEB_BUILD) sh scripts/make-panel-still.sh

# The show in a web browser. make web builds it with Debian's emscripten into $(WEB_BUILD)/
# and prints the sizes of the programs' files (orbiflux-explain: the same program with what
# the panel "How it is drawn" needs, loaded when it first opens); the page is $(WEB_SITE)/
# (the page, its programs, nothing else: serve that folder as it is). make serve
# serves it on 127.0.0.1; make bench-web plays the whole show in real time in headless
# chromium, make bench-web-seek times the player's seeks there, make bench-web-panel the
# panel's steps and answers.
WEB_BUILD ?= web-build
WEB_SITE = $(WEB_BUILD)/site
PORT ?= 8080
# Debian's emscripten runs its JavaScript tools with node, which must find Debian's
# node modules (acorn) also when node itself does not come from Debian.
WEB_ENV = NODE_PATH=/usr/share/nodejs$${NODE_PATH:+:$$NODE_PATH}
# Bytes, and bytes after gzip -9 (what a server that compresses sends), with thousands
# separated, to be read at a glance.
WEB_SIZES = awk 'function n(v, s) { for (s = ""; length(v) > 3; v = substr(v, 1, length(v) - 3)) s = "," substr(v, length(v) - 2) s; return v s } \
	{ printf "%s: %s bytes (%s with gzip -9)\n", $$1, n($$2), n($$3) }'

.PHONY: web serve deps-web web-test-deps bench-web bench-web-seek bench-web-load bench-web-cpu bench-web-panel

web: deps-web render-tool ## build the show for the browser (web-build/site/)
	$(WEB_ENV) emcmake cmake --preset web -B $(WEB_BUILD) -DORBIFLUX_RENDER=$(abspath $(BUILD))/orbiflux-render
	$(WEB_ENV) cmake --build $(WEB_BUILD) -j $(JOBS)
	@for f in $(WEB_SITE)/orbiflux.js $(WEB_SITE)/orbiflux.wasm $(WEB_SITE)/orbiflux-explain.js $(WEB_SITE)/orbiflux-explain.wasm; do \
	  echo "$$f" $$(wc -c < "$$f") $$(gzip -9n < "$$f" | wc -c); \
	done | $(WEB_SIZES)

serve: web ## serve the page on 127.0.0.1 (PORT=8080)
	node scripts/web_serve.js $(WEB_SITE) --port $(PORT)

deps-web: deps
	sh scripts/setup-deps.sh --web

# The browser tests' one package, playwright-core, exactly as locked.
web-test-deps: tests/web/node_modules/.package-lock.json
# npm comes with the test set.
tests/web/node_modules/.package-lock.json: tests/web/package.json tests/web/package-lock.json | deps-test
	npm ci --prefix tests/web --no-audit --no-fund

bench-web: deps-test web web-test-deps ## play the whole show in real time in headless chromium
	node bench/web_realtime.mjs $(WEB_BUILD) --runs 3

bench-web-seek: deps-test web web-test-deps ## time the page player's seeks
	node bench/web_seek.mjs $(WEB_BUILD) --every 500

bench-web-load: deps-test web web-test-deps ## load the page over a slow link (2 s latency, 400 kbit/s)
	node bench/web_load.mjs $(WEB_BUILD)

bench-web-cpu: deps-test web web-test-deps ## the page's CPU while the show plays, bar hidden and shown
	node bench/web_cpu.mjs $(WEB_BUILD)

bench-web-panel: deps-test web web-test-deps ## time the panel's steps call by call and its "who drew this"
	node bench/web_panel.mjs $(WEB_BUILD)
# The window's pacing and cost, measured in a window on private Xvfbs and weston and with
# SDL's offscreen driver (about a quarter of an hour; see docs/window.md, "Pacing"). A shorter
# run, e.g.: make pacing PACING_OPTIONS="--show-ms 30000 --only wayland-1,x11-4"
PACING_OPTIONS ?=
.PHONY: pacing
pacing: deps-test build ## the window's pacing and cost on Xvfb, weston and offscreen
	./$(BUILD)/bench/pacing $(PACING_OPTIONS)

# Hardening (docs/testing.md): a sanitized build (ASan + UBSan, clang) that runs every test and
# builds the device fuzzer, a bounded fuzz run, and static analysis; check-deep adds a
# long fuzz run and the show's timing under load.
ASAN_BUILD ?= build-asan
FUZZ_SECONDS ?= 60
DEEP_FUZZ_SECONDS ?= 900
SANITIZER_ENV = ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

.PHONY: build-asan test-asan fuzz lint check-deep


build-asan: deps-test
	cmake --preset asan -B $(ASAN_BUILD)
	cmake --build $(ASAN_BUILD) -j $(JOBS)

# The Windows build's tests (label windows) run once, in the Release build's ctest: here
# they would only run the same wine programs again.
test-asan: build-asan ## every test in the sanitized build (ASan + UBSan, clang)
	$(SANITIZER_ENV) ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS) -LE windows

fuzz: build-asan ## a bounded run of the device fuzzer (FUZZ_SECONDS=60)
	sh scripts/fuzz.sh $(ASAN_BUILD) $(FUZZ_SECONDS) $(JOBS)

lint: build-asan ## static analysis: clang-tidy and cppcheck
	sh scripts/lint.sh $(ASAN_BUILD)

check-deep: build build-asan ## a long fuzz run and the show's timing under load
	sh scripts/fuzz.sh $(ASAN_BUILD) $(DEEP_FUZZ_SECONDS) $(JOBS)
	sh scripts/load-ratio.sh $(BUILD)

# make package: the Debian package, $(BUILD)/package/orbiflux_VERSION_ARCH.deb (CPack;
# see docs/install.md).
.PHONY: package deps-package
package: deps-package ## the Debian package (build/package/)
	$(CONFIGURE)
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && cpack

deps-package:
	sh scripts/setup-deps.sh --package
