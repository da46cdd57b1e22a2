# Thin wrappers over the CMake presets. `make run` and `make test` do all the
# set-up on a fresh Debian 12 machine.

PRESET ?= $(if $(CI),ci,default)
BUILD_DIR := build/$(PRESET)
JOBS ?= $(shell nproc)

.PHONY: all deps configure build test run package clean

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

clean:
	@rm -rf build
