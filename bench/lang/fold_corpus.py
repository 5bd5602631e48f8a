#!/usr/bin/env python3
"""fold_corpus.py FOLDER [SCALE]

Writes the inputs of the fold and outline benchmarks into FOLDER: big.c (100 MB of
C made of the zlib examples, renamed per copy), big.py (200,000 lines of the
Python standard library) and oneline.json (20 MB of JSON on one line). SCALE
(default 1) multiplies every size, for runs on slower builds."""
import glob
import json
import os
import sys
import sysconfig


def main():
    folder = sys.argv[1]
    scale = float(sys.argv[2]) if len(sys.argv) > 2 else 1.0
    os.makedirs(folder, exist_ok=True)
    sources = [open(p, encoding="latin-1").read() for p in sorted(glob.glob("/usr/share/doc/zlib1g-dev/examples/*.c"))]
    if not sources:
        sources = ["static int f%d(int a)\n{\n    if (a) {\n        return a;\n    }\n    return 0;\n}\n" % i for i in range(50)]
    target = int(100e6 * scale)
    with open(os.path.join(folder, "big.c"), "w", encoding="latin-1") as out:
        written, copy = 0, 0
        while written < target:
            for text in sources:
                piece = text.replace("main(", "main_%d(" % copy)
                out.write(piece)
                written += len(piece)
            copy += 1
    lines, target = [], int(200000 * scale)
    for path in sorted(glob.glob(os.path.join(sysconfig.get_paths()["stdlib"], "*.py"))):
        lines.extend(open(path, encoding="utf-8", errors="replace").read().splitlines())
        if len(lines) >= target:
            break
    with open(os.path.join(folder, "big.py"), "w", encoding="utf-8") as out:
        out.write("\n".join(lines[:target]) + "\n")
    item = {"name": "item", "values": [1, 2.5, "text", None, True], "nested": {"a": [{"b": "c"}]}}
    count = int(20e6 * scale) // len(json.dumps(item))
    with open(os.path.join(folder, "oneline.json"), "w") as out:
        out.write(json.dumps([item] * count, separators=(",", ":")))


if __name__ == "__main__":
    main()
