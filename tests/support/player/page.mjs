// The tests' page viewer: opens an HTML page in headless Chromium as a visitor of a web site would,
// waits until the page shows a colour, and prints one JSON line:
//   {"page", "shown", "pixels", "box": [left, top, right, bottom] or null, "problems": [...], "png", "ms"}
// shown tells whether at least --pixels pixels of the colour were on the page at one look; pixels is
// how many the last look held and box where they lay (right and bottom past the last one); problems
// are the page's errors, the console's error lines and the files it asked for and did not get; png
// the last look, written as a PNG.
//
// The page is served with the files beside it by a web server of its own on 127.0.0.1: a page
// opened from a file: address cannot load what a player's script fetches beside it (Chromium
// refuses every fetch of a file: address, its WebAssembly modules and the movie among them), so a
// published page plays only from a web server, which is how its visitors see it.
//
// The browser keeps its default rules for sound: a page that plays only once it may make sound
// waits for a click here as it would for a visitor.
//
// usage: node page.mjs --colour RRGGBB --png FILE [--pixels N] [--size WxH] [--wait MS] page.html
//   --colour RRGGBB  the colour to wait for, exactly (a solid fill drawn without smoothing)
//   --png FILE       where the last look at the page goes
//   --pixels N       how many pixels of the colour count as shown (default 100)
//   --size WxH       the window's size in pixels (default 800x600)
//   --wait MS        how long to wait for the colour at most (default 20000)
// Exit status: 0 when the colour showed, 1 when it did not, 2 when the browser could not start.
//
// TESSEL_DEADLINE_FACTOR (a number of at least 1; the test run sets it larger on a slow or crowded
// machine) stretches the wait; a page that shows the colour ends the wait when it does.
import { chromium } from "playwright-core";
import { createServer } from "node:http";
import { readFileSync, writeFileSync, existsSync, statSync } from "node:fs";
import { dirname, basename, extname, resolve, sep } from "node:path";
import { inflateSync } from "node:zlib";

const deadlineFactor = (() => {
  const value = Number(process.env.TESSEL_DEADLINE_FACTOR);
  return value >= 1 && value <= 1000 ? value : 1;
})();

function usage(message) {
  console.error(`page.mjs: ${message}`);
  console.error("usage: page.mjs --colour RRGGBB --png FILE [--pixels N] [--size WxH] [--wait MS] page.html");
  process.exit(2);
}

const options = { colour: null, png: null, pixels: 100, width: 800, height: 600, waitMs: 20000, page: null };
const args = process.argv.slice(2);
for (let i = 0; i < args.length; i++) {
  const value = () => (i + 1 < args.length ? args[++i] : usage(`${args[i]} needs a value`));
  if (args[i] === "--colour") options.colour = value();
  else if (args[i] === "--png") options.png = value();
  else if (args[i] === "--pixels") options.pixels = Number(value());
  else if (args[i] === "--wait") options.waitMs = Number(value());
  else if (args[i] === "--size") [options.width, options.height] = value().split("x").map(Number);
  else if (args[i].startsWith("--")) usage(`unknown option ${args[i]}`);
  else if (options.page === null) options.page = resolve(args[i]);
  else usage("one page only");
}
if (!options.page || !/^[0-9a-fA-F]{6}$/.test(options.colour || "") || !options.png) usage("a page, --colour and --png are needed");
if (!(options.pixels >= 1) || !(options.width > 0) || !(options.height > 0) || !(options.waitMs >= 0)) usage("bad number");
const wanted = [0, 2, 4].map((k) => parseInt(options.colour.slice(k, k + 2), 16));

// The pixels of a PNG as the browser writes its screenshots (8 bits, RGB or RGBA, not interlaced):
// { width, height, channels, data } with the rows unfiltered, or null for any other kind.
function pngPixels(png) {
  let at = 8, width = 0, height = 0, channels = 0;
  const chunks = [];
  while (at + 8 <= png.length) {
    const length = png.readUInt32BE(at);
    const type = png.toString("latin1", at + 4, at + 8);
    const chunk = png.subarray(at + 8, at + 8 + length);
    if (type === "IHDR") {
      width = chunk.readUInt32BE(0);
      height = chunk.readUInt32BE(4);
      channels = { 2: 3, 6: 4 }[chunk[9]] || 0;
      if (chunk[8] !== 8 || chunk[12] !== 0 || !channels) return null;
    } else if (type === "IDAT") {
      chunks.push(chunk);
    }
    at += 12 + length;
  }
  const rows = inflateSync(Buffer.concat(chunks));
  const stride = width * channels;
  const data = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = rows[y * (stride + 1)];
    const line = rows.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const out = data.subarray(y * stride, (y + 1) * stride);
    const up = y > 0 ? data.subarray((y - 1) * stride, y * stride) : Buffer.alloc(stride);
    for (let x = 0; x < stride; x++) {
      const a = x >= channels ? out[x - channels] : 0, b = up[x], c = x >= channels ? up[x - channels] : 0;
      let add = 0;
      if (filter === 1) add = a;
      else if (filter === 2) add = b;
      else if (filter === 3) add = (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        add = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      out[x] = (line[x] + add) & 0xff;
    }
  }
  return { width, height, channels, data };
}

// How many pixels of the wanted colour a look holds, and where.
function colourIn(png) {
  const image = pngPixels(png);
  if (!image) return { pixels: 0, box: null };
  let pixels = 0, left = Infinity, top = Infinity, right = -1, bottom = -1;
  for (let y = 0, k = 0; y < image.height; y++) {
    for (let x = 0; x < image.width; x++, k += image.channels) {
      if (image.data[k] !== wanted[0] || image.data[k + 1] !== wanted[1] || image.data[k + 2] !== wanted[2]) continue;
      pixels++;
      left = Math.min(left, x);
      top = Math.min(top, y);
      right = Math.max(right, x + 1);
      bottom = Math.max(bottom, y + 1);
    }
  }
  return { pixels, box: pixels ? [left, top, right, bottom] : null };
}

// The page's folder, read only: a file below it, by its path.
const folder = dirname(options.page);
const types = { ".html": "text/html", ".htm": "text/html", ".js": "text/javascript", ".wasm": "application/wasm",
  ".swf": "application/x-shockwave-flash" };
const server = createServer((request, response) => {
  let file = "";
  try {
    file = resolve(folder, decodeURIComponent(request.url.split("?")[0].slice(1)));
  } catch {}
  if (!file.startsWith(folder + sep) || !existsSync(file) || !statSync(file).isFile()) {
    response.writeHead(404);
    return response.end();
  }
  response.writeHead(200, { "content-type": types[extname(file).toLowerCase()] || "application/octet-stream" });
  response.end(readFileSync(file));
});
await new Promise((ready) => server.listen(0, "127.0.0.1", ready));

const began = Date.now();
let browser;
try {
  browser = await chromium.launch({ executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
    args: ["--headless", "--no-sandbox", "--disable-gpu", "--use-gl=swiftshader", "--enable-unsafe-swiftshader",
      "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync"] });
} catch (error) {
  console.error(`page.mjs: the browser did not start: ${error.message}`);
  server.close();
  process.exit(2);
}
const problems = [];
const tab = await (await browser.newContext({ viewport: { width: options.width, height: options.height } })).newPage();
tab.on("pageerror", (error) => problems.push(`page error: ${error.message}`));
// A file the page asks for and does not get is a problem (the icon that browsers ask every site for
// is not the page's); the console's line about it says less than the answer does.
tab.on("response", (response) => {
  const path = new URL(response.url()).pathname;
  if (response.status() >= 400 && path !== "/favicon.ico") problems.push(`${response.status()} for ${path}`);
});
tab.on("console", (message) => {
  if (message.type() === "error" && !message.text().startsWith("Failed to load resource:")) problems.push(message.text());
});
let look = { pixels: 0, box: null };
let picture = null;
try {
  await tab.goto(`http://127.0.0.1:${server.address().port}/${encodeURIComponent(basename(options.page))}`);
  // Looks at the page until the colour shows or the time is over.
  const until = Date.now() + options.waitMs * deadlineFactor;
  for (;;) {
    picture = await tab.screenshot();
    look = colourIn(picture);
    if (look.pixels >= options.pixels || Date.now() > until) break;
    await tab.waitForTimeout(100);
  }
} catch (error) {
  problems.push(`the page did not open: ${error.message}`);
}
if (picture) writeFileSync(options.png, picture);
await browser.close();
server.close();
const shown = look.pixels >= options.pixels;
console.log(JSON.stringify({ page: options.page, shown, pixels: look.pixels, box: look.box, problems,
  png: picture ? options.png : null, ms: Date.now() - began }));
process.exit(shown ? 0 : 1);
