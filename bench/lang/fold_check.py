#!/usr/bin/env python3
"""fold_check.py FOLDBENCH SCHEMES

Checks the shipped fold rules against outside answers, printing one figure per line:
- JSON: the objects and arrays that span two or more lines, as found in texts that
  Python's json module reads, against the json folds;
- Python: the line ranges of the compound statements that Python's ast module
  gives (two or more lines), against the python folds of the standard library.
A figure is the share of the outside ranges that a fold matches exactly, and the
share of folds that match an outside range."""
import ast
import glob
import json
import os
import random
import subprocess
import sys
import sysconfig
import tempfile


def folds_of(foldbench, schemes, language, path):
    out = subprocess.run([foldbench, schemes, language, path, "--dump-folds"], capture_output=True, text=True,
                         check=True).stdout
    return {(int(a), int(b)) for kind, a, b in (line.split() for line in out.splitlines()) if kind == "fold"}


def json_spans(text):
    """The (first, last) lines of every object and array of the text, by a scan that
    reads strings with json's own string scanner."""
    json.loads(text)
    spans, stack, line, i = set(), [], 1, 0
    while i < len(text):
        c = text[i]
        if c == '"':
            _, end = json.decoder.scanstring(text, i + 1)
            line += text.count("\n", i, end)
            i = end
            continue
        if c in "{[":
            stack.append(line)
        elif c in "}]":
            first = stack.pop()
            if line > first:
                spans.add((first, line))
        elif c == "\n":
            line += 1
        i += 1
    return spans


def random_value(depth, rng):
    if depth > 4 or rng.random() < 0.3:
        return rng.choice([1, 2.5, "text", "a:{b}[c]", True, None, "line \"quoted\""])
    if rng.random() < 0.5:
        return [random_value(depth + 1, rng) for _ in range(rng.randint(0, 4))]
    return {"k%d" % i: random_value(depth + 1, rng) for i in range(rng.randint(0, 4))}


def python_spans(path):
    tree = ast.parse(open(path, encoding="utf-8").read())
    kinds = (ast.FunctionDef, ast.AsyncFunctionDef, ast.ClassDef, ast.If, ast.For, ast.AsyncFor, ast.While,
             ast.With, ast.AsyncWith, ast.Try)
    return {(node.lineno, node.end_lineno) for node in ast.walk(tree)
            if isinstance(node, kinds) and node.end_lineno > node.lineno}


def report(name, outside, ours):
    matched = len(outside & ours)
    print("%s_outside_ranges %d" % (name, len(outside)))
    print("%s_recall %.3f" % (name, matched / max(1, len(outside))))
    print("%s_precision %.3f" % (name, matched / max(1, len(ours))))


def main():
    foldbench, schemes = sys.argv[1], sys.argv[2]
    rng = random.Random(1036)
    outside, ours = set(), set()
    with tempfile.TemporaryDirectory() as folder:
        for n in range(20):
            value = {"root%d" % n: random_value(0, rng)}
            text = json.dumps(value, indent=rng.choice([2, 4, None]) or None)
            if n % 3 == 0:
                text = json.dumps(value, indent=2, separators=(",", ": ")).replace("[\n", "[", 1)
            path = os.path.join(folder, "t%d.json" % n)
            open(path, "w").write(text + "\n")
            outside |= {(n, a, b) for a, b in json_spans(text)}
            ours |= {(n, a, b) for a, b in folds_of(foldbench, schemes, "json", path)}
    report("json", outside, ours)
    outside, ours = set(), set()
    library = sysconfig.get_paths()["stdlib"]
    for path in sorted(glob.glob(os.path.join(library, "*.py")))[:40]:
        outside |= {(path, a, b) for a, b in python_spans(path)}
        ours |= {(path, a, b) for a, b in folds_of(foldbench, schemes, "python", path)}
    report("python", outside, ours)


if __name__ == "__main__":
    main()
