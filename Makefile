# Two entry points: `make run` builds and starts QDR64 on the current folder,
# `make test` builds and runs every test. Both install what is missing first.
BUILD ?= build
JOBS ?= $(shell nproc)
# Further cache settings for the first configure of $(BUILD), e.g. CMAKE_ARGS=-DQDR_LINE_TABLES=ON.
CMAKE_ARGS ?=
CONFIGURE = cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS)

.PHONY: deps build run test bench clean

deps:
	@bash scripts/deps.sh

$(BUILD)/build.ninja:
	$(CONFIGURE)

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

# The programs alone, not the tests.
run: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target qdr_programs
	$(BUILD)/qdr64 -- "$(CURDIR)"

# Two jobs more than processors: the terminal scripts run two at a time (tests/terminals.json) and
# mostly wait for the screen, so the unit tests keep every processor busy beside them.
test: build
	bash scripts/test-services.sh
	cd $(BUILD) && ctest --output-on-failure --resource-spec-file tests/terminals.json -j $$(($(JOBS) + 2))

bench:
	@bash scripts/deps.sh --bench
	cmake -S . -B $(BUILD)-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQDR_BENCH=ON -DQDR_TESTS=OFF
	cmake --build $(BUILD)-bench -j $(JOBS)

clean:
	rm -rf $(BUILD) $(BUILD)-bench
