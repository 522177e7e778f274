// Parses an HTML fragment (a body's content) with the independent parse5 and
// prints one line per finding, in document order: "error <code> at <line>:<column>",
// "element <tag name>", "text <the text node as a JSON string>".
// usage: node html.mjs fragment.html
import { readFileSync } from "node:fs";
import { parseFragment } from "parse5";

const fragment = parseFragment(readFileSync(process.argv[2], "utf8"), {
  onParseError: (e) => console.log(`error ${e.code} at ${e.startLine}:${e.startCol}`),
});
function walk(node) {
  for (const child of node.childNodes ?? []) {
    if (child.nodeName === "#text") console.log(`text ${JSON.stringify(child.value)}`);
    else if (!child.nodeName.startsWith("#")) {
      console.log(`element ${child.tagName}`);
      walk(child);
    }
  }
}
walk(fragment);
