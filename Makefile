# Entry points. Each installs missing Debian packages first, then drives CMake.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# One build configuration for `make test` and CI (.ci/run): each target
# compiles its sources in batches with precompiled headers
# (cmake/OrbelithTargets.cmake). A clean build costs a fraction of the
# file-by-file build's CPU time, and CI right after a developer's `make test`
# finds every object in the compiler cache. UNITY=OFF builds file by file
# (no precompiled headers either): the build that finds a missing include;
# give it a directory of its own (make test UNITY=OFF BUILD=build-plain) so
# the two do not rebuild each other.
UNITY ?= ON

export CCACHE_DIR ?= $(HOME)/.cache/ccache
export CCACHE_MAXSIZE ?= 5G
export CCACHE_SLOPPINESS ?= pch_defines,time_macros,include_file_mtime,include_file_ctime
# Paths relative to the checkout, so a fresh clone elsewhere (as CI makes)
# still hits the cache.
export CCACHE_BASEDIR ?= $(CURDIR)
export CCACHE_NOHASHDIR ?= true

.PHONY: deps configure build run test check bench fuzz fuzz-configure fuzz-build fuzz-smoke clang-check sanitize clean

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DORBELITH_UNITY=$(UNITY) $(CMAKE_FLAGS) > /dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# ARGS reaches the application, e.g. an install-config link:
# make run ARGS='clash://install-config?url=http://127.0.0.1:8000/sub.yaml'
run: build
	@$(BUILD)/bin/orbelith $(ARGS)

test: build
	@scripts/run-tests $(BUILD) $(JOBS)

# The rules tools check: includes follow the areas' links (views reach
# state only through veltrin/bind), QML text keys are in the catalogue, the
# cells, field paths and commands QML names are the registry's, no
# statement that awaits builds a temporary GCC 12 destroys twice, code
# follows .clang-format, QML modules lint clean, and every header compiles
# on its own (the batched build would hide one that misses an include; on
# a failure the step runs again one unit at a time, so the error shows
# alone).
check: configure
	@scripts/check-includes $(BUILD)
	@scripts/check-qml-texts
	@cmake --build $(BUILD) --target orbelith_bind_names_json > /dev/null
	@scripts/check-qml-bind $(BUILD)
	@scripts/check-coawait
	@tests/tools/planted_coawait_test.sh scripts/check-coawait > /dev/null
	@scripts/check-format
	@cmake --build $(BUILD) --target all_qmllint
	@cmake --build $(BUILD) -j $(JOBS) --target header_check > /dev/null || cmake --build $(BUILD) -j 1 --target header_check

bench: deps
	@cmake -S . -B $(BUILD)-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DORBELITH_TESTS=OFF -DORBELITH_BENCH=ON -DORBELITH_UNITY=$(UNITY) > /dev/null
	@cmake --build $(BUILD)-bench -j $(JOBS)
	@scripts/run-benchmarks $(BUILD)-bench

# libFuzzer targets (fuzz/): a Clang build of only the areas they need, in
# $(BUILD)-fuzz, batched like the main build. `make fuzz` runs each target
# FUZZ_SECONDS; the smoke run (CI) a few seconds each.
FUZZ_SECONDS ?= 60
FUZZ_SMOKE_SECONDS ?= 5

fuzz-configure: deps
	@cmake -S . -B $(BUILD)-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
		-DORBELITH_FUZZ=ON -DORBELITH_TESTS=OFF -DORBELITH_UNITY=$(UNITY) > /dev/null

fuzz-build: fuzz-configure
	@cmake --build $(BUILD)-fuzz -j $(JOBS) --target fuzz_targets

# Every area and program compiled with Clang 14 as well, in the fuzz build
# (the product's compiler is GCC; the fuzz targets' areas build with Clang
# in every fuzz-build). A compile check of the rest, left out of CI's run:
# cold it costs about as much as the whole test build.
clang-check: fuzz-configure
	@cmake --build $(BUILD)-fuzz -j $(JOBS) --target fuzz_targets clang_areas

fuzz: fuzz-build
	@scripts/run-fuzz $(BUILD)-fuzz $(FUZZ_SECONDS)

fuzz-smoke: fuzz-build
	@scripts/run-fuzz $(BUILD)-fuzz $(FUZZ_SMOKE_SECONDS)

# The test suite built with AddressSanitizer and UndefinedBehaviorSanitizer
# in $(BUILD)-sanitize, then run. GCC by default (the product's compiler);
# `make sanitize SANITIZE_CXX=clang++ SANITIZE_CC=clang` for Clang. Batched
# like the test build (UNITY=OFF builds it file by file). Not part of CI: a
# clean build costs about twice the plain one.
SANITIZE_CC ?= gcc
SANITIZE_CXX ?= g++
sanitize: deps
	@cmake -S . -B $(BUILD)-sanitize -G Ninja -DCMAKE_C_COMPILER=$(SANITIZE_CC) -DCMAKE_CXX_COMPILER=$(SANITIZE_CXX) \
		-DORBELITH_SANITIZE=ON -DORBELITH_UNITY=$(UNITY) > /dev/null
	@cmake --build $(BUILD)-sanitize -j $(JOBS)
	@scripts/run-sanitized-tests $(BUILD)-sanitize $(JOBS)

clean:
	@rm -rf $(BUILD) $(BUILD)-bench $(BUILD)-fuzz $(BUILD)-sanitize
