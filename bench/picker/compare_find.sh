#!/usr/bin/env bash
# The directory tree scan beside find -type d (build/bench/tree_scan_bench):
# a generated tree of 20,000 directories and /usr, the host root, and the
# memory by tree size. Result lines for bench/run_all.sh come from the
# program itself.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
exec "$root/build/bench/tree_scan_bench" "$@"
