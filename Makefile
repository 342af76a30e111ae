# The two commands a player or developer needs: `make run` and `make test`.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
MEWO := $(BUILD_DIR)/src/app/mewo

.PHONY: all deps configure build run test bench format test-sanitize clean

all: build

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# A window when there is a display, else the bundled headless demo.
run: build
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then $(MEWO); else $(MEWO) --headless --demo; fi

test: build
	@cd $(BUILD_DIR) && ctest -j $(JOBS) --output-on-failure --timeout 300

bench: build
	@$(BUILD_DIR)/bench/mewo_bench --benchmark_min_time=0.5

test-sanitize: deps
	@cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMEWO_SANITIZE=ON -DMEWO_BENCH=OFF >/dev/null
	@cmake --build build-sanitize -j $(JOBS)
	@cd build-sanitize && ctest -j $(JOBS) --output-on-failure --timeout 600

format:
	@git ls-files '*.h' '*.cpp' | xargs clang-format -i

clean:
	@rm -rf $(BUILD_DIR) build-sanitize
