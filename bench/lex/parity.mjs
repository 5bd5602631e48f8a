// node parity.mjs [--converted] SCHEMES LANGUAGE FILE...: the peer of
// scopetokens. Lexes each file line by line on shiki's JavaScript
// regular-expression engine and prints "file PATH", then for every line
// "line N" and its tokens as "start end scope1 scope2 ...": byte offsets
// within the line, the scope stack from the root in. Adjacent tokens with the
// same scopes make one.
// The grammars are the reference's: the original tm-grammars files of the
// languages the converter ships, and of those whose grammars we write
// ourselves to give the same scopes (yaml, toml); the schemes folder's own
// ".lexer" files for the others. --converted lexes with the schemes folder's
// files throughout, to tell what the conversion changes from what the
// tokenizers do differently.
// PARITY_PEER_PREFILTER=0 turns off the engine's per-line prefilter of
// patterns (it skips patterns it judges cannot match the line), to tell its
// misses from differences of the grammars' semantics; =check keeps it and
// searches every line again without it, and prints to stderr, per rule, how
// often the prefilter skipped a pattern that matches there.
import fs from 'node:fs';
import path from 'node:path';
import { createHighlighterCore } from '@shikijs/core';
import { createJavaScriptRegexEngine } from '@shikijs/engine-javascript';
import { schemeGrammars } from './schemeGrammars.mjs';
import { defaultSource, shipped } from '../../tools/grammars/convert-grammars.mjs';

// Grammars not shipped, only compared with: ours are written to give their scopes.
const compared = [{ grammar: 'yaml' }, { grammar: 'toml' }];

const args = process.argv.slice(2);
const converted = args[0] === '--converted';
const [schemes, languageName, ...files] = converted ? args.slice(1) : args;
if (!files.length) {
  console.error('usage: node parity.mjs [--converted] SCHEMES LANGUAGE FILE...');
  process.exit(2);
}
const { langs, main } = schemeGrammars(schemes, languageName);
if (!main) {
  console.error(`parity: no language ${languageName}`);
  process.exit(1);
}
if (!converted) {
  // The original of every converted grammar, under the converted one's name.
  const originals = new Map();
  for (const entry of [...shipped, ...compared]) {
    const file = path.join(defaultSource, 'grammars', `${entry.grammar}.json`);
    const grammar = JSON.parse(fs.readFileSync(file, 'utf8'));
    originals.set(grammar.scopeName, grammar);
  }
  for (let i = 0; i < langs.length; ++i) {
    const original = originals.get(langs[i].scopeName);
    if (original)
      langs[i] = { ...original, name: langs[i].name };
  }
}
const engine = createJavaScriptRegexEngine({ forgiving: true });
const prefilterMode = process.env.PARITY_PEER_PREFILTER;
// Where the prefilter made a search miss the match it would find without it, by the pattern found.
const prefilterMisses = new Map();
if (prefilterMode === '0' || prefilterMode === 'check') {
  const createScanner = engine.createScanner;
  const unfiltered = (patterns) => {
    const scanner = createScanner(patterns);
    if (!Array.isArray(scanner.activePrefilters))
      throw new Error('parity: this engine version has no prefilter to turn off');
    scanner.usePrefilter = false;
    scanner.activePrefilters.fill(null);
    scanner.liveList = null;
    return scanner;
  };
  engine.createScanner = (patterns) => {
    if (prefilterMode === '0')
      return unfiltered(patterns);
    const filtered = createScanner(patterns);
    const plain = unfiltered(patterns);
    return {
      findNextMatchSync(string, start, options) {
        const got = filtered.findNextMatchSync(string, start, options);
        const want = plain.findNextMatchSync(string, start, options);
        const at = (m) => (m ? `${m.index}:${m.captureIndices[0].start}:${m.captureIndices[0].end}` : '-');
        if (at(got) !== at(want) && want) {
          const pattern = patterns[want.index];
          prefilterMisses.set(pattern, (prefilterMisses.get(pattern) ?? 0) + 1);
        }
        return got;
      },
      dispose() {
        filtered.dispose?.();
        plain.dispose?.();
      },
    };
  };
}

// The names of the rules whose match, begin, end or while pattern is the
// text (the tokenizer writes "\G" and "\A" as "\uFFFF" where they cannot hold).
function rulesOfPattern(pattern) {
  const names = new Set();
  const spellings = new Set([pattern, pattern.replaceAll('\\\uFFFF', '\\G'), pattern.replaceAll('\\\uFFFF', '\\A')]);
  const walk = (node, at) => {
    if (!node || typeof node !== 'object')
      return;
    for (const key of ['match', 'begin', 'end', 'while']) {
      if (spellings.has(node[key]))
        names.add(`${at} (${key}${node.name ? `, ${node.name}` : ''})`);
    }
    for (const [key, value] of Object.entries(node))
      walk(value, `${at}/${key}`);
  };
  for (const lang of langs)
    walk(lang.repository ?? {}, lang.scopeName);
  return [...names];
}
const highlighter = await createHighlighterCore({
  langs,
  themes: [{ name: 'plain', settings: [{ settings: { foreground: '#000000', background: '#ffffff' } }] }],
  engine,
});
const grammar = highlighter.getLanguage(main);

// Byte offset of every UTF-16 index of the line (and of its end).
function byteOffsets(line) {
  const offsets = new Array(line.length + 1);
  let bytes = 0;
  for (let i = 0; i < line.length; ++i) {
    offsets[i] = bytes;
    const code = line.charCodeAt(i);
    if (code < 0x80)
      bytes += 1;
    else if (code < 0x800)
      bytes += 2;
    else if (code >= 0xd800 && code < 0xdc00) {
      bytes += 4;
      offsets[++i] = bytes; // no token starts at the low surrogate
    } else
      bytes += 3;
  }
  offsets[line.length] = bytes;
  return offsets;
}

function lexFile(file, out) {
  const text = fs.readFileSync(file, 'utf8');
  out.push(`file ${file}`);
  let state;
  let from = 0;
  for (let number = 1; from <= text.length; ++number) {
    let to = text.indexOf('\n', from);
    if (to < 0)
      to = text.length;
    const line = text.slice(from, to);
    const result = grammar.tokenizeLine(line, state);
    state = result.ruleStack;
    const offsets = byteOffsets(line);
    out.push(`line ${number}`);
    let pending = null;
    for (const token of result.tokens) {
      // The engine lexes the line with a line feed; its token may reach past the line.
      const end = Math.min(token.endIndex, line.length);
      if (token.startIndex >= end)
        continue;
      const scopes = token.scopes.join(' ');
      if (pending && pending.scopes === scopes && pending.end === token.startIndex) {
        pending.end = end;
        continue;
      }
      if (pending)
        out.push(`${offsets[pending.start]} ${offsets[pending.end]} ${pending.scopes}`);
      pending = { start: token.startIndex, end, scopes };
    }
    if (pending)
      out.push(`${offsets[pending.start]} ${offsets[pending.end]} ${pending.scopes}`);
    from = to + 1;
  }
}

for (const file of files) {
  const out = [];
  lexFile(file, out);
  process.stdout.write(out.join('\n') + '\n');
}
for (const [pattern, count] of [...prefilterMisses].sort((a, b) => b[1] - a[1])) {
  const rules = rulesOfPattern(pattern);
  console.error(`prefilter_miss ${count} ${rules.length ? rules.join('; ') : JSON.stringify(pattern.slice(0, 120))}`);
}
