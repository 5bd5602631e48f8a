// Hand edits to single rules of the source grammars, for what no general
// rewrite of convert-grammars.mjs covers. They apply to the source grammar
// before it is converted. Each entry: the rule's path in the source grammar
// (keys joined by "/"), the text to replace there, the new text, and why. The
// old text must occur exactly once at its path, else the conversion stops: the
// source grammar changed, and the entry needs a fresh look.

// The source's line comment ends after its line feed and looks for a
// backslash only before a LF. Taking the line feed leaves no line end for a
// C directive around the comment to end at, so "#define A 1 // c" ran on
// over the next line (the peer reads the source grammar so too); and a
// backslash before a CR LF did not continue the comment.
const lineCommentEnd = {
  old: '(?<=\\n)(?<!\\\\\\n)',
  new: '(?<!\\\\)(?<!\\\\\\r)(?=\\r?\\n)',
  why: 'a line comment ends before its line end (a directive around it ends on its line) unless a backslash ' +
       'continues it, before LF or CR LF',
};

// "\s" before a comment's mark can take a line end: blanks alone keep the
// comment from opening on the line before its mark wherever a pattern could
// see past its line (the tokenizer limits each pattern to its line, so the
// tokens agree either way).
const blanksOnly = (old, replacement) => ({
  old,
  new: replacement,
  why: 'only blanks before a comment mark, so the comment opens on its mark\'s line',
});

// A banner comment stops at its line end rather than taking the line feed,
// as the line comment above does.
const bannerEnd = {
  old: '$\\n?',
  new: '$',
  why: 'a banner comment ends at its line end, the line feed outside it',
};

// A regular expression may follow the operator words typeof, void and
// delete and the reserved words throw, else and do, as it follows return
// and case (yield and await may name variables): minified code writes
// typeof/./ (a real library does), and read as two divisions its second "/"
// opened a regular expression that ran over the code to the next "/". A
// property of that name (o.typeof/2) still divides.
const regexAfterWord = (before) => ({
  old: `${before}^return|[^$._[:alnum:]]return|^case|[^$._[:alnum:]]case`,
  new: `${before}${['return', 'case', 'typeof', 'void', 'delete', 'throw', 'else', 'do']
    .map((word) => `^${word}|[^$._[:alnum:]]${word}`).join('|')}`,
  why: 'a regular expression may follow typeof, void, delete, throw, else and do as it follows return and case',
});

export const patches = {
  c: [
    { path: 'repository/block_comment/patterns/0/begin', ...blanksOnly('\\s*+(', '[\\t ]*+(') },
    { path: 'repository/block_comment/patterns/1/begin', ...blanksOnly('\\s*+(', '[\\t ]*+(') },
    { path: 'repository/line_comment/patterns/0/begin', ...blanksOnly('\\s*+(', '[\\t ]*+(') },
    { path: 'repository/line_comment/patterns/1/begin', ...blanksOnly('\\s*+(', '[\\t ]*+(') },
    { path: 'repository/comments/patterns/0/patterns/0/patterns/0/begin', ...blanksOnly('(?>\\s*)', '(?>[\\t ]*)') },
    { path: 'repository/comments/patterns/0/patterns/0/patterns/2/begin', ...blanksOnly('(?>\\s*)', '(?>[\\t ]*)') },
    { path: 'repository/line_comment/patterns/0/end', ...lineCommentEnd },
    { path: 'repository/line_comment/patterns/1/end', ...lineCommentEnd },
    { path: 'repository/comments/patterns/0/patterns/0/patterns/0/end', ...lineCommentEnd },
    { path: 'repository/comments/patterns/0/patterns/0/patterns/3/match', ...bannerEnd },
    { path: 'repository/comments/patterns/0/patterns/0/patterns/5/match', ...bannerEnd },
  ],
  javascript: [
    { path: 'repository/regex/patterns/0/begin', ...regexAfterWord('(?<=[!(+,:=?\\[]|') },
    { path: 'repository/regex/patterns/1/begin', ...regexAfterWord('((?<=') },
  ],
  cpp: [
    { path: 'repository/block_comment/begin', ...blanksOnly('\\s*+(', '[\\t ]*+(') },
    { path: 'repository/line_comment/begin', ...blanksOnly('\\s*+(', '[\\t ]*+(') },
    { path: 'repository/comments/patterns/0/end', ...lineCommentEnd },
  ],
};

// The grammar with its entries applied (a copy; the source is left as read).
// Throws where an entry's path or old text is not found once.
export function applyPatches(grammar, name) {
  const patched = structuredClone(grammar);
  for (const entry of patches[name] ?? []) {
    const keys = entry.path.split('/');
    const last = keys.pop();
    const owner = keys.reduce((node, key) => (node && typeof node === 'object' ? node[key] : undefined), patched);
    const text = owner && typeof owner === 'object' ? owner[last] : undefined;
    const count = typeof text === 'string' ? text.split(entry.old).length - 1 : 0;
    if (count !== 1) {
      throw new Error(`${name}.json ${entry.path}: ${JSON.stringify(entry.old)} found ${count} times ` +
                      `(${typeof text === 'string' ? JSON.stringify(text) : 'no such text'}); ` +
                      `the patch (${entry.why}) needs a look`);
    }
    owner[last] = text.replace(entry.old, () => entry.new);
  }
  return patched;
}
