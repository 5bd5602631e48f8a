"""Makes the files that run_peers opens, unless they are there already.

Every file ends with the line END-OF-FILE-MARKER, which the peers' last
screen shows."""
import os
import random
import sys

MARKER = "END-OF-FILE-MARKER\n"


def log_block(rng):
    levels = ["INFO", "WARN", "DEBUG", "ERROR"]
    lines = []
    for i in range(40000):
        lines.append("2024-03-%02d %02d:%02d:%02d.%03d %s worker-%d request id=%08x path=/api/v1/items/%d took %dms\n" % (
            rng.randint(1, 28), rng.randint(0, 23), rng.randint(0, 59), rng.randint(0, 59), rng.randint(0, 999),
            rng.choice(levels), rng.randint(1, 16), rng.getrandbits(32), rng.randint(1, 99999), rng.randint(1, 900)))
    return "".join(lines).encode()


def make(path, size, chunk, head=b"", encode=lambda b: b):
    if os.path.exists(path) and os.path.getsize(path) >= size:
        return
    with open(path, "wb") as out:
        out.write(head)
        written = len(head)
        while written < size:
            out.write(chunk)
            written += len(chunk)
        out.write(encode(MARKER.encode()))


def main():
    work = sys.argv[1]
    rng = random.Random(11)
    make(os.path.join(work, "log-3g.log"), 3 << 30, log_block(rng))
    words = b" ".join(rng.choice([b"alpha", b"bravo", b"charlie", b"delta"]) for _ in range(200000)) + b" "
    make(os.path.join(work, "line-100m.txt"), 100 << 20, words)
    text = log_block(rng).decode().encode("utf-16-le")
    make(os.path.join(work, "utf16-200m.txt"), 200 << 20, text, head=b"\xff\xfe",
         encode=lambda b: b.decode().encode("utf-16-le"))


main()
