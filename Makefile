# make test   set up what is missing, then build and test the host and PowerPC
#             builds and compile the target build
# make host | ppc-sim | target   one build on its own
JOBS ?= $(shell nproc)
GENERATOR := -G Ninja
BUILD := build

.PHONY: test setup host ppc-sim target host-test ppc-sim-test clean

test: host-test ppc-sim-test target

setup:
	@bash scripts/setup.sh

$(BUILD)/host/build.ninja: | setup
	cmake -S . -B $(BUILD)/host $(GENERATOR) -DKEL_PLATFORM=host -DKEL_SANITIZE=ON

$(BUILD)/ppc-sim/build.ninja: | setup
	cmake -S . -B $(BUILD)/ppc-sim $(GENERATOR) -DKEL_PLATFORM=host \
		-DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/powerpc-linux-gnu.cmake

$(BUILD)/target/build.ninja: | setup
	cmake -S . -B $(BUILD)/target $(GENERATOR) -DKEL_PLATFORM=target -DKEL_TESTS=OFF \
		-DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/powerpc-linux-gnu.cmake

host: $(BUILD)/host/build.ninja
	cmake --build $(BUILD)/host -j $(JOBS)

ppc-sim: $(BUILD)/ppc-sim/build.ninja
	cmake --build $(BUILD)/ppc-sim -j $(JOBS)

target: $(BUILD)/target/build.ninja
	cmake --build $(BUILD)/target -j $(JOBS)

host-test: host
	ctest --test-dir $(BUILD)/host -j $(JOBS) --output-on-failure

ppc-sim-test: ppc-sim
	ctest --test-dir $(BUILD)/ppc-sim -j $(JOBS) --output-on-failure

clean:
	rm -rf $(BUILD)
