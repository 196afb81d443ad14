#!/usr/bin/env bash
# Checks the include layers, then configures, builds and runs every test through CTest.
#   SANITIZE=1  build with AddressSanitizer and UndefinedBehaviorSanitizer (separate build tree)
#   BUILD_DIR   build tree (default: build, or build-asan with SANITIZE=1)
set -euo pipefail
cd "$(dirname "$0")/.."

sanitize=${SANITIZE:-0}
if [ "$sanitize" = "1" ]; then
  build_dir=${BUILD_DIR:-build-asan}
  extra=(-DQEL_SANITIZE=ON)
  # Options given from outside come last and win. System libraries' own leaks at exit are not ours (the
  # path quoted, as a space would end it); the list of suppressions used is not printed, as it would join
  # the standard error of the programs the tests run and compare.
  export LSAN_OPTIONS="suppressions=\"$PWD/tests/lsan.supp\":print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
  # GCC 12's runtime takes some dynamic TLS blocks of libraries loaded at run time (GDAL behind the bridge)
  # for blocks of an old glibc layout, and its leak check then crashes at exit; those blocks stay unscanned.
  export ASAN_OPTIONS="intercept_tls_get_addr=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
else
  build_dir=${BUILD_DIR:-build}
  extra=()
fi
jobs=${JOBS:-$(nproc)}

scripts/check-layers.sh

cmake -S . -B "$build_dir" -G Ninja "${extra[@]}"
cmake --build "$build_dir" -j "$jobs"
ctest --test-dir "$build_dir" --output-on-failure -j "$jobs"

# Fuzz targets (clang, sanitizers, build tree of their own): one pass over each seed corpus, no fuzzing, so
# inputs kept as regression fixtures keep passing. FUZZ=0 leaves it out.
if [ "${FUZZ:-1}" = "1" ]; then
  FUZZ_SEED_ONLY=1 JOBS="$jobs" BUILD_DIR=build-fuzz scripts/fuzz.sh
fi
