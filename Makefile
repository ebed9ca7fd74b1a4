# A thin wrapper over CMake; CMake is the real build.
#   make                build the programs into build/bin/
#   make test           build and run every test (against a real DOSBox-X and a
#                       real dosemu2 too when ../shared/tools or SYSOPKIT_DOSBOX_X
#                       and SYSOPKIT_REAL_DOSEMU2 have them)
#   make test-sanitize  the same with AddressSanitizer and UBSan (build-sanitize/)
#   make demo           make a sample board and run the main job on it
#   make bench          benchmarks, each beside a baseline in the same run
#   make fuzz           every fuzz target for FUZZ_SECONDS (default 60) each
#   make windows        the Windows programs (mingw-w64) in build-windows/bin/
#   make test-windows   their unit tests and the end-to-end tests, under wine
#   make windows32      the 32-bit Windows programs in build-windows32/bin/
#   make test-windows32 the same tests for them, under wine's 32-bit side
#   make arm64          the programs for 64-bit ARM (a Raspberry Pi) in build-arm64/bin/
#   make test-arm64     the unit and end-to-end tests of that build, under qemu-user
#   make package        a Debian package in build-package/ (CPack)
#   make package-arm64  the same for arm64, in build-package-arm64/, tried under qemu-user
#   make test-package   installs that package into a scratch root and tries it
#   make package-windows  a zip of the Windows programs in build-windows/, and
#                       one of the 32-bit programs in build-windows32/
BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
WINDOWS_BUILD ?= build-windows
WINDOWS32_BUILD ?= build-windows32
PACKAGE_BUILD ?= build-package
ARM64_BUILD ?= build-arm64
ARM64_PACKAGE_BUILD ?= build-package-arm64
# The ARM build's tests under qemu-user; fewer rounds of the slowest test.
ARM64_ENV = SYSOPKIT_EMULATOR=qemu-aarch64 SYSOPKIT_CONCURRENCY_ROUNDS=40
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
GENERATOR := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")
# A real DOSBox-X for the sharing tests: SYSOPKIT_DOSBOX_X names its binary;
# when it is not set and the packed one lies beside the project, that one is
# unpacked into the build folder. Without either, those tests are skipped.
DOSBOX_X_XZ ?= $(wildcard ../shared/tools/dosbox-x/dosbox-x.xz)
ifneq ($(DOSBOX_X_XZ),)
SYSOPKIT_DOSBOX_X ?= $(abspath $(BUILD))/dosbox-x
endif
export SYSOPKIT_DOSBOX_X
# A real dosemu2 likewise: SYSOPKIT_REAL_DOSEMU2 names its bin/dosemu; the
# packed one beside the project is unpacked into the build folder. Its tests
# need root (a private /tmp for it) and are skipped, with the reason, without.
DOSEMU2_TAR ?= $(wildcard ../shared/tools/dosemu2/dosemu2.tar.xz)
ifneq ($(DOSEMU2_TAR),)
SYSOPKIT_REAL_DOSEMU2 ?= $(abspath $(BUILD))/dosemu2/bin/dosemu
endif
export SYSOPKIT_REAL_DOSEMU2

.PHONY: format format-check all deps configure dosbox-x dosemu2 test test-sanitize fuzz windows test-windows windows32 test-windows32 arm64 test-arm64 package test-package package-arm64 package-windows demo bench install clean

all: configure
	cmake --build $(BUILD) -j $(JOBS)

deps:
	@bash tools/ensure-deps.sh

configure: deps
	@test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo

dosbox-x:
	@if [ -n "$(DOSBOX_X_XZ)" ] && [ -n "$(SYSOPKIT_DOSBOX_X)" ] && [ ! -x "$(SYSOPKIT_DOSBOX_X)" ]; then \
	  mkdir -p "$(dir $(SYSOPKIT_DOSBOX_X))" && xz -dc "$(DOSBOX_X_XZ)" > "$(SYSOPKIT_DOSBOX_X).part" && \
	  chmod +x "$(SYSOPKIT_DOSBOX_X).part" && mv "$(SYSOPKIT_DOSBOX_X).part" "$(SYSOPKIT_DOSBOX_X)"; fi

dosemu2:
	@if [ -n "$(DOSEMU2_TAR)" ] && [ -n "$(SYSOPKIT_REAL_DOSEMU2)" ] && [ ! -x "$(SYSOPKIT_REAL_DOSEMU2)" ]; then \
	  rm -rf "$(abspath $(BUILD))/dosemu2.part" && mkdir -p "$(abspath $(BUILD))/dosemu2.part" && \
	  tar -C "$(abspath $(BUILD))/dosemu2.part" -xJf "$(DOSEMU2_TAR)" && \
	  rm -rf "$(abspath $(BUILD))/dosemu2" && mv "$(abspath $(BUILD))/dosemu2.part/dosemu2" "$(abspath $(BUILD))/dosemu2" && \
	  rmdir "$(abspath $(BUILD))/dosemu2.part"; fi

test: all dosbox-x dosemu2
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-sanitize: deps dosbox-x dosemu2
	@test -f $(SANITIZE_BUILD)/CMakeCache.txt || cmake -S . -B $(SANITIZE_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DSYSOPKIT_SANITIZE=ON
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	cd $(SANITIZE_BUILD) && ASAN_OPTIONS=detect_leaks=1:verify_asan_link_order=0 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

# The house layout (.clang-format): format applies it, format-check fails on
# any file it would change. Tables and pictures laid out by hand are fenced
# off with "clang-format off".
SOURCES = $(shell git ls-files '*.cc' '*.h' 2>/dev/null)
format:
	clang-format -i $(SOURCES)
format-check: deps
	@clang-format --dry-run --Werror $(SOURCES) && echo "format-check: $(words $(SOURCES)) files in the house layout"

fuzz: deps
	@test -f $(FUZZ_BUILD)/CMakeCache.txt || CXX=clang++ cmake -S . -B $(FUZZ_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSYSOPKIT_FUZZ=ON
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	@bash fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

windows: deps
	@bash tools/ensure-deps.sh windows
	@test -f $(WINDOWS_BUILD)/CMakeCache.txt || cmake -S . -B $(WINDOWS_BUILD) $(GENERATOR) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)

test-windows: windows all
	@bash tests/run_windows.sh $(WINDOWS_BUILD) $(BUILD)

windows32: deps
	@bash tools/ensure-deps.sh windows32
	@test -f $(WINDOWS32_BUILD)/CMakeCache.txt || cmake -S . -B $(WINDOWS32_BUILD) $(GENERATOR) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(WINDOWS32_BUILD) -j $(JOBS)

test-windows32: windows32 all
	@WINEARCH=win32 bash tests/run_windows.sh $(WINDOWS32_BUILD) $(BUILD)

arm64: deps
	@bash tools/ensure-deps.sh arm64
	@test -f $(ARM64_BUILD)/CMakeCache.txt || cmake -S . -B $(ARM64_BUILD) $(GENERATOR) -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(ARM64_BUILD) -j $(JOBS)

test-arm64: arm64 dosbox-x
	cd $(ARM64_BUILD) && $(ARM64_ENV) ctest --output-on-failure -j $(JOBS)

package-arm64: deps
	@bash tools/ensure-deps.sh arm64
	@test -f $(ARM64_PACKAGE_BUILD)/CMakeCache.txt || cmake -S . -B $(ARM64_PACKAGE_BUILD) $(GENERATOR) -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DSYSOPKIT_TESTS=OFF
	cmake --build $(ARM64_PACKAGE_BUILD) -j $(JOBS)
	cd $(ARM64_PACKAGE_BUILD) && cpack -G DEB
	@PACKAGE_EMULATOR=qemu-aarch64 bash tests/package_test.sh $$(ls -t $(ARM64_PACKAGE_BUILD)/sysopkit_*.deb | head -n 1)

package: deps
	@test -f $(PACKAGE_BUILD)/CMakeCache.txt || cmake -S . -B $(PACKAGE_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DSYSOPKIT_TESTS=OFF
	cmake --build $(PACKAGE_BUILD) -j $(JOBS)
	cd $(PACKAGE_BUILD) && cpack -G DEB

test-package: package
	@bash tests/package_test.sh $$(ls -t $(PACKAGE_BUILD)/sysopkit_*.deb | head -n 1)

package-windows: windows windows32
	@bash tools/package-windows.sh $(WINDOWS_BUILD)
	@bash tools/package-windows.sh $(WINDOWS32_BUILD)

demo: all
	@bash examples/demo.sh $(BUILD)/bin


bench: all
	@bash bench/run.sh $(BUILD)/bin

install: all
	cmake --install $(BUILD)

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD) $(WINDOWS_BUILD) $(PACKAGE_BUILD) $(ARM64_BUILD) $(ARM64_PACKAGE_BUILD) demo
