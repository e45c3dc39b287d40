# make test: installs what is missing, builds, runs every test.
# make run:  installs, builds, starts the app (under Xvfb when there is no display).
BUILD ?= build
CMAKE_FLAGS ?=

.PHONY: all deps configure build test run clean

all: build

deps:
	./scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j$$(nproc) --timeout 600

run: build
	./scripts/run-app $(BUILD)

clean:
	rm -rf $(BUILD)
