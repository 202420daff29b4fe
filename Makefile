# The front door: `make demo` and `make test` set up, build and run everything.
# Every build is a preset of CMakePresets.json; tools/run-builds configures,
# builds and tests any of them (doc/testing.md shows how).

# ARCH=arm64 (or another processor of ARCHS) builds for that processor, with
# Debian's cross compiler, against its Debian Tcl 8.6 in a sysroot made
# once, into build-ARCH; its programs run under qemu-user (i386's natively).
ARCH         ?=
PREFIX       ?= /usr/local
CMAKE_ARGS   ?=
JOBS         ?= $(shell nproc)
FUZZ_SECONDS ?= 60
MINUTES      ?= 10

# The real servers the tests also run in: built from the tarballs in
# SERVER_SOURCES (by default the project's shared copy, where there is one)
# into build-servers, or installed ones named by their prefixes. With
# REQUIRE_SERVERS=1 a missing server fails the run instead of skipping.
SHARED_SERVERS  := ../shared/servers
SERVER_SOURCES  ?= $(if $(wildcard $(SHARED_SERVERS)/SHA256SUMS),$(SHARED_SERVERS))
AOLSERVER       ?=
NAVISERVER      ?=
REQUIRE_SERVERS ?= 0

# The Tcl to build for: TCL=PREFIX (or a tclConfig.sh), by default the
# system's Tcl 8.6. make test also builds and tests everything for the
# Tcl 9 that the servers' step built from its tarball (or that an installed
# NaviServer on Tcl 9 runs).
TCL ?=
TCL_FOUND := $(if $(TCL),$(shell tools/tcl-config tcl "$(TCL)" 2>&1))
TCL_CONFIG := $(if $(TCL),$(if $(filter /%,$(firstword $(TCL_FOUND))),$(TCL_FOUND),$(error $(TCL_FOUND))))
export JOBS CMAKE_ARGS SERVER_SOURCES AOLSERVER NAVISERVER REQUIRE_SERVERS
export JVHTML_TCL_CONFIG := $(TCL_CONFIG)
# The runner is Python 3's; a machine without it is told what to install.
RUN = tools/ensure-packages python3 && tools/run-builds

# make test's builds, side by side, then those of the Debian 13 root: the
# processors other than x86-64 are Debian 12's release architectures
# besides amd64, NaviServer runs on SERVER_ARCHS too.
ARCHS        ?= arm64 armel armhf i386 mips64el ppc64el s390x
SERVER_ARCHS ?= arm64 s390x
TEST_BUILDS = plain asan tcl9-asan tcl9 portable tsan tcl9-tsan package $(ARCHS) \
              $(if $(filter i386,$(ARCHS)),i386-tcl9) $(SERVER_ARCHS:%=%-servers) $(SERVER_ARCHS:%=package-%)
TARGET_BUILD = $(or $(ARCH),plain)
ifneq ($(ARCH),$(firstword $(filter $(ARCHS),$(ARCH))))
$(error ARCH=$(ARCH) is no processor of the builds; give one of: $(ARCHS))
endif

# Every C++ file of the tree but the build folders.
CXX_FILES = $(shell find . \( -path './build*' -o -path ./.git \) -prune -o \
                \( -name '*.cpp' -o -name '*.h' \) -print | sort)

.PHONY: all build check demo test install uninstall package bench fuzz soak format check-format clean

all: build

# The module and the stand-in host, with only what building needs: no test
# tool and no web server.
build:
	@$(RUN) --no-testing $(TARGET_BUILD)

# The quick loop while editing: the stand-in host's unit and script tests
# and the checks of each instruction set's object, without the servers,
# valgrind or the large inputs.
check:
	@$(RUN) --tests '^(unit|script|jvhost-naviserver)\.|^module\.([a-z0-9]+_object(_debug)?|exports)$$' $(TARGET_BUILD)

demo:
	@$(RUN) --no-testing --demo $(TARGET_BUILD)

# The C++ style, then every build of TEST_BUILDS with its tests, then
# everything of the Debian 13 root (as root only).
test: check-format
	@$(RUN) $(TEST_BUILDS) debian13

# .clang-format's style: format rewrites the C++ files in it, check-format
# fails, naming the lines, when any file is not in it.
format:
	@tools/ensure-packages clang-format-14
	clang-format-14 -i $(CXX_FILES)

check-format:
	@tools/ensure-packages clang-format-14
	clang-format-14 --dry-run --Werror $(CXX_FILES)

# The same load as the load test for MINUTES in each real server, all at
# once, connection threads never recycled, memory sampled every minute.
soak:
	@$(RUN) --build-only plain tcl9 && tools/soak $$(tools/run-builds --dir plain) $$(tools/run-builds --dir tcl9) build-servers/prefixes $(MINUTES)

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
INSTALL_BUILD ?=
INSTALL_WORDS = $(if $(INSTALL_BUILD),--binary-dir $(INSTALL_BUILD)) install
# A server's name given on the command line or in the environment, even
# empty (as from an unset shell variable), which then names no folder.
server_named = $(filter-out undefined default file,$(origin $(1)))
# Refuses both server names, a server's name for a folder that holds no
# such server (or for none), and an empty PREFIX, before anything is built
# or created; then builds the module alone for the Tcl that make install
# builds for.
INSTALL_STEP = if [ -n "$(call server_named,AOLSERVER)" ] && [ -n "$(call server_named,NAVISERVER)" ]; then \
	    echo "make $@: give AOLSERVER or NAVISERVER, not both" >&2; exit 2; fi; \
	if [ -n "$(call server_named,AOLSERVER)" ]; then tools/server-home $@ AOLSERVER "$(AOLSERVER)" || exit; fi; \
	if [ -n "$(call server_named,NAVISERVER)" ]; then tools/server-home $@ NAVISERVER "$(NAVISERVER)" || exit; \
	elif [ -z "$(call server_named,AOLSERVER)" ] && [ -z "$(PREFIX)" ]; then \
	    echo "make $@: PREFIX= names no folder; give the folder to install into (by default /usr/local)" >&2; \
	    exit 2; fi; \
	config=$$(tools/tcl-config install "$(TCL)" "$(AOLSERVER)$(NAVISERVER)") && \
	export JVHTML_TCL_CONFIG=$$config JVHTML_TCL_DIR=$(INSTALL_TCL_DIR) && $(RUN) --no-testing $(INSTALL_WORDS) && \
	build=$$(tools/run-builds --dir $(INSTALL_WORDS))
install:
	@$(INSTALL_STEP) && tools/install-tree install $$build "$(INSTALL_PREFIX)" && \
	man=$(INSTALL_PREFIX)/share/man && \
	if manpath 2> /dev/null | tr : '\n' | grep -qxF "$$man"; then \
	    echo "The manual page: man jvhtml"; \
	else echo "The manual page: man -M $$man jvhtml"; fi

# Removes the files that make install with the same words installed (those
# it would install now), then the folders it made, once they are empty
# (tools/install-tree), so that the server's home or PREFIX is as it was.
uninstall:
	@$(INSTALL_STEP) && tools/install-tree uninstall $$build "$(INSTALL_PREFIX)"

# jvhtml_VERSION_ARCH.deb, with the module in /usr/lib/MULTIARCH/jvhtml;
# dpkg-shlibdeps (dpkg-dev; CPack finds the ELF files with file) computes
# Depends:. With ARCH, the package is for that processor, built against a
# sysroot that holds that processor's C library's package too, whose
# symbols dpkg-shlibdeps reads (tools/debian-depends). With TCL=DIR, for
# that Tcl if it is Debian's Tcl 8.6 or 9.0, into build-package-tclX.Y: for
# Tcl 9.0 tcl9.0-jvhtml_VERSION_ARCH.deb, which installs beside jvhtml
# (Debian 13 has tcl9.0-dev; Debian 12 has no Tcl 9); any other TCL is
# refused in one line. PACKAGE_BUILD=DIR builds in DIR instead.
PACKAGE_BUILD ?=
package:
	@config=$$(tools/tcl-config package "$(TCL)" "$(ARCH)") && export JVHTML_TCL_CONFIG=$$config \
	JVHTML_TCL_SUFFIX=$(if $(TCL),-tcl$$(tools/tcl-config version $$config)) && \
	$(RUN) --no-testing $(if $(PACKAGE_BUILD),--binary-dir $(PACKAGE_BUILD)) package$(if $(ARCH),-$(ARCH))

# Each fuzz target for FUZZ_SECONDS, all at once; any finding fails.
fuzz:
	@$(RUN) fuzz && tools/run-fuzzers $$(tools/run-builds --dir fuzz) $(FUZZ_SECONDS) quote unquote attributes

# The routines, the commands in jvhost and in each real server, whole pages
# under wrk, and jvhtml::sanitize beside DOMPurify (npm) and bleach; writes
# bench/results.md and bench/results.svg (bench/README.md).
bench:
	@command -v npm > /dev/null || tools/ensure-packages npm
	@$(RUN) bench bench-tcl9 && tools/run-benchmarks $$(tools/run-builds --dir bench) build-servers/prefixes \
	    $$(tcl9=$$(tools/run-builds --dir bench-tcl9); [ ! -x $$tcl9/jvhost ] || echo $$tcl9)

# The servers' builds, the sysroots and the Debian 13 root (with its own
# builds) stay: they take a minute and rarely change.
clean:
	@$(RUN) --clean
