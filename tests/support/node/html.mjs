// Parses an HTML fragment (a body's content) with the independent parse5 and
// prints one JSON object: the parse errors, the element names in document
// order, and the text nodes in order.
// usage: node html.mjs fragment.html
import { readFileSync } from "node:fs";
import { parseFragment } from "parse5";

const errors = [];
const fragment = parseFragment(readFileSync(process.argv[2], "utf8"), {
  onParseError: (e) => errors.push(`${e.code} at ${e.startLine}:${e.startCol}`),
});
const elements = [];
const texts = [];
function walk(node) {
  for (const child of node.childNodes ?? []) {
    if (child.nodeName === "#text") texts.push(child.value);
    else if (!child.nodeName.startsWith("#")) {
      elements.push(child.tagName);
      walk(child);
    }
  }
}
walk(fragment);
console.log(JSON.stringify({ errors, elements, texts }));
