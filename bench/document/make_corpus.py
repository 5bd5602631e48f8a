#!/usr/bin/env python3
"""Writes a benchmark corpus: make_corpus.py OUT MEGABYTES, or OUT lines COUNT.

Text of English-like words with a few hundred rare phrases and numbers
scattered in, so that literal and regex searches have both frequent and rare
matches. Deterministic: the same arguments give the same bytes."""
import random
import sys

WORDS = ("the of and to in is was that for on with as by at from his her they "
         "quick quack brown fox jumps over lazy dog counter counterfeit counterfeits "
         "search needle haystack document storage window line scanner pattern").split()
PHRASE = "the quick brown fox jumps over the lazy dog"


def paragraph(rng, words):
    out = []
    for _ in range(words):
        r = rng.random()
        if r < 0.002:
            out.append(PHRASE)
        elif r < 0.004:
            out.append(f"{rng.randrange(1000):03d}-{rng.randrange(10000):04d}")
        else:
            w = rng.choice(WORDS)
            out.append(w.capitalize() if r > 0.97 else w)
    return " ".join(out)


def main():
    out, what = sys.argv[1], sys.argv[2]
    rng = random.Random(1234)
    with open(out, "w", encoding="ascii", newline="\n") as f:
        if what == "lines":
            count = int(sys.argv[3])
            for _ in range(count):
                f.write(paragraph(rng, rng.randrange(2, 9)) + "\n")
            return
        target = int(what) << 20
        # A 4 MiB block of varied lines, repeated with a changing line number.
        block = "\n".join(paragraph(rng, rng.randrange(3, 20)) for _ in range(60000)) + "\n"
        written = 0
        n = 0
        while written < target:
            chunk = f"block {n}\n" + block
            f.write(chunk)
            written += len(chunk)
            n += 1


if __name__ == "__main__":
    main()
