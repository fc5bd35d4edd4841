# Two entry points: `make run` builds and starts QDR64 on the current folder,
# `make test` builds and runs every test. Both install what is missing first.
BUILD ?= build
# The sanitizer build, where `make test` builds and runs the unit tests (scripts/sanitize-build.sh).
SANITIZE_BUILD ?= $(BUILD)-asan
JOBS ?= $(shell nproc)
# Further cache settings for the first configure of $(BUILD), e.g. CMAKE_ARGS=-DQDR_LINE_TABLES=ON,
# and for every configure of $(SANITIZE_BUILD).
CMAKE_ARGS ?=
CONFIGURE = cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS)

.PHONY: deps build sanitize-build run test bench clean

deps:
	@bash scripts/deps.sh

$(BUILD)/build.ninja:
	$(CONFIGURE)

# The programs and the tools of tests/tools (the terminal scripts' demos, the kill harness, the
# stand-ins); `cmake --build $(BUILD)` builds the unit tests there too.
build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target qdr_programs qdr_test_tools

# The unit tests with AddressSanitizer and UndefinedBehaviorSanitizer (clang 16, installed when
# missing).
sanitize-build: deps
	CMAKE_ARGS="$(CMAKE_ARGS)" JOBS=$(JOBS) bash scripts/sanitize-build.sh $(SANITIZE_BUILD) qdr_unit_tests

# The programs alone, not the tests.
run: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target qdr_programs
	$(BUILD)/qdr64 -- "$(CURDIR)"

# Every test once: the terminal scripts on the program of $(BUILD), the unit tests beside them
# under the sanitizers in $(SANITIZE_BUILD).
test: build sanitize-build
	bash scripts/test-services.sh
	bash scripts/run-tests.sh $(BUILD) $(SANITIZE_BUILD) $(JOBS)

bench:
	@bash scripts/deps.sh --bench
	cmake -S . -B $(BUILD)-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQDR_BENCH=ON -DQDR_TESTS=OFF
	cmake --build $(BUILD)-bench -j $(JOBS)

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(BUILD)-bench
