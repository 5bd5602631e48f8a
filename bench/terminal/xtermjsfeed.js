// xtermjsfeed.js FILE [--cols N --rows N --scrollback N]
// The headless xterm.js peer of termfeed: the same bytes in the same 64 KiB
// chunks; the time runs until the terminal has processed the last chunk.
// Prints MB/s by the wall clock, then by the processor time of the process
// (all its threads: the collector's helpers work for the terminal too).
// Needs @xterm/headless installed where NODE_PATH points (see run_peers).
'use strict';
const fs = require('fs');
const { Terminal } = require('@xterm/headless');

const args = process.argv.slice(2);
let file = null, cols = 80, rows = 24, scrollback = 10000;
for (let i = 0; i < args.length; ++i) {
  if (args[i] === '--cols') cols = Number(args[++i]);
  else if (args[i] === '--rows') rows = Number(args[++i]);
  else if (args[i] === '--scrollback') scrollback = Number(args[++i]);
  else file = args[i];
}
const bytes = fs.readFileSync(file);
const start = process.hrtime.bigint();
const cpuStart = process.cpuUsage();
const term = new Terminal({ cols, rows, scrollback, allowProposedApi: true });
const chunk = 64 * 1024;
for (let at = 0; at < bytes.length; at += chunk) {
  const piece = bytes.subarray(at, Math.min(at + chunk, bytes.length));
  if (at + chunk >= bytes.length) {
    term.write(piece, () => {
      const seconds = Number(process.hrtime.bigint() - start) / 1e9;
      const cpu = process.cpuUsage(cpuStart);
      const cpuSeconds = (cpu.user + cpu.system) / 1e6;
      console.log((bytes.length / 1e6 / seconds).toFixed(1));
      console.log((bytes.length / 1e6 / cpuSeconds).toFixed(1));
    });
  } else {
    term.write(piece);
  }
}
