# The two commands a player or developer needs: `make run` and `make test`.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
MEWO := $(BUILD_DIR)/src/app/mewo

.PHONY: all deps configure build run test bench bench-window bench-memory format format-check test-sanitize fuzz soak sweep clean

all: build

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMEWO_WERROR=ON >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# A window when there is a display, else (or when it cannot be opened) the bundled demo, headless,
# on a scratch data directory: the game decides that itself.
# ARGS="..." passes options to the game (make run ARGS="--seed 3 --seconds 20").
run: build
	@$(MEWO) $(ARGS)

# The tests' scratch folders go to a temporary directory of their own, which must be empty again
# when they are done: a test that leaves something behind fails the run.
TEST_TMP = $(abspath $(BUILD_DIR))/test-tmp
test: build
	@rm -rf $(TEST_TMP) && mkdir -p $(TEST_TMP)
	@cd $(BUILD_DIR) && TMPDIR=$(TEST_TMP) ctest -j $(JOBS) --output-on-failure --timeout 300
	@if [ -n "$$(ls -A $(TEST_TMP))" ]; then \
		echo "make test: the tests left these behind in $(TEST_TMP):"; ls -A $(TEST_TMP); exit 1; fi

bench: build
	@$(BUILD_DIR)/bench/mewo_bench --benchmark_min_time=0.5

# The house drawn in a 1280x720 window on a virtual display, alone and with 10,000 puddles.
bench-window: build
	@xvfb-run -a -s "-screen 0 1280x720x24 -nolisten tcp" $(BUILD_DIR)/bench/mewo_window_bench --benchmark_filter=BM_Window

# Peak memory of the game playing the house, headless and in a window (scripts/bench-memory.sh).
bench-memory: build
	@bash scripts/bench-memory.sh $(BUILD_DIR)

# Every test under AddressSanitizer and UndefinedBehaviorSanitizer. Leaks that belong to the
# system's GL driver and font libraries are suppressed in tests/lsan.supp (each entry says why).
# tests/reliability/keep_modules.c is preloaded so that those libraries are still loaded (and
# named in the report) at exit; preloading it first is why the link-order check is off. The leak
# scan's walk of dynamic TLS reads a bogus block under this glibc (a crash of its tracer in the
# window tests), so __tls_get_addr is not intercepted: only TLS of run-time-loaded libraries,
# none of ours, goes unscanned.
SANITIZE_ENV := ASAN_OPTIONS=detect_leaks=1:verify_asan_link_order=0:detect_stack_use_after_return=1:intercept_tls_get_addr=0 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
	LD_PRELOAD=$(CURDIR)/build-sanitize/tests/reliability/libmewo_keep_modules.so

test-sanitize: deps
	@cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMEWO_WERROR=ON -DMEWO_SANITIZE=ON -DMEWO_BENCH=OFF >/dev/null
	@cmake --build build-sanitize -j $(JOBS)
	@cd build-sanitize && $(SANITIZE_ENV) ctest -j $(JOBS) --output-on-failure --timeout 600

# libFuzzer on the scene-data loader and the script parser: a clang build of its own, then
# FUZZ_SECONDS of fuzzing per target; new inputs collect in build-fuzz/fuzz/corpus_<target>, and
# a crash leaves its input in build-fuzz/fuzz/ (copy it to fuzz/regressions/<target>/ once fixed).
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 300
# UBSan reports abort (-fno-sanitize-recover, halt_on_error), so libFuzzer counts each as a crash
# and keeps its input; a report that only printed would go uncounted.
FUZZ_FLAGS := -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function -fno-sanitize-recover=undefined \
	-fno-omit-frame-pointer
FUZZ_ENV := ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:print_stacktrace=1
fuzz: deps
	@cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMEWO_BENCH=OFF -DMEWO_WERROR=OFF \
		-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DMEWO_FUZZ=ON "-DCMAKE_CXX_FLAGS=$(FUZZ_FLAGS)" \
		"-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined" \
		"-DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=address,undefined" >/dev/null
	@cmake --build $(FUZZ_DIR) -j $(JOBS) --target fuzz_scene_loader fuzz_script
	@cd $(FUZZ_DIR)/fuzz && $(FUZZ_ENV) ./fuzz_scene_loader -max_total_time=$(FUZZ_SECONDS) \
		-timeout=10 -rss_limit_mb=4096 -print_final_stats=1 corpus_scene_loader \
		$(CURDIR)/assets/scenes $(CURDIR)/assets/templates $(CURDIR)/fuzz/regressions/scene_loader
	@cd $(FUZZ_DIR)/fuzz && $(FUZZ_ENV) ./fuzz_script -max_total_time=$(FUZZ_SECONDS) \
		-timeout=10 -rss_limit_mb=4096 -print_final_stats=1 corpus_script \
		$(CURDIR)/tests/e2e seeds_script $(CURDIR)/fuzz/regressions/script

# Everything the cat can fling, dropped and flung from every pick spot and wall of the house in
# every direction and at every pitch, and carried into every wall (make test runs a sample).
sweep: build
	@MEWO_HOLDS_SWEEP=full $(BUILD_DIR)/tests/house/house_holds_tests --gtest_filter='*Flung*:*Carries*'

# Two hours of headless play with random inputs, network flaps and ad faults (see tests/soak).
SOAK_SECONDS ?= 7200
SOAK_SEED ?= 1
soak: build
	@$(BUILD_DIR)/tests/soak/mewo_soak --play-seconds $(SOAK_SECONDS) --seed $(SOAK_SEED) \
		--samples $(BUILD_DIR)/soak-samples.csv

# The tree is kept as .clang-format says: `make format` rewrites the sources in place, and
# `make format-check` (run by CI) fails, naming each file and line, when it would change anything.
FORMAT_SOURCES = git ls-files '*.h' '*.cpp' '*.c'
format: deps
	@$(FORMAT_SOURCES) | xargs clang-format -i

format-check: deps
	@$(FORMAT_SOURCES) | xargs clang-format --dry-run --Werror \
		|| { echo "format-check: the files above are not formatted; 'make format' fixes them"; exit 1; }

clean:
	@rm -rf $(BUILD_DIR) build-sanitize $(FUZZ_DIR)
