# The front door: `make demo` and `make test` set up, build and run everything.

BUILD      ?= build
CMAKE_ARGS ?=
JOBS       ?= $(shell nproc)

BUILD_PACKAGES := g++ make cmake tcl8.6-dev binutils
TEST_PACKAGES  := $(BUILD_PACKAGES) libgtest-dev googletest

.PHONY: all build demo test packages test-packages clean

all: build

packages:
	@tools/ensure-packages $(BUILD_PACKAGES)

test-packages:
	@tools/ensure-packages $(TEST_PACKAGES)

build: test-packages
	cmake -S . -B $(BUILD) $(CMAKE_ARGS)
	cmake --build $(BUILD) -j $(JOBS)

demo: build
	$(BUILD)/jvhost $(BUILD)/jvhtml.so examples/demo.tcl

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD)
