# Two commands set up a fresh Debian 12 machine:
#   make run   installs what is missing, builds, starts the program on the simulated camera
#   make test  installs what is missing, builds, runs every test (no display needed)
# Also: make build, make bench, make screenshot, make fuzz, make clean.

BUILD     ?= build
JOBS      ?= $(shell nproc 2>/dev/null || echo 2)
SUDO      := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
CMAKE_ARGS ?=

# What the build, the tests and the screenshots need from Debian.
PACKAGES := cmake make g++ pkg-config qt6-base-dev qt6-charts-dev libgl-dev
SCREENSHOT_PACKAGES := xvfb xauth x11-utils xdotool imagemagick fonts-dejavu-core
FUZZ_PACKAGES := clang libclang-rt-14-dev

.PHONY: run test build deps bench screenshot fuzz clean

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

deps:
	$(call install_missing,$(PACKAGES))

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DLINECAM_WERROR=ON $(CMAKE_ARGS)
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/bin/linecam

test: build
	QT_QPA_PLATFORM=offscreen ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

bench: build
	QT_QPA_PLATFORM=offscreen ./$(BUILD)/bin/bench_simulator

screenshot: build
	$(call install_missing,$(SCREENSHOT_PACKAGES))
	./tools/screenshot.sh $(BUILD)

fuzz:
	$(call install_missing,$(PACKAGES) $(FUZZ_PACKAGES))
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLINECAM_FUZZ=ON
	cmake --build build-fuzz --target fuzz_exposure -j $(JOBS)
	mkdir -p build-fuzz/fuzz-corpus
	./build-fuzz/tests/fuzz_exposure -max_total_time=60 -max_len=256 -seed=1 build-fuzz/fuzz-corpus

clean:
	rm -rf $(BUILD) build-asan build-tsan build-fuzz
