# citydrive: `make run` to play, `make test` to run every test, `make bench` for the benchmarks.
# The first run installs the Debian packages the build needs (as root, or through sudo).

BUILD ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)
PACKAGES := cmake ninja-build g++ pkg-config libsqlite3-dev libbullet-dev libsdl2-dev \
            libimgui-dev nlohmann-json3-dev libgtest-dev libgmock-dev libbenchmark-dev \
            xvfb xauth fonts-dejavu-core fonts-lohit-deva libharfbuzz-dev clang libclang-rt-14-dev
FUZZ_SECONDS ?= 60
FUZZ_TARGETS := scene scenario loadout remote_config ad_network ghost tuning

.PHONY: all deps build run test bench bench-check sanitize tsan fuzz clean web-deps web-libs web web-serve web-test

all: build

# install_packages LIST: installs the Debian packages of LIST that are missing.
define install_packages
	@missing=""; for p in $(1); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "installing:$$missing"; \
	  if [ "$$(id -u)" = 0 ]; then SUDO=""; elif command -v sudo >/dev/null; then SUDO=sudo; \
	  else echo "missing packages:$$missing (run as root or install sudo)"; exit 1; fi; \
	  $$SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq $$missing; \
	fi
endef

deps:
	$(call install_packages,$(PACKAGES))

$(BUILD)/build.ninja: CMakeLists.txt | deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DCITYDRIVE_WERROR=ON

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/app/citydrive $(ARGS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# Three repetitions, run interleaved at random, so a slow spell of a shared machine spreads over
# every benchmark instead of landing on one of a pair; the medians are the figures to read.
bench: build
	./$(BUILD)/bench/citydrive_bench --benchmark_out=$(BUILD)/bench.json --benchmark_out_format=json \
	    --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true \
	    --benchmark_display_aggregates_only=true

# Every benchmark once and briefly, as CI runs them: one that errs (a car standing still, a scene
# that does not load) fails the run. Its times are not figures; those come from `make bench`.
bench-check: build
	./$(BUILD)/bench/citydrive_bench --benchmark_min_time=0.001

# The unit and scenario tests under AddressSanitizer and UndefinedBehaviorSanitizer...
sanitize: deps
	cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=sanitize -DCITYDRIVE_WERROR=ON
	cmake --build build-sanitize -j $(JOBS)
	cd build-sanitize && UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS) -L 'unit|scenario'

# ...and under ThreadSanitizer.
tsan: deps
	cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=tsan -DCITYDRIVE_WERROR=ON
	cmake --build build-tsan -j $(JOBS)
	cd build-tsan && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$(CURDIR)/tests/tsan.supp \
	  ctest --output-on-failure -j $(JOBS) -L 'unit|scenario'

# libFuzzer targets built with clang in build-fuzz, seeded from the real files of the tree and deep
# and wide inputs (JSON targets with a dictionary of JSON tokens), each run for FUZZ_SECONDS. Each
# run starts by replaying the kept crash inputs of tests/fuzz/regressions/TARGET/ under
# AddressSanitizer and UndefinedBehaviorSanitizer (`make test` replays them in the plain build);
# an input that crashes one is kept there; the run fails when any target found one.
fuzz: deps
	cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCITYDRIVE_FUZZ=ON \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
	cmake --build build-fuzz -j $(JOBS) $(addprefix --target fuzz_,$(FUZZ_TARGETS))
	tests/fuzz/make_seeds.sh $(CURDIR) build-fuzz/seeds
	@failed=""; for t in $(FUZZ_TARGETS); do \
	  mkdir -p build-fuzz/corpus/$$t tests/fuzz/regressions/$$t; \
	  echo "== fuzz $$t for $(FUZZ_SECONDS) s"; \
	  ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  dict=""; [ $$t = scenario ] || dict=-dict=tests/fuzz/json.dict; \
	  ./build-fuzz/tests/fuzz_$$t build-fuzz/corpus/$$t build-fuzz/seeds/$$t tests/fuzz/regressions/$$t \
	    $$dict -max_total_time=$(FUZZ_SECONDS) -timeout=20 -rss_limit_mb=4096 -max_len=1048576 \
	    -print_final_stats=1 -artifact_prefix=tests/fuzz/regressions/$$t/ \
	    > build-fuzz/$$t.log 2>&1 || failed="$$failed $$t"; \
	  grep -E "INITED|DONE|^Done|stat::number_of_executed_units" build-fuzz/$$t.log || tail -5 build-fuzz/$$t.log; \
	done; \
	if [ -n "$$failed" ]; then echo "fuzz: crash inputs kept under tests/fuzz/regressions for:$$failed (logs in build-fuzz/)"; exit 1; fi

clean:
	rm -rf $(BUILD) build-sanitize build-tsan build-fuzz $(WEB_BUILD)

# The browser build (WebAssembly): `make web` builds the page into build-web/, `make web-serve`
# serves it on localhost, `make web-test` runs every scenario under node and plays the page in
# Chromium as a phone. The libraries are built once into WEB_CACHE from Debian's source packages.
WEB_BUILD ?= build-web
WEB_CACHE ?= $(HOME)/.cache/citydrive-web
WEB_PORT ?= 8080
WEB_PACKAGES := emscripten chromium dpkg-dev tcl nlohmann-json3-dev libstb-dev cmake ninja-build \
                fonts-dejavu-core fonts-lohit-deva fonttools
WEB_LIBS_STAMP := $(WEB_CACHE)/prefix/.built-$(shell cat web/libs.sh | md5sum | cut -c1-12)
export NODE_PATH := /usr/share/nodejs
WEB_CMAKE = PKG_CONFIG_LIBDIR=$(WEB_CACHE)/prefix/lib/pkgconfig emcmake cmake -S . -G Ninja \
            -DCMAKE_BUILD_TYPE=Release -DCITYDRIVE_WERROR=ON -DCMAKE_FIND_ROOT_PATH=$(WEB_CACHE)/prefix \
            -DCMAKE_PREFIX_PATH=$(WEB_CACHE)/prefix

web-deps:
	$(call install_packages,$(WEB_PACKAGES))
	@# apt-get source needs deb-src entries: the same archives the machine installs from.
	@if ! grep -rqs -e '^Types:.*deb-src' -e '^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/; then \
	  if [ "$$(id -u)" = 0 ]; then SUDO=""; else SUDO=sudo; fi; \
	  if [ -f /etc/apt/sources.list.d/debian.sources ]; then \
	    sed 's/^Types: deb$$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \
	      | $$SUDO tee /etc/apt/sources.list.d/citydrive-deb-src.sources > /dev/null; \
	  else \
	    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list \
	      | $$SUDO tee /etc/apt/sources.list.d/citydrive-deb-src.list > /dev/null; \
	  fi; \
	  $$SUDO apt-get update -qq; \
	fi

$(WEB_LIBS_STAMP): web/libs.sh | web-deps
	web/libs.sh $(WEB_CACHE) $(JOBS)
	touch $@

web-libs: web-deps $(WEB_LIBS_STAMP)

$(WEB_BUILD)/build.ninja: CMakeLists.txt | web-libs
	$(WEB_CMAKE) -B $(WEB_BUILD)

web: web-libs $(WEB_BUILD)/build.ninja
	cmake --build $(WEB_BUILD) -j $(JOBS) --target citydrive
	@cd $(WEB_BUILD)/app && total=0; for f in index.html index.js index.wasm index.data; do \
	  br=$$(if [ -f $$f.br ]; then stat -c %s $$f.br; else gzip -9 -c $$f | wc -c; fi); total=$$((total + br)); \
	  printf '%-11s %8d bytes, %8d gzipped, %8d Brotli\n' $$f $$(stat -c %s $$f) $$(gzip -9 -c $$f | wc -c) $$br; done; \
	  echo "sent with Brotli: $$total bytes"
	@echo "the page: $(WEB_BUILD)/app/index.html (make web-serve)"

web-serve: web
	node web/serve.js $(WEB_BUILD)/app $(WEB_PORT)

# playwright-core drives the installed Chromium; it downloads no browser.
web/node_modules/.package-lock.json: web/package-lock.json
	cd web && npm ci --no-audit --no-fund --silent

# The page's frame figures are printed beside the desktop build's for the same drive, played in
# a phone-sized window (web/phone_frames.scn).
web-test: web web/node_modules/.package-lock.json $(BUILD)/build.ninja
	cmake --build $(WEB_BUILD) -j $(JOBS) --target citydrive_headless
	cmake --build $(BUILD) -j $(JOBS) --target citydrive
	web/scenarios.sh $(WEB_BUILD)/app/citydrive_headless.js $(WEB_BUILD)/scenario-data
	xvfb-run -a -s "-screen 0 1280x720x24" ./$(BUILD)/app/citydrive --scenario web/phone_frames.scn \
	  --window-size 844x390 --data-dir $(WEB_BUILD)/desktop-frames --fresh-data \
	  --frame-report $(WEB_BUILD)/desktop-frames.json > $(WEB_BUILD)/desktop-frames.log 2>&1 || \
	  { tail -n 20 $(WEB_BUILD)/desktop-frames.log; exit 1; }
	node web/phone_test.js $(WEB_BUILD)/app $(WEB_BUILD)/phone-test
	node web/frame_table.js $(WEB_BUILD)/phone-test/figures.json $(WEB_BUILD)/desktop-frames.json
