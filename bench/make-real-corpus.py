#!/usr/bin/env python3
"""make-real-corpus.py KIND FILE SIZE: files for the benchmarks made of text
no one here wrote, so that their figures are what a person meets on real
files. The same machine always gives the same bytes. Prints what the corpus
holds on stderr, for the benchmark to name it.

  c FILE MB        the C headers of /usr/include (*.h, in path order), whole
                   files, until MB megabytes (10^6 bytes)
  oneline FILE MB  the same headers with every line end turned into a blank,
                   again and again until MB megabytes: one line, no line end
  text FILE MIB    the headers, then the plain-text files of /usr/share/doc,
                   again and again until MIB mebibytes
  lines FILE N     the first N lines of the headers (again from the first
                   header when they run out)
"""
import os
import sys


def files(root, keep):
    found = []
    for folder, dirs, names in os.walk(root):
        dirs.sort()
        for name in names:
            path = os.path.join(folder, name)
            if keep(name) and os.path.isfile(path) and not os.path.islink(path):
                found.append(path)
    return sorted(found)


def headers():
    return files("/usr/include", lambda name: name.endswith(".h"))


def plain_docs():
    skip = (".gz", ".bz2", ".xz", ".png", ".jpg", ".gif", ".pdf", ".ico", ".svg")
    return files("/usr/share/doc", lambda name: not name.endswith(skip))


def read(path):
    with open(path, "rb") as f:
        return f.read()


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("c", "oneline", "text", "lines"):
        sys.exit(__doc__)
    kind, path, size = sys.argv[1], sys.argv[2], int(sys.argv[3])
    with open(path, "wb") as out:
        if kind == "c":
            wanted, written, used = size * 1000000, 0, 0
            for name in headers():
                data = read(name)
                if written + len(data) > wanted:
                    break
                out.write(data)
                written += len(data)
                used += 1
            what = f"{written} bytes: the first {used} C headers of /usr/include in path order"
        elif kind == "oneline":
            wanted, written, rounds = size * 1000000, 0, 0
            sources = headers()
            while written < wanted:
                rounds += 1
                for name in sources:
                    data = read(name).replace(b"\r\n", b" ").replace(b"\n", b" ")[: wanted - written]
                    out.write(data)
                    written += len(data)
                    if written >= wanted:
                        break
            what = f"{written} bytes on one line: the C headers of /usr/include with blanks for line ends, {rounds} round(s)"
        elif kind == "text":
            wanted, written, rounds = size << 20, 0, 0
            sources = headers() + plain_docs()
            while written < wanted:
                rounds += 1
                for name in sources:
                    data = read(name)[: wanted - written]
                    out.write(data)
                    written += len(data)
                    if written >= wanted:
                        break
            what = f"{written} bytes: the C headers of /usr/include and the plain files of /usr/share/doc, {rounds} round(s)"
        else:
            wanted, written = size, 0
            while written < wanted:
                for name in headers():
                    for line in read(name).splitlines(keepends=True):
                        if not line.endswith(b"\n"):
                            line += b"\n"
                        out.write(line)
                        written += 1
                        if written >= wanted:
                            break
                    if written >= wanted:
                        break
            what = f"{written} lines: the lines of the C headers of /usr/include in path order"
    print(f"# corpus {os.path.basename(path)}: {what}", file=sys.stderr)


if __name__ == "__main__":
    main()
