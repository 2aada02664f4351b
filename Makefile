# Two commands set up a fresh Debian 12 machine:
#   make run   installs what is missing, builds, starts the program on the simulated camera
#   make test  installs what is missing, builds, runs every test (no display needed)
# `make test` first gives the exposure field's conversion 60 seconds of
# libFuzzer, then runs the suite three times: a Release build, the whole suite
# under AddressSanitizer with UndefinedBehaviorSanitizer, and the threading
# tests (ctest label "threading") under ThreadSanitizer. Any report fails it.
# Also: make check (the Release build and its tests only), make test-fresh
# (make test in a fresh Debian root), make build, make test-release,
# make test-asan, make test-tsan,
# make bench (bench-offscreen, bench-x11, bench-2cores), make soak
# (SOAK_MINUTES=N, default 10; soak-2cores), make screenshot,
# make fuzz, make clean, make install (PREFIX, DESTDIR), make package (the
# Debian package), make test-package (it installed, run and removed), make icons.
# make qt-windows builds Qt for 32- and 64-bit Windows from Debian's source
# (once; it is kept in ~/.cache/linecam), make windows the program, the
# simulated kelvo32.dll and the tests for both, make test-windows runs the
# whole suite and the driver sessions (tests/windows/) under Wine, make
# windows-package the setups and zips for both widths (and
# windows-package-older the same tree as an older version, for the upgrade's
# test), make test-windows-package installs, runs, upgrades and removes them
# under Wine.

# The build folders are the presets' (CMakePresets.json): build, build-asan,
# build-tsan, build-fuzz; make windows builds in build-windows.
BUILD     := build
JOBS      ?= $(shell nproc 2>/dev/null || echo 2)
SUDO      := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
CMAKE_ARGS ?=

# What the build, the tests and the screenshots need from Debian.
PACKAGES := cmake make g++ pkg-config qt6-base-dev libgl-dev fonts-liberation2
SCREENSHOT_PACKAGES := xvfb xauth x11-utils xdotool imagemagick fonts-dejavu-core
# llvm: the llvm-symbolizer on the PATH that names the lines in a sanitizer's report.
FUZZ_PACKAGES := clang libclang-rt-14-dev llvm
# Cross compilers for 32- and 64-bit Windows (the posix flavour has
# std::thread, which the simulated driver uses) and Wine to run what they build.
# Qt for Windows is built from Debian's source (dpkg-dev fetches it) with
# Ninja, against the host's Qt tools (qt6-base-dev). fonts-wine: Wine's
# Tahoma, the face the forms ask for on Windows.
WINDOWS_PACKAGES := cmake make ninja-build dpkg-dev qt6-base-dev g++-mingw-w64-i686-posix \
	g++-mingw-w64-x86-64-posix wine64 wine32:i386 fonts-wine fonts-liberation2
# The benchmark's X display: a virtual one (xvfb-run needs xauth).
BENCH_PACKAGES := xvfb xauth
# The Debian package's build and its checks; its proof on a virtual display
# (xprop, xdotool, import, tesseract reads the status line).
PACKAGE_PACKAGES := build-essential debhelper dpkg-dev lintian desktop-file-utils appstream
TEST_PACKAGE_PACKAGES := xvfb xauth x11-utils xdotool imagemagick tesseract-ocr tesseract-ocr-eng
# Where `make install` puts the program; DESTDIR is honoured.
PREFIX ?= /usr/local

.NOTPARALLEL:
.PHONY: run test check test-fresh test-release test-asan test-tsan test-windows windows-deps qt-windows windows build deps bench \
	bench-offscreen bench-x11 bench-2cores soak soak-2cores screenshot fuzz clean install package test-package icons

# Reports end the test that made them; LeakSanitizer runs with AddressSanitizer.
# The ThreadSanitizer settings and suppressions are the tsan test preset's.
export ASAN_OPTIONS := detect_leaks=1:abort_on_error=0:halt_on_error=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS := halt_on_error=1:print_stacktrace=1

define install_missing
	@missing=""; for p in $(1); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  $(SUDO) apt-get update -q && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -q --no-install-recommends $$missing; \
	fi
endef

# Configure and build one preset: $(call preset,NAME)
define preset
	cmake --preset $(1) $(CMAKE_ARGS)
	cmake --build --preset $(1) -j $(JOBS)
endef

deps:
	$(call install_missing,$(PACKAGES))

build: deps
	$(call preset,release)

run: build
	./$(BUILD)/bin/linecam

test: fuzz test-release test-asan test-tsan

test-release: build
	ctest --preset release -j $(JOBS)

# The edit-build-test loop: the Release build and its tests only.
check: test-release

# `make test` as a new user would run it: in a fresh Debian root made from
# this machine's apt sources, on a clone of the commit under test.
test-fresh:
	./tools/test-fresh.sh

test-asan: deps
	$(call preset,asan)
	ctest --preset asan -j $(JOBS)

test-tsan: deps
	$(call preset,tsan)
	ctest --preset tsan -j $(JOBS)

# The benchmarks (tables in BENCHMARKS.md): the program offscreen and on a
# virtual X display, the chart's redraw, then the simulated driver's own
# delivery benchmark and the misbehaving-driver benchmark where built.
# bench-2cores: on an X display, pinned to cores 0 and 1, as a small machine:
# once on its own, once with a busy loop on the same cores.
bench: bench-offscreen bench-x11
	QT_QPA_PLATFORM=offscreen ./$(BUILD)/bench/bench_chart
	@if [ -x ./$(BUILD)/bench/bench_simulator ]; then ./$(BUILD)/bench/bench_simulator; fi
	@if [ -x ./$(BUILD)/bench/bench_untrusted ]; then QT_QPA_PLATFORM=offscreen ./$(BUILD)/bench/bench_untrusted; fi

bench-offscreen: build
	./tools/bench.sh $(BUILD)

bench-x11: build
	$(call install_missing,$(BENCH_PACKAGES))
	./tools/bench.sh --x11 $(BUILD)

bench-2cores: build
	$(call install_missing,$(BENCH_PACKAGES))
	./tools/bench.sh --x11 --cores 0,1 $(BUILD)
	./tools/bench.sh --x11 --cores 0,1 --busy $(BUILD)

# The program streaming for SOAK_MINUTES at the sensor's fastest rate on a
# virtual X display: a row every 30 s, then PASSED or FAILED (memory past the
# first minute, threads, handles, lost lines), and the exit status to match.
# soak-2cores: the same pinned to cores 0 and 1 with two busy loops on them.
SOAK_MINUTES ?= 10

soak: build
	$(call install_missing,$(BENCH_PACKAGES))
	./tools/bench.sh --x11 --bench bench_soak $(BUILD) -- $(SOAK_MINUTES)

soak-2cores: build
	$(call install_missing,$(BENCH_PACKAGES))
	./tools/bench.sh --x11 --cores 0,1 --busy --loops 2 --bench bench_soak $(BUILD) -- $(SOAK_MINUTES)

screenshot: build
	$(call install_missing,$(SCREENSHOT_PACKAGES))
	./tools/screenshot.sh $(BUILD)

# The program, the simulated driver, desktop entry, icons, metainfo and manual
# page under PREFIX (and DESTDIR): lib/linecam/, bin/, share/.
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# The Debian 12 package, linecam_VERSION_ARCH.deb in this folder, checked by lintian.
package:
	$(call install_missing,$(PACKAGES) $(PACKAGE_PACKAGES))
	JOBS=$(JOBS) ./tools/package.sh

# The package installed, run, driven through one camera session on a virtual
# display, given another driver library through dpkg-divert, and purged
# without a file left. Installs and removes the package on this machine.
test-package: package
	$(call install_missing,$(TEST_PACKAGE_PACKAGES))
	cmake --preset release $(CMAKE_ARGS)
	cmake --build --preset release -j $(JOBS) --target kelvo32autopilot
	./tools/test-package.sh $(BUILD)/tests/libkelvo32autopilot.so

# The icon's PNGs rendered anew from its SVG, each at the size its name says,
# and the Windows program's icon made of them (committed, so that no build
# needs the renderer).
icons:
	$(call install_missing,librsvg2-bin imagemagick)
	for f in packaging/icons/linecam-*.png; do \
	  s=$${f##*-}; s=$${s%.png}; rsvg-convert -w $$s -h $$s packaging/linecam.svg -o $$f; done
	convert packaging/icons/linecam-16.png packaging/icons/linecam-32.png packaging/icons/linecam-48.png \
	  packaging/icons/linecam-256.png packaging/icons/linecam.ico

fuzz:
	$(call install_missing,$(PACKAGES) $(FUZZ_PACKAGES))
	$(call preset,fuzz)
	mkdir -p build-fuzz/fuzz-corpus
	./build-fuzz/tests/fuzz_exposure -max_total_time=60 -max_len=256 -seed=1 build-fuzz/fuzz-corpus

# Windows, 32- and 64-bit, cross-built with mingw-w64 and run under Wine.
# qt-windows: Qt for Windows from Debian's qt6-base source, once per Qt and
# compiler version, into ~/.cache/linecam (tools/qt-windows.sh; QT_JOBS jobs).
# windows: the program, the simulated kelvo32.dll, the tests and the benches
# for each width in build-windows/win32 and win64, and the driver sessions
# (tests/windows, no Qt) in build-windows/sessions-win32 and sessions-win64.
# test-windows: all of it under Wine on the offscreen platform
# (tools/test-windows.sh), with a summary for each width.
WINDOWS_BUILD := build-windows
WINDOWS_WIDTHS := win32 win64
QT_JOBS ?= 8

qt-windows: windows-deps
	QT_JOBS=$(QT_JOBS) ./tools/qt-windows.sh $(WINDOWS_WIDTHS)

# The tree configured for Windows of width $$w in $(1), with $(2) added.
define windows_configure
	  arch=$$(case $$w in win32) echo i686;; *) echo x86_64;; esac); \
	  cmake -S . -B $(1) -G Ninja --toolchain $(CURDIR)/cmake/mingw-w64-$$arch.cmake \
	    -DLINECAM_QT_PREFIX=$$(./tools/qt-windows.sh --prefix $$w) \
	    -DCMAKE_BUILD_TYPE=Release -DCMAKE_COMPILE_WARNING_AS_ERROR=ON $(2) $(CMAKE_ARGS)
endef

windows: qt-windows
	@set -e; for w in $(WINDOWS_WIDTHS); do \
	  $(call windows_configure,$(WINDOWS_BUILD)/$$w,); \
	  cmake --build $(WINDOWS_BUILD)/$$w -j $(JOBS); \
	  cmake -S tests/windows -B $(WINDOWS_BUILD)/sessions-$$w -G Ninja \
	    --toolchain $(CURDIR)/cmake/mingw-w64-$$arch.cmake $(CMAKE_ARGS); \
	  cmake --build $(WINDOWS_BUILD)/sessions-$$w -j $(JOBS); \
	done

test-windows: windows
	JOBS=$(JOBS) ./tools/test-windows.sh $(WINDOWS_BUILD) $(WINDOWS_WIDTHS)

# wine32 comes from the i386 architecture, which apt must know before the
# package lists are fetched.
windows-deps:
	@dpkg --print-foreign-architectures | grep -qx i386 || $(SUDO) dpkg --add-architecture i386
	$(call install_missing,$(WINDOWS_PACKAGES))

# ---- The Windows setups ----------------------------------------------------
# windows-package: for each width, linecam-VERSION-winN-setup.exe (NSIS) and
# linecam-VERSION-winN.zip, the same folder, here (tools/windows-package.sh).
# test-windows-package: each setup installed silently in a fresh Wine prefix
# on a virtual display, the installed program driven through a camera
# session, a user's own kelvo32.dll kept, and the silent uninstall leaving
# nothing (tools/test-windows-package.sh).
WINDOWS_PACKAGE_PACKAGES := nsis zip unzip imagemagick
TEST_WINDOWS_PACKAGE_PACKAGES := unzip xvfb xauth x11-utils xdotool imagemagick tesseract-ocr tesseract-ocr-eng
.PHONY: windows-package windows-package-older test-windows-package clean-windows-package

windows-package: windows
	$(call install_missing,$(WINDOWS_PACKAGE_PACKAGES))
	@set -e; for w in $(WINDOWS_WIDTHS); do \
	  ./tools/windows-package.sh $${w#win} $(WINDOWS_BUILD)/$$w/bin "$$(./tools/qt-windows.sh --prefix $$w)" .; \
	done

# The older setups that test-windows-package upgrades from: the same tree
# built with a lower version, the program and its driver only, in
# build-windows/older-winN; the setups in build-windows/older.
WINDOWS_OLDER_VERSION := 0.0
windows-package-older: windows-package
	@set -e; for w in $(WINDOWS_WIDTHS); do \
	  $(call windows_configure,$(WINDOWS_BUILD)/older-$$w,-DLINECAM_VERSION=$(WINDOWS_OLDER_VERSION)); \
	  cmake --build $(WINDOWS_BUILD)/older-$$w -j $(JOBS) --target linecam kelvo32; \
	  ./tools/windows-package.sh $${w#win} $(WINDOWS_BUILD)/older-$$w/bin "$$(./tools/qt-windows.sh --prefix $$w)" \
	    $(WINDOWS_BUILD)/older; \
	done

test-windows-package: windows-package windows-package-older
	$(call install_missing,$(TEST_WINDOWS_PACKAGE_PACKAGES))
	OLDER=$(WINDOWS_BUILD)/older/linecam-$(WINDOWS_OLDER_VERSION) \
	  ./tools/test-windows-package.sh $(patsubst win%,%,$(WINDOWS_WIDTHS))

clean: clean-windows-package
clean-windows-package:
	rm -f linecam-*-win32-setup.exe linecam-*-win64-setup.exe linecam-*-win32.zip linecam-*-win64.zip
# ----------------------------------------------------------------------------

clean:
	rm -rf build build-asan build-tsan build-fuzz $(WINDOWS_BUILD) build-deb
	rm -rf debian/.debhelper debian/linecam debian/linecam-dbgsym debian/files debian/*.substvars \
	  debian/*.debhelper.log debian/debhelper-build-stamp debian/changelog linecam_*.deb linecam-dbgsym_*.deb
