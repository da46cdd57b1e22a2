# Thin wrappers over the CMake presets. `make run` and `make test` do all the
# set-up on a fresh Debian 12 machine.

PRESET ?= $(if $(CI),ci,default)
BUILD_DIR := build/$(PRESET)
JOBS ?= $(shell nproc)

.PHONY: all deps configure build test run package bench clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake --preset $(PRESET) >/dev/null

build: configure
	@cmake --build --preset $(PRESET) -j $(JOBS)

test: build
	@ctest --preset $(PRESET) -j $(JOBS)

run: build
	@$(BUILD_DIR)/bin/lexaria

# The Debian package, from the release preset: build/release/lexaria_<version>_<arch>.deb
package: deps
	@cmake --preset release >/dev/null
	@cmake --build --preset release -j $(JOBS) --target all sample-course
	@cd build/release && cpack -G DEB

# The benchmarks, in a Release build of their own (preset `bench`): prints the
# table and keeps it in bench/RESULTS.md. Not part of `make test`.
bench: deps
	@cmake --preset bench >/dev/null
	@cmake --build --preset bench -j $(JOBS) --target bench-programs
	@QT_QPA_PLATFORM=offscreen build/bench/bin/lexaria-bench --results bench/RESULTS.md

clean:
	@rm -rf build
