#!/usr/bin/env python3
"""make-corpus.py FILE [MIB]: writes MIB mebibytes (default 1024) of prose-like
text with LF line ends for the storage and regex benchmarks: lines of 0 to
about 150 bytes from a fixed vocabulary with words ending in -ing, two
recurring names and an occasional mail address. The same arguments always
give the same bytes."""
import random
import sys

WORDS = (
    "the of and to in a is that for it as was with be by on not he this are or his from at which "
    "but have an they you were her she there been one all we their has would when if so no will "
    "what can out more up about into them than its time only some could new other these two may "
    "then do first any my now such like our over man me even most made after also did many before "
    "must through back years where much your way well down should because each just those people "
    "how too little state good very make world still own see men work long get here between both "
    "life being under never day same another know while last might us great old year off come "
    "since against go came right used take three storage buffer window stream index server client "
    "session request response token parse column value search counter pattern haystack needle"
).split()
ING = (
    "reading writing morning nothing something evening thing king running looking being going "
    "during building according making thinking coming having taking seeing saying spring string "
    "bring ring sing wing everything anything missing loading parsing indexing matching"
).split()
NAMES = ["Holmes", "Watson"]
DOMAINS = ["example", "mail", "post", "inbox", "corp"]


def line(rng):
    words = []
    for _ in range(rng.randrange(0, 24)):
        r = rng.random()
        if r < 0.06:
            words.append(rng.choice(ING))
        elif r < 0.0625:
            words.append(rng.choice(NAMES))
        elif r < 0.0635:
            words.append(rng.choice(WORDS) + "." + rng.choice(WORDS) + "@" + rng.choice(DOMAINS) + ".com")
        elif r < 0.08:
            words.append(rng.choice(WORDS).capitalize())
        else:
            words.append(rng.choice(WORDS))
    text = " ".join(words)
    if words and rng.random() < 0.3:
        text += rng.choice(".,;:!?")
    return text + "\n"


def main():
    path = sys.argv[1]
    size = int(sys.argv[2] if len(sys.argv) > 2 else 1024) << 20
    rng = random.Random(20240601)
    pool = [line(rng).encode() for _ in range(200000)]
    written = 0
    with open(path, "wb") as out:
        while written < size:
            piece = b"".join(rng.choices(pool, k=20000))
            piece = piece[: size - written]
            out.write(piece)
            written += len(piece)


if __name__ == "__main__":
    main()
