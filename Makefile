# Entry points. Each installs missing Debian packages first, then drives CMake.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# CI builds each target in batches of sources (cmake/OrbelithTargets.cmake):
# a clean build costs a fraction of the CPU time.
ifeq ($(CI),true)
CMAKE_FLAGS += -DORBELITH_UNITY=ON
endif

export CCACHE_DIR ?= $(HOME)/.cache/ccache
export CCACHE_MAXSIZE ?= 5G
export CCACHE_SLOPPINESS ?= pch_defines,time_macros,include_file_mtime,include_file_ctime
# Paths relative to the checkout, so a fresh clone elsewhere (as CI makes)
# still hits the cache.
export CCACHE_BASEDIR ?= $(CURDIR)
export CCACHE_NOHASHDIR ?= true

.PHONY: deps configure build run test check bench clean

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) > /dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@$(BUILD)/bin/orbelith

test: build
	@scripts/run-tests $(BUILD) $(JOBS)

# The rules tools check: includes follow the areas' links, code follows
# .clang-format.
check: configure
	@scripts/check-includes $(BUILD)
	@scripts/check-format

bench: deps
	@cmake -S . -B $(BUILD)-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DORBELITH_TESTS=OFF -DORBELITH_BENCH=ON > /dev/null
	@cmake --build $(BUILD)-bench -j $(JOBS)
	@scripts/run-benchmarks $(BUILD)-bench

clean:
	@rm -rf $(BUILD) $(BUILD)-bench
