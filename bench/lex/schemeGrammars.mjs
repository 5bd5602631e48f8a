// The grammars of a schemes folder as the peer takes them: every ".lexer" of
// every language folder, named "<folder>-<file>"; main is the name of the
// named language's last grammar (null when it has none).
import fs from 'node:fs';
import path from 'node:path';

export function schemeGrammars(schemes, languageName) {
  const langs = [];
  let main = null;
  for (const folder of fs.readdirSync(schemes)) {
    const dir = path.join(schemes, folder);
    for (const entry of fs.readdirSync(dir)) {
      if (!entry.endsWith('.lexer'))
        continue;
      const grammar = JSON.parse(fs.readFileSync(path.join(dir, entry), 'utf8'));
      const lang = { ...grammar, name: `${folder}-${entry}` };
      langs.push(lang);
      if (folder === languageName)
        main = lang.name;
    }
  }
  return { langs, main };
}
