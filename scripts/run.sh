#!/usr/bin/env bash
# Builds the stand-in host and the add-on module when needed and starts the host with the add-on
# registered, on the default database in the user's data folder (created on first start).
#   BUILD_DIR       build tree (default: build; a relative one is taken in the repository)
#   RUN_SKIP_BUILD  1: use the build tree as it is
# Arguments are passed to the host: a database file, --smoke to quit once the window is shown, or --import
# to import agency files without a window (--help prints the usage). Paths among them mean what they mean
# in the folder the script is run from. The window needs a display; without one the host says so and ends
# with exit code 3 (QT_QPA_PLATFORM=offscreen with --smoke, and --import, need none). The host's texts
# name this script as it was typed (KORVAN_HOST_COMMAND), the command the user has.
set -euo pipefail
# CDPATH left out: with it cd may print the folder it found, which would become part of the path.
repository=$(CDPATH='' cd -- "$(dirname -- "$0")/.." && pwd)

build_dir=${BUILD_DIR:-build}
case $build_dir in
  /*) ;;
  *) build_dir=$repository/$build_dir ;;
esac
if [ "${RUN_SKIP_BUILD:-0}" != "1" ]; then
  if [ ! -f "$build_dir/CMakeCache.txt" ]; then
    cmake -S "$repository" -B "$build_dir" -G Ninja
  fi
  cmake --build "$build_dir" -j "${JOBS:-$(nproc)}" --target korvan-host Parvek KorvanGdal
fi

export KORVAN_HOST_COMMAND="bash $(printf '%q' "$0")"
exec "$build_dir/host/korvan-host" --register "$build_dir/module/Parvek.so" "$@"
