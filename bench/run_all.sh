#!/usr/bin/env bash
# Every benchmark in one run, side by side, then one table: what was
# measured, our figure, the other tool's, the ratio (ours / theirs), the
# goal and whether it is met. Builds first (scripts/setup.sh) and installs
# hyperfine when it is missing. Needs no display: the terminal benchmarks run
# on a pty or in a private tmux server.
#
#   bench/run_all.sh            (the pieces' own reports go to build/bench/run_all.log)
#
# Each piece adds its result lines to $ZEPRA_BENCH_RESULTS (see
# bench/tools/result.sh for the format); run by hand, each prints only its
# own report.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

./scripts/setup.sh
. scripts/packages.sh
install_missing hyperfine
[ -x build/bench/screen_bench ] || { echo "benchmarks not built (Google Benchmark missing?)"; exit 1; }

log=$root/build/bench/run_all.log
results=$(mktemp)
sock="zepra-run-all-$$"
trap 'tmux -L "$sock" kill-server >/dev/null 2>&1 || true; rm -f "$results"' EXIT
export ZEPRA_BENCH_RESULTS=$results
: > "$log"

# piece TITLE COMMAND...: runs one benchmark, its report into the log; a
# line in the table when it fails or leaves no result.
piece() {
  local title=$1 before
  shift
  before=$(wc -l < "$results")
  echo "== $title" | tee -a "$log"
  if ! "$@" >> "$log" 2>&1; then
    printf '%s\t?\t-\t-\tfailed (see %s)\n' "$title" "$log" >> "$results"
  elif [ "$(wc -l < "$results")" -eq "$before" ]; then
    printf '%s\t?\t-\t-\tno result line (see %s)\n' "$title" "$log" >> "$results"
  fi
}
not_built() { printf '%s\t-\t-\t-\tnot built yet\n' "$1" >> "$results"; }

# The screen writer needs a terminal: a private tmux server, 80x25.
screen_bench() {
  local out
  out=$(mktemp)
  tmux -f /dev/null -L "$sock" new-session -d -x 80 -y 25 \
    "ZEPRA_BENCH_RESULTS='$results' '$root/build/bench/screen_bench' > '$out' 2>&1; tmux -L '$sock' wait-for -S done"
  tmux -L "$sock" wait-for done
  cat "$out"
  rm -f "$out"
}

piece "archive listing" sh bench/catalog/compare_tools.sh build/bin/zepra-catalog
piece "start-up, idle and keys of the list" bench/list/compare_less.sh build/bin/zepra
piece "the list of 9,999 members" bench/list/big_archive.sh build/bin
piece "the viewer beside less (10 MB, 100 MB, 1 GB)" bench/viewer/compare_less.sh build/tests/view_driver
piece "screen writer" screen_bench
pickers=$(ls bench/picker/*.sh 2>/dev/null || true)
if [ -n "$pickers" ]; then
  for p in $pickers; do piece "tree scan ($p)" bash "$p"; done
else
  not_built "tree scan vs find"
fi
if [ -f bench/extract/compare_tools.sh ]; then
  piece "extraction" bash bench/extract/compare_tools.sh
else
  not_built "extraction vs the CLI tools"
fi
piece "archives of gigabytes (RSS, time)" sh bench/extract/large_archives.sh

piece "write-back into a 600 MB ZIP" sh bench/writeback/compare_zip.sh build/bin/zepracmd 600

echo
echo "$(nproc) cores, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1), $(date -u '+%Y-%m-%d %H:%M UTC')"
awk -F '\t' '
  function num(v) { return v ~ /^-?[0-9.]+(e-?[0-9]+)?$/ }
  BEGIN { printf "%-40s %9s %9s %-6s %6s %11s  %s\n", "what", "ours", "tool", "unit", "ratio", "goal", "met" }
  {
    ratio = "-"
    if (num($2) && num($3) && $3 + 0 != 0) ratio = sprintf("%.2f", $2 / $3)
    goal = $5; met = "-"
    if (match(goal, /^(ratio)?(<=|>=|<|>)/)) {
      on = substr(goal, 1, 5) == "ratio" ? ratio : $2
      op = goal; sub(/^ratio/, "", op)
      limit = op; sub(/^[<>]=?/, "", limit); sub(/[0-9.].*$/, "", op)
      if (!num(on) || !num(limit)) met = "no figure"
      else if (op == "<=") met = on + 0 <= limit + 0 ? "yes" : "NO"
      else if (op == ">=") met = on + 0 >= limit + 0 ? "yes" : "NO"
      else if (op == "<") met = on + 0 < limit + 0 ? "yes" : "NO"
      else if (op == ">") met = on + 0 > limit + 0 ? "yes" : "NO"
    } else if (goal != "-") { met = goal; goal = "" }
    printf "%-40s %9s %9s %-6s %6s %11s  %s\n", $1, $2, $3, $4, ratio, goal, met
  }' "$results"
echo "(ratio = ours / tool's; the pieces' own reports: $log)"
