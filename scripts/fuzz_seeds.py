#!/usr/bin/env python3
"""Seed inputs for the fuzz targets, made afresh on every run.

    fuzz_seeds.py SEEDS_DIR WORK_DIR [CORPUS_DIR]

Archives come from the real archivers (jlha, zip, arc) run on files made in
WORK_DIR; the real archives of CORPUS_DIR/lzh are read as seeds when that
folder is there (they are never copied into the project). The rest are
texts, key sequences, command lines and configuration files written here.
"""
import os
import shutil
import subprocess
import sys

seeds_dir, work, corpus = sys.argv[1], sys.argv[2], sys.argv[3] if len(sys.argv) > 3 else ""

SJIS_TEXT = "表示テスト\tタブ\r\nｶﾀｶﾅ line\n\x1b[31m\x07end\x1a".encode("cp932")
HYO = "表".encode("cp932")  # 95h 5Ch


def seed(target, name, data):
    folder = os.path.join(seeds_dir, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def run(args, cwd):
    if shutil.which(args[0]) is None:
        return False
    return subprocess.run(args, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0


# Files to archive: text, an empty file, bytes, a directory, a Shift-JIS
# name with a trail byte 5Ch (written as its raw bytes).
src = os.path.join(work, "src")
os.makedirs(os.path.join(src, "sub", "deeper"), exist_ok=True)
with open(os.path.join(src, "text.txt"), "wb") as f:
    f.write(SJIS_TEXT * 20)
open(os.path.join(src, "empty.dat"), "wb").close()
with open(os.path.join(src, "noise.bin"), "wb") as f:
    f.write(bytes(range(256)) * 8)
with open(os.path.join(src, "sub", "deeper", "util.c"), "wb") as f:
    f.write(b"int main(void) { return 0; }\n")
with open(os.path.join(src.encode(), HYO + b".txt"), "wb") as f:
    f.write(b"x")

archives = {"lzh": [], "zip": [], "arc": []}
for level in (0, 1, 2):
    path = os.path.join(work, f"l{level}.lzh")
    if run(["jlha", f"a{level}q", path, "text.txt", "empty.dat", "noise.bin", "sub"], src):
        archives["lzh"].append(path)
path = os.path.join(work, "a.zip")
if run(["zip", "-qr", path, "."], src):
    archives["zip"].append(path)
path = os.path.join(work, "a.arc")
if run(["arc", "a", path, "text.txt", "empty.dat", "noise.bin"], src):
    archives["arc"].append(path)
sample = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sample", "SAMPLE.LZH")
if os.path.exists(sample):
    archives["lzh"].append(sample)
# Real archives written by many LHA programs, read where they are.
corpus_lzh = os.path.join(corpus, "lzh") if corpus else ""
if corpus_lzh and os.path.isdir(corpus_lzh):
    for root, _, files in os.walk(corpus_lzh):
        for name in sorted(files):
            if not name.endswith(".md"):
                archives["lzh"].append(os.path.join(root, name))
else:
    print(f"fuzz seeds: no corpus at {corpus_lzh or '(none)'}; seeds from the archivers only")

for kind, paths in archives.items():
    selector = {"lzh": 0, "zip": 1, "arc": 2}[kind]
    for i, path in enumerate(paths):
        with open(path, "rb") as f:
            data = f.read()
        if len(data) > 1 << 20:
            continue
        seed(f"fuzz_{kind}_reader", f"{i:03d}", data)
        seed("fuzz_catalog", f"{kind}{i:03d}", bytes([selector]) + data)
        seed("fuzz_cmdproc_archives", f"{kind}{i:03d}", bytes([selector]) + data)

# Typed paths: the first byte picks the current drive (even C:, odd F:).
for i, path in enumerate([
        b"\x00sub\\..\\data", b"\x00d:/Tmp/./x", b"\x00a:", b"\x00C:\\..", b"\x01" + HYO + b"\\x\\..",
        b"\x00C:\\TMP\\", b"\x01..\\..\\..", b"\x00\\\\//a", b"\x01F:", b"\x00z:rel"]):
    seed("fuzz_full_path", f"{i:03d}", path)

# Viewer rows: mode and flags, width, store capacity, a spare byte, the file.
for i, (flags, width) in enumerate([(0, 79), (1, 79), (2, 39), (4, 119), (8, 0), (6, 1)]):
    seed("fuzz_row_format", f"{i:03d}", bytes([flags, width, 0xFF, 0]) + SJIS_TEXT * 4)

# DORVEK.PHS: CR LF lines, Ctrl+Z, then the destination typed.
seed("fuzz_path_history", "000", b"C:\\TMP\r\nD:\\OUT\r\n\x1a\nC:\\NEW")
seed("fuzz_path_history", "001", b"".join(b"C:\\DIR%02d\r\n" % i for i in range(45)) + b"sub\\..\\x")
seed("fuzz_path_history", "002", b"C:\\" + b"L" * 100 + b"\r\n" + HYO + b"\r\n\n" + HYO + b"\\")

# DORVEKV.CNF: the fields at their offsets, and short files.
cnf = bytearray(2960)
cnf[33] = ord("0")
cnf[57:57 + 2] = b"vi"
cnf[118:118 + 4] = b"less"
for i in range(21):
    cnf[194 + i] = 0x10 + i
for i in range(17):
    cnf[2938 + i] = i
seed("fuzz_sibling_config", "000", bytes(cnf))
seed("fuzz_sibling_config", "001", bytes(cnf[:120]))
seed("fuzz_sibling_config", "002", b"")

# Terminal input: the first byte is the piece size (and 80h: time out
# between pieces).
for i, keys in enumerate([
        b"\x1b[A\x1b[1;5H\x1bOP\x1b[3~", b"\x1b[97;5u\x1b[57441u\x1b[57441;1:3u", b"\x1b[?1u\x1b[?62;c",
        "表ｶ".encode("utf-8") + b"\x1bx\x1b\x1b\x7f\x08\r\t", b"\x1b[<0;10;5M\x1b[200~paste\x1b[201~",
        b"\x1b[1;2P\x1b[15;3~\x1b[Z\x1bO2A"]):
    seed("fuzz_keys_decoder", f"{i:03d}", bytes([[0, 1, 3, 0x81][i % 4]]) + keys)

# Command lines as the program builds them; a line break splits a stored
# name from a pattern.
for i, line in enumerate([
        b"LHA e -x1m1p1 C:\\A.LZH D:\\OUT\\ @T:\\$ZEPRA$\\LIST.$$$>nul",
        b"PKUNZIP -d -o A.ZIP D:\\OUT\\ NAME.TXT >nul", b"LHA a -x1 /C:\\A.LZH SRC\\*.* >NUL",
        b"SRC\\LIB\\UTIL.C\n*.C", HYO + b"\\A.TXT\n" + HYO + b"\\*.*", b"..\\..\\X\n*.*", b"C:X\xff..\xffY\nY"]):
    seed("fuzz_command_line", f"{i:03d}", line)

# DORVEK.DIR of drive F:: "DD path" lines in tree order, CR LF.
seed("fuzz_tree_cache", "000", b"00 F:\\\r\n01 F:\\SRC\r\n02 F:\\SRC\\LIB\r\n01 F:\\" + HYO + b"\r\n02 F:\\" + HYO + b"\\X\r\n")
seed("fuzz_tree_cache", "001", b"00 F:\\\r\n" + b"".join(b"01 F:\\D%04d\r\n" % i for i in range(60)))
seed("fuzz_tree_cache", "002", b"00 F:\\\n01 F:\\a\n02 F:\\a\\b\n03 F:\\a\\b\\c\n01 F:\\z")

# Screen cells: width, height, depth and erase mode, then pieces of cell
# index, count and (character, attribute) pairs: text, pairs, broken pairs,
# frame pieces and control bytes.
screen_text = "日本語 ｶﾅ 表".encode("cp932") + bytes([0x01, 0x02, 0x1B, 0x7F, 0x81, 0x20, 0x9B, 0xFF, 0x0D, 0x0A, 0x07])
cells = b"".join(bytes([c, 0x1E]) for c in screen_text)
seed("fuzz_term_writer", "000", bytes([79, 24, 1, 0, 0, len(screen_text) - 1]) + cells)
seed("fuzz_term_writer", "001", bytes([9, 2, 6, 5, 0, 30]) + cells + bytes([0, 0, 3]) + cells[:8])

# Two texts split at a NUL: names, paths and a trail byte 5Ch.
for i, pair in enumerate([b"readme.txt\0README.TXT", HYO + b"\\a.txt\0new.c", b"\xe5ABC\0x", b"C:\\DIR\\ver.long.name\0a:b"]):
    seed("fuzz_sjis", f"{i:03d}", pair)

# zepracmd lines: the first byte picks the format (byte % 3) and the line
# ((byte / 3) % 3); the archives made here only (each replay runs the line).
for kind, paths in archives.items():
    selector = {"lzh": 0, "zip": 1, "arc": 2}[kind]
    for i, path in enumerate(p for p in paths if not (corpus_lzh and p.startswith(corpus_lzh))):
        with open(path, "rb") as f:
            data = f.read()
        if len(data) > 1 << 18:
            continue
        for line in range(3):
            seed("fuzz_cmdproc_lines", f"{kind}{i:03d}-{line}", bytes([selector + 3 * line]) + data)

# "@list" files: CR LF, LF, blanks around names, Ctrl+Z, a trail byte 5Ch.
seed("fuzz_list_file", "000", b"README.TXT\r\nDOC\\GUIDE.TXT\r\n")
seed("fuzz_list_file", "001", b"  A.TXT \n\n\tB.TXT\t\r\n\x1aC.TXT")
seed("fuzz_list_file", "002", HYO + b"\\X.TXT\r\n" + HYO + b"\r\n*.*\r")
seed("fuzz_list_file", "003", b"")

# The viewer: flags (size, dump), the search text up to NUL, the file.
seed("fuzz_viewer", "000", bytes([0]) + b"line\0" + SJIS_TEXT * 30)
seed("fuzz_viewer", "001", bytes([5]) + HYO + b"\0" + bytes(range(256)) * 4)
seed("fuzz_viewer", "002", bytes([2]) + b"\0")
seed("fuzz_viewer", "003", bytes([3]) + "ｶﾀ".encode("cp932") + b"\0" + b"\n".join(b"row %03d" % i for i in range(200)))

# The environment: ZEPRA_DRIVES, TZ, then the ZEPRA_CHILD_* values.
for i, values in enumerate([
        [b"C=/", b"JST-9", b"", b"", b"", b"", b""],
        [b"C=/;D=/tmp;T=/tmp", b"EST5EDT", b"C=/;D=/tmp", b"T", b"D", b"WORK\\SUB", b""],
        [b"c=/tmp;;d=;=x;Q", b"PST8PDT7,M3.2.0,M11.1.0", b"C=" + HYO, b"", b"C", b"..\\..", b"\xff"],
        [b"D=/tmp", b"-25:99:99", b"A=/;Z=/tmp", b"Z", b"Z", b"", b"X" * 300],
        [b"C=/nonexistent/dir", b"UTC+0100", b"C=relative", b"1", b"\x00", b"", b""]]):
    seed("fuzz_environment", f"{i:03d}", b"\0".join(values))
