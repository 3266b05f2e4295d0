# Set-up and build entry points. `make run` and `make test` work on a fresh Debian 12 machine.
JOBS      ?= $(shell nproc)
BUILD     ?= build
CMAKE_GEN := -G Ninja
CLANG     := -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14
UIFREE    := -DKORVIX2_UI=OFF -DKORVIX2_BENCH=OFF
FUZZ_SECONDS ?= 15

.PHONY: all deps configure build run demo test test-format test-main test-asan test-tsan test-fuzz fuzz bench format clean
.PHONY: deb test-deb

all: build

deps:
	@./tools/install-deps.sh

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVIX2_WERROR=ON

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/src/app/Korvix2

# Korvix2 against simulated servers with players, a master server and a demo data folder.
demo: build
	./tools/demo/run-demo.sh $(BUILD)

# The Debian package's checks join in where dpkg is there to build it.
DEB_TESTS := $(if $(shell command -v dpkg-deb),test-deb)

test: deps test-format test-main test-asan test-tsan test-fuzz $(DEB_TESTS)
	@echo "All test suites passed."

test-main: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

build-asan/build.ninja:
	cmake -S . -B build-asan $(CMAKE_GEN) $(CLANG) $(UIFREE) -DCMAKE_BUILD_TYPE=Debug -DKORVIX2_SANITIZE=address -DKORVIX2_WERROR=ON

test-asan: deps build-asan/build.ninja
	cmake --build build-asan -j $(JOBS)
	cd build-asan && ctest --output-on-failure -j $(JOBS) -LE fuzz

build-tsan/build.ninja:
	cmake -S . -B build-tsan $(CMAKE_GEN) $(CLANG) $(UIFREE) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVIX2_SANITIZE=thread -DKORVIX2_WERROR=ON

test-tsan: deps build-tsan/build.ninja
	cmake --build build-tsan -j $(JOBS)
	cd build-tsan && TSAN_OPTIONS=halt_on_error=1 KORVIX2_STRESS_SECONDS=60 ctest --output-on-failure -j $(JOBS) -L concurrency

build-fuzz/build.ninja:
	cmake -S . -B build-fuzz $(CMAKE_GEN) $(CLANG) $(UIFREE) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVIX2_FUZZ=ON

test-fuzz: deps build-fuzz/build.ninja
	cmake --build build-fuzz -j $(JOBS)
	cd build-fuzz && KORVIX2_FUZZ_SECONDS=$(FUZZ_SECONDS) ctest --output-on-failure -j $(JOBS) -L fuzz

# The Debian package korvix2_VERSION_ARCH.deb in $(BUILD), and its checks (contents, control fields,
# lintian, an installation into a throwaway root and its removal).
deb: build
	cd $(BUILD) && cpack -G DEB

test-deb: build
	./tests/package/deb-test.sh $(BUILD)

# Long fuzzing runs, kept out of `make test`.
fuzz:
	$(MAKE) test-fuzz FUZZ_SECONDS=600

bench: build
	./tools/run-benchmarks.sh $(BUILD)

SOURCES = find src tests tools bench \( -name '*.cpp' -o -name '*.h' \) -print0

format:
	$(SOURCES) | xargs -0 clang-format-14 -i --style=file:.clang-format

# Fails on any source that `make format` would change.
test-format: deps
	@$(SOURCES) | xargs -0 clang-format-14 --dry-run -Werror --style=file:.clang-format || \
		{ echo "Formatting differs: run 'make format'." >&2; exit 1; }

clean:
	rm -rf build build-asan build-tsan build-fuzz
