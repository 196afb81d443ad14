#!/usr/bin/env bash
# Builds the stand-in host and the add-on module when needed and starts the host with the add-on
# registered, on the default database in the user's data folder (created on first start).
#   BUILD_DIR       build tree (default: build)
#   RUN_SKIP_BUILD  1: use the build tree as it is
# Arguments are passed to the host: a database file, --smoke to quit once the window is shown, or --import
# to import agency files without a window (korvan-host --help). The window needs a display; without one the
# host says so and ends with exit code 3 (QT_QPA_PLATFORM=offscreen with --smoke, and --import, need none).
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${BUILD_DIR:-build}
if [ "${RUN_SKIP_BUILD:-0}" != "1" ]; then
  if [ ! -f "$build_dir/CMakeCache.txt" ]; then
    cmake -S . -B "$build_dir" -G Ninja
  fi
  cmake --build "$build_dir" -j "${JOBS:-$(nproc)}" --target korvan-host Parvek KorvanGdal
fi

module="$build_dir/module/Parvek.so"
exec "$build_dir/host/korvan-host" --register "$module" "$@"
