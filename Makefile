# The front door: `make demo` and `make test` set up, build and run everything.

# ARCH=arm64 (or another of ARCHS below) builds for that processor, with
# Debian's cross compiler, against that architecture's Debian Tcl 8.6 in a
# sysroot made once in SYSROOTS/ARCH, into build-ARCH; its programs run
# under qemu-user (i386's natively).
ARCH         ?=
BUILD        ?= build$(if $(ARCH),-$(ARCH))
ASAN_BUILD   ?= build-asan
TSAN_BUILD   ?= build-tsan
PORTABLE_BUILD ?= build-portable
FUZZ_BUILD   ?= build-fuzz
BENCH_BUILD  ?= build-bench
EMULATED_BENCH_BUILD ?= build-bench-emulated
PACKAGE_BUILD ?= build-package$(if $(ARCH),-$(ARCH))$(if $(TCL),-tcl$(shell tools/tcl-config version $(TCL_CONFIG)))
INSTALL_BUILD ?= build-install
TCL9_BUILD   ?= build-tcl9
TCL9_ASAN_BUILD ?= build-tcl9-asan
TCL9_TSAN_BUILD ?= build-tcl9-tsan
ARCH_BUILD   ?= build-arch
SYSROOTS     ?= build-sysroots
PREFIX       ?= /usr/local
CMAKE_ARGS   ?=
JOBS         ?= $(shell nproc)
FUZZ_SECONDS ?= 60
MINUTES      ?= 10
SHUTDOWN_RUNS ?= 40

# The real servers the tests also run in: built from the tarballs in
# SERVER_SOURCES (by default the project's shared copy, where there is one)
# into SERVERS_BUILD, or installed ones named by their prefixes. With
# REQUIRE_SERVERS=1 a missing server fails the run instead of skipping.
SHARED_SERVERS  := ../shared/servers
SERVER_SOURCES  ?= $(if $(wildcard $(SHARED_SERVERS)/SHA256SUMS),$(SHARED_SERVERS))
SERVERS_BUILD   ?= build-servers
AOLSERVER       ?=
NAVISERVER      ?=
REQUIRE_SERVERS ?= 0
SERVER_ARGS = $$(cat $(SERVERS_BUILD)/cmake-args)

# The processors other than x86-64 that test-arch builds for and tests
# under emulation: Debian 12's release architectures besides amd64.
ARCHS ?= arm64 armel armhf i386 mips64el ppc64el s390x
SERVER_PREFIXES = $(SERVERS_BUILD)/prefixes

# The Tcl to build for: TCL=PREFIX (or a tclConfig.sh), by default the
# system's Tcl 8.6. make test also builds and tests everything for the
# Tcl 9 that the servers' step built from its tarball (or that an installed
# NaviServer on Tcl 9 runs).
TCL ?=
TCL_FOUND := $(if $(TCL),$(shell tools/tcl-config tcl "$(TCL)" 2>&1))
TCL_CONFIG := $(if $(TCL),$(if $(filter /%,$(firstword $(TCL_FOUND))),$(TCL_FOUND),$(error $(TCL_FOUND))))
TCL_ARGS = -DTCL_CONFIG=$(TCL_CONFIG)
# The toolchain and the sysroot's Tcl for ARCH, made by the recipe's first
# line (CROSS_STEP), which ends the recipe when that fails.
CROSS_STEP = cross_args=; [ -z "$(ARCH)" ] || cross_args=$$(tools/sysroot $(ARCH) $(SYSROOTS)) || exit
CROSS_ARGS = $$cross_args
EMULATOR = $(if $(ARCH),$(SYSROOTS)/$(ARCH)/run)
TCL9_CONFIG = $$(cat $(SERVERS_BUILD)/tcl9-config)

BUILD_PACKAGES := g++ make cmake tcl8.6-dev binutils
PACKAGE_PACKAGES := $(BUILD_PACKAGES) dpkg-dev file
FORMAT_PACKAGES := clang-format-14
CHECK_PACKAGES := $(BUILD_PACKAGES) libgtest-dev googletest
TEST_PACKAGES  := $(PACKAGE_PACKAGES) $(FORMAT_PACKAGES) libgtest-dev googletest valgrind \
                  lintian man-db wrk chromium python3
FUZZ_PACKAGES  := $(BUILD_PACKAGES) clang-14 libclang-rt-14-dev
BENCH_PACKAGES := $(BUILD_PACKAGES) libbenchmark-dev gnuplot-nox chromium python3-bleach wrk

# The processor bench-emulated builds for (ARCH, else arm64), and its
# sysroot, which also holds that architecture's Google Benchmark.
EMULATED_ARCH = $(or $(ARCH),arm64)
BENCH_SYSROOTS = $(SYSROOTS)/bench

# Every C++ file of the tree but the build folders.
CXX_FILES = $(shell find . \( -path './build*' -o -path ./.git \) -prune -o \
                \( -name '*.cpp' -o -name '*.h' \) -print | sort)

# Sanitizer reports end the test that caused them.
export ASAN_OPTIONS  := abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS := halt_on_error=1:print_stacktrace=1
TSAN_ENV := TSAN_OPTIONS="halt_on_error=1 suppressions=$(CURDIR)/tests/tsan.supp"

.PHONY: all build build-tests check servers demo test test-plain test-servers test-load test-asan test-tsan \
        test-portable test-package test-arch test-arch-servers test-debian13 build-tcl9 test-tcl9 test-tcl9-asan test-tcl9-tsan soak \
        shutdown-crashes install uninstall package fuzz format check-format bench bench-emulated \
        clean

all: build

# The module and the stand-in host, with only what building needs: no test
# tool and no web server. The tests' targets build the same folder with
# the tests (build-tests) and, for those, the servers.
build:
	@tools/ensure-packages $(BUILD_PACKAGES)
	@$(CROSS_STEP); set -x; \
	cmake -S . -B $(BUILD) -DBUILD_TESTING=OFF $(TCL_ARGS) $(CROSS_ARGS) $(CMAKE_ARGS)
	cmake --build $(BUILD) -j $(JOBS)

build-tests: servers
	@tools/ensure-packages $(TEST_PACKAGES)
	cmake -S . -B $(BUILD) -DBUILD_TESTING=ON $(TCL_ARGS) $(SERVER_ARGS) $(CMAKE_ARGS)
	cmake --build $(BUILD) -j $(JOBS)

# The quick loop while editing: the stand-in host's unit and script tests
# and the checks of each instruction set's object, in the plain build,
# without the servers, valgrind or the large inputs.
check:
	@tools/ensure-packages $(CHECK_PACKAGES)
	@$(CROSS_STEP); set -x; \
	cmake -S . -B $(BUILD) -DBUILD_TESTING=ON $(TCL_ARGS) $(CROSS_ARGS) $(CMAKE_ARGS)
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) -R '^(unit|script|jvhost-naviserver)\.|^module\.([a-z0-9]+_object(_debug)?|exports)$$'

servers:
	@BUILD_JOBS=$(JOBS) tools/servers $(SERVERS_BUILD) "$(SERVER_SOURCES)" "$(AOLSERVER)" "$(NAVISERVER)" \
	    $(REQUIRE_SERVERS)

demo: build
	$(EMULATOR) $(BUILD)/jvhost $(BUILD)/jvhtml.so examples/demo.tcl

# The C++ style, every test in the plain build (with valgrind and the large
# inputs), the Debian package, the build with the scalar paths alone, and
# every test again with AddressSanitizer and UndefinedBehaviorSanitizer,
# then with ThreadSanitizer; then the plain, sanitizer and thread builds
# again for Tcl 9; then the stand-in host's tests on every other processor.
test: check-format test-plain test-package test-portable test-asan test-tsan \
      test-tcl9 test-tcl9-asan test-tcl9-tsan test-arch test-arch-servers test-debian13

# Debian 13 (trixie): a root of its packages made once in DEBIAN13_ROOT
# with debootstrap (tools/debian13-root; about 800 MB, a minute), reused
# while it is the same. In it, with its GCC 14 and -Werror, the module and
# the tests for Debian's Tcl 8.6 and Tcl 9.0 (CTest label debian13),
# NaviServer 5.2.0a built on Debian's Tcl 9.0 and the real-server tests in
# it (label debian13-naviserver-tcl9), both Debian packages built there,
# installed side by side with dpkg and removed (tools/test-debian13); that
# root's lintian on the package test-package built here, and this
# machine's on those built there. The source is mounted read-only; the
# builds stay in the root. It needs root (chroot and mounts): another user
# is told so in one line, and the tests are skipped, or fail with
# REQUIRE_SERVERS=1.
DEBIAN13_ROOT ?= build-debian13/root
test-debian13:
	@if [ "$$(id -u)" -ne 0 ]; then \
	    echo "Debian 13 tests skipped: they need root (debootstrap, chroot and mounts); run make test-debian13 as root"; \
	    [ "$(REQUIRE_SERVERS)" != 1 ]; exit; fi; \
	set -x; tools/debian13-root make $(DEBIAN13_ROOT) && : >> build-gigabytes.lock && \
	tools/debian13-root run $(DEBIAN13_ROOT) . "$(SERVER_SOURCES)" \
	    /src/tools/test-debian13 $(JOBS) $(REQUIRE_SERVERS) \
	        "$(if $(filter /%,$(PACKAGE_BUILD)),,/src/$(PACKAGE_BUILD))" && \
	tools/ensure-packages lintian && \
	lintian --fail-on error,warning $(DEBIAN13_ROOT)/build/package-tcl*/*jvhtml_*.deb 2> /dev/null && \
	{ set +x; } 2> /dev/null && echo "Debian 12's lintian on the packages built in Debian 13: clean"

# NaviServer cross-built for each processor of SERVER_ARCHS (into
# SERVERS_BUILD, reused like the other servers) and run under qemu-user,
# with the module built for that processor in ARCH_BUILD/ARCH-servers: the
# real-server tests there, labelled naviserver-ARCH. Only the module is
# built; the unit tests for other processors are test-arch's. Then the
# Debian package for that processor (ARCH_BUILD/ARCH-package), checked as
# test-package checks the machine's own, and loaded into that server.
# Each processor's steps run in a subshell of their own with set -e, not as
# part of a || list, where the shell would ignore set -e and a failing test
# would pass.
SERVER_ARCHS ?= arm64 s390x
test-arch-servers:
	@tools/ensure-packages $(TEST_PACKAGES) autoconf automake
	@if [ -z "$(SERVER_SOURCES)" ]; then \
	    echo "NaviServer tests on other processors skipped: give SERVER_SOURCES=DIR (the tarballs)"; \
	    [ "$(REQUIRE_SERVERS)" != 1 ]; exit; fi; \
	status=0; for arch in $(SERVER_ARCHS); do \
	    tools/build-server naviserver-$$arch "$(SERVER_SOURCES)" $(SERVERS_BUILD) $(JOBS) || exit; \
	    prefix=$$(cd $(SERVERS_BUILD)/naviserver-$$arch/prefix && pwd); \
	    ( set -ex; \
	      cmake -S . -B $(ARCH_BUILD)/$$arch-servers $$(cat $$prefix/sysroot/$$arch/cmake-args) \
	          -DJVHTML_NAVISERVER=$$prefix $(CMAKE_ARGS); \
	      cmake --build $(ARCH_BUILD)/$$arch-servers -j $(JOBS) --target jvhtml; \
	      ctest --test-dir $(ARCH_BUILD)/$$arch-servers --output-on-failure -j $(JOBS) -L naviserver-$$arch; \
	      package=$(ARCH_BUILD)/$$arch-package; \
	      $(MAKE) --no-print-directory package ARCH=$$arch PACKAGE_BUILD=$$package JOBS=$(JOBS); \
	      JVHTML_EMULATOR=$$(pwd)/$$package/sysroot/$$arch/run \
	          tools/test-package $$package/jvhtml_*_$$arch.deb $$package/jvhost; \
	      echo "naviserver-$$arch $$prefix" > $$package/prefixes; \
	      tests/servers/check_package.sh $$package/jvhtml_*_$$arch.deb $$package/prefixes ); \
	    [ $$? -eq 0 ] || status=1; \
	done; exit $$status

# .clang-format's style: format rewrites the C++ files in it, check-format
# fails, naming the lines, when any file is not in it.
format:
	@tools/ensure-packages $(FORMAT_PACKAGES)
	clang-format-14 -i $(CXX_FILES)

check-format:
	@tools/ensure-packages $(FORMAT_PACKAGES)
	clang-format-14 --dry-run --Werror $(CXX_FILES)

test-plain: build-tests
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	@$(LOAD_FIGURES)

# Only the tests in the real servers, those on Tcl 9 with the Tcl 9 build.
test-servers: build-tests build-tcl9
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) -L 'aolserver|naviserver'
	@if [ -f $(TCL9_BUILD)/CTestTestfile.cmake ]; then set -x; \
	    ctest --test-dir $(TCL9_BUILD) --output-on-failure -j $(JOBS) -L 'naviserver-tcl9|naviserver-main'; fi

# Only the load tests: 64 connections for 20 s in each real server, all at
# once, then their figures.
LOAD_FIGURES = for f in $(BUILD)/servers-run/*.load/summary \
                        $(TCL9_BUILD)/servers-run/*.load/summary; do [ ! -f "$$f" ] || cat "$$f"; done
test-load: build-tests build-tcl9
	@status=0; ctest --test-dir $(BUILD) --output-on-failure -j 2 -L load & tests86=$$!; \
	if [ -f $(TCL9_BUILD)/CTestTestfile.cmake ]; then \
	    ctest --test-dir $(TCL9_BUILD) --output-on-failure -L load || status=1; fi; \
	wait $$tests86 || status=1; $(LOAD_FIGURES); exit $$status

# The same load for MINUTES in each real server, all at once, connection
# threads never recycled, with the server's memory sampled every minute.
soak: build-tests build-tcl9
	tools/soak $(BUILD) $(TCL9_BUILD) $(SERVER_PREFIXES) $(MINUTES)

# Starts AOLserver, sends one request and stops it, SHUTDOWN_RUNS times with
# the module and as often without, taking turns; counts the crashes after
# the server logged that it is exiting.
shutdown-crashes: build-tests
	tools/shutdown-crashes $(BUILD) $(SERVER_PREFIXES) $(SHUTDOWN_RUNS)

test-asan: servers
	@tools/ensure-packages $(TEST_PACKAGES)
	cmake -S . -B $(ASAN_BUILD) -DJVHTML_SANITIZE=address,undefined $(TCL_ARGS) $(SERVER_ARGS) \
	    $(CMAKE_ARGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

test-portable: servers
	@tools/ensure-packages $(TEST_PACKAGES)
	cmake -S . -B $(PORTABLE_BUILD) -DJVHTML_PORTABLE=ON $(TCL_ARGS) $(SERVER_ARGS) $(CMAKE_ARGS)
	cmake --build $(PORTABLE_BUILD) -j $(JOBS)
	ctest --test-dir $(PORTABLE_BUILD) --output-on-failure -j $(JOBS) -LE 'valgrind|large|load'

# For each of ARCHS, side by side: a sysroot of that architecture's Debian
# packages in SYSROOTS/ARCH (made once, like the servers' builds), the
# module, the stand-in hosts and the unit tests cross-built against its
# Tcl 8.6 in ARCH_BUILD/ARCH, and every test but the large inputs (of
# those, on the 32-bit processors, texts whose escaped form would pass 4 GiB)
# run under qemu-user (i386 natively); then what ran on each and how long
# it took. With i386, the same for i386 against Tcl 9 cross-built from its
# tarball into SERVERS_BUILD (arch-i386-tcl9), where Tcl's sizes are 32 bits.
# One processor alone: make test-arch ARCHS=arm64.
test-arch:
	@tools/ensure-packages $(CHECK_PACKAGES)
	@tcl9=; case " $(ARCHS) " in *" i386 "*) \
	    if [ -n "$(SERVER_SOURCES)" ]; then \
	        tools/build-server tcl9-i386 "$(SERVER_SOURCES)" $(SERVERS_BUILD) $(JOBS) || exit; \
	        tcl9=i386-tcl9; \
	    else echo "i386 on Tcl 9 skipped: give SERVER_SOURCES=DIR (the tarballs)"; \
	        [ "$(REQUIRE_SERVERS)" != 1 ] || exit; fi ;; esac; set -x; \
	CMAKE_ARGS="$(CMAKE_ARGS)" SERVERS=$(SERVERS_BUILD) \
	    tools/test-arch $(SYSROOTS) $(ARCH_BUILD) $(JOBS) $(ARCHS) $$tcl9

test-tsan:
	@tools/ensure-packages $(TEST_PACKAGES)
	cmake -S . -B $(TSAN_BUILD) -DJVHTML_SANITIZE=thread $(TCL_ARGS) $(CMAKE_ARGS)
	cmake --build $(TSAN_BUILD) -j $(JOBS)
	$(TSAN_ENV) ctest --test-dir $(TSAN_BUILD) --output-on-failure -j $(JOBS)

# The same for Tcl 9: the stand-in host's tests and NaviServer on Tcl 9,
# plain, with the sanitizers (in nsd too), and with ThreadSanitizer.
# TCL9_BUILD_STEP installs what the tests need, then configures and builds
# the folder $(1) with the CMake arguments $(2); without a Tcl 9 it says so
# and ends the recipe, which passes, or fails with REQUIRE_SERVERS=1.
TCL9_BUILD_STEP = tools/ensure-packages $(TEST_PACKAGES) || exit; config=$(TCL9_CONFIG); \
	if [ -z "$$config" ]; then \
	    echo "Tcl 9 tests skipped: give SERVER_SOURCES=DIR (the tarballs) or NAVISERVER= (on Tcl 9)"; \
	    [ "$(REQUIRE_SERVERS)" != 1 ]; exit; fi; \
	set -ex; cmake -S . -B $(1) -DTCL_CONFIG=$$config $(2) $(SERVER_ARGS) $(CMAKE_ARGS); \
	cmake --build $(1) -j $(JOBS)
comma := ,
build-tcl9: servers
	@$(call TCL9_BUILD_STEP,$(TCL9_BUILD),)
test-tcl9: servers
	@$(call TCL9_BUILD_STEP,$(TCL9_BUILD),); \
	ctest --test-dir $(TCL9_BUILD) --output-on-failure -j $(JOBS)
test-tcl9-asan: servers
	@$(call TCL9_BUILD_STEP,$(TCL9_ASAN_BUILD),-DJVHTML_SANITIZE=address$(comma)undefined); \
	ctest --test-dir $(TCL9_ASAN_BUILD) --output-on-failure -j $(JOBS)
test-tcl9-tsan: servers
	@$(call TCL9_BUILD_STEP,$(TCL9_TSAN_BUILD),-DJVHTML_SANITIZE=thread); \
	$(TSAN_ENV) ctest --test-dir $(TCL9_TSAN_BUILD) --output-on-failure -j $(JOBS)

# The module and its manual page into PREFIX/bin and PREFIX/share/man/mann,
# and its Tcl library (INSTALL_TCL_DIR), built on their own: installing needs neither the tests nor the host. As
# the servers' own modules do, AOLSERVER=DIR or NAVISERVER=DIR names the
# server's directory as the prefix, so the module lands in DIR/bin, built
# for the Tcl that server runs (a TCL= of another version is refused).
# make install ends with the man command that shows the manual page there.
INSTALL_PREFIX = $(abspath $(or $(AOLSERVER),$(NAVISERVER),$(PREFIX)))
# The module's Tcl library goes where the server sources a module's
# library: AOLserver's HOME/modules/tcl/jvhtml, NaviServer's HOME/tcl/jvhtml.
INSTALL_TCL_DIR = $(if $(AOLSERVER),modules/tcl/jvhtml,$(if $(NAVISERVER),tcl/jvhtml,share/jvhtml/tcl))
# A server's name given on the command line or in the environment, even
# empty (as from an unset shell variable), which then names no folder.
server_named = $(filter-out undefined default file,$(origin $(1)))
# Refuses both server names, a server's name for a folder that holds no
# such server (or for none), and an empty PREFIX, before anything is built
# or created; then configures and builds the module alone for the Tcl that
# make install builds for.
INSTALL_STEP = if [ -n "$(call server_named,AOLSERVER)" ] && [ -n "$(call server_named,NAVISERVER)" ]; then \
	    echo "make $@: give AOLSERVER or NAVISERVER, not both" >&2; exit 2; fi; \
	if [ -n "$(call server_named,AOLSERVER)" ]; then tools/server-home $@ AOLSERVER "$(AOLSERVER)" || exit; fi; \
	if [ -n "$(call server_named,NAVISERVER)" ]; then tools/server-home $@ NAVISERVER "$(NAVISERVER)" || exit; \
	elif [ -z "$(call server_named,AOLSERVER)" ] && [ -z "$(PREFIX)" ]; then \
	    echo "make $@: PREFIX= names no folder; give the folder to install into (by default /usr/local)" >&2; \
	    exit 2; fi; \
	tools/ensure-packages $(BUILD_PACKAGES) && \
	config=$$(tools/tcl-config install "$(TCL)" "$(AOLSERVER)$(NAVISERVER)") && set -x && \
	cmake -S . -B $(INSTALL_BUILD) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
	    -DTCL_CONFIG=$$config -DJVHTML_TCL_DIR=$(INSTALL_TCL_DIR) $(CMAKE_ARGS) && \
	cmake --build $(INSTALL_BUILD) -j $(JOBS) --target jvhtml
install:
	@$(INSTALL_STEP) && tools/install-tree install $(INSTALL_BUILD) "$(INSTALL_PREFIX)" && \
	{ set +x; } 2> /dev/null && man=$(INSTALL_PREFIX)/share/man && \
	if manpath 2> /dev/null | tr : '\n' | grep -qxF "$$man"; then \
	    echo "The manual page: man jvhtml"; \
	else echo "The manual page: man -M $$man jvhtml"; fi

# Removes the files that make install with the same words installed (those
# it would install now), then the folders it made, once they are empty
# (tools/install-tree), so that the server's home or PREFIX is as it was.
uninstall:
	@$(INSTALL_STEP) && tools/install-tree uninstall $(INSTALL_BUILD) "$(INSTALL_PREFIX)"

# jvhtml_VERSION_ARCH.deb, with the module in /usr/lib/MULTIARCH/jvhtml;
# dpkg-shlibdeps (dpkg-dev; CPack finds the ELF files with file) computes
# Depends:, and test-package runs lintian on the package. With ARCH, the
# package is for that processor, built against a sysroot of its own in
# PACKAGE_BUILD that holds that processor's C library's package too, whose
# symbols dpkg-shlibdeps reads (tools/debian-depends). With TCL=DIR, for
# that Tcl if it is Debian's Tcl 8.6 or 9.0, into PACKAGE_BUILD-tclX.Y: for
# Tcl 9.0 tcl9.0-jvhtml_VERSION_ARCH.deb, which installs beside jvhtml
# (Debian 13 has tcl9.0-dev; Debian 12 has no Tcl 9); any other TCL is
# refused in one line.
package:
	@tools/ensure-packages $(PACKAGE_PACKAGES)
	@config=$$(tools/tcl-config package "$(TCL)" "$(ARCH)") || exit; \
	cross_args=; [ -z "$(ARCH)" ] || \
	    cross_args=$$(tools/sysroot $(ARCH) $(PACKAGE_BUILD)/sysroot libc6) || exit; set -x; \
	cmake -S . -B $(PACKAGE_BUILD) -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
	    -DJVHTML_DEBIAN_PACKAGE=ON -DBUILD_TESTING=OFF -DTCL_CONFIG=$$config $$cross_args $(CMAKE_ARGS)
	cmake --build $(PACKAGE_BUILD) -j $(JOBS)
	cd $(PACKAGE_BUILD) && cpack -G DEB

test-package: build-tests package
	tools/test-package $(PACKAGE_BUILD)/jvhtml_*.deb $(BUILD)/jvhost
	tests/servers/check_package.sh $(PACKAGE_BUILD)/jvhtml_*.deb $(SERVER_PREFIXES) $(BUILD)/jvhost

# Each fuzz target for FUZZ_SECONDS, all at once; any finding fails.
fuzz:
	@tools/ensure-packages $(FUZZ_PACKAGES)
	CXX=clang++-14 cmake -S . -B $(FUZZ_BUILD) -DJVHTML_SANITIZE=address,undefined \
	    -DJVHTML_FUZZ=ON -DBUILD_TESTING=OFF $(CMAKE_ARGS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	tools/run-fuzzers $(FUZZ_BUILD) $(FUZZ_SECONDS) quote unquote attributes

# The routines, the commands in jvhost, the commands in each real server
# beside its own and whole pages in it under wrk, and jvhtml::sanitize
# beside DOMPurify and bleach; writes
# bench/results.md and bench/results.svg. Where the
# servers' step found a Tcl 9, BENCH_TCL9_BUILD holds the module and jvhost
# built for it: NaviServer on Tcl 9 runs that module, never the Tcl 8.6
# one, and jvhost on Tcl 9 runs the command benchmarks beside Tcl 8.6's.
# npm installs DOMPurify, the peer run in Chromium: Debian's only where
# there is none, as a Node.js of another origin brings its own.
BENCH_TCL9_BUILD ?= build-bench-tcl9
bench: servers
	@tools/ensure-packages $(BENCH_PACKAGES)
	@command -v npm > /dev/null || tools/ensure-packages npm
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DJVHTML_BENCHMARKS=ON \
	    -DBUILD_TESTING=OFF $(CMAKE_ARGS)
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	@set -e; config=$(TCL9_CONFIG); tcl9=; \
	if [ -n "$$config" ]; then \
	    tcl9=$(BENCH_TCL9_BUILD); set -x; \
	    cmake -S . -B $$tcl9 -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
	        -DTCL_CONFIG=$$config $(CMAKE_ARGS); \
	    cmake --build $$tcl9 -j $(JOBS) --target jvhtml jvhost; fi; \
	set -x; tools/run-benchmarks $(BENCH_BUILD) $(SERVER_PREFIXES) $$tcl9

# The servers' builds, the sysroots and the Debian 13 root (with its own
# builds) stay: they take a minute and rarely change.
# The routines' paths built for another processor (EMULATED_ARCH) and run
# under emulation, to show that each of its paths runs there (on arm64 the
# NEON one): an emulator's figures say nothing of a processor's speed, so
# they are printed under a line saying so and recorded nowhere.
bench-emulated:
	@tools/ensure-packages $(BUILD_PACKAGES)
	cross_args=$$(tools/sysroot $(EMULATED_ARCH) $(BENCH_SYSROOTS) libbenchmark-dev \
	    libbenchmark1debian) || exit; \
	cmake -S . -B $(EMULATED_BENCH_BUILD)/$(EMULATED_ARCH) -DCMAKE_BUILD_TYPE=Release \
	    -DJVHTML_BENCHMARKS=ON -DBUILD_TESTING=OFF $$cross_args $(CMAKE_ARGS)
	cmake --build $(EMULATED_BENCH_BUILD)/$(EMULATED_ARCH) -j $(JOBS) --target routines_bench
	@echo "EMULATED: $(EMULATED_ARCH) under qemu-user on this machine; not the processor's speed"
	$(BENCH_SYSROOTS)/$(EMULATED_ARCH)/run $(EMULATED_BENCH_BUILD)/$(EMULATED_ARCH)/routines_bench \
	    --benchmark_filter='OnPath/kind:[12]/size:(4096|1048576)/' --benchmark_min_time=0.1

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(PORTABLE_BUILD) $(FUZZ_BUILD) $(BENCH_BUILD) \
	    $(PACKAGE_BUILD) $(INSTALL_BUILD) $(TCL9_BUILD) $(TCL9_ASAN_BUILD) $(TCL9_TSAN_BUILD) \
	    $(BENCH_TCL9_BUILD) $(ARCH_BUILD) $(EMULATED_BENCH_BUILD)
