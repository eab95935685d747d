# Thin wrapper around CMake and Ninja.
PREFIX ?= /usr/local
JOBS ?= $(shell nproc)
RELEASE := build/release
TESTING := build/test
BENCH := build/bench
FUZZ := build/fuzz
FUZZ_SECONDS ?= 60

.PHONY: all release run view test fuzz-build install po bench fuzz format clean

all: release

release:
	cmake -S . -B $(RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=Release
	cmake --build $(RELEASE)

run: release
	$(RELEASE)/programs/wordcount/wordcount

view: release
	$(RELEASE)/programs/wordview/wordview

# The sanitized build runs every test; tests that need unsanitized programs
# (memory limits, preloaded shims) take them from the release build. The
# tests expect the English messages unless they set a locale themselves.
test: release fuzz-build
	cmake -S . -B $(TESTING) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DWORDS_SANITIZE=ON -DWORDS_TESTS=ON \
	  -DWORDS_PLAIN_BIN=$(CURDIR)/$(RELEASE)/programs -DWORDS_FUZZ_BIN=$(CURDIR)/$(FUZZ)
	cmake --build $(TESTING)
	LC_ALL=C.UTF-8 LANGUAGE= ctest --test-dir $(TESTING) --output-on-failure -j$(JOBS)

# The fuzz targets need clang's libFuzzer; they are a project of their own.
fuzz-build:
	cmake -S tests/fuzz -B $(FUZZ) -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(FUZZ)

fuzz: fuzz-build
	tests/fuzz/run $(FUZZ) $(FUZZ_SECONDS)

bench: release
	cmake -S . -B $(BENCH) -G Ninja -DCMAKE_BUILD_TYPE=Release -DWORDS_BENCH=ON
	cmake --build $(BENCH)
	bench/run $(BENCH)

# The programs find their catalogues from their own directory, so the one
# release build installs under any prefix.
install: release
	cmake --install $(RELEASE) --prefix $(PREFIX)

# The messages' template taken afresh from the sources and merged into each
# po/LANG.po; make test fails until every new or changed text is translated.
po:
	po/catalogue update

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build
