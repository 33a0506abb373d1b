# Quiltor: `make run` and `make test` do everything on a fresh Debian machine.
BUILD := build
VIDEO ?=
JOBS := $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local
# What `make install` put where, for `make uninstall`.
INSTALL_RECORD ?= $(BUILD)/installed-files.txt

.PHONY: all deps configure build programs run test bench clean install uninstall

all: build

deps:
	sh scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The nine programs and PixelPump's decoder module, without the tests.
programs: configure
	cmake --build $(BUILD) -j $(JOBS) --target programs

run: programs
	sh scripts/run.sh "$(VIDEO)"

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: build
	sh bench/run.sh

install: programs
	cmake --install $(BUILD) --prefix "$(PREFIX)"
	cp $(BUILD)/install_manifest.txt "$(INSTALL_RECORD)"

uninstall:
	sh scripts/uninstall.sh "$(INSTALL_RECORD)"

clean:
	rm -rf $(BUILD)
