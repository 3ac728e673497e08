# The two commands of the README: `make run` and `make test`. Both install what is missing first.

BUILD ?= build
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# Debian packages the build, the tests, the benchmarks and the package need.
PACKAGES := cmake make g++ libncurses-dev libgtest-dev tmux ncurses-base ncurses-term time \
  dpkg-dev file groff-base man-db valgrind

.PHONY: all run test deps build bench package fuzz clean

all: build

# Installs the missing packages through apt-get as root; otherwise says what to run and stops.
deps:
	@missing=""; \
	for p in $(PACKAGES); do \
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

build: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j$(JOBS)

# Runs the tool on the demo lists in a scratch folder.
run: build
	@scratch=$$(mktemp -d "$${TMPDIR:-/tmp}/tavo-demo-XXXXXX"); \
	cp examples/dir.txt examples/dir2.txt "$$scratch"/; \
	(cd "$$scratch" && "$(CURDIR)/$(BUILD)/tavo"); status=$$?; \
	echo "tavo ended with status $$status; the result is in $$scratch/dir3.txt"; \
	exit 0

test: build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

bench: build
	bash bench/run.sh $(BUILD)/tavo

# The fuzz targets, built with clang in a folder of their own: replayed, then fuzzed a while.
FUZZ_BUILD ?= build-fuzz
fuzz:
	bash fuzz/run.sh $(FUZZ_BUILD)

# The Debian package, written to $(BUILD)/.
package: build
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD)
