# make test: installs what is missing, builds, runs every test.
# make run:  installs, builds, starts the app (under Xvfb when there is no display).
BUILD ?= build
CMAKE_FLAGS ?=

.PHONY: all deps configure build test run bench clean

all: build

deps:
	./scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j$$(nproc) --timeout 600

# Benchmarks (vault: 10,000 notes by default; BENCH_ARGS="100000 50" for a larger one).
bench: build
	$(BUILD)/bench/velto_vault_bench $(BENCH_ARGS)

run: build
	./scripts/run-app $(BUILD)

clean:
	rm -rf $(BUILD)
