// Parses AVM1 byte-code blocks with an independent parser and prints, per file, one JSON
// line: {file, actions: [action codes in byte order], ok, problem}. A block is ok when
// every action is known, every jump and every body size ends on an action boundary, the
// list ends with End, and the control-flow graph has no error.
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
    const f = block.flow;
    for (const sub of [f.body, f.try, f.finally, f.catch && f.catch.body, f.loadedBody, f.ifTrue]) {
      if (sub && sub.blocks) { const p = cfgProblem(sub); if (p) return p; }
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
    const starts = new Set();
    const targets = [];
    while (parser.getBytePos() < bytes.length) {
      starts.add(parser.getBytePos());
      const a = parser.readNext();
      const after = parser.getBytePos();
      actions.push(a.action);
      if (a.action === 0x99 || a.action === 0x9d) targets.push(after + a.offset);
      if (a.action === 0x8e || a.action === 0x9b) targets.push(after + a.bodySize);
      if (a.action === 0x94) targets.push(after + a.size);
      if (a.action === 0x8f) targets.push(after + a.try + (a.catch ? a.catch.size : 0) + (a.finally || 0));
      if (a.action === RAW || a.action === ERROR) { problem = `bad action at ${parser.getBytePos()}`; break; }
      if (a.action === END) break;
    }
    if (!problem && actions[actions.length - 1] !== END) problem = "no End action";
    if (!problem && parser.getBytePos() !== bytes.length) problem = "bytes after End";
    starts.add(bytes.length - 1);
    for (const t of targets) if (!problem && !starts.has(t)) problem = `jump or size ending at ${t}, inside an action`;
    if (!problem) problem = cfgProblem(parseCfg(bytes));
  } catch (e) {
    problem = String(e);
  }
  console.log(JSON.stringify({ file, actions, ok: problem === null, problem }));
}
