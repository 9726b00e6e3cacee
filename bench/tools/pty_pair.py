#!/usr/bin/env python3
"""Two programs timed in turn on a pty (see pty_time.py), so that both meet
the same load on a shared machine: run 1 of each, run 2 of each, and so on.

  pty_pair.py [--runs N] [--size 80x25] OURS_TEXT THEIRS_TEXT -- OURS... ::: THEIRS...

Each run is timed from the start until its text has been written. Prints
ours=MEDIAN theirs=MEDIAN ours_min=MIN theirs_min=MIN (milliseconds).
"""
import argparse
import os
import statistics
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pty_time import Run  # noqa: E402


def main():
    if "--" not in sys.argv or ":::" not in sys.argv:
        raise SystemExit(__doc__)
    cut = sys.argv.index("--")
    p = argparse.ArgumentParser(usage=__doc__)
    p.add_argument("--runs", type=int, default=20)
    p.add_argument("--size", default="80x25")
    p.add_argument("ours_text")
    p.add_argument("theirs_text")
    args = p.parse_args(sys.argv[1:cut])
    commands = sys.argv[cut + 1:]
    split = commands.index(":::")
    ours, theirs = commands[:split], commands[split + 1:]
    columns, rows = (int(v) for v in args.size.split("x"))
    times = {"ours": [], "theirs": []}
    for _ in range(args.runs):
        for name, command, text in (("ours", ours, args.ours_text), ("theirs", theirs, args.theirs_text)):
            run = Run(command, columns, rows)
            try:
                times[name].append(run.wait_text(text))
            finally:
                run.end()
    print("ours=%.4g theirs=%.4g ours_min=%.4g theirs_min=%.4g" % (
        statistics.median(times["ours"]), statistics.median(times["theirs"]), min(times["ours"]), min(times["theirs"])))


if __name__ == "__main__":
    main()
