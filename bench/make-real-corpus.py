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
  doclines FILE N  the same from the plain-text files of /usr/share/doc
  python FILE MB   the first MB megabytes of the Python standard library's
                   modules (/usr/lib/python3*, two levels deep, in path order)
  cpp FILE MB      the Boost headers of /usr/include/boost (*.hpp, in path
                   order), whole files, until MB megabytes
  minjs FILE N     the minified JavaScript libraries of /usr/share/javascript
                   and /usr/lib/node_modules (*.min.js, in path order), their
                   comment lines left out and their line ends turned into
                   blanks, N times over on one line
"""
import glob
import os
import sys


def files(root, keep, links=False):
    found = []
    for folder, dirs, names in os.walk(root):
        dirs.sort()
        for name in names:
            path = os.path.join(folder, name)
            if keep(name) and os.path.isfile(path) and (links or not os.path.islink(path)):
                found.append(path)
    return sorted(found)


def headers():
    return files("/usr/include", lambda name: name.endswith(".h"))


def python_modules():
    found = []
    for root in sorted(glob.glob("/usr/lib/python3*")):
        # Linked modules too, as find and cat take them.
        found += [p for p in files(root, lambda name: name.endswith(".py"), True) if p.count("/", len(root)) <= 2]
    return sorted(found)


def boost_headers():
    return files("/usr/include/boost", lambda name: name.endswith(".hpp"))


def minified_libraries():
    return sorted(files("/usr/share/javascript", lambda name: name.endswith(".min.js"))
                  + files("/usr/lib/node_modules", lambda name: name.endswith(".min.js")))


def whole_files(out, names, wanted):
    written, used = 0, 0
    for name in names:
        data = read(name)
        if written + len(data) > wanted:
            break
        out.write(data)
        written += len(data)
        used += 1
    return written, used


def plain_docs():
    skip = (".gz", ".bz2", ".xz", ".png", ".jpg", ".gif", ".pdf", ".ico", ".svg")
    return files("/usr/share/doc", lambda name: not name.endswith(skip))


def read(path):
    with open(path, "rb") as f:
        return f.read()


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("c", "oneline", "text", "lines", "doclines", "python", "cpp", "minjs"):
        sys.exit(__doc__)
    kind, path, size = sys.argv[1], sys.argv[2], int(sys.argv[3])
    with open(path, "wb") as out:
        if kind == "c":
            written, used = whole_files(out, headers(), size * 1000000)
            what = f"{written} bytes: the first {used} C headers of /usr/include in path order"
        elif kind == "python":
            # As `find /usr/lib/python3* -maxdepth 2 -name '*.py' | sort | xargs cat | head -c` gives them.
            data = b"".join(read(name) for name in python_modules())[: size * 1000000]
            out.write(data)
            what = f"{len(data)} bytes: the Python standard library's modules in path order"
        elif kind == "cpp":
            written, used = whole_files(out, boost_headers(), size * 1000000)
            what = f"{written} bytes: the first {used} Boost headers of /usr/include/boost in path order"
        elif kind == "minjs":
            names = minified_libraries()
            code = b" ".join(b" ".join(line for line in read(name).splitlines() if not line.lstrip().startswith(b"//"))
                             for name in names)
            out.write(b";".join([code] * size))
            what = f"{len(code) * size + size - 1} bytes on one line: {size} time(s) the {len(names)} minified libraries " \
                   f"of /usr/share/javascript and /usr/lib/node_modules"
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
            sources = headers() if kind == "lines" else plain_docs()
            while written < wanted:
                for name in sources:
                    for line in read(name).splitlines(keepends=True):
                        if not line.endswith(b"\n"):
                            line += b"\n"
                        out.write(line)
                        written += 1
                        if written >= wanted:
                            break
                    if written >= wanted:
                        break
            where = "the C headers of /usr/include" if kind == "lines" else "the plain files of /usr/share/doc"
            what = f"{written} lines: the lines of {where} in path order"
    print(f"# corpus {os.path.basename(path)}: {what}", file=sys.stderr)


if __name__ == "__main__":
    main()
