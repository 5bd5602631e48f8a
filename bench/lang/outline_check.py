#!/usr/bin/env python3
"""outline_check.py FOLDBENCH SCHEMES [--misses N] [--files] [--set PREFIX]

Checks the shipped outline rules against universal-ctags on real files of the
machine: C sources and headers, C++ headers and the Python standard library.
A symbol is the pair (name, line of the name) in one file; the outline's
symbols come from `foldbench --dump-outline` (the program's own document,
lexer and outline pass over the shipped grammars and companions), the peer's
from `ctags --output-format=json`. For each language and kind it prints the
files compared, the count of each side, the matches, recall (the share of
ctags' symbols that the outline lists as the same kind) and precision (the
share of the outline's symbols of that kind that ctags lists as that kind).

Kinds compared, like with like:
- C: function (ctags "f", definitions with a body; prototypes "p" are not
  symbols of the outline, so one listed counts against precision), struct
  ("s"), union ("u"), enum ("g").
- C++: class ("c"), struct ("s"), union ("u"), enum ("g"), namespace ("n"),
  function ("f": every function definition, members included, constructors
  and operators too) and method (the "f" tags whose scope is a class, struct
  or union; on the outline's side a function nested in such a symbol or
  qualified by the name of one of the file's types).
- Python: class ("c"), function ("f") and method ("m": a def directly in a
  class; on the outline's side a function whose parent symbol is a class).
Anonymous types (ctags names them "__anon...") have no name to compare and
are left out on both sides. The files: C sources from /usr/share/doc/*/examples
and /usr/include/X11/Xtrans; C headers from /usr/include, its bits/, sys/ and
linux/ (those that read as C++ left out); C++ headers from /usr/include/c++/12
(bits/*.h and the headers without an extension) and Qt's QtCore; the Python
standard library (/usr/lib/python3.11 and its packages one level down). The
program opens a ".h" file as C, so the C++ headers are compared once more
with the C outline. The exit status is 1 when a class, struct, function or
method figure is below 0.95. --misses N prints up to N missed and N extra
symbols per kind; --files names every file compared; --set PREFIX compares
only the sets whose name starts with PREFIX ("C++", "Python" ...)."""
import glob
import json
import os
import re
import subprocess
import sys
from collections import defaultdict
from concurrent.futures import ThreadPoolExecutor

CPP_MARK = re.compile(rb"^\s*(?:class|namespace|template)\b|\bextern\s+\"C\+\+\"", re.M)


def c_sources():
    files = glob.glob("/usr/share/doc/*/examples/*.c") + glob.glob("/usr/share/doc/*/examples_old/*.c")
    files += glob.glob("/usr/include/X11/Xtrans/*.c") + glob.glob("/usr/share/doc/git/contrib/*/*/*.c")
    return sorted(set(files))


def c_headers():
    files = glob.glob("/usr/include/*.h") + glob.glob("/usr/include/x86_64-linux-gnu/bits/*.h")
    files += glob.glob("/usr/include/x86_64-linux-gnu/sys/*.h") + glob.glob("/usr/include/linux/*.h")
    return sorted(f for f in set(files) if not CPP_MARK.search(open(f, "rb").read()))


def cpp_headers():
    files = glob.glob("/usr/include/c++/12/bits/*.h")
    files += [f for f in glob.glob("/usr/include/c++/12/*") if os.path.isfile(f) and "." not in os.path.basename(f)]
    files += glob.glob("/usr/include/x86_64-linux-gnu/qt5/QtCore/q*.h")
    return sorted(set(files))


def python_sources():
    return sorted(glob.glob("/usr/lib/python3.11/*.py") + glob.glob("/usr/lib/python3.11/*/*.py"))


# (set name, language of the outline, language of ctags, ctags kinds, files)
SETS = [
    ("C sources", "c", "C", "fsug", c_sources),
    ("C headers", "c", "C", "fsug", c_headers),
    ("C++ headers", "cpp", "C++", "csugnf", cpp_headers),
    ("C++ as C", "c", "C++", "csugnf", cpp_headers),
    ("Python stdlib", "python", "Python", "cfm", python_sources),
]

CTAGS_KIND = {"function": "function", "struct": "struct", "union": "union", "enum": "enum", "class": "class",
              "namespace": "namespace", "member": "method"}
TYPE_WORDS = {"struct", "union", "enum", "class", "namespace"}


def plain_name(title):
    """The bare name of an outline title: "struct point" -> point,
    "struct hash<pair<A, B>>" -> hash, "vector<T>::push_back" -> push_back,
    "operator ==" -> operator==."""
    words = title.split()
    if len(words) > 1 and words[0] in TYPE_WORDS:
        words = words[2:] if words[0] == "enum" and words[1] in ("class", "struct") and len(words) > 2 else words[1:]
    name = " ".join(words)
    operator = re.search(r"(?:^|::)\s*(operator\b.*)$", name)
    if operator:
        return re.sub(r"\s+", "", operator.group(1))
    # Template arguments may hold calls with operators in them.
    while re.search(r"\([^()]*\)", name):
        name = re.sub(r"\([^()]*\)", "", name)
    depth, out = 0, ""
    for ch in name:
        if ch == "<":
            depth += 1
        elif ch == ">" and depth:
            depth -= 1
        elif depth == 0:
            out += ch
    name = out
    return re.sub(r"\s+", "", name.rsplit("::", 1)[-1])


def ctags_symbols(path, language, kinds):
    out = subprocess.run(["ctags", "--output-format=json", "--fields=+nZ", "--language-force=" + language,
                          "--kinds-%s=%s" % (language, kinds), "-o", "-", path], capture_output=True, text=True,
                         errors="replace").stdout
    symbols = defaultdict(set)
    for line in out.splitlines():
        try:
            tag = json.loads(line)
        except ValueError:
            continue
        if tag.get("_type") != "tag" or tag["name"].startswith("__anon"):
            continue
        kind = CTAGS_KIND.get(tag["kind"])
        if not kind:
            continue
        name = re.sub(r"\s+", "", tag["name"])
        if language == "Python" and kind == "function" and tag.get("scopeKind") == "class":
            kind = "method"
        symbols[kind].add((name, tag["line"]))
        if language == "C++" and kind == "function" and tag.get("scopeKind") in ("class", "struct", "union"):
            symbols["method"].add((name, tag["line"]))
    return symbols


def outline_symbols(foldbench, schemes, language, ctags_language, path):
    out = subprocess.run([foldbench, schemes, language, path, "--dump-outline"], capture_output=True, text=True,
                         errors="replace").stdout
    symbols = defaultdict(set)
    rows = []
    for line in out.splitlines():
        parts = line.split(" ", 4)
        if parts[0] != "symbol" or len(parts) < 4:
            continue
        rows.append((int(parts[1]), int(parts[2]), parts[3], parts[4] if len(parts) > 4 else ""))
    type_names = {plain_name(t) for _, _, _, t in rows if t.split() and t.split()[0] in ("class", "struct", "union")}
    with open(path, encoding="utf-8", errors="replace") as f:
        lines = f.read().split("\n")
    parents = []
    for line, depth, region, title in rows:
        del parents[depth:]
        words = title.split()
        if language == "python":
            kind = "class" if region == "class" else "method" if parents and parents[-1] == "class" else "function"
        elif words and words[0] in TYPE_WORDS and region != "function":
            kind = words[0]
        else:
            kind = "function"
        name = plain_name(title)
        # A qualified name may break its line after "::": ctags gives the
        # line of the last part, the outline the line where the symbol starts.
        if "::" in title and kind == "function":
            text = "\n".join(lines[line - 1:line + 4])
            bare = re.escape(name).replace("operator", r"operator\s*")
            found = re.search(r"::\s*" + bare, text)
            if found:
                line += text.count("\n", 0, found.end())
        symbols[kind].add((name, line))
        if ctags_language == "C++" and kind == "function":
            qualifier = re.sub(r"<[^<>]*>", "", title).rsplit("::", 1)
            # A friend defined in a class is no member of it.
            friend = re.search(r"\bfriend\b", " ".join(lines[max(0, line - 2):line]))
            if not friend and ((parents and parents[-1] in ("class", "struct", "union")) or (
                    len(qualifier) == 2 and plain_name(qualifier[0]) in type_names)):
                symbols["method"].add((name, line))
        parents.append(kind)
    return symbols


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    foldbench, schemes = sys.argv[1], sys.argv[2]
    misses = int(sys.argv[sys.argv.index("--misses") + 1]) if "--misses" in sys.argv else 0
    failed = False
    print("%-14s %-10s %7s %7s %7s %7s %9s" % ("set", "kind", "ctags", "outline", "matched", "recall", "precision"))
    only = sys.argv[sys.argv.index("--set") + 1] if "--set" in sys.argv else ""
    for set_name, language, ctags_language, kinds, finder in SETS:
        if only and not set_name.startswith(only):
            continue
        files = finder()
        theirs, ours = defaultdict(set), defaultdict(set)

        def compare(path):
            return (path, ctags_symbols(path, ctags_language, kinds),
                    outline_symbols(foldbench, schemes, language, ctags_language, path))

        with ThreadPoolExecutor(max_workers=3) as pool:
            for path, their, our in pool.map(compare, files):
                for kind, symbols in their.items():
                    theirs[kind] |= {(path,) + s for s in symbols}
                for kind, symbols in our.items():
                    ours[kind] |= {(path,) + s for s in symbols}
        print("# %s: %d files" % (set_name, len(files)))
        if "--files" in sys.argv:
            for path in files:
                print("#   " + path)
        for kind in sorted(set(theirs) | set(ours)):
            matched = len(theirs[kind] & ours[kind])
            recall = matched / max(1, len(theirs[kind]))
            precision = matched / max(1, len(ours[kind]))
            print("%-14s %-10s %7d %7d %7d %7.3f %9.3f" % (set_name[:14], kind, len(theirs[kind]), len(ours[kind]),
                                                         matched, recall, precision))
            if kind in ("class", "struct", "function", "method") and (recall < 0.95 or precision < 0.95):
                failed = True
            for label, rest in (("missed", theirs[kind] - ours[kind]), ("extra", ours[kind] - theirs[kind])):
                for path, name, line in sorted(rest)[:misses]:
                    print("    %s %s %s:%d %s" % (label, kind, path, line, name))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
