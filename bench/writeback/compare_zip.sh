#!/bin/sh
# The write-back of a 42-byte change into a 600 MB ZIP, as ZEPRA's edit
# moves a member back (PKZIP -uPr), against zip updating the same member in
# place; whole process against whole process, side by side in one run.
# Also the peak extra disk space each takes beside the archive (sampled),
# which should be one archive's size: no second copy.
#
#   bench/writeback/compare_zip.sh [path/to/zepracmd] [size in MB]
#
# Default binary: build/bin/zepracmd, default size 600. The archive holds
# random data stored (-0), so it is made cheaply. Needs zip and hyperfine
# (installed here when missing) and about 3 times the size free in TMPDIR.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../tools/result.sh"
cmd=${1:-$here/../../build/bin/zepracmd}
mb=${2:-600}
[ -x "$cmd" ] || { echo "no zepracmd at $cmd" >&2; exit 1; }
cmd=$(cd "$(dirname "$cmd")" && pwd)/$(basename "$cmd")
. "$here/../../scripts/packages.sh"
install_missing hyperfine
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/ours" "$work/zip" "$work/tmp"

head -c $((mb * 1024 * 1024)) /dev/urandom > "$work/ours/BIG.DAT"
head -c 42 /dev/urandom > "$work/ours/EDIT.TXT"
(cd "$work/ours" && zip -q -0 -X BIG.ZIP BIG.DAT EDIT.TXT && rm BIG.DAT)
cp "$work/ours/BIG.ZIP" "$work/ours/EDIT.TXT" "$work/zip/"
size=$(stat -c %s "$work/ours/BIG.ZIP")

# zepracmd's temporary directories go to $work/tmp, so both sides' extra
# space is counted under $work.
export TMPDIR="$work/tmp"
export ZEPRA_DRIVES="C=$work/ours"
unset ZEPRA_CHILD_DRIVES || true

# A fresh 42-byte edit before every run, so each run stores it.
edit() { printf 'head -c 42 /dev/urandom > %s/EDIT.TXT' "$1"; }

# hyperfine's median of a command, in seconds, from its JSON export.
median() { sed -n 's/.*"median": *\([0-9.e+-]*\).*/\1/p' "$1" | head -"$2" | tail -1; }

(cd "$work/ours" && hyperfine -N --warmup 1 --min-runs 8 --style basic \
  --prepare "sh -c '$(edit "$work/ours"); $(edit "$work/zip")'" \
  --export-json "$work/times.json" \
  -n "zepracmd PKZIP -uPr" "$cmd /C 'PKZIP -uPr C:\\BIG.ZIP EDIT.TXT'" \
  -n "zip (in place)" "sh -c 'cd $work/zip && exec zip -q -X BIG.ZIP EDIT.TXT'")
ours=$(median "$work/times.json" 1)
theirs=$(median "$work/times.json" 2)

# peak COMMAND...: the most bytes under $work beyond the two archives and
# the edits while COMMAND runs, sampled.
peak() {
  base=$(du -sb "$work" | cut -f1)
  "$@" >/dev/null &
  pid=$!
  most=0
  while kill -0 $pid 2>/dev/null; do
    now=$(du -sb "$work" 2>/dev/null | cut -f1)
    [ "$now" -gt "$most" ] && most=$now
  done
  wait $pid
  echo $((most - base))
}
sh -c "$(edit "$work/ours")"
ourSpace=$(cd "$work/ours" && peak "$cmd" /C 'PKZIP -uPr C:\BIG.ZIP EDIT.TXT')
sh -c "$(edit "$work/zip")"
zipSpace=$(cd "$work/zip" && peak zip -q -X BIG.ZIP EDIT.TXT)
(cd "$work/ours" && unzip -tq BIG.ZIP)

ms() { awk -v v="$1" 'BEGIN { printf "%.1f", v * 1000 }'; }
mbOf() { awk -v v="$1" 'BEGIN { printf "%.0f", v / 1048576 }'; }
echo "archive: $(mbOf "$size") MB"
echo "write-back: zepracmd $(ms "$ours") ms, zip $(ms "$theirs") ms, $(awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "%.2f", a / b }') times"
echo "peak extra space (sampled): zepracmd $(mbOf "$ourSpace") MB, zip $(mbOf "$zipSpace") MB"
bench_result "write-back of 42 bytes into ${mb} MB ZIP vs zip" "$(ms "$ours")" "$(ms "$theirs")" ms "ratio<=1.2"
bench_result "  its peak extra space vs zip's" "$(mbOf "$ourSpace")" "$(mbOf "$zipSpace")" MB "ratio<=1.1"
