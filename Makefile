# make run: install what is missing, build the show alone, play it.
# make test: install what the tests need, build every program, test and benchmark, then
# run every test through ctest, and the hardening below (sanitized tests, a fuzz run,
# static analysis).
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CONFIGURE = cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release

.PHONY: run test build deps deps-test bench clean

# The show's own texts stay exactly as it prints them; what make adds comes on a line of
# its own. Closing the window (status 130) is how a viewer ends the show, not a failure;
# Ctrl+C reaches make too and stops it as always.
run: deps
	$(CONFIGURE)
	cmake --build $(BUILD) -j $(JOBS) --target orbiflux
	@status=0; ./$(BUILD)/orbiflux || status=$$?; \
	case $$status in \
	  0|130) ;; \
	  1) printf '\nmake run: %s\n' "the show could not play in a window here (status 1): run it on a desktop, or draw it headless: cmake --build $(BUILD) --target orbiflux-render, then $(BUILD)/orbiflux-render --png still.png --at 4000 (or --video show.mp4)" >&2; \
	     exit 1 ;; \
	  *) exit $$status ;; \
	esac

test: deps-test build web web-test-deps test-asan fuzz lint
	ORBIFLUX_WEB_BUILD=$(abspath $(WEB_BUILD)) ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# Everything, the tests and benchmarks included: configured only once what they need is
# installed, also under make -j.
build: deps-test
	$(CONFIGURE)
	cmake --build $(BUILD) -j $(JOBS)

# One install at a time, each set a superset of the one before (apt-get takes a lock).
deps:
	sh scripts/setup-deps.sh

deps-test: deps-web
	sh scripts/setup-deps.sh --test

# make bench VS=COMMIT: the same benchmarks built at COMMIT too, both run in turn and
# compared (scripts/bench-vs.sh).
bench: deps-test build
ifeq ($(VS),)
	./$(BUILD)/bench/device_bench
	./$(BUILD)/bench/render_bench
else
	JOBS=$(JOBS) sh scripts/bench-vs.sh $(BUILD) '$(VS)' device_bench render_bench
endif

# The build folders that make makes, and nothing else.
clean:
	rm -rf -- $(BUILD) $(ASAN_BUILD) $(WEB_BUILD)

# make stills: regenerate the README's pictures of the show in docs/stills/.
.PHONY: stills
stills: deps
	$(CONFIGURE)
	cmake --build $(BUILD) -j $(JOBS) --target orbiflux-render
	BUILD=$(BUILD) sh scripts/make-stills.sh

# make player-still: regenerate docs/stills/player-timeline.png, the player's timeline read
# off the window on an Xvfb of its own.
.PHONY: player-still
player-still: deps-test
	$(CONFIGURE)
	cmake --build $(BUILD) -j $(JOBS) --target orbiflux window_shot
	BUILD=$(BUILD) sh scripts/make-player-still.sh

# The show in a web browser. make web builds it with Debian's emscripten into $(WEB_BUILD)/
# and prints the sizes of the program's two files; the page is $(WEB_SITE)/ (the page,
# orbiflux.js and orbiflux.wasm, nothing else: serve that folder as it is). make serve
# serves it on 127.0.0.1; make bench-web plays the whole show in real time in headless
# chromium, make bench-web-seek times the player's seeks there.
WEB_BUILD ?= web-build
WEB_SITE = $(WEB_BUILD)/site
PORT ?= 8080
# Debian's emscripten runs its JavaScript tools with node, which must find Debian's
# node modules (acorn) also when node itself does not come from Debian.
WEB_ENV = NODE_PATH=/usr/share/nodejs$${NODE_PATH:+:$$NODE_PATH}
# Bytes, and bytes after gzip -9 (what a server that compresses sends), with thousands
# separated as the README quotes them.
WEB_SIZES = awk 'function n(v, s) { for (s = ""; length(v) > 3; v = substr(v, 1, length(v) - 3)) s = "," substr(v, length(v) - 2) s; return v s } \
	{ printf "%s: %s bytes (%s with gzip -9)\n", $$1, n($$2), n($$3) }'

.PHONY: web serve deps-web web-test-deps bench-web bench-web-seek

web: deps-web
	$(WEB_ENV) emcmake cmake -S . -B $(WEB_BUILD) -DCMAKE_BUILD_TYPE=Release
	$(WEB_ENV) cmake --build $(WEB_BUILD) -j $(JOBS)
	@for f in $(WEB_SITE)/orbiflux.js $(WEB_SITE)/orbiflux.wasm; do \
	  echo "$$f" $$(wc -c < "$$f") $$(gzip -9n < "$$f" | wc -c); \
	done | $(WEB_SIZES)

serve: web
	node scripts/web_serve.js $(WEB_SITE) --port $(PORT)

deps-web: deps
	sh scripts/setup-deps.sh --web

# The browser tests' one package, playwright-core, exactly as locked.
web-test-deps: tests/web/node_modules/.package-lock.json
# npm comes with the test set.
tests/web/node_modules/.package-lock.json: tests/web/package.json tests/web/package-lock.json | deps-test
	npm ci --prefix tests/web --no-audit --no-fund

bench-web: deps-test web web-test-deps
	node bench/web_realtime.mjs $(WEB_BUILD) --runs 3

bench-web-seek: deps-test web web-test-deps
	node bench/web_seek.mjs $(WEB_BUILD)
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


build-asan: deps-test
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DORBIFLUX_SANITIZE=ON -DORBIFLUX_FUZZ=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)

test-asan: build-asan
	$(SANITIZER_ENV) ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

fuzz: build-asan
	sh scripts/fuzz.sh $(ASAN_BUILD) $(FUZZ_SECONDS) $(JOBS)

lint: build-asan
	sh scripts/lint.sh $(ASAN_BUILD)

check-deep: build build-asan
	sh scripts/fuzz.sh $(ASAN_BUILD) $(DEEP_FUZZ_SECONDS) $(JOBS)
	sh scripts/load-ratio.sh $(BUILD)

# make package: the Debian package, $(BUILD)/package/orbiflux_VERSION_ARCH.deb (CPack;
# see README.md, "Install").
.PHONY: package deps-package
package: deps-package
	$(CONFIGURE)
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && cpack

deps-package:
	sh scripts/setup-deps.sh --package
