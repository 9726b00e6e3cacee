#!/bin/sh
# layers_test.sh ROOT: fails when a source folder includes a header of a
# folder above it, or its library links one. The order is the top-level
# CMakeLists.txt's own list of add_subdirectory lines before tests/, so a
# new layer is guarded where it is added.
# layers_test.sh --self-check: the check itself finds a folder that
# includes one above it, and one that links one above it.
set -eu

check() {
  root=$1
  layers=$(sed -n 's/^add_subdirectory(\([a-z_]*\)).*/\1/p' "$root/CMakeLists.txt" |
           awk '$0 == "tests" || $0 == "bench" || $0 == "fuzz" { exit } { print }')
  [ -n "$layers" ] || { echo "no layers found in $root/CMakeLists.txt"; return 1; }
  rank() { echo "$layers" | awk -v l="$1" '$0 == l { print NR; exit }'; }
  bad=0
  for layer in $layers; do
    mine=$(rank "$layer")
    for other in $layers; do
      [ "$(rank "$other")" -gt "$mine" ] || continue
      hits=$(grep -rn --include='*.h' --include='*.cpp' "^[[:space:]]*#[[:space:]]*include[[:space:]]*\"$other/" \
             "$root/$layer" 2>/dev/null || true)
      if [ -n "$hits" ]; then
        echo "$layer includes $other, a layer above it:"
        echo "$hits"
        bad=1
      fi
      links=$(grep -rn --include=CMakeLists.txt "target_link_libraries.*zepra_$other\\b" "$root/$layer" 2>/dev/null || true)
      if [ -n "$links" ]; then
        echo "$layer links zepra_$other, a layer above it:"
        echo "$links"
        bad=1
      fi
    done
  done
  return $bad
}

if [ "${1:-}" = "--self-check" ]; then
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  mkdir -p "$tmp/low" "$tmp/high"
  printf 'add_subdirectory(low)\nadd_subdirectory(high)\nadd_subdirectory(tests)\nadd_subdirectory(late)\n' \
    >"$tmp/CMakeLists.txt"
  printf '#include "low/a.h"\n' >"$tmp/high/b.cpp"
  check "$tmp" >/dev/null || { echo "a clean tree was refused"; exit 1; }
  printf '#include "high/b.h"\n' >"$tmp/low/a.cpp"
  if check "$tmp" >/dev/null; then echo "an include running up was not found"; exit 1; fi
  rm "$tmp/low/a.cpp"
  printf 'target_link_libraries(zepra_low PUBLIC zepra_high)\n' >"$tmp/low/CMakeLists.txt"
  if check "$tmp" >/dev/null; then echo "a link running up was not found"; exit 1; fi
  echo "layer check: finds includes and links that run up"
  exit 0
fi

check "$1"
echo "layers: no folder includes or links one above it"
