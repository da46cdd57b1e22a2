# Thin wrappers over the CMake presets. `make run` and `make test` do all the
# set-up on a fresh Debian 12 machine.

PRESET ?= $(if $(CI),ci,default)
BUILD_DIR := build/$(PRESET)
JOBS ?= $(shell nproc)

.PHONY: all deps configure build test test-asan run package course-package bench fuzz hostile clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake --preset $(PRESET) >/dev/null

build: configure
	@cmake --build --preset $(PRESET) -j $(JOBS)

# The suite, then the suite again under the address, leak and undefined-
# behaviour sanitizers in a build of its own (preset `asan`; packaging and
# the soak left out there: they test no memory of ours that the rest do not).
test: build
	@ctest --preset $(PRESET) -j $(JOBS)
	@$(MAKE) --no-print-directory test-asan

test-asan: deps
	@cmake --preset asan >/dev/null
	@cmake --build --preset asan -j $(JOBS)
	@ctest --preset asan -j $(JOBS)

run: build
	@$(BUILD_DIR)/bin/lexaria

# The Debian packages, from the release preset: the program,
# build/release/lexaria_<version>_<arch>.deb, and the sample course beside it,
# build/release/lexaria-sample-course_<version>_all.deb.
package: deps
	@cmake --preset release >/dev/null
	@cmake --build --preset release -j $(JOBS) --target all sample-course
	@cd build/release && cpack -G DEB
	@cmake --build --preset release --target sample-course-package

# The package of a real course with the course packager of this tree (on a
# machine with the program installed, lexaria-course-package does the same
# without a build): checks the folder COURSE (holding Pract/, Lab/ and
# optionally course-texts.json) and builds
# build/release/lexaria-course-<name>_<version>_all.deb. The name is the
# folder's in Latin letters unless COURSE_NAME is given; the version is
# today's date and a build number (YYYY.MM.DD.N) unless COURSE_VERSION is.
# COURSE_TITLE is the course's title for the package's description,
# COURSE_MAINTAINER "Name <address>" of whoever builds it (both asked for when
# not given), COURSE_COPYRIGHT a copyright file for the package.
course-package: deps
	@[ -n "$(COURSE)" ] || { echo "usage: make course-package COURSE=/path/to/course [COURSE_NAME=name] [COURSE_TITLE=title] [COURSE_MAINTAINER=\"Name <address>\"] [COURSE_VERSION=YYYY.MM.DD.N] [COURSE_COPYRIGHT=file]"; exit 2; }
	@cmake --preset release >/dev/null
	@cmake --build --preset release -j $(JOBS) --target lexaria-check-course
	@build/release/bin/lexaria-course-package --output build/release \
	  $(if $(COURSE_NAME),--name "$(COURSE_NAME)") $(if $(COURSE_TITLE),--title "$(COURSE_TITLE)") \
	  $(if $(COURSE_MAINTAINER),--maintainer "$(COURSE_MAINTAINER)") \
	  $(if $(COURSE_VERSION),--version "$(COURSE_VERSION)") \
	  $(if $(COURSE_COPYRIGHT),--copyright "$(COURSE_COPYRIGHT)") "$(COURSE)"

# The benchmarks, in a Release build of their own (preset `bench`): prints the
# table and keeps it in bench/RESULTS.md. Not part of `make test`.
bench: deps
	@cmake --preset bench >/dev/null
	@cmake --build --preset bench -j $(JOBS) --target bench-programs
	@QT_QPA_PLATFORM=offscreen build/bench/bin/lexaria-bench --results bench/RESULTS.md

# libFuzzer over the engine layer's open, draw and read path, in a clang build
# of its own (preset `fuzz`), for FUZZ_SECONDS; findings in build/fuzz/findings.
FUZZ_SECONDS ?= 300
fuzz: deps
	@scripts/fuzz $(FUZZ_SECONDS)

# The hostile-document checks over the real broken and stress PDFs in
# ../shared/corpus, when it is there. Not part of `make test`.
hostile: build
	@scripts/hostile $(BUILD_DIR)

clean:
	@rm -rf build
