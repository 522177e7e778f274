// Reads AVM1 action lists with an independent parser and prints one JSON line
// per file: {file, actions: [action codes in order], ok, problem}. A list is
// ok when every action is known, it ends with End exactly at its last byte,
// and its control-flow graph has no error block.
// usage: node check.mjs block.bin...
import { readFileSync } from "node:fs";
import { Avm1Parser, parseCfg } from "avm1-parser";

const RAW = 256, ERROR = 257, END = 0;

function cfgProblem(cfg) {
  for (const block of cfg.blocks) {
    if (block.flow.type === 0) return `error flow in ${block.label}`;
    for (const a of block.actions) {
      if (a.action === RAW || a.action === ERROR) return `bad action in ${block.label}`;
      if (a.body) { const p = cfgProblem(a.body); if (p) return p; }
    }
  }
  return null;
}

for (const file of process.argv.slice(2)) {
  const bytes = new Uint8Array(readFileSync(file));
  const actions = [];
  let problem = null;
  try {
    const parser = new Avm1Parser(bytes);
    while (parser.getBytePos() < bytes.length) {
      const a = parser.readNext();
      actions.push(a.action);
      if (a.action === RAW || a.action === ERROR) { problem = `bad action before ${parser.getBytePos()}`; break; }
      if (a.action === END) break;
    }
    if (!problem && actions[actions.length - 1] !== END) problem = "no End action";
    if (!problem && parser.getBytePos() !== bytes.length) problem = "bytes after End";
    if (!problem) problem = cfgProblem(parseCfg(bytes));
  } catch (e) {
    problem = String(e);
  }
  console.log(JSON.stringify({ file, actions, ok: problem === null, problem }));
}
