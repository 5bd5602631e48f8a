#!/usr/bin/env python3
"""compare_parity.py OUT SHOWN LANGUAGE:LIST...: compares the token listings
OUT/LANGUAGE.ours (scopetokens) and OUT/LANGUAGE.peer (parity.mjs) byte by
byte, line feeds left out, and prints "LANGUAGE innermost_pct whole_pct bytes"
per language, then under "# " the files compared, the first SHOWN differing
stretches and the rules our engine dropped at load (from OUT/LANGUAGE.log)."""
import sys


def listing(path):
    """{file: {line number: [(start, end, scopes)]}} of a token listing."""
    result = {}
    lines = None
    tokens = None
    with open(path, encoding='utf-8') as f:
        for row in f:
            if row.startswith('file '):
                lines = result.setdefault(row[5:].rstrip('\n'), {})
                continue
            if row.startswith('line '):
                tokens = lines.setdefault(int(row[5:]), [])
                continue
            fields = row.split()
            if fields:
                tokens.append((int(fields[0]), int(fields[1]), tuple(fields[2:])))
    return result


def runs(tokens, length):
    """The line's bytes as (end, scopes) runs; () where no token is."""
    out = []
    at = 0
    for start, end, scopes in tokens:
        start, end = min(start, length), min(end, length)
        if start > at:
            out.append((start, ()))
        if end > start:
            out.append((end, scopes))
        at = max(at, end)
    if at < length:
        out.append((length, ()))
    return out


def shared_prefix(a, b):
    n = 0
    while n < min(len(a), len(b)) and a[n] == b[n]:
        n += 1
    return n


def compare(language, files, ours, peer, shown):
    total = inner_equal = all_equal = 0
    differences = []
    for path in files:
        with open(path, 'rb') as f:
            text_lines = f.read().split(b'\n')
        our_lines, peer_lines = ours.get(path, {}), peer.get(path, {})
        for number, line in enumerate(text_lines, 1):
            a = runs(our_lines.get(number, []), len(line))
            b = runs(peer_lines.get(number, []), len(line))
            i = j = at = 0
            while at < len(line):
                end = min(a[i][0], b[j][0])
                o, p = a[i][1], b[j][1]
                width = end - at
                total += width
                if o[-1:] == p[-1:]:
                    inner_equal += width
                if o == p:
                    all_equal += width
                elif len(differences) < shown:
                    n = shared_prefix(o, p)
                    text = line[at:end].decode('utf-8', 'replace')
                    differences.append(f'# {language} {path} {number}:{at}-{end} {text!r} [{" ".join(o[:n])}] '
                                       f'ours: {" ".join(o[n:]) or "-"} | peer: {" ".join(p[n:]) or "-"}')
                at = end
                if a[i][0] == end:
                    i += 1
                if b[j][0] == end:
                    j += 1
    pct = lambda part: 100.0 * part / total if total else 100.0
    return f'{language} {pct(inner_equal):.2f} {pct(all_equal):.2f} {total}', differences


def main():
    out, shown, entries = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
    summaries, details = [], []
    for entry in entries:
        language, list_path = entry.split(':', 1)
        with open(list_path) as f:
            files = [row.rstrip('\n') for row in f if row.strip()]
        summary, differences = compare(language, files, listing(f'{out}/{language}.ours'),
                                       listing(f'{out}/{language}.peer'), shown)
        summaries.append(summary)
        details.append(f'# {language} files ({len(files)}, listed in {list_path}): {" ".join(files)}')
        with open(f'{out}/{language}.log', encoding='utf-8', errors='replace') as f:
            dropped = sum(1 for row in f if ' dropped: ' in row)
        if dropped:
            details.append(f'# {language}: {dropped} grammar rule(s) dropped at load by our engine')
        details.extend(differences)
    print('\n'.join(summaries))
    if details:
        print('\n'.join(details))


main()
