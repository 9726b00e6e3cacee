#!/usr/bin/env bash
# The program's own start-up and list, on a pty of 80x25 driven by
# bench/tools/pty_time.py, with a 512-member LZH archive:
#  - the time from the start until the list's last row is drawn, beside less
#    showing the same archive's listing (lhasa l, kept in a file) until its
#    last row is drawn; the two in turn (bench/tools/pty_pair.py), the
#    median of 20 runs each;
#  - the processor time zepra takes while it waits on its list (5 s, the
#    clock running);
#  - the bytes it writes for one cursor step (Down) and for one page (PgDn).
# Run by hand:  bench/list/compare_less.sh [path/to/zepra]
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
. "$here/bench/tools/result.sh"
zepra=${1:-$here/build/bin/zepra}
[ -x "$zepra" ] || { echo "no zepra at $zepra"; exit 1; }
zepra=$(cd "$(dirname "$zepra")" && pwd)/$(basename "$zepra")
for t in jlha lhasa less python3; do
  command -v $t >/dev/null || { echo "needs $t"; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pty_time() { python3 "$here/bench/tools/pty_time.py" "$@"; }
field() { sed -n "s/.*\<$1=\\([^ ]*\\).*/\\1/p"; }

mkdir "$work/f"
for ((i = 0; i < 512; i++)); do
  seq 1 $((100 + i % 300)) > "$work/f/$(printf 'F%04d.TXT' $i)"
done
cd "$work"
jlha a2q bench.lzh f/*.TXT >/dev/null
lhasa l bench.lzh > listing.txt
rm -r f

# On 80x25 the list opens as a grid of five columns of 18 rows: the 90th
# member (F0089) is the last name drawn. less's last row is line 24.
zepra_last=F0089
less_last=$(sed -n 24p listing.txt | awk '{print $NF}')

pair=$(python3 "$here/bench/tools/pty_pair.py" --runs 20 "$zepra_last" "$less_last" -- \
       "$zepra" bench.lzh ::: less listing.txt)
ours=$(field ours <<<"$pair")
theirs=$(field theirs <<<"$pair")
echo "start-up to the list's last row drawn: zepra ${ours:-?} ms, less ${theirs:-?} ms (512 members; $pair)"
bench_result "start-up to the drawn list vs less" "${ours:-?}" "${theirs:-?}" ms "ratio<=1.0"

out=$(pty_time --runs 3 --idle 5 --bytes Down,PgDn "$zepra_last" -- "$zepra" bench.lzh)
idle=$(field idle <<<"$out")
down=$(field bytes_Down <<<"$out")
page=$(field bytes_PgDn <<<"$out")
echo "idle on the list: ${idle:-?} % of a core; cursor step: ${down:-?} bytes; page: ${page:-?} bytes (median of 3)"
bench_result "zepra idle on its list" "${idle:-?}" - "% core" "<0.1"
bench_result "zepra cursor step (Down)" "${down:-?}" - bytes "<=200"
bench_result "zepra page (PgDn)" "${page:-?}" - bytes "-"
