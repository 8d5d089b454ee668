# make test   set up what is missing, check the sources' format, then build and
#             test the host build, the ThreadSanitizer build and the PowerPC build,
#             compile the target build and, where clang is present, run each fuzzer briefly
# make format | format-check   format the sources as .clang-format says, or only check
# make host | tsan | ppc-sim | target   one build on its own
# make fuzz   run each fuzzer for FUZZ_SECONDS (clang)
# make run | run-ppc   the unit on the simulated board, host or PowerPC build;
#             with RACK=racks/cascade3.rack the units of a rack
# make client ARGS="find" [UNIT=N]   the client, in the client end of a running unit's network
#             (UNIT: a rack's unit N, at 10.77.0.N)
# make plug PORT=129 | unplug PORT=129 | route DOV=1 CIP=129 | unroute DOV=1 | matrix
#             | fault PORT=129 FAULT="drop 5" | ...   cables, routes and faults of a running
#             board, answered here (UNIT=N: of a rack's unit N; CIP=3:129: a computer on unit 3)
# make upgrade-files [UNIT=N]   sample upgrade files in a running board's upload folder
JOBS ?= $(shell nproc)
GENERATOR := -G Ninja
BUILD := build

FUZZ_SECONDS ?= 60
HAVE_CLANG := $(shell command -v clang++ >/dev/null 2>&1 && echo yes)

.PHONY: test setup format format-check host tsan ppc-sim target host-test tsan-test ppc-sim-test fuzz-build fuzz-smoke fuzz clean
.PHONY: run run-ppc client plug unplug route ask answer add unlock unroute matrix fault events pod granted rename
.PHONY: upgrade-files

test: format-check host-test tsan-test ppc-sim-test target $(if $(HAVE_CLANG),fuzz-smoke)

setup:
	@bash scripts/setup.sh

$(BUILD)/host/build.ninja: | setup
	cmake -S . -B $(BUILD)/host $(GENERATOR) -DKEL_PLATFORM=host -DKEL_SANITIZE=ON

$(BUILD)/tsan/build.ninja: | setup
	cmake -S . -B $(BUILD)/tsan $(GENERATOR) -DKEL_PLATFORM=host -DKEL_TSAN=ON \
		-DCMAKE_BUILD_TYPE=RelWithDebInfo

$(BUILD)/ppc-sim/build.ninja: | setup
	cmake -S . -B $(BUILD)/ppc-sim $(GENERATOR) -DKEL_PLATFORM=host \
		-DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/powerpc-linux-gnu.cmake

$(BUILD)/target/build.ninja: | setup
	cmake -S . -B $(BUILD)/target $(GENERATOR) -DKEL_PLATFORM=target -DKEL_TESTS=OFF \
		-DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/powerpc-linux-gnu.cmake

$(BUILD)/fuzz/build.ninja: | setup
	cmake -S . -B $(BUILD)/fuzz $(GENERATOR) -DKEL_PLATFORM=host -DKEL_TESTS=OFF -DKEL_FUZZ=ON \
		-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++

# The project's own sources, wherever they lie (not the build folders).
SOURCES = $(shell find . -path ./$(BUILD) -prune -o -path './.*' -prune -o \
	\( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) -print)

format: | setup
	@clang-format -i $(SOURCES)

format-check: | setup
	@clang-format --dry-run --Werror $(SOURCES) && echo "format-check: the sources keep .clang-format"

host: $(BUILD)/host/build.ninja
	cmake --build $(BUILD)/host -j $(JOBS)

tsan: $(BUILD)/tsan/build.ninja
	cmake --build $(BUILD)/tsan -j $(JOBS)

ppc-sim: $(BUILD)/ppc-sim/build.ninja
	cmake --build $(BUILD)/ppc-sim -j $(JOBS)

target: $(BUILD)/target/build.ninja
	cmake --build $(BUILD)/target -j $(JOBS)

host-test: host
	ctest --test-dir $(BUILD)/host -j $(JOBS) --output-on-failure

# The power-cut sweeps (label sweep) run on one thread: the other builds run
# them, ThreadSanitizer would only make them slow.
tsan-test: tsan
	ctest --test-dir $(BUILD)/tsan -j $(JOBS) --output-on-failure --label-exclude sweep

ppc-sim-test: ppc-sim
	ctest --test-dir $(BUILD)/ppc-sim -j $(JOBS) --output-on-failure

fuzz-build: $(BUILD)/fuzz/build.ninja
	cmake --build $(BUILD)/fuzz -j $(JOBS) --target kel_fuzzers

fuzz-smoke: fuzz-build
	ctest --test-dir $(BUILD)/fuzz -j $(JOBS) --output-on-failure

fuzz: fuzz-build
	KEL_FUZZ_SECONDS=$(FUZZ_SECONDS) ctest --test-dir $(BUILD)/fuzz --output-on-failure \
		--timeout $$(($(FUZZ_SECONDS) + 120))

# The state of `make run` (the board root is its board/ folder) and how the
# PowerPC build's programs run, as the toolchain file runs its tests.
RUN_DIR ?= $(BUILD)/run
PPC_EMULATOR := qemu-ppc -L /usr/powerpc-linux-gnu
# One unit, or the rack a RACK file describes.
LAUNCHER = $(if $(RACK),scripts/run-rack.sh $(RACK),scripts/run-unit.sh)
CONTROL = KEL_RUN_DIR=$(RUN_DIR) KEL_UNIT=$(UNIT) scripts/unit-control.sh
# A board command stops, naming the variable, when one it needs is not set.
EXAMPLE_PORT := PORT=129
EXAMPLE_DOV := DOV=1
EXAMPLE_CIP := CIP=129, or CIP=3:129 for unit 3's computer in a rack
EXAMPLE_FAULT := FAULT="drop 5" (or "corrupt 5", "delay 30", clear)
EXAMPLE_NAME := NAME="Build Server"
need = $(foreach v,$(1),$(if $(strip $($(v))),,$(error make $@: $(v) is missing, e.g. $(EXAMPLE_$(v)))))

run: $(BUILD)/host/build.ninja
	cmake --build $(BUILD)/host -j $(JOBS) --target kelapp kelclient
	KEL_RUN_DIR=$(RUN_DIR) $(LAUNCHER) $(BUILD)/host/startup/kelapp

run-ppc: $(BUILD)/ppc-sim/build.ninja $(BUILD)/host/build.ninja
	cmake --build $(BUILD)/ppc-sim -j $(JOBS) --target kelapp
	cmake --build $(BUILD)/host -j $(JOBS) --target kelclient
	KEL_RUN_DIR=$(RUN_DIR) $(LAUNCHER) $(PPC_EMULATOR) $(BUILD)/ppc-sim/startup/kelapp

client:
	@KEL_RUN_DIR=$(RUN_DIR) scripts/unit-client.sh $(BUILD)/host/sim/client/kelclient \
		$(if $(UNIT),--unit 10.77.0.$(UNIT)) $(ARGS)

plug unplug:
	@$(call need,PORT)$(CONTROL) $@ $(PORT)

route ask:
	@$(call need,DOV CIP)$(CONTROL) $@ $(DOV) $(CIP)

answer add unlock unroute events pod granted:
	@$(call need,DOV)$(CONTROL) $@ $(DOV)

matrix:
	@$(CONTROL) matrix

fault:
	@$(call need,PORT FAULT)$(CONTROL) fault $(PORT) $(FAULT)

rename:
	@$(call need,DOV CIP NAME)$(CONTROL) rename $(DOV) $(CIP) $(NAME)

# A station image, a pod archive and the unit's kernel and ramdisk, valid for
# this build, in the upload folder of the run's board (UNIT=N: a rack's unit N).
upgrade-files: $(BUILD)/host/build.ninja
	cmake --build $(BUILD)/host -j $(JOBS) --target upgrade_files
	$(BUILD)/host/sim/run/upgrade_files $(RUN_DIR)/$(if $(UNIT),unit$(UNIT),board)/home/adminupgrade_user

clean:
	rm -rf $(BUILD)
