# The two commands of the README: `make run` and `make test`. Both install what is missing first.

BUILD ?= build
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CLANG_FORMAT ?= clang-format
# Sub-makes (CI runs several) print no "Entering directory" lines.
MAKEFLAGS += --no-print-directory

# Debian packages that building and running tavo need: all that `make run` installs.
RUN_PACKAGES := cmake make g++ libncurses-dev ncurses-base ncurses-term
# What the tests, the benchmarks and the package need on top.
TEST_PACKAGES := $(RUN_PACKAGES) libgtest-dev tmux time dpkg-dev file groff-base man-db \
  valgrind git strace
FORMAT_PACKAGES := clang-format

# The sources that clang-format keeps in shape.
SOURCES = $(shell find console screen tool tests bench fuzz -name '*.cpp' -o -name '*.h' | sort)

.PHONY: all run install test fresh-clone deps deps-run build bench bench-limiti package fuzz format \
  format-check clean

all: build

# install-missing PACKAGES: installs them through apt-get as root; otherwise says what to run
# and stops.
define install-missing
	@missing=""; \
	for p in $(1); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "Installing:$$missing"; \
	    DEBIAN_FRONTEND=noninteractive apt-get update -qq && \
	    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing >/dev/null || exit 1; \
	  else \
	    echo "Missing packages. Run:  sudo apt-get install -y$$missing"; exit 1; \
	  fi; \
	fi
endef

deps:
	$(call install-missing,$(TEST_PACKAGES))

deps-run:
	$(call install-missing,$(RUN_PACKAGES))

CONFIGURE = cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: deps
	$(CONFIGURE)
	cmake --build $(BUILD) -j$(JOBS)

# Builds tavo alone and runs it on the demo lists in $(BUILD)/demo, emptied first; then says
# what the run left there, and fails with tavo's status when that is not 0.
DEMO = $(abspath $(BUILD))/demo
run: deps-run
	$(CONFIGURE)
	cmake --build $(BUILD) -j$(JOBS) --target tavo
	@bash examples/demo.sh "$(abspath $(BUILD))/tavo" "$(DEMO)"

# Builds tavo and its man page with only what building needs, as `make run` does, and installs
# them with the README under $(DESTDIR)$(PREFIX).
PREFIX ?= /usr/local
install: deps-run
	$(CONFIGURE)
	cmake --build $(BUILD) -j$(JOBS) --target tavo
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# ctest names the tests it skipped but not why: tests/skipped.sh says, pass or fail.
test: build
	@cd $(BUILD) && ctest --output-on-failure -j$(JOBS); status=$$?; \
	  bash $(CURDIR)/tests/skipped.sh .; exit $$status

# `make run` from a fresh clone of the committed sources (HEAD); CI runs it, make test does not,
# for it builds tavo again from nothing.
fresh-clone:
	bash tests/fresh_clone.sh $(CURDIR)

bench: build
	bash bench/run.sh $(BUILD)/tavo

# The memory bounds: peaks with pipes and odd shapes, and an address-space limit.
bench-limiti: build
	bash bench/limiti.sh $(BUILD)/tavo

# The fuzz targets, built with clang in a folder of their own: replayed, then fuzzed a while.
FUZZ_BUILD ?= build-fuzz
fuzz:
	bash fuzz/run.sh $(FUZZ_BUILD)

# The Debian package, written to $(BUILD)/.
package: build
	cd $(BUILD) && cpack -G DEB

# Formats the sources in place; format-check only says which ones drift (CI runs it).
format:
	$(call install-missing,$(FORMAT_PACKAGES))
	$(CLANG_FORMAT) -i $(SOURCES)

format-check:
	$(call install-missing,$(FORMAT_PACKAGES))
	$(CLANG_FORMAT) --dry-run -Werror $(SOURCES)

clean:
	rm -rf $(BUILD)
