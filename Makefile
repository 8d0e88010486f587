# make run   builds the program and its page, then starts the overlay (under a virtual display
#            when there is none); with nothing changed it builds nothing and starts at once
# make test  builds everything (the program, every test and benchmark program, the fuzz targets)
#            and runs every test suite
# make bench runs the benchmarks; IDLE_MINUTES=130 makes the overlay's idle run the two-hour
#            check of its growth
BUILD_DIR := build
JOBS := $(shell nproc)
# A build folder configured for make runs make again underneath; its "Entering directory" lines say
# nothing here.
MAKEFLAGS += --no-print-directory

.PHONY: run test build program deps web configure bench clean

run: program
	bash scripts/run.sh

test: build
	bash scripts/test.sh

# Everything the tests and benchmarks need.
build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# Only what `make run` starts.
program: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target pivra

deps:
	bash scripts/install-deps.sh

# Skipped when nothing the page is built from changed.
web: deps
	bash scripts/build-web.sh

# Once per build folder (again when the last one stopped half-way): later builds configure again
# by themselves when a CMake file, the configuration or the list of web/dist's files changes.
# Ninja, because its check of a build with nothing to do is one process (under a second on a loaded
# machine, where make's many take many seconds); a folder configured for make before stays so.
configure: web
	@if [ ! -f $(BUILD_DIR)/CMakeCache.txt ] || { [ ! -f $(BUILD_DIR)/Makefile ] && [ ! -f $(BUILD_DIR)/build.ninja ]; }; then \
	  if [ -f $(BUILD_DIR)/CMakeCache.txt ]; then generator=; else generator="-G Ninja"; fi; \
	  cmake -S . -B $(BUILD_DIR) $$generator -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null; fi

bench: build
	bash scripts/bench.sh $(if $(IDLE_MINUTES),--idle-minutes $(IDLE_MINUTES))

clean:
	rm -rf $(BUILD_DIR) web/dist web/node_modules/.dist-inputs
