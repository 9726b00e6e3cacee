#!/usr/bin/env bash
# The viewer beside less on a real terminal (tmux, 80x25), on the same
# files: time until the first screen is shown, time until the end is shown
# (the viewer: End, which waits for the load to end at the end of the file or
# the row capacity; less: G), and the peak memory of the process. The tmux
# screen is polled, a few milliseconds a look; the first screen is also
# timed more closely on a pty by bench/tools/pty_pair.py, the viewer and less
# in turn (median of 20 runs each).
# Run by hand:  bench/viewer/compare_less.sh [VIEW_DRIVER] [DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
. "$here/bench/tools/result.sh"
driver=${1:-$here/build/tests/view_driver}
base=${2:-${TMPDIR:-/tmp}}
[ -x "$driver" ] || { echo "no view_driver at $driver (build the view_driver target)"; exit 1; }
command -v tmux >/dev/null && command -v less >/dev/null || { echo "needs tmux and less"; exit 1; }
work=$(mktemp -d "$base/zepra-viewer-less.XXXXXX")
sock="zepra-bench-$(basename "$work")"
tm() { tmux -u -f /dev/null -L "$sock" "$@"; }
trap 'tm kill-server >/dev/null 2>&1 || true; rm -rf "$work"' EXIT

# Lines of Japanese (code page 932) and ASCII text, about 70 bytes each.
make_file() {
  python3 - "$1" "$2" <<'PY'
import sys
path, size = sys.argv[1], int(sys.argv[2]) << 20
line = lambda i: ("日本語のテキスト line %d the quick brown fox jumps over the lazy dog\r\n" % i).encode("cp932")
block = b"".join(line(i) for i in range(15000))
with open(path, "wb") as f:
    done = 0
    while done < size:
        chunk = block[: size - done]
        f.write(chunk)
        done += len(chunk)
PY
}

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# run NAME COMMAND FIRST_TEXT END_KEY END_TEXT
run() {
  local name=$1 cmd=$2 first_text=$3 end_key=$4 end_text=$5 t0 t_first="" t_end="" pid screen hwm
  t0=$(now_ms)
  tm new-session -d -x 80 -y 25 "exec env LANG=C.UTF-8 LESSCHARSET=dos $cmd"
  pid=$(tm display -p -t 0 '#{pane_pid}')
  while :; do
    screen=$(tm capture-pane -p -t 0 2>/dev/null || true)
    if [ -z "$t_first" ] && grep -qF -- "$first_text" <<<"$screen"; then
      t_first=$(( $(now_ms) - t0 ))
      tm send-keys -t 0 "$end_key"
    fi
    if [ -n "$t_first" ] && grep -qF -- "$end_text" <<<"$screen"; then t_end=$(( $(now_ms) - t0 )); break; fi
    if (( $(now_ms) - t0 > 60000 )); then echo "$name: timed out"; break; fi
  done
  hwm=$(awk '/VmHWM/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo "?")
  printf '%-8s %8s MB %12s ms %12s ms %12s KB\n' "$name" "$size" "${t_first:-?}" "${t_end:-?}" "$hwm"
  tm kill-server >/dev/null 2>&1 || true
  sleep 0.2
}

declare -A first
printf '%-8s %11s %15s %15s %15s\n' tool file "first screen" "end shown" "peak memory"
for size in 10 100; do
  file="$work/big$size.txt"
  make_file "$file" "$size"
  # The viewer stops at 32000 rows: after End the counter reads 31979/32000.
  run viewer "$driver $file" "line 1 the" End "31979/32000"
  last=$(tail -c 200 "$file" | tr -d '\r' | tail -n 1 | cut -c 30-)
  run less "less $file" "line 1 the" G "$last"
  pair=$(python3 "$here/bench/tools/pty_pair.py" --runs 20 "line 1 the" "line 1 the" -- \
         env LANG=C.UTF-8 "$driver" "$file" ::: env LANG=C.UTF-8 LESSCHARSET=dos less "$file") || pair=""
  first[viewer$size]=$(sed -n 's/.*ours=\([^ ]*\).*/\1/p' <<<"$pair")
  first[less$size]=$(sed -n 's/.* theirs=\([^ ]*\).*/\1/p' <<<"$pair")
  echo "  first screen on a pty, in turn: viewer ${first[viewer$size]:-?} ms, less ${first[less$size]:-?} ms ($pair)"
done

bench_result "viewer first screen 100 MB vs less" "${first[viewer100]:-?}" "${first[less100]:-?}" ms "ratio<=1.0"
bench_result "viewer first screen 100 MB vs 10 MB" "${first[viewer100]:-?}" "${first[viewer10]:-?}" ms "ratio<=1.25"
