#!/usr/bin/env bash
# Installs the Debian packages ZEPRA needs when they are missing, then
# configures and builds into build/ (executables in build/bin/).
#
#   scripts/setup.sh [--program] [CMAKE-ARGS...]
#
# --program builds the three executables alone, with only the packages
# they need to build and run; without it everything is built: tests,
# benchmarks and the fuzz targets' replays. JOBS sets the build's
# parallelism (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."

program_only=0
if [ "${1:-}" = "--program" ]; then
  program_only=1
  shift
fi

packages=(
  build-essential cmake pkg-config          # compiler and build
  libncurses-dev libarchive-dev              # terminal, zepracmd's archive reader
  jlha-utils zip arc nomarch                 # archivers the stand-ins drive
)
if [ "$program_only" -eq 0 ]; then
  packages+=(
    libgtest-dev googletest libbenchmark-dev # tests and benchmarks
    unzip lhasa tmux                         # used by the tests
  )
fi
. scripts/packages.sh
install_missing "${packages[@]}"

jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
if [ "$program_only" -eq 1 ]; then
  # A tree the full set-up configured keeps its tests and benchmarks; only
  # the executables are built either way.
  options=()
  [ -f build/CMakeCache.txt ] || options=(-DZEPRA_TESTS=OFF -DZEPRA_BENCH=OFF)
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}" "$@" >/dev/null
  cmake --build build -j"$jobs" --target programs
else
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEPRA_TESTS=ON -DZEPRA_BENCH=ON "$@" >/dev/null
  cmake --build build -j"$jobs"
fi
