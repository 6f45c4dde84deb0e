# Front door of the project. `make run` and `make test` install what they
# need first (scripts/install-deps.sh), so both work from a fresh clone.

BUILD ?= build
BUILD_ASAN ?= build-asan
BUILD_TSAN ?= build-tsan
# Benchmarks build optimised in a directory of their own, whatever BUILD is.
BUILD_BENCH ?= build-bench
BENCH_ARGS ?= --benchmark_repetitions=5
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
GENERATOR := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")

export QT_QPA_PLATFORM ?= offscreen

.PHONY: deps configure build run test asan-test tsan-test tidy bench package docs format format-check clean

deps:
	@bash scripts/install-deps.sh

configure: deps
	@test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) $(GENERATOR) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Only what the demo needs (the component, the Qt runtime, belvane-quote and
# the sample catalogue): the tests and benchmarks wait for `make test`.
run: configure
	cmake --build $(BUILD) -j $(JOBS) --target belvane-quote
	@bash scripts/run-demo.sh $(BUILD)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

asan-test: deps
	@test -f $(BUILD_ASAN)/CMakeCache.txt || cmake -S . -B $(BUILD_ASAN) $(GENERATOR) \
	  -DCMAKE_BUILD_TYPE=Debug -DBELVANE_SANITIZE=ON -DBELVANE_WERROR=ON -DBELVANE_BUILD_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD_ASAN) -j $(JOBS)
	cd $(BUILD_ASAN) && ASAN_OPTIONS=detect_leaks=1 \
	  LSAN_OPTIONS=suppressions=$(abspath scripts/lsan.supp):print_suppressions=0 \
	  ctest --output-on-failure -j $(JOBS)

# ThreadSanitizer over the tests labelled "threads" (the catalogue's reader
# thread, the lease renewal thread, the stores used from many threads at
# once). Only the programs those tests run are built, without Qt.
TSAN_TARGETS := test_catalogue test_catalogue_pg belvane test_quote_store test_quote_store_pg \
  test_quote_store_faults quote_load
tsan-test: deps
	@test -f $(BUILD_TSAN)/CMakeCache.txt || cmake -S . -B $(BUILD_TSAN) $(GENERATOR) \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBELVANE_TSAN=ON -DBELVANE_WERROR=ON \
	  -DBELVANE_BUILD_BENCH=OFF -DBELVANE_BUILD_QT=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD_TSAN) -j $(JOBS) --target $(TSAN_TARGETS)
	cd $(BUILD_TSAN) && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
	  ctest --output-on-failure -j $(JOBS) -L threads

# clang-tidy (the checks of .clang-tidy) over src/ and apps/ as $(BUILD)
# compiles them; only the files changed since they last passed.
tidy: build
	bash scripts/tidy.sh $(BUILD) $(JOBS)

# Every benchmark program, then one table of every goal (each ratio against a
# baseline measured in the same program run). BENCH_RUNS=3 runs the whole set
# three times over; the table is then the last run's, with each goal's range
# of ratios and the count of runs in which it held.
BENCH_RUNS ?= 1
bench: deps
	@test -f $(BUILD_BENCH)/CMakeCache.txt || cmake -S . -B $(BUILD_BENCH) $(GENERATOR) \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBELVANE_BUILD_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD_BENCH) -j $(JOBS)
	@rm -f $(BUILD_BENCH)/bench-goals*.tsv
	@set -e; for run in $$(seq 1 $(BENCH_RUNS)); do \
	  for b in $(BUILD_BENCH)/bench/*/bench_*; do \
	    if test -x $$b; then echo "== run $$run of $(BENCH_RUNS): $$b"; \
	      BELVANE_BENCH_GOALS=$(abspath $(BUILD_BENCH))/bench-goals-$$run.tsv $$b $(BENCH_ARGS); fi; done; \
	done
	@echo; bash scripts/bench-summary.sh $(BUILD_BENCH)/bench-goals-*.tsv

# Debian packages (belvane, belvane-dev) in $(BUILD)/packages/. The tree is
# configured for /usr, where the packages install, and only what they hold
# is built, so an already-built tree (BUILD=build-ci) is packaged at once.
PACKAGE_TARGETS := belvane belvane-quote belvane_component belvane_qt_component sample_catalogue \
  manpages docs icons
package: configure
	cmake -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target $(PACKAGE_TARGETS)
	@cd $(BUILD) && { cpack -G DEB >cpack.log 2>&1 || { cat cpack.log; exit 1; }; }
	@ls -l $(BUILD)/packages/*.deb

# The API reference of the public headers, in $(BUILD)/docs/html/.
docs: configure
	cmake --build $(BUILD) --target docs
	@echo "API reference: $(BUILD)/docs/html/index.html"

format:
	find src apps tests bench examples fuzz -name '*.cpp' -o -name '*.hpp' 2>/dev/null | xargs clang-format -i

format-check:
	find src apps tests bench examples fuzz -name '*.cpp' -o -name '*.hpp' 2>/dev/null | xargs clang-format --dry-run --Werror

clean:
	rm -rf $(BUILD) $(BUILD_ASAN) $(BUILD_BENCH)
