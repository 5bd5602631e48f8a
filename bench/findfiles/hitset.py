#!/usr/bin/env python3
"""hitset.py ours|peer FILE: the (file, line) pairs of a result, one
"file:line" a line, sorted. ours: the result text of findfiles (a path line,
then "  N: text" for each match line); peer: grep -n style "file:line:text"."""
import sys


def ours(data):
    hits = set()
    path = None
    for line in data.split(b"\n"):
        if line.startswith(b"  "):
            number, sep, _ = line[2:].partition(b": ")
            if sep and number.isdigit() and path is not None:
                hits.add((path, int(number)))
        elif line and not line.startswith(b"["):
            path = line
    return hits


def peer(data):
    hits = set()
    for line in data.split(b"\n"):
        parts = line.split(b":", 2)
        if len(parts) == 3 and parts[1].isdigit():
            hits.add((parts[0], int(parts[1])))
    return hits


def main():
    kind, name = sys.argv[1], sys.argv[2]
    with open(name, "rb") as f:
        hits = (ours if kind == "ours" else peer)(f.read())
    out = sys.stdout.buffer
    for path, number in sorted(hits):
        out.write(path + b":" + str(number).encode() + b"\n")


if __name__ == "__main__":
    main()
