#!/bin/sh
# zepra-catalog against the listing tools a user would otherwise run, on the
# same 512-member archive of each format, whole process against whole
# process, measured side by side in one run.
#
#   bench/catalog/compare_tools.sh [path/to/zepra-catalog]
#
# Default binary: build/bin/zepra-catalog. Needs jlha, zip, arc (to make
# the archives) and lhasa, unzip, arc (to compare); hyperfine when installed,
# otherwise a plain timing loop.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
cat=${1:-$here/../../build/bin/zepra-catalog}
[ -x "$cat" ] || { echo "no zepra-catalog at $cat" >&2; exit 1; }
cat=$(cd "$(dirname "$cat")" && pwd)/$(basename "$cat")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# 512 small text files of 8.3 names (arc wants those), 1-3 KiB each; the
# LZH and ZIP archives keep them under a directory, so that every row's
# directory is re-read as well.
mkdir "$work/f"
i=0
while [ $i -lt 512 ]; do
  n=$(printf 'F%04d.TXT' $i)
  seq 1 $((100 + i % 300)) > "$work/f/$n"
  i=$((i + 1))
done
(cd "$work" && jlha a2q bench.lzh f/*.TXT >/dev/null)
(cd "$work" && zip -q bench.zip f/*.TXT)
(cd "$work/f" && arc a ../bench.arc *.TXT >/dev/null)

for f in bench.lzh bench.zip bench.arc; do
  rows=$("$cat" "$work/$f" | head -1)
  echo "$f: $rows"
done

if command -v hyperfine >/dev/null; then
  run() { hyperfine -N --warmup 20 --min-runs 200 --style basic "$@"; }
else
  run() {
    for c in "$@"; do
      start=$(date +%s%N)
      k=0
      while [ $k -lt 200 ]; do sh -c "$c" >/dev/null; k=$((k + 1)); done
      end=$(date +%s%N)
      echo "$c: $(( (end - start) / 200000 )) us per run (with sh)"
    done
  }
fi
run "$cat $work/bench.lzh" "lhasa l $work/bench.lzh"
run "$cat $work/bench.zip" "unzip -l $work/bench.zip"
run "$cat $work/bench.arc" "arc l $work/bench.arc"
