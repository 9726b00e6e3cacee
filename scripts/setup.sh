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
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
fi

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build build -j"$jobs"
