#!/bin/sh
# zepracmd's extraction of every member against the tools a user would run
# instead, on the same 512-member archive of each format, whole process
# against whole process, side by side in one run:
#   LHA e -m0x1 ... *.*   against  lhasa x
#   PKUNZIP -d ... *.*    against  unzip
#   PKXARC  ... *.*       against  nomarch
# The zepracmd lines are the ones ZEPRA writes, with the drive map zepracmd
# uses when run by hand (ZEPRA_DRIVES). Prints each pair's ratio.
#
#   bench/extract/compare_tools.sh [path/to/zepracmd]
#
# Default binary: build/bin/zepracmd. Needs jlha, zip, arc (to make the
# archives), lhasa, unzip, nomarch (to compare) and hyperfine (installed
# here when missing, as scripts/setup.sh installs packages).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../tools/result.sh"
cmd=${1:-$here/../../build/bin/zepracmd}
[ -x "$cmd" ] || { echo "no zepracmd at $cmd" >&2; exit 1; }
cmd=$(cd "$(dirname "$cmd")" && pwd)/$(basename "$cmd")
. "$here/../../scripts/packages.sh"
install_missing hyperfine
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# 512 small text files of 8.3 names (arc wants those), 1-3 KiB each, stored
# without directories, so every tool does the same work.
mkdir "$work/f"
i=0
while [ $i -lt 512 ]; do
  n=$(printf 'F%04d.TXT' $i)
  seq 1 $((100 + i % 300)) > "$work/f/$n"
  i=$((i + 1))
done
(cd "$work/f" && jlha a2q ../BENCH.LZH *.TXT >/dev/null)
(cd "$work/f" && zip -q ../BENCH.ZIP *.TXT)
(cd "$work/f" && arc a ../BENCH.ARC *.TXT >/dev/null)

export ZEPRA_DRIVES="C=$work"
unset ZEPRA_CHILD_DRIVES || true
mkdir "$work/OUT" "$work/out"

# hyperfine's mean of a command, in seconds, from its JSON export.
mean() { sed -n 's/.*"mean": *\([0-9.e+-]*\).*/\1/p' "$1" | head -"$2" | tail -1; }

compare() {  # label, zepracmd line, tool command, directory the tool writes
  label=$1 line=$2 tool=$3 dir=$4
  (cd "$dir" && hyperfine -N --warmup 10 --min-runs 60 --style basic \
    --prepare "sh -c 'rm -f $work/OUT/* $work/out/*'" \
    --export-json "$work/$label.json" \
    -n "zepracmd $line" "$cmd /C '$line'" -n "$tool" "$tool")
  z=$(mean "$work/$label.json" 1)
  t=$(mean "$work/$label.json" 2)
  bench_result "extraction $label vs ${tool%% *}" "$(awk -v v="$z" 'BEGIN { printf "%.3f", v * 1000 }')" \
    "$(awk -v v="$t" 'BEGIN { printf "%.3f", v * 1000 }')" ms "ratio<=1.2"
  ratios="$ratios$(awk -v l="$label" -v z="$z" -v t="$t" \
    'BEGIN { printf "%s: %.1f ms against %.1f ms, %.2f times\\n", l, z * 1000, t * 1000, z / t }')\n"
}

ratios=""
compare LZH 'LHA e -m0x1 C:\BENCH.LZH C:\OUT\ *.*' "lhasa xfqw=$work/out $work/BENCH.LZH" "$work"
compare ZIP 'PKUNZIP -d C:\BENCH.ZIP C:\OUT\ *.*' "unzip -qo $work/BENCH.ZIP -d $work/out" "$work"
compare ARC 'PKXARC  C:\BENCH.ARC C:\OUT\ *.*' "nomarch $work/BENCH.ARC" "$work/out"
echo
echo "zepracmd against each tool (goal: at most 1.2 times):"
printf "$ratios"
