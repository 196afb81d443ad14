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
  # System libraries' own leaks at exit are not ours.
  export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp}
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
