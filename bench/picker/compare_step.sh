#!/usr/bin/env bash
# A cursor step in the directory tree window onto a directory of 100,000
# files against one onto an empty directory (build/bench/tree_step_bench).
# Result lines for bench/run_all.sh come from the program itself.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
exec "$root/build/bench/tree_step_bench" "$@"
