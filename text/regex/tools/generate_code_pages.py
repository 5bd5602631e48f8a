#!/usr/bin/env python3
"""Writes CodePageTables.cpp: the character-type, lower-case and case-pair tables
of the single-byte code pages, derived from the character sets that the C
library's iconv publishes and the character properties of Python's unicodedata.

Run from anywhere: python3 text/regex/tools/generate_code_pages.py
"""
import os
import subprocess
import unicodedata

PAGES = [
    ("Iso8859_1", "ISO-8859-1"), ("Iso8859_2", "ISO-8859-2"), ("Iso8859_3", "ISO-8859-3"),
    ("Iso8859_4", "ISO-8859-4"), ("Iso8859_5", "ISO-8859-5"), ("Iso8859_6", "ISO-8859-6"),
    ("Iso8859_7", "ISO-8859-7"), ("Iso8859_8", "ISO-8859-8"), ("Iso8859_9", "ISO-8859-9"),
    ("Iso8859_10", "ISO-8859-10"), ("Iso8859_11", "ISO-8859-11"), ("Iso8859_13", "ISO-8859-13"),
    ("Iso8859_14", "ISO-8859-14"), ("Iso8859_15", "ISO-8859-15"), ("Iso8859_16", "ISO-8859-16"),
    ("Koi8", "KOI8"), ("Koi8R", "KOI8-R"), ("Cp1251", "CP1251"),
]

NEWLINE, ALPHA, BLANK, CNTRL, DIGIT, GRAPH, LOWER, PRINT, PUNCT, SPACE, UPPER, XDIGIT, WORD, ALNUM, ASCII = range(15)


def bit(*ctypes):
    v = 0
    for c in ctypes:
        v |= 1 << c
    return v


def ascii_bits(b):
    c = chr(b)
    v = bit(ASCII)
    if b == 0x0A:
        v |= bit(NEWLINE)
    if b < 0x20 or b == 0x7F:
        v |= bit(CNTRL)
    if c in "\t\n\v\f\r ":
        v |= bit(SPACE)
    if c in "\t ":
        v |= bit(BLANK)
    if 0x21 <= b <= 0x7E:
        v |= bit(GRAPH, PRINT)
    if b == 0x20:
        v |= bit(PRINT)
    if c.isalpha():
        v |= bit(ALPHA, WORD, ALNUM) | bit(UPPER if c.isupper() else LOWER)
    if c.isdigit():
        v |= bit(DIGIT, WORD, ALNUM, XDIGIT)
    if c in "abcdefABCDEF":
        v |= bit(XDIGIT)
    if 0x21 <= b <= 0x7E and not c.isalnum():
        v |= bit(PUNCT)
    if c == "_":
        v |= bit(WORD)
    return v


def high_bits(u):
    """Types of a character above ASCII in a code page."""
    c = chr(u)
    cat = unicodedata.category(c)
    if cat == "Cc":
        return bit(CNTRL)
    if cat == "Zs":
        return bit(BLANK, SPACE, PRINT)
    v = bit(GRAPH, PRINT)
    if cat[0] == "L":
        v |= bit(ALPHA, WORD, ALNUM)
        if c.islower():
            v |= bit(LOWER)
        if c.isupper():
            v |= bit(UPPER)
    elif cat[0] in "MN":
        v |= bit(WORD)
    elif cat == "Pc":
        v |= bit(WORD, PUNCT)
    # Section and pilcrow signs were symbols when these tables were first drawn
    # up; soft hyphen has always been punctuation here.
    if (cat[0] == "P" and u not in (0xA7, 0xB6)) or u == 0xAD:
        v |= bit(PUNCT)
    return v


def decode_table(charset):
    table = {}
    for b in range(256):
        r = subprocess.run(["iconv", "-f", charset, "-t", "UTF-32LE"], input=bytes([b]),
                           capture_output=True)
        if r.returncode == 0 and len(r.stdout) == 4:
            table[b] = int.from_bytes(r.stdout, "little")
    return table


def case_pairs(table):
    inverse = {u: b for b, u in table.items()}
    pairs = set()
    for b, u in table.items():
        if b < 0x80:
            continue
        c = chr(u)
        for other in (c.lower(), c.upper()):
            if len(other) == 1 and other != c and ord(other) in inverse:
                ob = inverse[ord(other)]
                if ob >= 0x80:
                    pairs.add((b, ob) if c.isupper() else (ob, b))
    # The Turkish capital dotted I and small dotless i have no simple case
    # mapping to each other, but where a code page holds both they are its pair.
    if 0x130 in inverse and 0x131 in inverse:
        pairs.add((inverse[0x130], inverse[0x131]))
    return sorted(pairs)


def emit(out, ident, charset):
    table = decode_table(charset)
    types = []
    for b in range(256):
        if b < 0x80:
            types.append(ascii_bits(b))
        elif b in table:
            types.append(high_bits(table[b]))
        else:
            types.append(0)
    pairs = case_pairs(table)
    lower = list(range(256))
    for b in range(ord("A"), ord("Z") + 1):
        lower[b] = b + 0x20
    for up, lo in pairs:
        lower[up] = lo
    sharp = table.get(0xDF) == 0xDF
    out.append(f"// {charset}: {len(pairs)} case pairs above ASCII.")
    out.append(f"static const uint16_t types{ident}[256] = {{")
    for i in range(0, 256, 12):
        out.append("    " + ", ".join(f"0x{t:04x}" for t in types[i:i + 12]) + ",")
    out.append("};")
    out.append(f"static const uint8_t lower{ident}[256] = {{")
    for i in range(0, 256, 16):
        out.append("    " + ", ".join(f"0x{t:02x}" for t in lower[i:i + 16]) + ",")
    out.append("};")
    if pairs:
        out.append(f"static const uint8_t pairs{ident}[][2] = {{")
        for i in range(0, len(pairs), 6):
            out.append("    " + " ".join(f"{{0x{a:02x}, 0x{b:02x}}}," for a, b in pairs[i:i + 6]))
        out.append("};")
        pair_ref = f"pairs{ident}"
    else:
        pair_ref = "nullptr"
    out.append(f"const CodePageData codePage{ident} = {{types{ident}, lower{ident}, {pair_ref}, "
               f"{len(pairs)}, {'true' if sharp else 'false'}, 256}};")
    out.append("")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = ["// Generated by tools/generate_code_pages.py; do not edit by hand.",
           '#include "text/regex/CodePageData.h"', ""]
    ascii_types = [ascii_bits(b) for b in range(128)] + [0] * 128
    ascii_lower = [b + 0x20 if ord("A") <= b <= ord("Z") else b for b in range(256)]
    out.append("const uint16_t typesUsAscii[256] = {")
    for i in range(0, 256, 12):
        out.append("    " + ", ".join(f"0x{t:04x}" for t in ascii_types[i:i + 12]) + ",")
    out.append("};")
    out.append("static const uint8_t lowerUsAscii[256] = {")
    for i in range(0, 256, 16):
        out.append("    " + ", ".join(f"0x{t:02x}" for t in ascii_lower[i:i + 16]) + ",")
    out.append("};")
    out.append("const CodePageData codePageUsAscii = {typesUsAscii, lowerUsAscii, nullptr, 0, false, 128};")
    out.append("")
    for ident, charset in PAGES:
        emit(out, ident, charset)
    with open(os.path.join(here, "..", "CodePageTables.cpp"), "w") as f:
        f.write("\n".join(out))


if __name__ == "__main__":
    main()
