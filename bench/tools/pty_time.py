#!/usr/bin/env python3
"""Times a full-screen program on a pseudo-terminal this script drives.

The program starts on a fresh pty (80x25 unless told); the script reads
everything it writes, with the time each piece came, and answers the
device-attributes query as a terminal would. A step waits until a text has
been written (escape sequences taken out of the stream first), after sending
its key if it has one. Measured per run, then the median of all runs:

  step N    milliseconds from the start until step N's text was written
  idle      processor time of the program while it waits, as a percentage of
            one core (from /proc/PID/schedstat, nanosecond resolution)
  bytes     bytes written in answer to each key of --bytes (sent one at a
            time, each just after a clock tick so that no tick is counted)
  hwm       the peak memory (VmHWM) in KB

  pty_time.py [--size 80x25] [--runs N] [--idle SECONDS] [--bytes KEY,...]
              [--hwm] [--settle SECONDS] [--from-key] STEP... -- COMMAND [ARG...]
  STEP: [KEY:]TEXT  (KEY: a name from KEYS below, @ and the bytes to send
                     in hex, or none)

With --settle, a step's key is sent only once the program has written
nothing for that long (a program that drops keys typed ahead loses none),
and the step's time counts from the key (--from-key: that alone, the key
sent at once). A step KEY: with no text lasts
until the last byte of the key's answer (nothing more within 0.3 s).

Prints one line of NAME=VALUE pairs: step1=.. step2=.. idle=.. bytes_KEY=..
hwm=.. (milliseconds, percent, bytes, KB).
"""
import argparse
import fcntl
import os
import pty
import re
import select
import signal
import statistics
import struct
import sys
import termios
import time

KEYS = {
    "Down": b"\x1b[B", "Up": b"\x1b[A", "PgDn": b"\x1b[6~", "PgUp": b"\x1b[5~",
    "End": b"\x1b[F", "Home": b"\x1b[H", "G": b"G", "F": b"f", "Esc": b"\x1b",
}
# CSI and OSC sequences, two-byte escapes and the charset selections.
ESCAPES = re.compile(rb"\x1b\[[0-?]*[ -/]*[@-~]|\x1b\][^\x07\x1b]*(\x07|\x1b\\)|\x1b[()][0-~]|\x1b[ -~]")
TIMEOUT = 60.0


class Run:
    def __init__(self, command, columns, rows):
        self.start = time.monotonic()
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.environ.setdefault("TERM", "xterm-256color")
            try:
                os.execvp(command[0], command)
            finally:
                os._exit(127)
        fcntl.ioctl(self.fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
        self.raw = b""
        self.mark = 0  # where the stream stood when the last key was sent

    def read(self, timeout):
        """Reads what came within timeout seconds; the bytes (b"" when none)."""
        ready, _, _ = select.select([self.fd], [], [], max(timeout, 0))
        if not ready:
            return b""
        try:
            data = os.read(self.fd, 1 << 16)
        except OSError:
            raise SystemExit("pty_time: the program ended early")
        if not data:
            raise SystemExit("pty_time: the program ended early")
        if b"\x1b[c" in self.raw[-8:] + data:
            os.write(self.fd, b"\x1b[?62;22c")
        if b"\x1b[6n" in self.raw[-8:] + data:
            os.write(self.fd, b"\x1b[1;1R")
        self.raw += data
        return data

    def send(self, key):
        self.mark = len(self.raw)
        os.write(self.fd, bytes.fromhex(key[1:]) if key.startswith("@") else KEYS.get(key, key.encode()))

    def wait_text(self, text):
        """Milliseconds from the start until text was written after the mark."""
        needle = text.encode()
        deadline = time.monotonic() + TIMEOUT
        while True:
            if needle in ESCAPES.sub(b"", self.raw[self.mark:]):
                return (time.monotonic() - self.start) * 1000.0
            if time.monotonic() > deadline:
                raise SystemExit("pty_time: %r never shown" % text)
            self.read(deadline - time.monotonic())

    def wait_answer(self):
        """Milliseconds from the start until the last byte written after the
        mark, once nothing more came for 0.3 s."""
        last = None
        deadline = time.monotonic() + TIMEOUT
        while time.monotonic() < deadline:
            if self.read(0.3):
                last = time.monotonic()
            elif last is not None or len(self.raw) > self.mark:
                break
        if last is None:
            raise SystemExit("pty_time: no answer")
        return (last - self.start) * 1000.0

    def quiet(self, seconds):
        """Reads until nothing came for that long; the bytes read."""
        got = b""
        while True:
            data = self.read(seconds)
            if not data:
                return got
            got += data

    def cpu_ns(self):
        with open("/proc/%d/schedstat" % self.pid) as f:
            return int(f.read().split()[0])

    def hwm(self):
        with open("/proc/%d/status" % self.pid) as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
        return 0

    def end(self):
        try:
            os.kill(self.pid, signal.SIGTERM)
            deadline = time.monotonic() + 5
            while time.monotonic() < deadline:
                try:
                    self.read(0.05)
                except SystemExit:
                    break
                if os.waitpid(self.pid, os.WNOHANG)[0]:
                    break
            else:
                os.kill(self.pid, signal.SIGKILL)
                os.waitpid(self.pid, 0)
        except ChildProcessError:
            pass
        os.close(self.fd)


def main():
    p = argparse.ArgumentParser(usage=__doc__)
    p.add_argument("--size", default="80x25")
    p.add_argument("--runs", type=int, default=10)
    p.add_argument("--idle", type=float, default=0)
    p.add_argument("--bytes", default="")
    p.add_argument("--hwm", action="store_true")
    p.add_argument("--settle", type=float, default=0)
    p.add_argument("--from-key", action="store_true")
    p.add_argument("steps", nargs="+")
    args, command = p.parse_args(), []
    if "--" in sys.argv:
        command = sys.argv[sys.argv.index("--") + 1:]
        args.steps = args.steps[: len(args.steps) - len(command)]
    if not command or not args.steps:
        p.error("steps and a command are needed")
    columns, rows = (int(v) for v in args.size.split("x"))
    steps = []
    for s in args.steps:
        key, sep, text = s.partition(":")
        steps.append((key, text) if sep and (key in KEYS or key.startswith("@")) else (None, s))
    keys = [k for k in args.bytes.split(",") if k]

    results = {}
    for _ in range(args.runs):
        run = Run(command, columns, rows)
        try:
            for i, (key, text) in enumerate(steps, 1):
                sent = 0.0
                if key:
                    if args.settle:
                        run.quiet(args.settle)
                    if args.settle or args.from_key:
                        sent = (time.monotonic() - run.start) * 1000.0
                    run.send(key)
                shown = run.wait_text(text) if text else run.wait_answer()
                results.setdefault("step%d" % i, []).append(shown - sent)
            if args.hwm:
                results.setdefault("hwm", []).append(run.hwm())
            if args.idle:
                run.quiet(0.3)
                cpu0, t0 = run.cpu_ns(), time.monotonic()
                while time.monotonic() - t0 < args.idle:
                    run.read(args.idle - (time.monotonic() - t0))
                cpu = run.cpu_ns() - cpu0
                results.setdefault("idle", []).append(100.0 * cpu / ((time.monotonic() - t0) * 1e9))
            for key in keys:
                run.quiet(0.3)
                run.read(1.5)  # the next clock tick, if the program has a clock
                run.quiet(0.05)
                run.send(key)
                results.setdefault("bytes_" + key, []).append(len(run.quiet(0.3)))
        finally:
            run.end()
    print(" ".join("%s=%.4g" % (name, statistics.median(v)) for name, v in results.items()))


if __name__ == "__main__":
    main()
