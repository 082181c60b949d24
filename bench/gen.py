#!/usr/bin/env python3
"""Writes the benchmark programs into the folder given (default:
build-bench/programs); with "small" after the folder, the small shapes
that bench/icount counts under emulation instead.

  bench/gen.py [FOLDER [small]]

Each program stresses one cost of running Brainfuck by walking its text;
table.bf and rings.bf are heavier programs of the kind people run.
"""

import os
import sys

# The scripts write nothing beside themselves, compiled modules included.
sys.dont_write_bytecode = True
import scriptargs  # noqa: E402


class Program:
    """Emits Brainfuck for a few cell-level operations."""

    def __init__(self):
        self.out = []
        self.at = 0
        self.cells = 0

    def cell(self):
        self.cells += 1
        return self.cells - 1

    def emit(self, s):
        self.out.append(s)

    def to(self, c):
        self.emit(">" * (c - self.at) if c > self.at else "<" * (self.at - c))
        self.at = c

    def add(self, c, n):
        n %= 256
        self.to(c)
        self.emit("+" * n if n <= 128 else "-" * (256 - n))

    def clear(self, c):
        self.to(c)
        self.emit("[-]")

    def loop(self, c, body):
        """Runs body while cell c is not zero; body must end where it began."""
        self.to(c)
        self.emit("[")
        body()
        self.to(c)
        self.emit("]")

    def move(self, src, *dsts):
        def body():
            self.add(src, -1)
            for d in dsts:
                self.add(d, 1)
        self.loop(src, body)

    def copy(self, src, dst, tmp):
        self.move(src, dst, tmp)
        self.move(tmp, src)

    def ifnz(self, c, body):
        """Runs body once if c is not zero; clears c."""
        def once():
            self.clear(c)
            body()
        self.loop(c, once)

    def eqflag(self, c, k, flag, t1, t2):
        """flag = 1 if c == k else 0."""
        self.clear(flag)
        self.add(flag, 1)
        self.copy(c, t1, t2)
        self.add(t1, -k)
        self.ifnz(t1, lambda: self.add(flag, -1))

    def times(self, n, body):
        """Runs body n times (1 to 255) on a fresh counter cell."""
        c = self.cell()
        self.add(c, n)

        def step():
            body()
            self.add(c, -1)
        self.loop(c, step)

    def put(self, c):
        self.to(c)
        self.emit(".")

    def putchar(self, ch, t):
        self.add(t, ord(ch))
        self.put(t)
        self.clear(t)

    def text(self):
        return "".join(self.out)


def putdecimal(p, n):
    """Prints cell n as three digits; n is kept."""
    d = [p.cell() for _ in range(3)]
    t, t1, t2, f = p.cell(), p.cell(), p.cell(), p.cell()
    p.copy(n, t, t1)

    def count():
        p.add(t, -1)
        p.add(d[0], 1)
        p.eqflag(d[0], 10, f, t1, t2)

        def carry():
            p.add(d[0], -10)
            p.add(d[1], 1)
            p.eqflag(d[1], 10, t1, t2, f)

            def carry2():
                p.add(d[1], -10)
                p.add(d[2], 1)
            p.ifnz(t1, carry2)
        p.ifnz(f, carry)
    p.loop(t, count)
    for c in reversed(d):
        p.add(c, ord("0"))
        p.put(c)
        p.clear(c)


def raster(p, width, height, x, y, pixel, t):
    """Runs pixel at every x below width of every y below height, counting
    both up from 0, and ends each row with a newline (using cell t)."""
    p.clear(y)

    def line():
        p.clear(x)

        def column():
            pixel()
            p.add(x, 1)
        p.times(width, column)
        p.putchar("\n", t)
        p.add(y, 1)
    p.times(height, line)


def table(size):
    """A multiplication table modulo 256, each product by repeated addition."""
    p = Program()
    i, j, prod, k, t, tt = (p.cell() for _ in range(6))
    p.add(i, 0)

    def row():
        p.add(i, 1)
        p.clear(j)

        def column():
            p.add(j, 1)
            p.clear(prod)
            p.copy(j, k, t)

            def addi():
                p.copy(i, prod, tt)
                p.add(k, -1)
            p.loop(k, addi)
            putdecimal(p, prod)
            p.putchar(" ", t)
        p.times(size, column)
        p.putchar("\n", t)
    p.times(size, row)
    return p.text()


def rings(width, height, frames):
    """Animated rings: at each pixel (dx*dx + dy*dy + phase) / 32 picks the
    character, and the phase grows every frame so the rings move outward."""
    p = Program()
    cx, cy, x, y, dx, dy, s, k, a, b, t, t1, t2, f, e, lev, phase = (
        p.cell() for _ in range(17))
    palette = " .:-=+*#"

    def absdiff(u, v, d):
        p.clear(d)
        p.copy(u, a, t)
        p.copy(v, b, t)

        def step():
            p.add(a, -1)
            p.clear(e)
            p.add(e, 1)
            p.copy(b, t1, t2)

            def down():
                p.add(b, -1)
                p.add(e, -1)
            p.ifnz(t1, down)
            p.ifnz(e, lambda: p.add(d, 1))
        p.loop(a, step)
        p.move(b, d)

    def square_into_s(d):
        p.copy(d, k, t)

        def addd():
            p.copy(d, s, t1)
            p.add(k, -1)
        p.loop(k, addd)

    def pixel():
        absdiff(x, cx, dx)
        absdiff(y, cy, dy)
        p.clear(s)
        square_into_s(dx)
        square_into_s(dy)
        square_into_s(dy)
        p.copy(phase, s, t)
        # lev = s / 32, counting down s with a counter that wraps at 32
        p.clear(lev)
        p.clear(k)

        def count():
            p.add(s, -1)
            p.add(k, 1)
            p.eqflag(k, 32, f, t1, t2)

            def wrap():
                p.clear(k)
                p.add(lev, 1)
            p.ifnz(f, wrap)
        p.loop(s, count)
        for n, ch in enumerate(palette):
            p.eqflag(lev, n, f, t1, t2)
            p.ifnz(f, lambda ch=ch: p.putchar(ch, t))

    def frame():
        p.add(phase, -8)
        raster(p, width, height, x, y, pixel, t)
        p.putchar("\n", t)

    p.add(cx, width // 2)
    p.add(cy, height // 2)
    p.times(frames, frame)
    return p.text()


def shortloops(rounds=120):
    """Short loops reached very often: a move and a move back, 10 bytes each."""
    p = Program()
    a, b = p.cell(), p.cell()

    def inner():
        p.add(a, 3)
        p.move(a, b)
        p.move(b, a)
        p.clear(a)
    p.times(250, lambda: p.times(250, lambda: p.times(rounds, inner)))
    return p.text()


def manyinner():
    """One long outer body holding forty small loops, run many times."""
    p = Program()
    cells = [p.cell() for _ in range(4)]

    def body():
        for n in range(40):
            c = cells[n % 4]
            p.add(c, 2)
            p.move(c, cells[(n + 1) % 4])
        for c in cells:
            p.clear(c)
    p.times(250, lambda: p.times(250, body))
    return p.text()


def deepnest(depth, *counts):
    """A nest whose every level runs, run counts[0] x counts[1] x ... times:
    each arrival copies the rest of it."""
    p = Program()
    flag = p.cell()

    def nest():
        p.add(flag, 1)
        p.emit("[-+" * depth + "-" + "]" * depth)

    def run(counts):
        if counts:
            p.times(counts[0], lambda: run(counts[1:]))
        else:
            nest()
    run(counts)
    return p.text()


def chunkedge(pad):
    """A 150-deep nest whose innermost level runs five nested counting loops
    around a loop that holds one, ten times. With a pad of 22,690 remarks in
    the outermost body, the copy of the fifth counting loop ends within a
    block of the first chunk of copies, so the loop inside it starts the
    next chunk at each of its 10,485,760 arrivals; with 22,676, everything
    fits."""
    inner = "+[->[-]<]"
    counting = ">" + "++++++++++++++++[>" * 5 + inner + "<-]" * 5 + "<"
    return ("+" * 10 + "[" + "x" * pad + "[" * 149 + counting + "-" +
            "]" * 150 + "+.")


def run(p, counters, rounds, body):
    """Runs body rounds[0] x rounds[1] x ... times, a counter cell a level."""
    if not rounds:
        body()
        return
    c = counters[0]
    p.add(c, rounds[0])

    def step():
        run(p, counters[1:], rounds[1:], body)
        p.add(c, -1)
    p.loop(c, step)


def widescan(width=300, rounds=(200, 250)):
    """Scans over a wide tape: every ninth cell of width is 1, and each round
    walks to their end and back with [>>>>>>>>>] and [<<<<<<<<<]."""
    p = Program()
    home = p.cell()  # 0, where the scan back stops
    counters = [p.cell() for _ in rounds]
    stride = 9
    for k in range(1, width + 1):
        p.add(stride * k, 1)

    def there_and_back():
        p.to(home)
        p.emit(">" * stride + "[" + ">" * stride + "]")
        p.emit("<" * stride + "[" + "<" * stride + "]")
    run(p, counters, rounds, there_and_back)
    p.add(counters[0], ord("!"))
    p.put(counters[0])
    return p.text()


def transfers(value=250, rounds=(250, 250)):
    """Large values moved four cells away and back, [-<<<<+>>>>] style."""
    p = Program()
    a, b1, b2, b3, b = [p.cell() for _ in range(5)]
    counters = [p.cell() for _ in rounds]
    p.add(b, value)
    run(p, counters, rounds, lambda: (p.move(b, a), p.move(a, b)))
    p.put(b)
    return p.text()


def division(rounds=(4, 250, 200), divisor=23):
    """The decimal digits of 1 / divisor by long division, a digit at a
    time: the remainder times ten, then the usual divmod loop, whose inner
    loop gives back the divisor a cell at a time."""
    p = Program()
    r, n, d, m, q, z1, z2 = [p.cell() for _ in range(7)]
    counters = [p.cell() for _ in rounds]
    p.add(r, 1)

    def digit():
        p.loop(r, lambda: (p.add(r, -1), p.add(n, 10)))
        p.add(d, divisor)
        # n d 0 0 0 0 -> 0 d-n%d n%d n/d 0 0
        p.to(n)
        p.emit("[->-[>+>>]>[+[-<+>]>+>>]<<<<<]")
        p.move(m, r)
        p.clear(d)
        p.add(q, ord("0"))
        p.put(q)
        p.clear(q)

    run(p, counters, rounds, digit)
    return p.text()


def comments():
    """shortloops with prose between every two commands."""
    words = "the quick brown fox jumps over the lazy dog "
    text = shortloops(30)
    out = []
    for n, ch in enumerate(text):
        out.append(ch)
        if n % 2:
            out.append(words[n % len(words):] + "\n")
    return "".join(out)


def bylines(text):
    """text cut into the short lines people write code in, numbered."""
    widths = [5, 9, 7, 12, 4, 8, 10, 6]
    i = n = 0
    while i < len(text):
        w = widths[n % len(widths)]
        yield n, text[i:i + w]
        i += w
        n += 1


def annotated():
    """division written the way people comment code: a few commands to a
    line, indented, each line ending in a note; the notes hold capitals,
    digits and punctuation, as notes do."""
    notes = ["remainder times ten", "Clear cell 3 (the quotient)",
             "TODO: check the carry", "give back the divisor",
             "next digit; 4 of them", "copy to the right"]
    return "".join("    " + line + "   " + notes[n % len(notes)] + "\n"
                   for n, line in bylines(division()))


def indented():
    """division laid out as people indent code: a few commands to a line,
    each line indented by 4, 8 or 12 blanks, with no notes."""
    return "".join(" " * (4, 8, 12, 8)[n % 4] + line + "\n"
                   for n, line in bylines(division()))


def output(bytes_):
    """Prints bytes_ letters, most of them from one tight loop."""
    p = Program()
    ch = p.cell()
    p.add(ch, ord("o"))
    per = bytes_ // (250 * 250)
    p.times(250, lambda: p.times(250, lambda: p.emit("." * per)))
    p.emit("." * (bytes_ - per * 250 * 250))
    return p.text()


def straight():
    """Long runs of commands without loops, inside one counting loop."""
    p = Program()
    cells = [p.cell() for _ in range(8)]

    def body():
        for n in range(400):
            p.add(cells[n % 8], n % 7 + 1)
        p.to(cells[0])
    p.times(250, lambda: p.times(250, lambda: p.times(2, body)))
    return p.text()


def bignum(digits, steps):
    """Fibonacci numbers of many decimal digits, one digit a cell, printed
    as they come: each digit is added a unit at a time, testing for ten after
    every unit, so bracket-dense bodies of a few dozen bytes are reached very
    often and their carry branches mostly skipped."""
    p = Program()
    # Per digit: a, b, the carry into it, and scratch cells.
    width = 7
    base = p.cells
    p.cells += width * (digits + 2)
    a = [base + width * i for i in range(digits + 2)]
    b, carry, keep, f, t1, t2 = ([x + k for x in a] for k in range(1, 7))

    def addinto(dst, src):
        """dst += src, digit by digit with carries; src is kept."""
        for i in range(digits):
            def unit(counter, i=i, kept=None):
                p.add(counter, -1)
                if kept is not None:
                    p.add(kept, 1)
                p.add(dst[i], 1)
                p.eqflag(dst[i], 10, f[i], t1[i], t2[i])

                def carryout():
                    # Carry into the next digit at once, and from there on
                    # through the carry cell after it.
                    p.add(dst[i], -10)
                    p.add(dst[i + 1], 1)
                    p.eqflag(dst[i + 1], 10, f[i + 1], t1[i + 1], t2[i + 1])

                    def carryon():
                        p.add(dst[i + 1], -10)
                        p.add(carry[i + 2], 1)
                    p.ifnz(f[i + 1], carryon)
                p.ifnz(f[i], carryout)
            p.loop(carry[i], lambda i=i: unit(carry[i]))
            p.loop(src[i], lambda i=i: unit(src[i], kept=keep[i]))
            p.move(keep[i], src[i])
        p.clear(dst[digits])
        p.clear(carry[digits + 1])

    def show(num):
        """Prints each digit by testing it against every value in turn."""
        for i in reversed(range(digits)):
            for n in range(10):
                p.eqflag(num[i], n, f[i], t1[i], t2[i])
                p.ifnz(f[i], lambda n=n, i=i: p.putchar(str(n), t1[i]))
        p.putchar("\n", t2[digits])

    p.add(b[0], 1)

    def step():
        addinto(a, b)
        addinto(b, a)
        show(b)
    p.times(steps[0], lambda: p.times(steps[1], step))
    return p.text()


def longbody():
    """A long loop body of sixty small loops, many of them nested, with a
    remark between every two, run many times."""
    p = Program()
    cells = [p.cell() for _ in range(6)]
    t1, t2 = p.cell(), p.cell()

    def body():
        for n in range(60):
            c = cells[n % 6]
            d = cells[(n + 1) % 6]
            p.add(c, n % 5 + 1)
            if n % 3 == 0:
                p.copy(c, d, t1)
            elif n % 3 == 1:
                p.ifnz(c, lambda: p.add(d, 1))
            else:
                p.move(c, d, t2)
                p.clear(t2)
            p.emit(" next ")
        for c in cells:
            p.clear(c)
    p.times(200, lambda: p.times(200, body))
    return p.text()


def widebodies(width, outer, inner):
    """Two nested loops whose bodies are about width bytes each, full of
    small loops of 2 to 8 turns with remarks between them: every arrival at
    the inner loop copies a long body that is mostly small loops."""
    p = Program()
    cells = [p.cell() for _ in range(6)]
    spare = p.cell()
    remarks = ["then", "again", "carry on", "and so", "once more"]
    n = 0

    def smallloops(size):
        nonlocal n
        start = len(p.text())
        while len(p.text()) - start < size:
            c, d = cells[n % 6], cells[(n + 1) % 6]
            p.add(c, n % 7 + 2)
            if n % 2:
                p.move(c, d)
            else:
                p.move(c, d, spare)
                p.clear(spare)
            p.emit(" " + remarks[n % len(remarks)] + " ")
            n += 1

    def body():
        p.times(inner, lambda: smallloops(width))
        smallloops(width // 20)
        for c in cells:
            p.add(c, ord("a"))
            p.put(c)
            p.clear(c)
        p.putchar("\n", spare)
    p.times(outer, body)
    return p.text()


def carpet(levels, pictures):
    """A Sierpinski carpet 3**levels cells wide, drawn again and again: a
    cell is a hole when at some place both of its coordinates have the
    digit 1 in base 3, found by dividing by 3 with short counting loops."""
    p = Program()
    size = 3 ** levels
    row, col, x, y, qx, qy, rx, ry, hole, f1, f2, t1, t2, ch = (
        p.cell() for _ in range(14))

    def divmod3(n, q, r):
        """q, r = n / 3, n % 3; n ends as 0."""
        def unit():
            p.add(n, -1)
            p.add(r, 1)
            p.eqflag(r, 3, f1, t1, t2)

            def wrap():
                p.add(r, -3)
                p.add(q, 1)
            p.ifnz(f1, wrap)
        p.loop(n, unit)

    def pixel():
        p.clear(hole)
        p.copy(col, x, t1)
        p.copy(row, y, t1)
        for _ in range(levels):
            divmod3(x, qx, rx)
            divmod3(y, qy, ry)
            p.move(qx, x)
            p.move(qy, y)
            p.eqflag(rx, 1, f1, t1, t2)
            p.eqflag(ry, 1, f2, t1, t2)
            p.ifnz(f1, lambda: p.ifnz(f2, lambda: (p.clear(hole),
                                                   p.add(hole, 1))))
            p.clear(f2)
            p.clear(rx)
            p.clear(ry)
        p.add(ch, ord("#"))
        p.ifnz(hole, lambda: p.add(ch, ord(" ") - ord("#")))
        p.put(ch)
        p.clear(ch)

    p.times(pictures, lambda: raster(p, size, size, col, row, pixel, t1))
    return p.text()


PROGRAMS = {
    "table": lambda: table(110),
    "rings": lambda: rings(32, 16, 25),
    "shortloops": shortloops,
    "manyinner": manyinner,
    "comments": comments,
    "annotated": annotated,
    "indented": indented,
    "outputnear": lambda: output(262_143),
    "outputpast": lambda: output(20_000_000),
    "straight": straight,
    "bignum": lambda: bignum(40, (40, 25)),
    "longbody": longbody,
    "widebodies": lambda: widebodies(30_000, 40, 35),
    "carpet": lambda: carpet(4, 6),
    "widescan": widescan,
    "transfers": transfers,
    "division": division,
    "chunkedge": lambda: chunkedge(22_690),
    "chunkinside": lambda: chunkedge(22_676),
    "deepnest": lambda: deepnest(100, 200, 100),
    "deepnest3000": lambda: deepnest(3000, 40),
}

# Small shapes for counting instructions under emulation, where every
# instruction costs a line of qemu's log: each runs in seconds there.
SMALL = {
    "deepnest400": lambda: deepnest(400, 4),
    "innerloops": lambda: "+" * 20 + "[" + ">+++[-]<" * 40 + "-]",
    "widebody": lambda: "++[" + ("x" * 200 + ">+[-]<") * 20 + "-]",
    # An arrival at "[]" with the current cell 0, a thousand times a turn
    # of a loop that runs 255 times, and the same loop without them: the
    # difference over 255,000 is the cost of one arrival.
    "zerotrip": lambda: "-[>" + "[]" * 1000 + "<-]",
    "zerotrip0": lambda: "-[><-]",
}


def main():
    ap = scriptargs.Parser("bench/gen.py", __doc__)
    ap.add_argument("folder", nargs="?", default=os.path.join(
        os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
        "build-bench", "programs"))
    ap.add_argument("kind", nargs="?", choices=["small"],
                    help="write the small shapes instead")
    args = ap.parse_args()
    shapes = SMALL if args.kind == "small" else PROGRAMS
    try:
        os.makedirs(args.folder, exist_ok=True)
        probe = os.path.join(args.folder, ".written")
        open(probe, "w").close()
        os.remove(probe)
    except OSError as e:
        ap.error(f"{args.folder}: {e.strerror}")
    for name, make in shapes.items():
        scriptargs.writewhole(os.path.join(args.folder, name + ".bf"), make())


if __name__ == "__main__":
    scriptargs.main(main)
