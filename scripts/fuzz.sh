#!/usr/bin/env bash
# Builds the fuzz targets (fuzz/, clang with libFuzzer, address and
# undefined-behaviour sanitizers) into build-fuzz/ and runs each for a
# bounded time.
#
#   scripts/fuzz.sh [-t SECONDS] [-j JOBS] [TARGET...]
#
# SECONDS per target (default 60, or FUZZ_SECONDS); JOBS targets at once
# (default 1, or FUZZ_JOBS); TARGET names such as fuzz_lzh_reader (default
# all). Seeds are made afresh in build-fuzz/seeds/ from files made here (and
# from ../shared/corpus when it is there); what the fuzzer finds grows
# build-fuzz/corpus/. A crash leaves its input in build-fuzz/crashes/TARGET/
# and makes the script exit 1; the log of each run is build-fuzz/logs/.
set -euo pipefail
# Read whole before it runs, so an edit of this file during a long run
# cannot change what the run does.
{
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-60}
jobs=${FUZZ_JOBS:-1}
while getopts "t:j:" opt; do
  case $opt in
    t) seconds=$OPTARG ;;
    j) jobs=$OPTARG ;;
    *) echo "usage: $0 [-t SECONDS] [-j JOBS] [TARGET...]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))

all_targets=(
  fuzz_lzh_reader fuzz_zip_reader fuzz_arc_reader fuzz_catalog
  fuzz_full_path fuzz_sjis fuzz_row_format fuzz_path_history fuzz_sibling_config
  fuzz_keys_decoder fuzz_term_writer fuzz_command_line fuzz_cmdproc_archives
  fuzz_cmdproc_lines fuzz_list_file fuzz_viewer fuzz_environment
)
# The tree-cache reader joins them once it exists.
[ -f picker/dir_tree.h ] && all_targets+=(fuzz_tree_cache)
targets=("${@:-${all_targets[@]}}")

# Packages: the build's own, clang with its run-time (libFuzzer), and the
# archivers the seeds are made with.
packages=(clang libclang-rt-dev cmake pkg-config libncurses-dev libarchive-dev python3 jlha-utils zip arc)
. scripts/packages.sh
install_missing "${packages[@]}"

# Absolute: some targets change the working directory as DOS would.
out=$PWD/build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$out" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZEPRA_FUZZ=ON -DZEPRA_TESTS=OFF -DZEPRA_BENCH=OFF >/dev/null
cmake --build "$out" -j"$(nproc 2>/dev/null || echo 2)" --target "${targets[@]}" >/dev/null

# Seeds: archives made by the real archivers, texts, keys and lines.
rm -rf "$out/seeds"
mkdir -p "$out/seeds"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 scripts/fuzz_seeds.py "$out/seeds" "$work" "${ZEPRA_CORPUS_DIR:-../shared/corpus}"

status=0
run_one() {
  local t=$1
  mkdir -p "$out/corpus/$t" "$out/crashes/$t" "$out/logs" "$out/seeds/$t"
  if "$out/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$out/crashes/$t/" "$out/corpus/$t" "$out/seeds/$t" >"$out/logs/$t.log" 2>&1; then
    echo "$t: clean for ${seconds} s ($(grep -m1 -o 'number_of_executed_units: [0-9]*' "$out/logs/$t.log" | cut -d' ' -f2) runs)"
  else
    echo "$t: FAILED, input in build-fuzz/crashes/$t/, log in build-fuzz/logs/$t.log"
    return 1
  fi
}

running=0
pids=()
for t in "${targets[@]}"; do
  run_one "$t" &
  pids+=($!)
  running=$((running + 1))
  if ((running >= jobs)); then
    wait -n || status=1
    running=$((running - 1))
  fi
done
while ((running > 0)); do
  wait -n || status=1
  running=$((running - 1))
done
exit $status
}
