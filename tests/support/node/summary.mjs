// Reads many SWF files in one process with the independent swf-parser
// package (file names one per line on standard input) and prints, for each,
// lines that a test compares with its own reader's tree:
//   file <name>
//   header <version> <frame count> <xmin> <xmax> <ymin> <ymax>   (or "error <text>")
//   count <tag type> <n>                 nested sprites included
//   frames <timeline> <n>                timeline 0 is the movie, else a sprite id
//   place <timeline> <frame> <JSON of "depth,id,update,tx,ty,sx,sy,r0,r1,name,clipDepth">
//   label <JSON name> / export <JSON name> / import <JSON name>
//   raw                                  a tag swf-parser did not understand
//   end
// A frame is closed by ShowFrame; tags after the last one form a last frame
// only when they place something.
import { readFileSync } from "node:fs";
import { createInterface } from "node:readline";
import { parseSwf, swf } from "swf-parser";

const T = swf.TagType;
const fixed = (v) => (v === undefined ? 65536 : typeof v === "object" ? Number(v.epsilons ?? v.valueOf()) : Number(v));

function summarise(tags, id, out) {
  const frames = [[]];
  for (const tag of tags) {
    const name = T[tag.type] ?? String(tag.type);
    out.counts[name] = (out.counts[name] ?? 0) + 1;
    if (tag.type === T.Raw || tag.type === T.RawBody) out.raw = true;
    if (tag.type === T.ShowFrame) frames.push([]);
    else if (tag.type === T.PlaceObject) {
      const m = tag.matrix;
      frames[frames.length - 1].push([
        tag.depth, tag.characterId ?? 0, tag.isUpdate ? 1 : 0,
        m ? m.translateX : 0, m ? m.translateY : 0,
        m ? fixed(m.scaleX) : 65536, m ? fixed(m.scaleY) : 65536,
        m ? fixed(m.rotateSkew0) : 0, m ? fixed(m.rotateSkew1) : 0,
        tag.name ?? "", tag.clipDepth ?? 0,
      ].join(","));
    } else if (tag.type === T.FrameLabel) out.labels.push(tag.name);
    else if (tag.type === T.ExportAssets) for (const a of tag.assets) out.exports.push(a.name);
    else if (tag.type === T.ImportAssets) for (const a of tag.assets) out.imports.push(a.name);
    else if (tag.type === T.DefineSprite) summarise(tag.tags, tag.id, out);
  }
  if (frames[frames.length - 1].length === 0) frames.pop();
  out.timelines[String(id)] = frames;
}

const lines = createInterface({ input: process.stdin });
for await (const file of lines) {
  if (!file) continue;
  const text = [`file ${file}`];
  try {
    const movie = parseSwf(readFileSync(file));
    const r = movie.header.frameSize;
    const out = { counts: {}, timelines: {}, labels: [], exports: [], imports: [], raw: false };
    summarise(movie.tags, 0, out);
    text.push(`header ${movie.header.swfVersion} ${movie.header.frameCount} ${r.xMin} ${r.xMax} ${r.yMin} ${r.yMax}`);
    for (const [type, n] of Object.entries(out.counts)) text.push(`count ${type} ${n}`);
    for (const [id, frames] of Object.entries(out.timelines)) {
      text.push(`frames ${id} ${frames.length}`);
      frames.forEach((places, f) => places.forEach((p) => text.push(`place ${id} ${f} ${JSON.stringify(p)}`)));
    }
    for (const l of out.labels) text.push(`label ${JSON.stringify(l)}`);
    for (const e of out.exports) text.push(`export ${JSON.stringify(e)}`);
    for (const i of out.imports) text.push(`import ${JSON.stringify(i)}`);
    if (out.raw) text.push("raw");
  } catch (error) {
    text.push(`error ${JSON.stringify(String(error && error.message ? error.message : error).slice(0, 200))}`);
  }
  text.push("end");
  process.stdout.write(text.join("\n") + "\n");
}
