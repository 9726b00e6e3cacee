#!/bin/sh
# package_test.sh SOURCE_DIR VERSION: builds the Debian package with
# dpkg-buildpackage in a copy of the source (-j4), installs it with dpkg
# into a scratch root, and runs what it installed there: the three
# programs side by side in /usr/bin, the manual pages, the desktop entry.
# lintian, where installed, must report no error.
#
# It takes minutes, so it runs only with ZEPRA_PACKAGE_TEST=1 or in CI;
# without the Debian tools it says which package is missing. Exit 77: skipped.
set -eu
src=$1 version=$2
if [ "${ZEPRA_PACKAGE_TEST:-}" != 1 ] && [ "${CI:-}" != true ]; then
  echo "skipped: set ZEPRA_PACKAGE_TEST=1 to build the package (it takes minutes)"
  exit 77
fi
for tool in dpkg-buildpackage:dpkg-dev dh:debhelper fakeroot:fakeroot; do
  command -v "${tool%%:*}" >/dev/null 2>&1 || { echo "skipped: ${tool%%:*} is missing (Debian package ${tool#*:})"; exit 77; }
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
copy=$tmp/zepra-$version
mkdir -p "$copy"
# The source as a clone would have it (tracked and new files, nothing
# that .gitignore names, no build trees).
if git -C "$src" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$src" && git ls-files -z --cached --others --exclude-standard) |
    (cd "$src" && xargs -0 sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh) |
    (cd "$src" && tar --null -T - -cf -) | tar -xf - -C "$copy"
else
  (cd "$src" && tar --exclude=./build --exclude='./build-*' --exclude='./obj-*' -cf - .) | tar -xf - -C "$copy"
fi

(cd "$copy" && dpkg-buildpackage -us -uc -j4) >"$tmp/build.log" 2>&1 || { tail -40 "$tmp/build.log"; echo "dpkg-buildpackage failed"; exit 1; }
deb=$(ls "$tmp"/zepra_"$version"_*.deb)

# Installed by dpkg into a root of its own (dependencies are the host's).
root=$tmp/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
: >"$root/var/lib/dpkg/status"
dpkg --root="$root" --force-depends --force-not-root --force-script-chrootless --log=/dev/null -i "$deb" >"$tmp/install.log" 2>&1 ||
  { cat "$tmp/install.log"; echo "dpkg -i into the scratch root failed"; exit 1; }
dpkg --root="$root" -s zepra | grep -q '^Status: install ok installed' || { echo "zepra is not installed in the scratch root"; exit 1; }
for f in usr/bin/zepra usr/bin/zepracmd usr/bin/zepra-catalog usr/share/man/man1/zepra.1.gz \
         usr/share/man/man1/zepracmd.1.gz usr/share/man/man1/zepra-catalog.1.gz \
         usr/share/applications/zepra.desktop usr/share/mime/packages/zepra.xml; do
  [ -f "$root/$f" ] || { echo "the package does not install /$f"; exit 1; }
done
if command -v readelf >/dev/null 2>&1; then
  for f in zepra zepracmd zepra-catalog; do
    ! readelf -S "$root/usr/bin/$f" | grep -q '\.debug_info' || { echo "/usr/bin/$f is not stripped"; exit 1; }
  done
fi

# The installed programs, side by side.
bin=$root/usr/bin
"$bin/zepra" --version | grep -qx "zepra $version" || { echo "zepra --version"; exit 1; }
"$bin/zepracmd" --version | grep -qx "zepracmd $version" || { echo "zepracmd --version"; exit 1; }
"$bin/zepra-catalog" --version | grep -qx "zepra-catalog $version" || { echo "zepra-catalog --version"; exit 1; }
"$bin/zepra-catalog" "$src/sample/SAMPLE.LZH" | head -1 | grep -q '^count=3 ' || { echo "zepra-catalog on the sample"; exit 1; }
(cd "$src/sample" && "$bin/zepracmd" /C "LHA l SAMPLE.LZH") | grep -q 'GUIDE.TXT' || { echo "zepracmd LHA l on the sample"; exit 1; }
if command -v man >/dev/null 2>&1; then
  for page in zepra zepracmd zepra-catalog; do
    MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/$page.1.gz" >/dev/null 2>"$tmp/warnings"
    [ ! -s "$tmp/warnings" ] || { cat "$tmp/warnings"; echo "man $page warns"; exit 1; }
  done
fi
if command -v desktop-file-validate >/dev/null 2>&1; then
  desktop-file-validate "$root/usr/share/applications/zepra.desktop"
fi
# The desktop entry is the default for LZH archives where it is the one
# installed (a file manager, xdg-open).
if command -v xdg-mime >/dev/null 2>&1 && command -v update-desktop-database >/dev/null 2>&1; then
  update-desktop-database "$root/usr/share/applications"
  default=$(HOME=$tmp/home XDG_CONFIG_HOME=$tmp/home XDG_DATA_HOME=$tmp/home XDG_DATA_DIRS=$root/usr/share \
            xdg-mime query default application/x-lzh-compressed)
  [ "$default" = zepra.desktop ] || { echo "xdg-mime names '$default' for LZH"; exit 1; }
fi
# zepra from the scratch root on the sample, in a terminal: the list, then Q.
if command -v tmux >/dev/null 2>&1; then
  sock=$tmp/tmux
  tmux -S "$sock" new-session -d -x 80 -y 25 "cd '$src/sample' && TERM=xterm '$bin/zepra' SAMPLE.LZH; echo EXIT=\$? > '$tmp/exit'; sleep 30"
  shown=""
  for _ in $(seq 100); do
    shown=$(tmux -S "$sock" capture-pane -p 2>/dev/null || true)
    case $shown in *GUIDE*) break ;; esac
    sleep 0.1
  done
  case $shown in *GUIDE*) ;; *) tmux -S "$sock" kill-server; echo "$shown"; echo "zepra did not list the sample"; exit 1 ;; esac
  tmux -S "$sock" send-keys q
  for _ in $(seq 100); do [ -s "$tmp/exit" ] && break; sleep 0.1; done
  tmux -S "$sock" kill-server 2>/dev/null || true
  grep -qx 'EXIT=0' "$tmp/exit" || { echo "zepra did not end with 0"; exit 1; }
fi
if command -v lintian >/dev/null 2>&1; then
  lintian --pedantic -I "$tmp"/zepra_"$version"_*.changes >"$tmp/lintian" 2>&1 || true
  grep -v '^running with root' "$tmp/lintian" || true
  ! grep -q '^E: ' "$tmp/lintian" || { echo "lintian reports errors"; exit 1; }
fi
echo "package: built, installed into a scratch root, its programs and pages work"
