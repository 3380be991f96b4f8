# Quick start: `make run` builds and starts Plumo, `make test` builds and runs every test.
# Both first install the Debian packages the build needs (as root, or through sudo).
# clang with its sanitizer and fuzzer runtimes (libclang-rt-dev follows the default clang)
# builds the test preset; xvfb and xauth give the test of the real program a virtual display
# (it is skipped without them; no test needs a real one), xdotool types its Alt-X.

PACKAGES := cmake make g++ clang libclang-rt-dev pkg-config libsdl2-dev libpng-dev \
            libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth xdotool
# dpkg-dev gives cpack the package's dependencies (dpkg-shlibdeps) for `make deb` and its test;
# lintian checks the package `make deb` builds.
PACKAGES += dpkg-dev lintian
# The benchmarks (make bench) compare with ripgrep, measure peak memory with /usr/bin/time and
# find the files an operation opens with strace.
BENCH_PACKAGES := ripgrep time strace
# The import of saved web pages, JSON-LD and MasterCook files: an HTML5 parser, a JSON library, an XML parser.
PACKAGES += libgumbo-dev nlohmann-json3-dev libexpat1-dev
# bench/encoding_detect.sh compares the import's encoding detection with libuchardet's.
BENCH_PACKAGES += libuchardet-dev
JOBS ?= $(shell nproc)
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: all setup bench-setup build run test bench install deb monkey clean

all: build

setup bench-setup:
	@missing=""; for p in $(if $(filter bench-setup,$@),$(BENCH_PACKAGES),$(PACKAGES)); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  $(SUDO) apt-get update -q && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -q $$missing; \
	fi

build: setup
	cmake --preset default
	cmake --build --preset default -j $(JOBS)

run: build
	./build/default/plumo

test: setup
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

# BIG=1 adds the runs at 1,000,000 recipes.
bench: build bench-setup
	bash bench/run_all.sh

# The long monkey run under the sanitizers (one million events; SEED=n picks another run), on
# generated recipes and, beside them, a few files of ../shared/corpus, or the sample recipes on a
# clone without it. Its last line gives the events per second.
SEED ?= 1
MONKEY_FILES := $(firstword $(wildcard $(CURDIR)/../shared/corpus) $(CURDIR)/share/samples)
monkey: setup
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS) --target monkey_tool plumoctl
	./build/asan/bench/monkey_tool --seed $(SEED) --events 1000000 --corpus $(MONKEY_FILES)

# make install PREFIX=~/.local (default /usr/local; DESTDIR is honoured): plumo, plumoctl, the
# .desktop entry and its icons, the man page and the bash completion of plumoctl.
PREFIX ?= /usr/local
install: build
	cmake --install build/default --prefix $(PREFIX)

# make deb: build/default/plumo_<version>_<arch>.deb (cpack), checked by lintian; install it with
# `sudo apt-get install ./build/default/plumo_*.deb`.
deb: build
	rm -f build/default/plumo_*.deb
	cd build/default && cpack -G DEB
	lintian --fail-on error build/default/plumo_*.deb

clean:
	rm -rf build
