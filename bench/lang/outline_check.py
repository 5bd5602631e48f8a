#!/usr/bin/env python3
"""outline_check.py FOLDBENCH SCHEMES

Checks the shipped outline rules against universal-ctags, printing one figure
per line: for C files (the zlib examples, else the C files given in
$OUTLINE_C_FILES) and Python files (the standard library), the share of the
tags (name, line) that ctags finds which the outline lists too (recall), and
the share of outline symbols that ctags lists (precision). Kinds compared:
C functions, structures, unions and enumerations; Python classes, functions
and methods."""
import glob
import os
import subprocess
import sys
import sysconfig


def ctags_symbols(path, language, kinds):
    out = subprocess.run(["ctags", "-x", "--language-force=" + language, "--kinds-%s=%s" % (language, kinds),
                          "--_xformat=%N %n", path], capture_output=True, text=True, check=True).stdout
    symbols = set()
    for line in out.splitlines():
        name, number = line.rsplit(" ", 1)
        symbols.add((name, int(number)))
    return symbols


def outline_symbols(foldbench, schemes, language, path):
    out = subprocess.run([foldbench, schemes, language, path, "--dump-outline"], capture_output=True, text=True,
                         check=True).stdout
    symbols = set()
    for line in out.splitlines():
        parts = line.split(" ", 2)
        if parts[0] == "symbol" and len(parts) == 3:
            # "struct point" is the structure point.
            symbols.add((parts[2].split()[-1] if parts[2] else "", int(parts[1])))
    return symbols


def report(name, theirs, ours):
    matched = len(theirs & ours)
    print("%s_ctags_symbols %d" % (name, len(theirs)))
    print("%s_recall %.3f" % (name, matched / max(1, len(theirs))))
    print("%s_precision %.3f" % (name, matched / max(1, len(ours))))


def main():
    foldbench, schemes = sys.argv[1], sys.argv[2]
    c_files = os.environ.get("OUTLINE_C_FILES", "").split() or sorted(glob.glob("/usr/share/doc/zlib1g-dev/examples/*.c"))
    theirs, ours = set(), set()
    for path in c_files:
        theirs |= {(path,) + s for s in ctags_symbols(path, "C", "fsgu")}
        ours |= {(path,) + s for s in outline_symbols(foldbench, schemes, "c", path)}
    report("c", theirs, ours)
    theirs, ours = set(), set()
    for path in sorted(glob.glob(os.path.join(sysconfig.get_paths()["stdlib"], "*.py")))[:40]:
        theirs |= {(path,) + s for s in ctags_symbols(path, "Python", "cfm")}
        ours |= {(path,) + s for s in outline_symbols(foldbench, schemes, "python", path)}
    report("python", theirs, ours)


if __name__ == "__main__":
    main()
