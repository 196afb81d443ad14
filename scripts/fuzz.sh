#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer and UndefinedBehaviorSanitizer, a build tree of
# their own) and runs each for SECONDS (default 60), a few at a time.
#   scripts/fuzz.sh [SECONDS]
#   FUZZ_TARGETS    targets to run, e.g. "json bson" (default: every target)
#   FUZZ_PARALLEL   targets running at once (default 3)
#   FUZZ_SEED_ONLY  1: run each target once over its seed corpus and stop (no fuzzing; the CI step)
#   BUILD_DIR       build tree (default build-fuzz)
#   FUZZ_OUT        folder of the run: working corpora, logs, crash inputs (default $BUILD_DIR/fuzz-out)
#   JOBS            compile jobs (default 3)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
build_dir=${BUILD_DIR:-build-fuzz}
out=${FUZZ_OUT:-$build_dir/fuzz-out}
parallel=${FUZZ_PARALLEL:-3}
seed_only=${FUZZ_SEED_ONLY:-0}
jobs=${JOBS:-3}
all_targets=(talmir_stream talmir_file contour_streams bson json host_serial mif_mid mif_pair zip_geometry korvancs
             parvek_cfg settings_xml districts_csv contour_xml xml_skim transform_clipboard gis_configuration vect_image korvan_binary korvan_bson
             host_sys_data host_store host_areas gpkg_srs gpkg_geometry gpkg_index registry_file proj_definition)
read -r -a targets <<< "${FUZZ_TARGETS:-${all_targets[*]}}"

launcher=()
if command -v ccache > /dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" \
  -DQEL_BUILD_FUZZ=ON -DQEL_BUILD_TESTS=OFF -DQEL_BUILD_BENCH=OFF > /dev/null
cmake --build "$build_dir" -j "$jobs" --target $(printf 'fuzz_%s ' "${targets[@]}")

# The seed corpus of a target (both agency targets share one) and its dictionary.
corpus_of() {
  case "$1" in
    talmir_stream | talmir_file) echo fuzz/corpus/talmir ;;
    *) echo "fuzz/corpus/$1" ;;
  esac
}
dict_of() {
  case "$1" in
    talmir_stream | talmir_file | parvek_cfg | settings_xml | contour_xml | xml_skim | gis_configuration) echo "-dict=fuzz/xml.dict" ;;
  esac
}

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
crashes="$out/crashes"
mkdir -p "$crashes" "$out/logs"
common=(-rss_limit_mb=2048 -malloc_limit_mb=1024 -timeout=30 -print_final_stats=1)

run() {
  local target=$1 exe="$build_dir/fuzz/fuzz_$1" seeds log="$out/logs/$1.log"
  seeds=$(corpus_of "$target")
  if [ "$seed_only" = "1" ]; then
    "$exe" "${common[@]}" "-artifact_prefix=$crashes/$target-" -runs=0 $(dict_of "$target") "$seeds" > "$log" 2>&1
  else
    # New inputs go to the working corpus; the seeds in the repository stay as they are.
    mkdir -p "$out/corpus/$target"
    "$exe" "${common[@]}" "-artifact_prefix=$crashes/$target-" -max_total_time="$seconds" $(dict_of "$target") \
      "$out/corpus/$target" "$seeds" > "$log" 2>&1
  fi
}

failed=()
pids=()
names=()
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n || true; done
  run "$target" &
  pids+=($!)
  names+=("$target")
done
for i in "${!pids[@]}"; do
  if ! wait "${pids[$i]}"; then failed+=("${names[$i]}"); fi
done

# Executions and coverage of each target, from libFuzzer's final statistics and last status line.
printf '%-20s %12s %8s %8s %8s  %s\n' target executions cov ft corpus result | tee "$out/summary.txt"
for target in "${targets[@]}"; do
  log="$out/logs/$target.log"
  runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*$' || true)
  status=$(grep -E '^#[0-9]+' "$log" | tail -1 || true)
  cov=$(grep -o 'cov: [0-9]*' <<< "$status" | grep -o '[0-9]*' || true)
  ft=$(grep -o 'ft: [0-9]*' <<< "$status" | grep -o '[0-9]*' || true)
  corp=$(grep -o 'corp: [0-9]*' <<< "$status" | grep -o '[0-9]*' || true)
  result=ok
  for f in "${failed[@]}"; do [ "$f" = "$target" ] && result="FAILED (see $log)"; done
  printf '%-20s %12s %8s %8s %8s  %s\n' "$target" "${runs:--}" "${cov:--}" "${ft:--}" "${corp:--}" "$result" \
    | tee -a "$out/summary.txt"
done
echo "Crash inputs (if any): $crashes"
[ ${#failed[@]} -eq 0 ]
