#!/usr/bin/env python3
"""make-tree.py ROOT [MIB]: a folder tree of MIB mebibytes (default 2048) of
the prose of bench/make-corpus.py, for the find-in-files benchmark: 16 folders
of 8 subfolders each, files of 1 KiB to 4 MiB (sizes spread evenly on a log
scale), each cut at a line end. The same arguments always give the same tree."""
import math
import os
import random
import subprocess
import sys


def main():
    root = sys.argv[1]
    mib = int(sys.argv[2] if len(sys.argv) > 2 else 2048)
    corpus = root.rstrip("/") + ".corpus"
    here = os.path.dirname(os.path.abspath(__file__))
    subprocess.run([sys.executable, os.path.join(here, "..", "make-corpus.py"), corpus, str(mib)], check=True)
    rng = random.Random(20261214)
    number = 0
    with open(corpus, "rb") as source:
        rest = b""
        while True:
            want = int(math.exp(rng.uniform(math.log(1024), math.log(4 << 20))))
            piece = rest + source.read(max(0, want - len(rest)))
            if not piece:
                break
            cut = piece.rfind(b"\n", 0, want) + 1 or len(piece)
            rest = piece[cut:]
            folder = os.path.join(root, "a%02d" % (number % 16), "b%02d" % (number // 16 % 8))
            os.makedirs(folder, exist_ok=True)
            with open(os.path.join(folder, "f%05d.txt" % number), "wb") as out:
                out.write(piece[:cut])
            number += 1
    os.remove(corpus)


if __name__ == "__main__":
    main()
