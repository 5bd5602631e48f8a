#!/usr/bin/env python3
"""make_lex_corpus.py DIR [C_MIB JS_MIB MD_MIB]: writes the lexing benchmark's
inputs: DIR/big.c (default 100 MiB of C), DIR/min.js (20 MiB of minified
JavaScript on one line) and DIR/big.md (50 MiB of Markdown). The same
arguments always give the same bytes."""
import os
import random
import sys

WORDS = ("buffer index value count state token parse stream window client server session request "
         "response pattern search match column line length offset limit result error table entry").split()


def ident(rng):
    return rng.choice(WORDS) + ("_" + rng.choice(WORDS) if rng.random() < 0.5 else "")


def c_function(rng):
    name = ident(rng)
    out = [f"/* {' '.join(rng.choice(WORDS) for _ in range(rng.randrange(3, 12)))} */\n"]
    if rng.random() < 0.3:
        out.append(f"#define {name.upper()}_LIMIT {rng.randrange(1, 100000)}\n")
    out.append(f"static int {name}(const char *{ident(rng)}, size_t {ident(rng)})\n{{\n")
    for _ in range(rng.randrange(3, 14)):
        r = rng.random()
        if r < 0.25:
            out.append(f"    int {ident(rng)} = {rng.randrange(0, 1 << 16)} + {ident(rng)}(\"{rng.choice(WORDS)}\\n\", {rng.randrange(9)});\n")
        elif r < 0.45:
            out.append(f"    if ({ident(rng)} > {rng.randrange(100)} && {ident(rng)} != NULL) {{\n        return -{rng.randrange(9)};\n    }}\n")
        elif r < 0.6:
            out.append(f"    // {' '.join(rng.choice(WORDS) for _ in range(rng.randrange(2, 9)))}\n")
        elif r < 0.8:
            out.append(f"    for (size_t i = 0; i < {ident(rng)}; ++i)\n        {ident(rng)}[i] = '{rng.choice('abcxyz')}';\n")
        else:
            out.append(f"    {ident(rng)} = sizeof(struct {ident(rng)}) * {rng.random():.3f};\n")
    out.append("    return 0;\n}\n\n")
    return "".join(out)


def js_statement(rng):
    a, b = ident(rng), ident(rng)
    r = rng.random()
    if r < 0.3:
        return f"var {a}=function({b},c){{return {b}+c*{rng.randrange(99)}}};"
    if r < 0.5:
        return f"{a}.{b}(\"{rng.choice(WORDS)} {rng.choice(WORDS)}\",{rng.randrange(1000)});"
    if r < 0.7:
        return f"if({a}!=={b}&&{a}.length>{rng.randrange(9)}){{{a}=/[a-z]+{rng.randrange(9)}/g.exec({b})}}"
    if r < 0.85:
        return f"const {a}={{{b}:'{rng.choice(WORDS)}',n:{rng.random():.4f},f:!0}};"
    return f"for(let i=0;i<{a}.length;i++){b}[i]=`{rng.choice(WORDS)}${{i}}`;"


def md_block(rng):
    r = rng.random()
    words = lambda n: " ".join(rng.choice(WORDS) for _ in range(n))
    if r < 0.1:
        return f"{'#' * rng.randrange(1, 4)} {words(rng.randrange(2, 6))}\n\n"
    if r < 0.3:
        return "".join(f"- {words(rng.randrange(2, 8))} *{rng.choice(WORDS)}*\n" for _ in range(rng.randrange(2, 6))) + "\n"
    if r < 0.4:
        return f"```c\nint {ident(rng)} = {rng.randrange(99)}; /* {words(3)} */\n```\n\n"
    if r < 0.5:
        return f"> {words(rng.randrange(4, 12))}\n> {words(5)}\n\n"
    return (f"{words(rng.randrange(8, 20))} **{rng.choice(WORDS)}** [{rng.choice(WORDS)}](https://example.com/{rng.choice(WORDS)}) "
            f"`{ident(rng)}` {words(rng.randrange(4, 12))}\n\n")


def write(path, mib, piece, separator=""):
    rng = random.Random(39)
    limit = mib << 20
    with open(path, "w") as out:
        size = 0
        while size < limit:
            text = piece(rng) + separator
            out.write(text)
            size += len(text)


def main():
    folder = sys.argv[1]
    sizes = [int(v) for v in sys.argv[2:5]] or [100, 20, 50]
    os.makedirs(folder, exist_ok=True)
    write(os.path.join(folder, "big.c"), sizes[0], c_function)
    write(os.path.join(folder, "min.js"), sizes[1], js_statement)
    write(os.path.join(folder, "big.md"), sizes[2], md_block)


if __name__ == "__main__":
    main()
