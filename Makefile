# Quiltor: `make run` and `make test` do everything on a fresh Debian machine.
BUILD := build
VIDEO ?=
JOBS := $(shell nproc 2>/dev/null || echo 2)

.PHONY: all deps configure build run test bench clean

all: build

deps:
	sh scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	sh scripts/run.sh "$(VIDEO)"

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: build
	sh bench/run.sh

clean:
	rm -rf $(BUILD)
