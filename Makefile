# Thin wrapper around CMake and Ninja.
PREFIX ?= /usr/local
JOBS ?= $(shell nproc)
RELEASE := build/release
TESTING := build/test
BENCH := build/bench

.PHONY: all release run view test install bench fuzz format clean

all: release

release:
	cmake -S . -B $(RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=Release
	cmake --build $(RELEASE)

run: release
	$(RELEASE)/programs/wordcount/wordcount

view: release
	$(RELEASE)/programs/wordview/wordview

# The sanitized build runs every test; tests that need unsanitized programs
# (memory limits, preloaded shims) take them from the release build.
test: release
	cmake -S . -B $(TESTING) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DWORDS_SANITIZE=ON -DWORDS_TESTS=ON \
	  -DWORDS_PLAIN_BIN=$(CURDIR)/$(RELEASE)/programs
	cmake --build $(TESTING)
	ctest --test-dir $(TESTING) --output-on-failure -j$(JOBS)

install:
	cmake -S . -B $(RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=$(PREFIX)
	cmake --build $(RELEASE)
	cmake --install $(RELEASE)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build
