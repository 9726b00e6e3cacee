#!/bin/sh
# man_page_test.sh BUILD_DIR PAGE VERSION: the page renders without a
# warning, names the project's version, and cmake --install puts it in
# man1 beside the programs.
set -eu
build=$1 page=$2 version=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
if command -v man >/dev/null 2>&1; then
  MANWIDTH=80 man --warnings -l "$page" >"$tmp/page.txt" 2>"$tmp/warnings.txt"
  if [ -s "$tmp/warnings.txt" ]; then cat "$tmp/warnings.txt"; exit 1; fi
  for section in NAME SYNOPSIS "KEYS IN THE LIST" "KEYS IN THE VIEWER" DRIVES "STAND-IN TOOLS" ENVIRONMENT; do
    grep -q "^$section" "$tmp/page.txt" || { echo "no section $section"; exit 1; }
  done
else
  echo "man is not installed: rendering not checked"
fi
grep -q "^\.TH ZEPRA 1 .* \"zepra $version\"" "$page" || { echo "the page does not name version $version"; exit 1; }
cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
for f in share/man/man1/zepra.1 bin/zepra bin/zepracmd bin/zepra-catalog; do
  [ -f "$tmp/prefix/$f" ] || { echo "cmake --install did not install $f"; exit 1; }
done
echo "man page: renders, version $version, installed"
