#!/usr/bin/env node
// Converts the installed source grammars into a scratch folder and compares
// every file written with the shipped one, byte for byte: a hand edit of a
// shipped language file that the converter does not make would be lost by
// the next conversion. No network: the package is the one "npm ci" in
// bench/lex installed.
//
//   node tools/grammars/check-grammars.mjs [tm-grammars folder]
//
// Exit status 0 when all agree, 1 when a file differs (each named with its
// first differing rule) or where the package is not installed at the version
// bench/lex/package-lock.json pins (scripts/setup installs it).

import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { convertAll, defaultSource } from './convert-grammars.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const shippedFolder = path.join(root, 'resources/editor/schemes');

// The path of the first place where two parsed JSON values differ, null where
// they are equal (key order counts).
function firstDifference(a, b, at = '') {
  if (a === null || b === null || typeof a !== 'object' || typeof b !== 'object' ||
      Array.isArray(a) !== Array.isArray(b)) {
    return JSON.stringify(a) === JSON.stringify(b) ? null : at || '/';
  }
  const keys = [...new Set([...Object.keys(a), ...Object.keys(b)])];
  for (const key of keys) {
    const found = firstDifference(a[key], b[key], `${at}/${key}`);
    if (found)
      return found;
  }
  return Object.keys(a).join() === Object.keys(b).join() ? null : `${at || '/'} (key order)`;
}

function describe(written, shipped) {
  try {
    const at = firstDifference(JSON.parse(written), JSON.parse(shipped));
    return at ? `first difference at ${at}` : 'same values, other spacing';
  } catch {
    return 'texts differ';
  }
}

function main() {
  const source = path.resolve(process.argv[2] ?? defaultSource);
  const installed = path.join(source, 'package.json');
  if (!fs.existsSync(installed)) {
    console.log(`the grammar package is not installed at ${source} (scripts/setup installs it)`);
    return 1;
  }
  const version = JSON.parse(fs.readFileSync(installed, 'utf8')).version;
  const lock = JSON.parse(fs.readFileSync(path.join(root, 'bench/lex/package-lock.json'), 'utf8'));
  const pinned = lock.packages?.['node_modules/tm-grammars']?.version;
  if (version !== pinned) {
    console.log(`installed tm-grammars ${version}, the shipped files come from ${pinned} ` +
                '(scripts/setup installs that one)');
    return 1;
  }
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'ardvane-grammars-'));
  try {
    let written;
    try {
      written = convertAll(source, scratch);
    } catch (error) {
      console.log(`the conversion failed: ${error.message}`);
      return 1;
    }
    let differing = 0;
    for (const file of written) {
      const ours = fs.readFileSync(path.join(scratch, file));
      const shippedPath = path.join(shippedFolder, file);
      if (!fs.existsSync(shippedPath)) {
        console.log(`${file}: written by the converter, not shipped`);
        ++differing;
      } else if (!ours.equals(fs.readFileSync(shippedPath))) {
        console.log(`${file}: differs from the converter's output; ` +
                    `${describe(ours.toString('utf8'), fs.readFileSync(shippedPath, 'utf8'))}`);
        ++differing;
      }
    }
    if (differing) {
      console.log(`${differing} of ${written.length} files differ: make the edit in tools/grammars/ ` +
                  '(a general rewrite in convert-grammars.mjs or an entry in patches.mjs), then convert again');
      return 1;
    }
    console.log(`${written.length} files agree with tm-grammars ${version} converted`);
    return 0;
  } finally {
    fs.rmSync(scratch, { recursive: true, force: true });
  }
}

process.exitCode = main();
