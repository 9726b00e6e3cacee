#!/usr/bin/env bash
# The viewer beside less on a pty of 80x25 (bench/tools/pty_time.py), on
# the same text files of 10 MB, 100 MB and 1 GB (lines of Japanese, code
# page 932, and ASCII, about 70 bytes each; the last line is unique):
#  - the first screen: the viewer and less in turn (bench/tools/pty_pair.py),
#    median of 20 runs each;
#  - the last line after End (less: G), from the key, once the first screen
#    is up; and the peak memory of the process then;
#  - a search for the last line (the viewer: F, the text, Enter; less: /),
#    from the Enter until the line is shown;
#  - the viewer's dump (Tab) to its last offset (End), from the End.
# End and the search are the median of 3 runs.
# Run by hand:  bench/viewer/compare_less.sh [VIEW_DRIVER] [DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
. "$here/bench/tools/result.sh"
driver=${1:-$here/build/tests/view_driver}
base=${2:-${TMPDIR:-/tmp}}
[ -x "$driver" ] || { echo "no view_driver at $driver (build the view_driver target)"; exit 1; }
command -v less >/dev/null && command -v python3 >/dev/null || { echo "needs less and python3"; exit 1; }
work=$(mktemp -d "$base/zepra-viewer-less.XXXXXX")
trap 'rm -rf "$work"' EXIT
field() { sed -n "s/.*\<$1=\\([^ ]*\\).*/\\1/p"; }

# make_file PATH MB: the lines, then "THE LAST LINE zq" + CR LF.
make_file() {
  python3 - "$1" "$2" <<'PY'
import sys
path, size = sys.argv[1], int(sys.argv[2]) << 20
line = lambda i: ("日本語のテキスト line %d the quick brown fox jumps over the lazy dog\r\n" % i).encode("cp932")
block = b"".join(line(i) for i in range(15000))
last = b"THE LAST LINE zq\r\n"
with open(path, "wb") as f:
    done, size = 0, size - len(last)
    while done < size:
        chunk = block[: size - done]
        f.write(chunk)
        done += len(chunk)
    f.write(last)
PY
}

viewer() { echo env LANG=C.UTF-8 "$driver"; }
less_cmd() { echo env LANG=C.UTF-8 LESSCHARSET=dos less; }
pty() { python3 "$here/bench/tools/pty_time.py" --from-key "$@"; }
# F, then the text and Enter; / with the text and Enter.
viewer_search=@$(printf 'zq\r' | od -An -tx1 | tr -d ' \n')
less_search=@$(printf '/zq\r' | od -An -tx1 | tr -d ' \n')

for size in 10 100 1024; do
  file="$work/big$size.txt"
  make_file "$file" "$size"
  pair=$(python3 "$here/bench/tools/pty_pair.py" --runs 20 "line 1 the" "line 1 the" -- \
         $(viewer) "$file" ::: $(less_cmd) "$file") || pair=""
  first_v=$(field ours <<<"$pair")
  first_l=$(field theirs <<<"$pair")
  end_v=$(pty --runs 3 --hwm "line 1 the" "End:THE LAST LINE" -- $(viewer) "$file") || end_v=""
  end_l=$(pty --runs 3 --hwm "line 1 the" "G:THE LAST LINE" -- $(less_cmd) "$file") || end_l=""
  find_v=$(pty --runs 3 "line 1 the" "F:" "$viewer_search:THE LAST LINE" -- $(viewer) "$file") || find_v=""
  find_l=$(pty --runs 3 "line 1 the" "$less_search:THE LAST LINE" -- $(less_cmd) "$file") || find_l=""
  # The dump to its last offset: Tab, then End (the whole file formatted
  # as hex rows first).
  last_offset=$(printf '%08X' $(( ($(stat -c %s "$file") - 1) / 16 * 16 )))
  # The screen is written as a difference: the offset's digits may not all
  # be written again, the text of the last row is.
  dump_v=$(pty --runs 1 "line 1 the" "@09:00000010" "End:LAST LINE zq" -- $(viewer) "$file") || dump_v=""
  echo "$size MB: dump to its last offset $last_offset: viewer $(field step3 <<<"$dump_v") ms after End"
  echo "$size MB: first screen viewer ${first_v:-?} ms, less ${first_l:-?} ms ($pair)"
  echo "$size MB: End viewer $(field step2 <<<"$end_v") ms (peak $(field hwm <<<"$end_v") KB), G less $(field step2 <<<"$end_l") ms (peak $(field hwm <<<"$end_l") KB)"
  echo "$size MB: search for the last line viewer $(field step3 <<<"$find_v") ms, less $(field step2 <<<"$find_l") ms"
  label=$size\ MB
  [ "$size" = 1024 ] && label="1 GB"
  bench_result "viewer first screen $label vs less" "${first_v:-?}" "${first_l:-?}" ms "ratio<=1.0"
  bench_result "viewer End on $label vs less G" "$(field step2 <<<"$end_v")" "$(field step2 <<<"$end_l")" ms "-"
  bench_result "viewer peak memory after End, $label" "$(field hwm <<<"$end_v")" "$(field hwm <<<"$end_l")" KB "-"
  bench_result "viewer search for the last line, $label vs less" "$(field step3 <<<"$find_v")" "$(field step2 <<<"$find_l")" ms "-"
  bench_result "viewer dump to the last offset, $label" "$(field step3 <<<"$dump_v")" - ms "-"
  eval "first_$size=\${first_v:-?}"
  rm -f "$file"
done
bench_result "viewer first screen 1 GB vs 1 MB-class (10 MB)" "$first_1024" "$first_10" ms "ratio<=1.25"
