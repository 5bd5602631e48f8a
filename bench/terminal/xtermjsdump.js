// xtermjsdump.js FILE [--cols N --rows N]
// Feeds FILE to headless xterm.js and prints the screen as termfeed --dump
// does: one row per line with trailing blanks trimmed, then "cursor ROW COL"
// (1-based; a cursor waiting to wrap stands on the last column).
// Needs @xterm/headless installed where NODE_PATH points (see compare_headless).
'use strict';
const fs = require('fs');
const { Terminal } = require('@xterm/headless');

const args = process.argv.slice(2);
let file = null, cols = 80, rows = 24;
for (let i = 0; i < args.length; ++i) {
  if (args[i] === '--cols') cols = Number(args[++i]);
  else if (args[i] === '--rows') rows = Number(args[++i]);
  else file = args[i];
}
const term = new Terminal({ cols, rows, scrollback: 1000, allowProposedApi: true });
term.write(fs.readFileSync(file), () => {
  const buffer = term.buffer.active;
  const out = [];
  for (let y = 0; y < rows; ++y) {
    const line = buffer.getLine(buffer.viewportY + y);
    out.push(line ? line.translateToString(true).replace(/ +$/, '') : '');
  }
  out.push('cursor ' + (buffer.cursorY + 1) + ' ' + (Math.min(buffer.cursorX, cols - 1) + 1));
  process.stdout.write(out.join('\n') + '\n');
});
