#!/usr/bin/env node
// Converts the openly licensed TextMate-style JSON grammars of the npm package
// "tm-grammars" into the editor's language folders: one ".lexer" per grammar,
// the folder's ".scheme" description and the grammar's licence beside it.
//
//   node tools/grammars/convert-grammars.mjs [tm-grammars folder] [schemes folder]
//
// Defaults: bench/lex/node_modules/tm-grammars (npm ci in bench/lex) and
// resources/editor/schemes. What the tokenizer has no form for is rewritten:
// - "while" rules keep their pattern, which the tokenizer checks at every line
//   start for each open frame from the outermost in, and end at the first line
//   start where it fails (end "^(?!while)", for the frame on top and when the
//   frame is read back after an edit);
// - repositories nested in rules are lifted to the grammar's repository
//   under names of their own ("svg-tags" for "tags" in the rule "svg"), and
//   the includes inside the rule that holds one are renamed with them, so
//   that a nested name still shadows a top-level one only there;
// - "injections" and "injectionSelector" are dropped; "applyEndPatternLast"
//   stays (the tokenizer tries such a rule's end after its patterns);
// - in patterns, "X+{0,1}" and "X*{0,1}" become "X*", "X+{1,0}" (read by the
//   peer as a possessive optional) becomes "X*+", and "\uHHHH" becomes
//   "\x{HHHH}" (our syntax reads "\u" as a plain "u");
// - a capture group inside a look-behind becomes non-capturing when neither it
//   nor any later group is referenced (captures keys, back-references, "$n" in
//   names), so no group number moves;
// - a look-behind whose alternatives differ in length inside a non-capturing
//   group, by an optional atom or by a bounded repeat is spread into
//   alternatives of fixed length ("(?<=(?:^|a)b)" becomes "(?<=^b|ab)",
//   "(?<=a ?b)" becomes "(?<=a b|ab)", "(?<=\h{1,2})" becomes "(?<=\h|\h\h)");
//   where that gives more than 64 spellings, they are grouped by length
//   instead ("(?<!(?:\W|^)(?:do|if|for))" would become
//   "(?<!\W(?:do|if)|^for|\Wfor|^(?:do|if))"). What the engine still refuses
//   (back-references and open repeats in a look-behind) drops that rule when
//   the grammar is loaded;
// - a capture that hands its whole text to one rule (begin "(?=.)", end "$")
//   and whose group ends in a greedy repeat "(?:X)*" gets "(?!X)" for every
//   "$" of that rule, so it ends with the captured text wherever it is lexed.
// Hand edits of single rules, each with its reason, are in patches.mjs;
// check-grammars.mjs checks that converting gives the shipped files.

import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { applyPatches } from './patches.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const defaultSource = path.join(root, 'bench/lex/node_modules/tm-grammars');

// folder: the language folder; grammar: the file stem in tm-grammars.
export const shipped = [
  { folder: 'c', grammar: 'c', language: 'C', files: '*.c;*.h', comment: ['//', '/*', '*/'], continuation: '\\' },
  { folder: 'cpp', grammar: 'cpp', language: 'C++', files: '*.cpp;*.cc;*.cxx;*.c++;*.hpp;*.hh;*.hxx;*.h++;*.ipp',
    comment: ['//', '/*', '*/'], continuation: '\\' },
  { folder: 'python', grammar: 'python', language: 'Python', files: '*.py;*.pyw;*.pyi', comment: ['#'],
    line: '^#!.*\\bpython[0-9.]*\\b' },
  { folder: 'javascript', grammar: 'javascript', language: 'JavaScript', files: '*.js;*.mjs;*.cjs;*.jsx',
    comment: ['//', '/*', '*/'], line: '^#!.*\\bnode\\b' },
  { folder: 'json', grammar: 'json', language: 'JSON', files: '*.json;*.lexer;*.scheme;*.system;*.theme' },
  { folder: 'markdown', grammar: 'markdown', language: 'Markdown', files: '*.md;*.markdown;*.mdown' },
  { folder: 'html', grammar: 'html', language: 'HTML', files: '*.html;*.htm;*.xhtml', comment: ['', '<!--', '-->'] },
  { folder: 'xml', grammar: 'xml', language: 'XML', files: '*.xml;*.xsd;*.xsl;*.xslt;*.svg;*.plist',
    comment: ['', '<!--', '-->'], line: '^<\\?xml ' },
  { folder: 'css', grammar: 'css', language: 'CSS', files: '*.css', comment: ['', '/*', '*/'] },
  { folder: 'shell', grammar: 'shellscript', language: 'Shell', comment: ['#'], continuation: '\\',
    files: '*.sh;*.bash;*.zsh;*.ksh;.bashrc;.bash_profile;.profile;.zshrc', line: '^#!.*\\b(ba|z|k|da)?sh\\b' },
  { folder: 'diff', grammar: 'diff', language: 'Diff', files: '*.diff;*.patch;*.rej' },
  { folder: 'ini', grammar: 'ini', language: 'INI', files: '*.ini;*.cfg;*.conf;*.properties;*.desktop',
    comment: [';'] },
];

// The end of the group or class that opens at i (the index after it).
function closingOf(text, i) {
  let depth = 0;
  let inClass = false;
  for (let k = i; k < text.length; ++k) {
    const c = text[k];
    if (c === '\\') {
      ++k;
      continue;
    }
    if (inClass) {
      if (c === ']')
        inClass = false;
      continue;
    }
    if (c === '[') {
      inClass = true;
      if (text[k + 1] === '^')
        ++k;
      if (text[k + 1] === ']')
        ++k;
    } else if (c === '(') {
      ++depth;
    } else if (c === ')') {
      if (--depth === 0)
        return k + 1;
    }
  }
  return text.length;
}

// The end of the class that opens at i (the index after it); classes nest.
function classEnd(text, i) {
  let depth = 0;
  for (let k = i; k < text.length; ++k) {
    const c = text[k];
    if (c === '\\') {
      ++k;
    } else if (c === '[') {
      ++depth;
      if (text[k + 1] === '^')
        ++k;
      if (text[k + 1] === ']')
        ++k;
    } else if (c === ']' && --depth === 0) {
      return k + 1;
    }
  }
  return text.length;
}

// The top-level alternatives of a pattern piece.
function alternativesOf(text) {
  const parts = [];
  let start = 0;
  for (let k = 0; k < text.length; ++k) {
    const c = text[k];
    if (c === '\\') {
      ++k;
    } else if (c === '(' || c === '[') {
      k = (c === '(' ? closingOf(text, k) : classEnd(text, k)) - 1;
    } else if (c === '|') {
      parts.push(text.slice(start, k));
      start = k + 1;
    }
  }
  parts.push(text.slice(start));
  return parts;
}

// The end of the atom that starts at i: an escape (with its braces or name),
// a class, a group or one character.
function atomEnd(text, i) {
  const c = text[i];
  if (c === '\\') {
    const braced = /^\\(?:[xopP]\{[^}]*\}|[kg]<[^>]*>)/.exec(text.slice(i));
    return i + (braced ? braced[0].length : 2);
  }
  if (c === '[')
    return classEnd(text, i);
  if (c === '(')
    return closingOf(text, i);
  return i + 1;
}

// The fixed-length spellings of one alternative: each unquantified
// non-capturing group with alternatives multiplies out, an optional atom is
// two spellings and a bounded repeat of a one-character atom one per count.
// Null where that gives more than limit spellings.
function spread(alternative, limit) {
  let results = [''];
  for (let k = 0; k < alternative.length;) {
    const c = alternative[k];
    let end = k + 1;
    if (c === '\\')
      end = k + 2;
    else if (c === '[')
      end = classEnd(alternative, k);
    else if (c === '(')
      end = closingOf(alternative, k);
    const atom = alternative.slice(k, end);
    const after = alternative.slice(end);
    const optional = /^\?\??(?![+?])/.exec(after);
    const bounded = /^\{(\d+),(\d+)\}\??(?![+?])/.exec(after);
    const quantified = /^[*+?{]/.test(after);
    let choices = [atom];
    if (atom.startsWith('(?:') && !quantified) {
      choices = [];
      for (const a of alternativesOf(atom.slice(3, -1))) {
        const inner = spread(a, limit);
        if (!inner)
          return null;
        choices.push(...inner);
      }
    }
    if (optional && !atom.startsWith('(') && !atom.startsWith('\\G')) {
      choices = [atom, ''];
      end += optional[0].length;
    } else if (bounded && !atom.startsWith('(') && oneCharacter(atom) && +bounded[1] <= +bounded[2]) {
      choices = [];
      for (let n = +bounded[1]; n <= +bounded[2] && choices.length <= limit; ++n)
        choices.push(atom.repeat(n));
      end += bounded[0].length;
    }
    const next = [];
    for (const r of results) {
      for (const choice of choices)
        next.push(r + choice);
    }
    if (next.length > limit)
      return null;
    results = next;
    k = end;
  }
  return results;
}

function oneCharacter(atom) {
  return atom === '.' || atom.startsWith('[') || (atom.startsWith('\\') ? /^\\[^bBAzZGK1-9kgRXyQEo]/.test(atom)
                                                                       : atom.length === 1);
}

// The length of an atom with its quantifier, -1 where it is open or unknown.
function lengthOf(atom, quantifier) {
  let length = -1;
  if (/^\(\?<?[=!]/.test(atom)) {
    length = 0;
  } else if (atom.startsWith('(?:')) {
    const spellings = byLength(atom.slice(3, -1));
    length = spellings && spellings.size === 1 ? [...spellings.keys()][0] : -1;
  } else if (atom.startsWith('(')) {
    return -1;
  } else if (atom === '^' || atom === '$' || /^\\[bBAzZG]$/.test(atom)) {
    length = 0;
  } else if (oneCharacter(atom)) {
    length = 1;
  }
  if (length < 0 || !quantifier)
    return length;
  const exact = /^\{(\d+)\}$/.exec(quantifier);
  return exact ? length * +exact[1] : -1;
}

// The spellings of a pattern piece grouped by length: a map from length to
// alternatives of that length, null where a length is open or unknown. A
// capture group is never copied, so no group number moves.
function byLength(text) {
  const total = new Map();
  const add = (map, length, texts) => map.set(length, [...(map.get(length) ?? []), ...texts]);
  const wrap = (texts) => (texts.length === 1 ? texts[0] : `(?:${texts.join('|')})`);
  for (const alternative of alternativesOf(text)) {
    let results = new Map([[0, ['']]]);
    for (let k = 0; k < alternative.length;) {
      let end = atomEnd(alternative, k);
      const atom = alternative.slice(k, end);
      const quantifier = /^(?:[*+?]|\{\d*,?\d*\})[?+]?/.exec(alternative.slice(end))?.[0] ?? '';
      if (/^\((?!\?)|^\(\?[<'P](?![=!])|^\(\?[imx-]*\)/.test(atom))
        return null;
      let choices = new Map();
      const repeat = /^(?:(\?)|\{(\d+),(\d+)\})\??$/.exec(quantifier);
      if (atom.startsWith('(?:') || repeat) {
        const once = atom.startsWith('(?:') ? byLength(atom.slice(3, -1)) : new Map([[lengthOf(atom, ''), [atom]]]);
        if (!once || once.has(-1))
          return null;
        const [low, high] = !quantifier ? [1, 1] : repeat?.[1] ? [0, 1] : repeat ? [+repeat[2], +repeat[3]] : [-1, -1];
        if (low < 0 || high < low || high > 16)
          return null;
        let power = new Map([[0, ['']]]);
        for (let n = 0; n <= high; ++n) {
          if (n >= low) {
            for (const [length, texts] of power)
              add(choices, length, [wrap(texts)]);
          }
          const next = new Map();
          for (const [l1, t1] of power) {
            for (const [l2, t2] of once)
              add(next, l1 + l2, [wrap(t1) + wrap(t2)]);
          }
          power = next;
        }
      } else {
        const length = lengthOf(atom, quantifier);
        if (length < 0)
          return null;
        choices.set(length, [atom + quantifier]);
      }
      const next = new Map();
      for (const [l1, t1] of results) {
        for (const [l2, t2] of choices)
          add(next, l1 + l2, [wrap(t1) + wrap(t2)]);
      }
      results = next;
      k = end + quantifier.length;
    }
    for (const [length, texts] of results)
      add(total, length, texts);
  }
  return total;
}

// Escapes that the grammars' own flavour reads otherwise than ours: \uHHHH is a code point and,
// outside a class, \N any character but a line feed; ours reads "\u" as a
// "u" and "\N" as an "N".
function foreignEscapes(pattern) {
  let out = '';
  let classUntil = -1;
  for (let k = 0; k < pattern.length; ++k) {
    if (pattern[k] === '[' && k >= classUntil)
      classUntil = classEnd(pattern, k);
    if (pattern[k] !== '\\') {
      out += pattern[k];
      continue;
    }
    const hex = /^u([0-9A-Fa-f]{4})/.exec(pattern.slice(k + 1));
    if (hex) {
      out += `\\x{${hex[1]}}`;
      k += 5;
    } else if (pattern[k + 1] === 'N' && k >= classUntil) {
      out += '[^\\n]';
      ++k;
    } else {
      out += pattern.slice(k, k + 2);
      ++k;
    }
  }
  return out;
}

// The body of a look-behind as alternatives of fixed length where it can be.
function spreadLookBehind(body) {
  const spellings = alternativesOf(body).map((a) => spread(a, 64));
  if (spellings.every((s) => s) && spellings.flat().length <= 64)
    return spellings.flat().join('|');
  const grouped = byLength(body);
  return grouped ? [...grouped.values()].flat().join('|') : body;
}

export function rewritePattern(pattern) {
  let text = foreignEscapes(pattern).replace(/(?<!\\)((?:\\\\)*)[+*]\{0,1\}/g, '$1*')
                 .replace(/(?<!\\)((?:\\\\)*)\+\{1,0\}/g, '$1*+');
  let out = '';
  for (let k = 0; k < text.length; ++k) {
    const c = text[k];
    if (c === '\\') {
      out += text.slice(k, k + 2);
      ++k;
      continue;
    }
    if (text.startsWith('(?<=', k) || text.startsWith('(?<!', k)) {
      const end = closingOf(text, k);
      out += text.slice(k, k + 4) + spreadLookBehind(text.slice(k + 4, end - 1)) + ')';
      k = end - 1;
      continue;
    }
    out += c;
  }
  return out;
}

// The highest group number the rule refers to: captures keys, back-references
// in its patterns (an end pattern's refer to the begin's groups) and "$n" in
// its names. Infinity where groups are named.
function highestReference(rule) {
  let highest = 0;
  for (const key of ['captures', 'beginCaptures', 'endCaptures']) {
    for (const n of Object.keys(rule[key] ?? {}))
      highest = Math.max(highest, Number.isInteger(+n) ? +n : Infinity);
  }
  for (const key of ['match', 'begin', 'end', 'while']) {
    const text = typeof rule[key] === 'string' ? rule[key] : '';
    if (/\(\?<(?![=!])|\(\?'|\(\?P</.test(text))
      return Infinity;
    for (let k = 0; k < text.length; ++k) {
      if (text[k] !== '\\')
        continue;
      const reference = /^(?:\d+|[kg]<[^>]*>|[kg]'[^']*')/.exec(text.slice(k + 1));
      if (reference)
        highest = Math.max(highest, /^\d+$/.test(reference[0]) ? +reference[0] : Infinity);
      ++k;
    }
  }
  const { patterns, repository, ...own } = rule;
  for (const m of JSON.stringify(own).matchAll(/\$\{?(\d+)/g))
    highest = Math.max(highest, +m[1]);
  return highest;
}

// Capture groups inside look-behinds become non-capturing where neither they
// nor a later group is referenced (so no number moves): the engine takes a
// look-behind's captures only in positive ones and only of fixed length.
function uncaptureLookBehinds(pattern, highest) {
  let out = '';
  let group = 0;
  const stack = [];
  for (let k = 0; k < pattern.length; ++k) {
    const c = pattern[k];
    if (c === '\\') {
      out += pattern.slice(k, k + 2);
      ++k;
      continue;
    }
    if (c === '[') {
      const end = classEnd(pattern, k);
      out += pattern.slice(k, end);
      k = end - 1;
      continue;
    }
    if (c === '(') {
      const lookBehind = pattern.startsWith('(?<=', k) || pattern.startsWith('(?<!', k);
      const inside = lookBehind || stack.includes(true);
      stack.push(lookBehind);
      if (pattern[k + 1] !== '?' && ++group > highest && inside) {
        out += '(?:';
        continue;
      }
    } else if (c === ')') {
      stack.pop();
    }
    out += c;
  }
  return out;
}

// The text of capture group n of a pattern (0: the whole pattern); null where
// there is no such group or groups are named.
function groupText(pattern, n) {
  if (/\(\?<(?![=!])|\(\?'|\(\?P</.test(pattern))
    return null;
  if (n === 0)
    return pattern;
  let group = 0;
  for (let k = 0; k < pattern.length; ++k) {
    const c = pattern[k];
    if (c === '\\') {
      ++k;
    } else if (c === '[') {
      k = classEnd(pattern, k) - 1;
    } else if (c === '(' && pattern[k + 1] !== '?' && ++group === n) {
      return pattern.slice(k + 1, closingOf(pattern, k) - 1);
    }
  }
  return null;
}

// One step of the greedy repeat a pattern piece ends in ("X" of "...(?:X)*"),
// null where it ends otherwise or the step holds a capture group.
function trailingRepeatStep(text) {
  if (alternativesOf(text).length > 1)
    return null;
  let last = null;
  for (let k = 0; k < text.length;) {
    const end = atomEnd(text, k);
    const quantifier = /^(?:[*+?]|\{\d*,?\d*\})[?+]?/.exec(text.slice(end))?.[0] ?? '';
    last = { atom: text.slice(k, end), quantifier };
    k = end + quantifier.length;
  }
  if (!last || !/^[*+]\+?$/.test(last.quantifier) || /^\(\?<?[=!]/.test(last.atom))
    return null;
  const step = last.atom.startsWith('(?:') ? last.atom.slice(3, -1) : last.atom;
  const captures = /\(\?<(?![=!])|\(\?'|\(\?P</.test(step) || groupText(step, 1) !== null;
  return captures ? null : step;
}

// Every "$" anchor of a pattern (not escaped, not in a class) as replacement.
function replaceLineEnds(pattern, replacement) {
  let out = '';
  for (let k = 0; k < pattern.length; ++k) {
    const c = pattern[k];
    if (c === '\\') {
      out += pattern.slice(k, k + 2);
      ++k;
    } else if (c === '[') {
      const end = classEnd(pattern, k);
      out += pattern.slice(k, end);
      k = end - 1;
    } else {
      out += c === '$' ? replacement : c;
    }
  }
  return out;
}

// A rule and the patterns under it (not its captures, which see texts of
// their own) with every "$" as replacement.
function lineEndsAs(rule, replacement) {
  if (!rule || typeof rule !== 'object' || Array.isArray(rule))
    return rule;
  const out = { ...rule };
  for (const key of ['match', 'begin', 'end']) {
    if (typeof rule[key] === 'string')
      out[key] = replaceLineEnds(rule[key], replacement);
  }
  if (Array.isArray(rule.patterns))
    out.patterns = rule.patterns.map((r) => lineEndsAs(r, replacement));
  return out;
}

// A capture's patterns are lexed on the captured text alone, where "$" is the
// capture's end. A capture that hands its whole text to one rule (begin
// "(?=.)", end "$") in a group that ends in a greedy repeat ends where one more
// step of that repeat fails to match: that rule's "$" and its patterns' become
// "(?!step)", which holds there whatever text follows the capture, so the
// numbers' rules do not hang on how far a capture's patterns see.
function anchorCaptureEnds(captures, pattern) {
  if (typeof pattern !== 'string' || !captures || typeof captures !== 'object')
    return captures;
  const out = {};
  for (const [n, capture] of Object.entries(captures)) {
    out[n] = capture;
    if (!Array.isArray(capture?.patterns) || !Number.isInteger(+n))
      continue;
    const group = groupText(pattern, +n);
    const step = group === null ? null : trailingRepeatStep(group);
    if (step === null)
      continue;
    out[n] = {
      ...capture,
      patterns: capture.patterns.map((r) => (r?.begin === '(?=.)' && r?.end === '$' ? lineEndsAs(r, `(?!${step})`) : r)),
    };
  }
  return out;
}

// A local include renamed as the nested repository in force there lifted it.
function renamedInclude(include, names) {
  return typeof include === 'string' && include.startsWith('#') && names.has(include.slice(1))
    ? `#${names.get(include.slice(1))}`
    : include;
}

// lifted: the grammar's repository as it is filled (top-level keys first);
// names: the lifted name of every nested name in force here; owner: the key
// the rule goes under, which names what it nests.
function convertRule(rule, lifted, names = new Map(), owner = '') {
  if (Array.isArray(rule))
    return rule.map((r) => convertRule(r, lifted, names, owner));
  if (!rule || typeof rule !== 'object')
    return rule;
  if (rule.repository && typeof rule.repository === 'object') {
    names = new Map(names);
    for (const name of Object.keys(rule.repository)) {
      let unique = `${owner || 'nested'}-${name}`;
      while (unique in lifted)
        unique += '-';
      lifted[unique] = null;
      names.set(name, unique);
    }
    for (const [name, nested] of Object.entries(rule.repository))
      lifted[names.get(name)] = convertRule(nested, lifted, names, names.get(name));
  }
  const out = {};
  for (const [key, value] of Object.entries(rule)) {
    if (['injections', 'injectionSelector', 'comment', 'repository'].includes(key))
      continue;
    if (key === 'include') {
      out[key] = renamedInclude(value, names);
      continue;
    }
    if (['captures', 'beginCaptures', 'endCaptures', 'whileCaptures'].includes(key)) {
      const captured = { captures: rule.match, beginCaptures: rule.begin, endCaptures: rule.end,
                         whileCaptures: rule.while }[key];
      out[key] = convertRule(anchorCaptureEnds(value, captured), lifted, names, owner);
      continue;
    }
    if (key === 'while') {
      out.end = `^(?!(?:${rewritePattern(value)}))`;
      out.while = rewritePattern(value);
      continue;
    }
    if (['match', 'begin', 'end'].includes(key) && typeof value === 'string') {
      out[key] = rewritePattern(uncaptureLookBehinds(value, highestReference(rule)));
      continue;
    }
    out[key] = typeof value === 'object' ? convertRule(value, lifted, names, owner) : value;
  }
  return out;
}

export function convertGrammar(grammar) {
  const repository = {};
  // The top-level keys come first, so that no lifted name takes one of them.
  const lifted = Object.fromEntries(Object.keys(grammar.repository ?? {}).map((name) => [name, null]));
  for (const [name, rule] of Object.entries(grammar.repository ?? {}))
    repository[name] = convertRule(rule, lifted, new Map(), name);
  const patterns = convertRule(grammar.patterns ?? [], lifted);
  for (const [name, rule] of Object.entries(lifted)) {
    if (!(name in repository))
      repository[name] = rule;
  }
  return { scopeName: grammar.scopeName, patterns, repository };
}

// The licence text of a grammar file from the package's notice file.
function licenceOf(notice, file) {
  for (const section of notice.split(/^=+$/m)) {
    const files = /^Files:\s*(.*)$/m.exec(section);
    if (files && files[1].split(/,\s*/).includes(file)) {
      const text = section.split(/^-+$/m)[1];
      if (text)
        return `${section.split(/^-+$/m)[0].trim()}\n\n${text.trim()}\n`;
    }
  }
  return null;
}

function schemeOf(entry, scopeName) {
  const scheme = { Language: entry.language, FileMatcher: entry.files, lexer: scopeName };
  if (entry.line)
    scheme.LineMatcher = entry.line;
  if (entry.continuation)
    scheme.LineContinuation = entry.continuation;
  if (entry.comment) {
    scheme.Comment = {};
    if (entry.comment[0])
      scheme.Comment.SingleLine = entry.comment[0];
    if (entry.comment[1])
      scheme.Comment.MultiLines = { Start: entry.comment[1], End: entry.comment[2] };
  }
  return scheme;
}

// Converts every shipped grammar of the package at source into the schemes
// folder target; returns the files written, relative to target.
export function convertAll(source, target, log = () => {}) {
  const notice = fs.readFileSync(path.join(source, 'NOTICE'), 'utf8');
  const written = [];
  const write = (folder, name, text) => {
    fs.writeFileSync(path.join(target, folder, name), text);
    written.push(path.join(folder, name));
  };
  for (const entry of shipped) {
    const file = `${entry.grammar}.json`;
    const licence = licenceOf(notice, file);
    if (!licence)
      throw new Error(`${file}: no licence in the package's notice file; not shipped`);
    const sourceGrammar = JSON.parse(fs.readFileSync(path.join(source, 'grammars', file), 'utf8'));
    const grammar = applyPatches(sourceGrammar, entry.grammar);
    fs.mkdirSync(path.join(target, entry.folder), { recursive: true });
    write(entry.folder, `${entry.grammar}.lexer`, `${JSON.stringify(convertGrammar(grammar))}\n`);
    write(entry.folder, `${entry.folder}.scheme`, `${JSON.stringify(schemeOf(entry, grammar.scopeName), null, 4)}\n`);
    write(entry.folder, 'LICENSE', licence);
    log(`${entry.folder}: ${grammar.scopeName} (${file})`);
  }
  return written;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const source = path.resolve(process.argv[2] ?? defaultSource);
  const target = path.resolve(process.argv[3] ?? path.join(root, 'resources/editor/schemes'));
  convertAll(source, target, console.log);
}
