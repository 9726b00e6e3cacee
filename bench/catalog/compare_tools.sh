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
. "$here/../tools/result.sh"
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

# time_pair NAME OURS THEIRS: both commands timed in one go; their median
# times in ms go to the result file.
if command -v hyperfine >/dev/null; then
  time_pair() {
    hyperfine -N --warmup 20 --min-runs 200 --style basic --export-json "$work/$1.json" "$2" "$3"
    bench_result "listing $1 vs ${3%% *}" $(python3 -c 'import json,sys
r=json.load(open(sys.argv[1]))["results"]
print(" ".join("%.3f" % (x["median"] * 1000) for x in r))' "$work/$1.json") ms "ratio<=0.5"
  }
else
  time_pair() {
    name=$1
    shift
    for c in "$@"; do
      start=$(date +%s%N)
      k=0
      while [ $k -lt 200 ]; do sh -c "$c" >/dev/null; k=$((k + 1)); done
      end=$(date +%s%N)
      echo "$c: $(( (end - start) / 200000 )) us per run (with sh)"
      echo "$(( (end - start) / 200000 ))" >> "$work/$name.us"
    done
    bench_result "listing $name vs ${2%% *}" $(awk '{printf "%.3f ", $1 / 1000}' "$work/$name.us") ms "ratio<=0.5"
  }
fi
time_pair lzh "$cat $work/bench.lzh" "lhasa l $work/bench.lzh"
time_pair zip "$cat $work/bench.zip" "unzip -l $work/bench.zip"
time_pair arc "$cat $work/bench.arc" "arc l $work/bench.arc"
