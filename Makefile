# make run   builds everything and starts the overlay (under a virtual display when there is none)
# make test  builds everything and runs every test suite
# make bench runs the benchmarks; IDLE_MINUTES=130 makes the overlay's idle run the two-hour
#            check of its growth
BUILD_DIR := build
JOBS := $(shell nproc)

.PHONY: run test build deps web native bench clean

run: build
	bash scripts/run.sh

test: build
	bash scripts/test.sh

build: native

deps:
	bash scripts/install-deps.sh

web: deps
	cd web && npm run --silent build

native: web
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD_DIR) -j $(JOBS)

bench: build
	bash scripts/bench.sh $(if $(IDLE_MINUTES),--idle-minutes $(IDLE_MINUTES))

clean:
	rm -rf $(BUILD_DIR) web/dist
