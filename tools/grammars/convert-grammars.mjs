#!/usr/bin/env node
// Converts the openly licensed TextMate-style JSON grammars of the npm package
// "tm-grammars" into the editor's language folders: one ".lexer" per grammar,
// the folder's ".scheme" description and the grammar's licence beside it.
//
//   node tools/grammars/convert-grammars.mjs [tm-grammars folder] [schemes folder]
//
// Defaults: bench/lex/node_modules/tm-grammars (npm ci in bench/lex) and
// resources/editor/schemes. What the tokenizer has no form for is rewritten:
// - "while" rules end at the first line start where the while pattern fails
//   (end "^(?!while)"); their "whileCaptures" are dropped;
// - repositories nested in rules are lifted to the grammar's repository
//   (an existing key keeps its rule);
// - "injections", "injectionSelector" and "applyEndPatternLast" are dropped;
// - in patterns, "X+{0,1}" and "X*{0,1}" become "X*", and a look-behind whose
//   alternatives differ in length inside a non-capturing group or by an
//   optional atom is spread into alternatives of fixed length ("(?<=(?:^|a)b)"
//   becomes "(?<=^b|ab)", "(?<=a ?b)" becomes "(?<=a b|ab)"). What
//   the engine still refuses (back-references, captures and open repeats in a
//   look-behind) drops that rule when the grammar is loaded.

import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const source = path.resolve(process.argv[2] ?? path.join(root, 'bench/lex/node_modules/tm-grammars'));
const target = path.resolve(process.argv[3] ?? path.join(root, 'resources/editor/schemes'));

// folder: the language folder; grammar: the file stem in tm-grammars.
export const shipped = [
  { folder: 'c', grammar: 'c', language: 'C', files: '*.c;*.h', comment: ['//', '/*', '*/'] },
  { folder: 'cpp', grammar: 'cpp', language: 'C++', files: '*.cpp;*.cc;*.cxx;*.c++;*.hpp;*.hh;*.hxx;*.h++;*.ipp',
    comment: ['//', '/*', '*/'] },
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

// The top-level alternatives of a pattern piece.
function alternativesOf(text) {
  const parts = [];
  let start = 0;
  for (let k = 0; k < text.length; ++k) {
    const c = text[k];
    if (c === '\\') {
      ++k;
    } else if (c === '(' || c === '[') {
      k = (c === '(' ? closingOf(text, k) : closingOf('(' + text.slice(k), 0) + k - 1) - 1;
    } else if (c === '|') {
      parts.push(text.slice(start, k));
      start = k + 1;
    }
  }
  parts.push(text.slice(start));
  return parts;
}

// The fixed-length spellings of one alternative: each unquantified
// non-capturing group with alternatives multiplies out.
function spread(alternative, limit) {
  let results = [''];
  for (let k = 0; k < alternative.length;) {
    const c = alternative[k];
    let end = k + 1;
    if (c === '\\')
      end = k + 2;
    else if (c === '[')
      end = closingOf('(' + alternative.slice(k), 0) + k - 1;
    else if (c === '(')
      end = closingOf(alternative, k);
    const atom = alternative.slice(k, end);
    const after = alternative.slice(end);
    // An optional atom is two spellings: with it and without it.
    const optional = /^\?\??(?![+?])/.exec(after);
    const quantified = /^[*+?{]/.test(after);
    let choices = atom.startsWith('(?:') && !quantified
                      ? alternativesOf(atom.slice(3, -1)).flatMap((a) => spread(a, limit)) : [atom];
    if (optional && !atom.startsWith('(') && !atom.startsWith('\\G')) {
      choices = [atom, ''];
      end += optional[0].length;
    }
    const next = [];
    for (const r of results) {
      for (const choice of choices)
        next.push(r + choice);
    }
    if (next.length > limit)
      return [alternative];
    results = next;
    k = end;
  }
  return results;
}

export function rewritePattern(pattern) {
  let text = pattern.replace(/(?<!\\)((?:\\\\)*)[+*]\{0,1\}/g, '$1*');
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
      const head = text.slice(k, k + 4);
      const body = text.slice(k + 4, end - 1);
      const spreadOut = alternativesOf(body).flatMap((a) => spread(a, 64));
      out += head + (spreadOut.length <= 64 ? spreadOut.join('|') : body) + ')';
      k = end - 1;
      continue;
    }
    out += c;
  }
  return out;
}

function convertRule(rule, lifted) {
  if (Array.isArray(rule))
    return rule.map((r) => convertRule(r, lifted));
  if (!rule || typeof rule !== 'object')
    return rule;
  const out = {};
  for (const [key, value] of Object.entries(rule)) {
    if (['injections', 'injectionSelector', 'applyEndPatternLast', 'whileCaptures', 'comment'].includes(key))
      continue;
    if (key === 'repository') {
      for (const [name, nested] of Object.entries(value)) {
        if (!(name in lifted))
          lifted[name] = convertRule(nested, lifted);
      }
      continue;
    }
    if (key === 'while') {
      out.end = `^(?!(?:${rewritePattern(value)}))`;
      continue;
    }
    if (['match', 'begin', 'end'].includes(key) && typeof value === 'string') {
      out[key] = rewritePattern(value);
      continue;
    }
    out[key] = typeof value === 'object' ? convertRule(value, lifted) : value;
  }
  return out;
}

export function convertGrammar(grammar) {
  const repository = {};
  const lifted = {};
  for (const [name, rule] of Object.entries(grammar.repository ?? {}))
    repository[name] = convertRule(rule, lifted);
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

function main() {
  const notice = fs.readFileSync(path.join(source, 'NOTICE'), 'utf8');
  for (const entry of shipped) {
    const file = `${entry.grammar}.json`;
    const licence = licenceOf(notice, file);
    if (!licence)
      throw new Error(`${file}: no licence in the package's notice file; not shipped`);
    const grammar = JSON.parse(fs.readFileSync(path.join(source, 'grammars', file), 'utf8'));
    const folder = path.join(target, entry.folder);
    fs.mkdirSync(folder, { recursive: true });
    fs.writeFileSync(path.join(folder, `${entry.grammar}.lexer`), `${JSON.stringify(convertGrammar(grammar))}\n`);
    fs.writeFileSync(path.join(folder, `${entry.folder}.scheme`),
                     `${JSON.stringify(schemeOf(entry, grammar.scopeName), null, 4)}\n`);
    fs.writeFileSync(path.join(folder, 'LICENSE'), licence);
    console.log(`${entry.folder}: ${grammar.scopeName} (${file})`);
  }
}

if (process.argv[1] === fileURLToPath(import.meta.url))
  main();
