// node peer.mjs SCHEMES LANGUAGE FILE: the peer of lexbench. Lexes the file,
// line by line, with the same converted grammars (every ".lexer" of the
// schemes folder) on shiki's JavaScript regular-expression engine, and prints
// "lex_MBps N".
import fs from 'node:fs';
import { createHighlighterCore } from '@shikijs/core';
import { createJavaScriptRegexEngine } from '@shikijs/engine-javascript';
import { schemeGrammars } from './schemeGrammars.mjs';

const [schemes, languageName, file] = process.argv.slice(2);
const { langs, main } = schemeGrammars(schemes, languageName);
const highlighter = await createHighlighterCore({
  langs,
  themes: [{ name: 'plain', settings: [{ settings: { foreground: '#000000', background: '#ffffff' } }] }],
  engine: createJavaScriptRegexEngine({ forgiving: true }),
});
const grammar = highlighter.getLanguage(main);
const text = fs.readFileSync(file, 'utf8');
const bytes = Buffer.byteLength(text);
const start = process.hrtime.bigint();
let state = null;
let from = 0;
while (from <= text.length) {
  let to = text.indexOf('\n', from);
  if (to < 0)
    to = text.length;
  state = grammar.tokenizeLine2(text.slice(from, to), state ?? undefined).ruleStack;
  from = to + 1;
}
const seconds = Number(process.hrtime.bigint() - start) / 1e9;
console.log(`lex_MBps ${(bytes / 1e6 / seconds).toFixed(2)}`);
