// Parses an SWF file with the independent swf-parser package and every
// action block in it with avm1-parser, and prints flat "path = value" lines,
// one per leaf value, so that a test can look values up by path (for example
// "tags.3.id = 1"). Byte arrays print as lowercase hex; the numeric kinds of
// tags, shape records and fill styles print as their names. Each action block
// (a Uint8Array named "actions") also gets a line
// "avm1 <path> = ok <action codes>" or "avm1 <path> = bad <problem>".
// Exit code 1 when the movie cannot be parsed.
// usage: node parse.mjs movie.swf [more.swf...]
import { readFileSync } from "node:fs";
import { ReadableStream } from "@open-flash/stream";
import { parseSwf, swf } from "swf-parser";
import { Avm1Parser, parseCfg } from "avm1-parser";

// swf-parser 0.14.1 reads the 32-bit CLIPEVENTFLAGS of SWF 6 and later with
// readFloat32LE, which turns every event flag into 0. The only other float
// reads are filter and CSMTextSettings values, which we never write, so
// every float read answers the raw 32-bit value.
ReadableStream.prototype.readFloat32LE = ReadableStream.prototype.readUint32LE;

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

// "ok" and the action codes in hex, or "bad" and the problem.
function checkActions(bytes) {
  const codes = [];
  try {
    const parser = new Avm1Parser(bytes);
    while (parser.getBytePos() < bytes.length) {
      const a = parser.readNext();
      if (a.action === RAW || a.action === ERROR) return `bad unknown action at ${parser.getBytePos()}`;
      codes.push(a.action.toString(16));
      if (a.action === END) break;
    }
    if (codes[codes.length - 1] !== "0") return "bad no End action";
    if (parser.getBytePos() !== bytes.length) return "bad bytes after End";
    const problem = cfgProblem(parseCfg(bytes));
    if (problem) return `bad ${problem}`;
  } catch (e) {
    return `bad ${e}`;
  }
  return `ok ${codes.join(" ")}`;
}

// The name of a numeric "type" field, chosen by what holds it.
function typeName(path, value) {
  if (/(^|\.)tags\.\d+\.type$/.test(path)) return swf.TagType[value] ?? value;
  if (/\.records\.\d+\.type$/.test(path)) return swf.ShapeRecordType[value] ?? value;
  if (/\.fill(\.\d+)?\.type$/.test(path)) return swf.FillStyleType[value] ?? value;
  return value;
}

function flatten(value, path, out) {
  if (value instanceof Uint8Array) {
    out.push(`${path} = ${Buffer.from(value).toString("hex")}`);
    if (/(^|\.)actions$/.test(path)) out.push(`avm1 ${path} = ${checkActions(value)}`);
  } else if (Array.isArray(value)) {
    out.push(`${path}.length = ${value.length}`);
    value.forEach((item, i) => flatten(item, `${path}.${i}`, out));
  } else if (value instanceof Map) {
    for (const [k, v] of value) flatten(v, `${path}.${k}`, out);
  } else if (value !== null && typeof value === "object") {
    if (typeof value.valueOf === "function" && value.valueOf() !== value && typeof value.valueOf() !== "object") {
      out.push(`${path} = ${value.valueOf()}`);
      return;
    }
    for (const key of Object.keys(value)) flatten(value[key], path ? `${path}.${key}` : key, out);
  } else {
    const shown = typeof value === "number" ? typeName(path, value) : value;
    out.push(`${path} = ${typeof shown === "bigint" ? shown.toString() : shown}`);
  }
}

// With several files, each file's lines follow a line "### <file>".
const files = process.argv.slice(2);
let failed = false;
for (const file of files) {
  if (files.length > 1) process.stdout.write(`### ${file}\n`);
  try {
    const movie = parseSwf(readFileSync(file));
    const lines = [];
    flatten(movie, "", lines);
    process.stdout.write(lines.join("\n") + "\n");
  } catch (error) {
    process.stderr.write(`parse failed: ${file}: ${error && error.stack ? error.stack : error}\n`);
    failed = true;
  }
}
if (failed) process.exitCode = 1;
