# The two commands of the README: `make run` and `make test`.
BUILD ?= build
JOBS  ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps build run test test-bbs intro bench fuzz fuzz-smoke test-sanitized install deb test-deb clean

all: build

deps:
	@tools/install-deps.sh

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# A door directory with the bundled jokes, screens and configuration, then a local session; how
# it ended is told as a BBS reads the exit code, and only a door that could not start fails.
run: build
	@tools/prepare-door-dir.sh $(BUILD) $(BUILD)/door
	@tools/run-door.sh $(BUILD)/bin/zanibuss $(BUILD)/door

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The door under a real BBS (ENiGMA½, installed once into $(BUILD)/enigma from BBS_ARCHIVES),
# called over telnet by scripted callers. BBS_SCENARIOS picks scenarios by name (see
# tests/bbs/run.py --list); without the archives the target says so and passes.
BBS_ARCHIVES ?= ../shared/bbs
BBS_SCENARIOS ?=
test-bbs:
	@BUILD="$(BUILD)" BBS_ARCHIVES="$(BBS_ARCHIVES)" BBS="$(BBS)" MAKE="$(MAKE)" tests/bbs/test-bbs.sh $(BBS_SCENARIOS)

intro: build
	$(BUILD)/bin/preludix

# The intro for the browser in $(BUILD)/web (emscripten; `make build` makes it too where em++ is
# found), and its test in headless Chromium.
.PHONY: web test-web
web: deps
	@tools/install-deps.sh --web
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS) -DZANIBUS_WEB=ON
	cmake --build $(BUILD) -j $(JOBS)

test-web: web
	ctest --test-dir $(BUILD) --output-on-failure -R '^web_'

bench: build
	@bench/run.sh $(BUILD)

# Every test again, built with AddressSanitizer and UndefinedBehaviorSanitizer. A door process
# that trips a sanitizer exits with 86, which no end of a session uses (1 would pass for a
# lost carrier).
test-sanitized: deps
	cmake -S . -B build-asan -DZANIBUS_SANITIZE=address,undefined -DZANIBUS_BENCH=OFF
	cmake --build build-asan -j $(JOBS)
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
	ASAN_OPTIONS=exitcode=86 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:exitcode=86 \
	  ctest --test-dir build-asan --output-on-failure -j $(JOBS)

FUZZ_SECONDS ?= 60
FUZZ_RUNS ?= 0
FUZZ_PARALLEL ?= 1
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -DZANIBUS_FUZZ=ON -DZANIBUS_TESTS=OFF -DZANIBUS_BENCH=OFF \
	  -DZANIBUS_SANITIZE=address,undefined
	cmake --build build-fuzz -j $(JOBS)
	FUZZ_PARALLEL=$(FUZZ_PARALLEL) tools/run-fuzzers.sh build-fuzz $(FUZZ_SECONDS) $(FUZZ_RUNS)

# A short run of every target, two at a time.
fuzz-smoke:
	$(MAKE) fuzz FUZZ_SECONDS=20 FUZZ_PARALLEL=2

PREFIX ?= /usr/local
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

deb: build
	cd $(BUILD) && cpack -G DEB

# The package installed, run and removed again on this machine (as root).
test-deb:
	@BUILD=$(BUILD) tools/test-deb.sh

clean:
	rm -rf $(BUILD) build-asan build-fuzz
