# Quiltor: `make run` and `make test` do everything on a fresh Debian machine.
BUILD := build
VIDEO ?=
JOBS := $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local
# What `make install` put where, for `make uninstall`: kept in the prefix, so it
# outlives `make clean` and serves any clone.
INSTALL_RECORD = $(PREFIX)/share/quiltor/installed-files

.PHONY: all deps program-deps build programs run test bench clean install uninstall deb asan fuzz

all: build

# The packages: the programs' alone, or those and the tests' (the default).
program-deps:
	sh scripts/install-deps.sh --programs

deps:
	sh scripts/install-deps.sh --tests

# Without GoogleTest (as after `make run` alone) the tests are left out of the build.
# WERROR=ON (as CI builds) makes every compiler warning an error.
WERROR ?= OFF
CONFIGURE = cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILTOR_WERROR=$(WERROR)

build: deps
	$(CONFIGURE)
	cmake --build $(BUILD) -j $(JOBS)

# The nine programs and PixelPump's decoder module, without the tests.
programs: program-deps
	$(CONFIGURE)
	cmake --build $(BUILD) -j $(JOBS) --target programs

run: programs
	QUILTOR_BUILD="$(BUILD)" sh scripts/run.sh "$(VIDEO)"

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: build
	sh bench/run.sh

install: programs
	sh scripts/install.sh $(BUILD) "$(PREFIX)"

uninstall:
	sh scripts/uninstall.sh "$(INSTALL_RECORD)"

# A Debian package of the programs, in build/deb/: sudo apt install ./build/deb/quiltor_*.deb
deb: programs
	rm -f $(BUILD)/deb/quiltor_*.deb
	cpack --config $(BUILD)/CPackConfig.cmake -B $(BUILD)/deb
	@echo "deb: $$(ls $(CURDIR)/$(BUILD)/deb/quiltor_*.deb)"

# Checked builds with clang, each in its own folder. Every sanitizer finding ends the
# process; the leak suppressions say why each one is there.
ASAN_BUILD := build-asan
FUZZ_BUILD := build-fuzz
FUZZ_SECONDS ?= 60
CLANG := -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
# OpenCV's gphoto2 backend probes USB cameras at every open through a libgphoto2 module
# that it unloads again, leaking libusb's device lists where no suppression can name
# them; no test records from a gphoto2 camera, so the checked runs leave that backend out.
SANITIZER_ENV := UBSAN_OPTIONS=print_stacktrace=1 OPENCV_VIDEOIO_PRIORITY_GPHOTO2=0 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizers/lsan.supp:print_suppressions=0

asan: deps
	cmake -S . -B $(ASAN_BUILD) $(CLANG) -DQUILTOR_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && $(SANITIZER_ENV) ctest --output-on-failure -j $(JOBS)

fuzz: deps
	cmake -S . -B $(FUZZ_BUILD) $(CLANG) -DQUILTOR_FUZZ=ON -DBUILD_TESTING=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target quiltor_fuzzers
	$(SANITIZER_ENV) sh tests/fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
