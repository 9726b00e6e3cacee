#!/bin/sh
# replay_test.sh BIN_DIR SOURCE_DIR CORPUS_DIR TARGET...: every fuzz target,
# built with its replay main, over the seeds scripts/fuzz_seeds.py makes and
# the inputs kept in fuzz/regressions/TARGET/.
set -eu
bin=$1 src=$2 corpus=$3
shift 3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/work"
python3 "$src/scripts/fuzz_seeds.py" "$tmp/seeds" "$tmp/work" "$corpus"
for t in "$@"; do
  set --
  [ -d "$tmp/seeds/$t" ] && set -- "$tmp/seeds/$t"
  [ -d "$src/fuzz/regressions/$t" ] && set -- "$@" "$src/fuzz/regressions/$t"
  if [ $# -eq 0 ]; then echo "$t: no inputs"; exit 1; fi
  TMPDIR=$tmp "$bin/$t" "$@" 2>"$tmp/$t.log" || { cat "$tmp/$t.log"; echo "$t: FAILED"; exit 1; }
  echo "$t: $(tail -n 1 "$tmp/$t.log")"
done
