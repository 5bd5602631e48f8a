'use strict';
import fs from 'node:fs';
import { join, dirname as dir } from "node:path";

// A class with fields, getters and async methods.
/* a block comment */
export default class Counter extends EventTarget {
  #count = 0;
  static instances = 0;

  constructor(start = 0) {
    super();
    this.#count = start;
    Counter.instances++;
  }

  get value() { return this.#count; }

  async increment(step = 1) {
    await new Promise((resolve) => setTimeout(resolve, 10));
    this.#count += step;
    return this.#count;
  }
}

const pattern = /ab+c\d*/gi;
let message = `count: ${1 + 2} items`;
var hex = 0xff, big = 123n, float = 1.5e-3;
const list = [1, 2, 3].map((n) => n * 2).filter(Boolean);
const object = { key: 'value', "quoted": true, nested: { a: null } };
function* numbers() { yield 1; yield 2; }
if (typeof list === 'object' && list.length !== 0) {
  console.log(message, hex, big, float, pattern.test('abbc'));
} else {
  throw new Error("unreachable");
}
for (const [index, item] of list.entries()) {
  if (index > 1) break;
}
const { key, ...rest } = object;
export const answer = key ?? rest?.nested ?? undefined;
label: while (false) { continue label; }
