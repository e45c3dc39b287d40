# make test:      installs what is missing, builds, runs every test.
# make run:       installs, builds, starts the app (under Xvfb when there is no display).
# make install:   builds and installs the app for this user (PREFIX, default ~/.local).
# make uninstall: removes what make install put under PREFIX.
BUILD ?= build
CMAKE_FLAGS ?=
# Parallel jobs of the build and of the tests.
JOBS ?= $(shell nproc)
PREFIX ?= $(HOME)/.local

.PHONY: all deps configure build test run bench install uninstall clean

all: build

deps:
	./scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j$(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS) --timeout 600

# Benchmarks (vault: 10,000 notes by default; BENCH_ARGS="100000 50" for a larger one).
bench: build
	$(BUILD)/bench/velto_vault_bench $(BENCH_ARGS)

run: build
	./scripts/run-app $(BUILD)

install: build
	cmake --install $(BUILD) --prefix "$(PREFIX)"

uninstall:
	cmake -DPREFIX="$(PREFIX)" -P cmake/uninstall.cmake

clean:
	rm -rf $(BUILD)
