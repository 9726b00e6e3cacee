#!/bin/sh
# zepracmd on archives of gigabytes: resident memory (max RSS) and time of
#   - one 6-byte member out of a 4 GB LZH (the rest one stored member),
#   - a 4 GB stored LZH member (4 GiB - 1 bytes, the largest LZH holds),
#   - a 5 GiB stored ZIP64 member,
# against unzip / lhasa doing the same where they can. The big members are
# holes in sparse files, so the archives cost no disk; the extracted 4 and
# 5 GiB files do, for the time of one run each (about 10 GB free needed).
#
#   bench/extract/large_archives.sh [path/to/zepracmd]
#
# Needs jlha, python3 (to make the archives), GNU time; lhasa and unzip to
# compare.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../tools/result.sh"
cmd=${1:-$here/../../build/bin/zepracmd}
[ -x "$cmd" ] || { echo "no zepracmd at $cmd" >&2; exit 1; }
cmd=$(cd "$(dirname "$cmd")" && pwd)/$(basename "$cmd")
[ -x /usr/bin/time ] || { echo "GNU time (/usr/bin/time) is needed" >&2; exit 1; }
work=$(mktemp -d "${BENCH_TMP:-/var/tmp}/zepra-large.XXXXXX")
trap 'rm -rf "$work"' EXIT
export ZEPRA_DRIVES="C=$work"

# Makes SMALL.LZH (A.TXT then a 4 GB -lh0- member that is a hole), BIG.LZH
# (a 4 GiB - 1 member alone) and BIG.ZIP (a 5 GiB stored ZIP64 member).
printf 'small\n' > "$work/A.TXT"
(cd "$work" && jlha a2q SMALL.LZH A.TXT >/dev/null && rm A.TXT)
python3 - "$work" <<'PY'
import os, struct, sys, zlib
work = sys.argv[1]

def crc16(data, crc=0):
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc

def lzh_stored_header(name, size):
    # level 2, -lh0-: CRC of zeros is 0; extended headers: header CRC, name
    ext = b''
    exts = [(0x00, b'\0\0'), (0x01, name)]
    h = bytearray(26)
    body = b''
    for i, (t, d) in enumerate(exts):
        nxt = len(exts[i + 1][1]) + 3 if i + 1 < len(exts) else 0
        body += bytes([t]) + d + struct.pack('<H', nxt)
    h[24:26] = struct.pack('<H', len(exts[0][1]) + 3)
    h = bytes(h[:26]) + body
    h = bytearray(h)
    total = len(h)
    if total & 0xFF == 0:
        h += b'\0'
        total += 1
    h[0:2] = struct.pack('<H', total)
    h[2:7] = b'-lh0-'
    h[7:11] = struct.pack('<I', size)
    h[11:15] = struct.pack('<I', size)
    h[15:19] = struct.pack('<I', 1700000000)
    h[19] = 0x20
    h[20] = 2
    h[21:23] = struct.pack('<H', 0)
    h[23] = ord('M')
    crc = crc16(bytes(h))
    h[27:29] = struct.pack('<H', crc)
    return bytes(h)

def sparse(path, head, size, tail):
    with open(path, 'wb') as f:
        f.write(head)
        f.seek(len(head) + size)
        f.write(tail)

big = 0xFFFFFFFF
small = open(os.path.join(work, 'SMALL.LZH'), 'rb').read()
assert small[-1] == 0
with open(os.path.join(work, 'SMALL.LZH'), 'wb') as f:
    f.write(small[:-1] + lzh_stored_header(b'BIG.DAT', 0xF0000000))
    f.seek(len(small) - 1 + len(lzh_stored_header(b'BIG.DAT', 0xF0000000)) + 0xF0000000)
    f.write(b'\0')
sparse(os.path.join(work, 'BIG.LZH'), lzh_stored_header(b'BIG.DAT', big), big, b'\0')

# 5 GiB of zeros, stored, ZIP64 sizes in the local header and the directory.
n = 5 << 30
crc = 0
chunk = bytes(1 << 24)
for _ in range(n // len(chunk)):
    crc = zlib.crc32(chunk, crc)
name = b'BIG.DAT'
local = struct.pack('<IHHHHHIIIHH', 0x04034b50, 45, 0, 0, 0, 0x21, crc, 0xFFFFFFFF, 0xFFFFFFFF, len(name), 20)
local += name + struct.pack('<HHQQ', 1, 16, n, n)
central = struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, 45, 45, 0, 0, 0, 0x21, crc, 0xFFFFFFFF, 0xFFFFFFFF,
                      len(name), 20, 0, 0, 0, 0, 0)
central += name + struct.pack('<HHQQ', 1, 16, n, n)
cd_at = len(local) + n
z64 = struct.pack('<IQHHIIQQQQ', 0x06064b50, 44, 45, 45, 0, 0, 1, 1, len(central), cd_at)
loc = struct.pack('<IIQI', 0x07064b50, 0, cd_at + len(central), 1)
end = struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, 1, 1, len(central), 0xFFFFFFFF, 0)
sparse(os.path.join(work, 'BIG.ZIP'), local, n, central + z64 + loc + end)
PY

# measure WHAT COMMAND...: max RSS in MB and elapsed seconds; the output
# directory emptied after.
measure() {
  what=$1
  shift
  mkdir -p "$work/out"
  /usr/bin/time -f '%M %e' -o "$work/time" "$@" >"$work/log" 2>&1 || { cat "$work/log"; echo "$what failed"; exit 1; }
  read -r kb secs < "$work/time"
  mb=$(awk -v k="$kb" 'BEGIN { printf "%.1f", k / 1024 }')
  printf '%-44s %8s MB %8s s\n' "$what" "$mb" "$secs"
  rm -rf "$work/out"
  last_mb=$mb last_s=$secs
}

ls -ls "$work"
measure "zepracmd: 6-byte member of a 4 GB LZH" "$cmd" /C 'LHA e C:\SMALL.LZH C:\OUT\ A.TXT'
bench_result "RSS, 6-byte member of a 4 GB LZH" "$last_mb" - MB "<=64"
measure "zepracmd: 4 GiB LZH member" "$cmd" /C 'LHA e C:\BIG.LZH C:\OUT\'
bench_result "RSS, a 4 GiB LZH member" "$last_mb" - MB "<=64"
z_s=$last_s
if command -v lhasa >/dev/null 2>&1; then
  measure "lhasa: 4 GiB LZH member" sh -c "cd '$work/out' 2>/dev/null || mkdir -p '$work/out' && cd '$work/out' && lhasa xq '$work/BIG.LZH'"
  bench_result "time, a 4 GiB LZH member" "$z_s" "$last_s" s "ratio<=2"
fi
measure "zepracmd: 5 GiB ZIP64 member" "$cmd" /C 'PKUNZIP C:\BIG.ZIP C:\OUT\'
bench_result "RSS, a 5 GiB ZIP64 member" "$last_mb" - MB "<=64"
z_s=$last_s
if command -v unzip >/dev/null 2>&1; then
  measure "unzip: 5 GiB ZIP64 member" unzip -q -o "$work/BIG.ZIP" -d "$work/out"
  bench_result "time, a 5 GiB ZIP64 member" "$z_s" "$last_s" s "ratio<=1.5"
fi
