#!/bin/sh
# man_page_test.sh BUILD_DIR PAGE VERSION: the pages of zepra, zepracmd and
# zepra-catalog (PAGE is zepra's; the others lie beside it) render without
# a warning and name the project's version; cmake --install puts them in
# man1 beside the stripped programs, with the desktop entry and the MIME
# type.
set -eu
build=$1 page=$2 version=$3
pages=$(dirname "$page")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
check_page() {  # PAGE TITLE SECTION...
  file=$1 title=$2
  shift 2
  if command -v man >/dev/null 2>&1; then
    MANWIDTH=80 man --warnings -l "$file" >"$tmp/page.txt" 2>"$tmp/warnings.txt"
    if [ -s "$tmp/warnings.txt" ]; then cat "$tmp/warnings.txt"; exit 1; fi
    for section in "$@"; do
      grep -q "^$section" "$tmp/page.txt" || { echo "$file: no section $section"; exit 1; }
    done
  fi
  grep -q "^\.TH $title 1 .* \"zepra $version\"" "$file" || { echo "$file does not name version $version"; exit 1; }
}
command -v man >/dev/null 2>&1 || echo "man is not installed: rendering not checked"
check_page "$page" ZEPRA NAME SYNOPSIS "KEYS IN THE LIST" "KEYS IN THE VIEWER" DRIVES "STAND-IN TOOLS" ENVIRONMENT
check_page "$pages/zepracmd.1" ZEPRACMD NAME SYNOPSIS COMMANDS DRIVES "EXIT STATUS"
check_page "$pages/zepra-catalog.1" ZEPRA-CATALOG NAME SYNOPSIS OPTIONS "EXIT STATUS"
cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
for f in share/man/man1/zepra.1 share/man/man1/zepracmd.1 share/man/man1/zepra-catalog.1 \
         share/applications/zepra.desktop share/mime/packages/zepra.xml \
         bin/zepra bin/zepracmd bin/zepra-catalog; do
  [ -f "$tmp/prefix/$f" ] || { echo "cmake --install did not install $f"; exit 1; }
done
if command -v readelf >/dev/null 2>&1; then
  for f in zepra zepracmd zepra-catalog; do
    if readelf -S "$tmp/prefix/bin/$f" | grep -q '\.debug_info\|\.symtab'; then
      echo "cmake --install left $f unstripped"; exit 1
    fi
  done
fi
echo "man pages: render, version $version, installed with the stripped programs"
