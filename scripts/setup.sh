#!/usr/bin/env bash
# Installs the Debian packages ZEPRA needs when they are missing, then
# configures and builds into build/ (executables in build/bin/).
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake pkg-config          # compiler and build
  libncurses-dev libarchive-dev              # terminal, zepracmd's archive reader
  libgtest-dev googletest libbenchmark-dev   # tests and benchmarks
  jlha-utils zip unzip arc nomarch           # archivers the stand-ins drive
  lhasa tmux                                 # used by the tests
)
. scripts/packages.sh
install_missing "${packages[@]}"

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build build -j"$jobs"
