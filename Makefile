# Two entry points for a fresh Debian 12 machine: `make run` and `make test`.
BUILD   ?= build
RUNDIR  := $(BUILD)/run
JOBS    ?= $(shell nproc 2>/dev/null || echo 2)

PACKAGES := build-essential cmake ninja-build pkg-config \
            qt6-base-dev qt6-qpa-plugins libgl-dev \
            libsqlite3-dev libssl-dev openssl libxml2-dev \
            libgtest-dev googletest \
            libxml2-utils xsltproc zbar-tools xvfb xauth fonts-dejavu-core \
            libkainjow-mustache-dev poppler-utils libcurl4-openssl-dev python3 \
            qt6-svg-dev dpkg-dev file desktop-file-utils qt6-translations-l10n
# Only `make package` needs these: it checks the .deb it made.
PACKAGING_TOOLS := lintian

.PHONY: all deps configure build run test screenshots package clean

all: build

deps:
	@missing=""; \
	for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "Installing:$$missing"; \
	    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $$missing; \
	  else \
	    echo "Missing packages. Run: sudo apt-get install -y$$missing"; exit 1; \
	  fi; \
	fi

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	cmake --build $(BUILD) --target runfolder
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "No display available: start one first, e.g.  xvfb-run -a make run  (or run under Xvfb with DISPLAY set)."; \
	  exit 1; \
	fi
	cd $(RUNDIR) && ../bin/zelqor --empresa .

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

screenshots: build
	cmake --build $(BUILD) --target screenshots
	@echo "Screenshots in $(BUILD)/screenshots/"

# The .deb lands here, for `sudo apt install ./zelqor_*.deb`; lintian must report no error.
package: build
	cmake --build $(BUILD) --target package
	rm -f zelqor_*.deb
	cp $(BUILD)/package/zelqor_*.deb .
	@$(MAKE) --no-print-directory deps PACKAGES="$(PACKAGING_TOOLS)"
	lintian --fail-on error --info zelqor_*.deb
	@ls zelqor_*.deb

# Fuzz targets (fuzz/) under clang with libFuzzer, ASan and UBSan in their own build folder,
# each run for FUZZ_SECONDS over a copy of its seeds; findings go to $(FUZZ_BUILD)/crashes/.
FUZZ_BUILD    ?= build-fuzz
FUZZ_SECONDS  ?= 60
FUZZ_JOBS     ?= 1
FUZZ_PACKAGES := clang libclang-rt-14-dev
FUZZ_TARGETS  ?= finkok_answer sw_answer pending_file tfd certificate key cp1252 sandbox_rules \
                 paso db_cp1252 report_template exports
.PHONY: fuzz

fuzz: deps
	@$(MAKE) --no-print-directory deps PACKAGES="$(FUZZ_PACKAGES)"
	@test -f $(FUZZ_BUILD)/build.ninja || \
	  CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DZELQOR_FUZZ=ON
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets
	FUZZ_BUILD=$(FUZZ_BUILD) FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_JOBS=$(FUZZ_JOBS) fuzz/run $(FUZZ_TARGETS)

clean:
	rm -rf $(BUILD)
