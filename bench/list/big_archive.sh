#!/usr/bin/env bash
# The list at its largest: archives of 9,999 members (the most the table
# holds), LZH and ZIP, made of empty files by jlha and zip.
#  - zepra-catalog against lhasa l and unzip -l on the same archive, whole
#    process against whole process (hyperfine, median);
#  - zepra on a pty of 80x25 (bench/tools/pty_time.py): the time from the
#    start until the list's last row is drawn, then for Down, PgDn and Home
#    (tag all) the time from the key until its answer is drawn; beside less
#    on the lhasa l listing of the same archive: start-up, Down, PgDn and G.
#    Median of 10 runs each.
# Run by hand:  bench/list/big_archive.sh [path/to/bin]
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
. "$here/bench/tools/result.sh"
bin=${1:-$here/build/bin}
bin=$(cd "$bin" && pwd)
for t in jlha zip lhasa unzip less hyperfine python3; do
  command -v $t >/dev/null || { echo "needs $t"; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
field() { sed -n "s/.*\<$1=\\([^ ]*\\).*/\\1/p"; }

mkdir "$work/f"
(cd "$work/f" && for ((i = 0; i < 9999; i++)); do : > "$(printf 'F%04d.TXT' $i)"; done)
cd "$work"
jlha a2q big.lzh f/*.TXT >/dev/null
zip -q big.zip f/*.TXT
rm -r f
lhasa l big.lzh > listing.txt
for f in big.lzh big.zip; do echo "$f: $("$bin/zepra-catalog" "$f" | head -1)"; done

median_ms() {
  python3 -c 'import json,sys
r=json.load(open(sys.argv[1]))["results"]
print(" ".join("%.3f" % (x["median"] * 1000) for x in r))' "$1"
}
hyperfine -N --warmup 5 --min-runs 50 --style basic --export-json lzh.json \
  "$bin/zepra-catalog big.lzh" "lhasa l big.lzh"
bench_result "listing 9,999 LZH vs lhasa l" $(median_ms lzh.json) ms "ratio<=1.0"
hyperfine -N --warmup 5 --min-runs 50 --style basic --export-json zip.json \
  "$bin/zepra-catalog big.zip" "unzip -l big.zip"
bench_result "listing 9,999 ZIP vs unzip -l" $(median_ms zip.json) ms "ratio<=1.0"

# On 80x25 the list opens as a grid of five columns of 18 rows: F0089 is
# the last name drawn; less's last row is line 24 of the listing.
pty() { python3 "$here/bench/tools/pty_time.py" --runs 10 --settle 0.3 "$@"; }
for a in big.lzh big.zip; do
  ours=$(pty F0089 PgDn: Down: Home:9999 -- "$bin/zepra" "$a")
  echo "zepra $a: $ours (ms: start-up, PgDn, Down, Home)"
  theirs=$(pty "$(sed -n 24p listing.txt | awk '{print $NF}')" PgDn: Down: G: -- less listing.txt)
  echo "less listing: $theirs (ms: start-up, PgDn, Down, G)"
  kind=${a#big.}
  bench_result "9,999 $kind: start-up to the drawn list vs less" "$(field step1 <<<"$ours")" "$(field step1 <<<"$theirs")" ms "-"
  bench_result "9,999 $kind: PgDn vs less" "$(field step2 <<<"$ours")" "$(field step2 <<<"$theirs")" ms "ratio<=1.0"
  bench_result "9,999 $kind: Down vs less" "$(field step3 <<<"$ours")" "$(field step3 <<<"$theirs")" ms "ratio<=1.0"
  bench_result "9,999 $kind: Home (tag all) vs less G" "$(field step4 <<<"$ours")" "$(field step4 <<<"$theirs")" ms "ratio<=1.0"
done
