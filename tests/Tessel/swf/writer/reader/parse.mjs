// Parses an SWF file with the independent swf-parser package and prints the
// parsed movie as flat "path = value" lines, one per leaf value, so that a
// test can look values up by path (for example "tags.3.id = 1").
// Byte arrays print as lowercase hex; the numeric kinds of tags, shape
// records and fill styles print as their names. Exit code 1 when parsing fails.
// usage: node parse.mjs movie.swf
import { readFileSync } from "node:fs";
import { ReadableStream } from "@open-flash/stream";
import { parseSwf, swf } from "swf-parser";

// swf-parser 0.14.1 reads the 32-bit CLIPEVENTFLAGS of SWF 6 and later with
// readFloat32LE, which turns every event flag into 0. The only other float
// reads are filter and CSMTextSettings values, which the writer never
// emits, so every float read is made to answer the raw 32-bit value.
ReadableStream.prototype.readFloat32LE = ReadableStream.prototype.readUint32LE;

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

try {
  const movie = parseSwf(readFileSync(process.argv[2]));
  const lines = [];
  flatten(movie, "", lines);
  process.stdout.write(lines.join("\n") + "\n");
} catch (error) {
  process.stderr.write(`parse failed: ${error && error.stack ? error.stack : error}\n`);
  process.exit(1);
}
