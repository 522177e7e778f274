// The tests' movie player: plays SWF movies one after another in Ruffle inside one headless
// Chromium and prints one JSON line per movie:
//   {"movie", "loaded", "error", "traces": [...], "problems": [...], "png"}
// traces are what the movie traced, problems the player's warnings and errors.
//
// usage: node play.mjs [--wait MS] [--until TEXT] [--size WxH] [--png DIR] [--frame N] movie.swf...
//   --wait MS     how long each movie plays (default 1500)
//   --until TEXT  ends a movie's wait early once it traced TEXT
//   --size WxH    the player's size in pixels (default 550x400)
//   --png DIR     writes DIR/<movie name>.png of the stage
//   --frame N     with --png: pauses the movie once frame N has shown and takes the picture then
//                 (frame N is reached by the movie's own frame rate, so the wait is at least that long)
// Exit status: 0 when every movie loaded, 1 when one did not, 2 when the player could not start.
import { chromium } from "playwright-core";
import { createServer } from "node:http";
import { readFileSync, existsSync, mkdirSync } from "node:fs";
import { join, dirname, extname, basename, resolve, sep } from "node:path";
import { fileURLToPath } from "node:url";
import { inflateSync } from "node:zlib";

const here = dirname(fileURLToPath(import.meta.url));
const ruffleDir = join(here, "node_modules", "@ruffle-rs", "ruffle");

function usage(message) {
  console.error(`play.mjs: ${message}`);
  console.error("usage: play.mjs [--wait MS] [--until TEXT] [--size WxH] [--png DIR] [--frame N] movie.swf...");
  process.exit(2);
}

const options = { waitMs: 1500, until: null, width: 550, height: 400, pngDir: null, frame: 0 };
const movies = [];
const args = process.argv.slice(2);
for (let i = 0; i < args.length; i++) {
  const value = () => (i + 1 < args.length ? args[++i] : usage(`${args[i]} needs a value`));
  switch (args[i]) {
    case "--wait": options.waitMs = Number(value()); break;
    case "--until": options.until = value(); break;
    case "--size": [options.width, options.height] = value().split("x").map(Number); break;
    case "--png": options.pngDir = value(); break;
    case "--frame": options.frame = Number(value()); break;
    default: movies.push(args[i]);
  }
}
if (!movies.length) usage("no movie given");
if (!(options.waitMs >= 0) || !(options.width > 0) || !(options.height > 0) || !(options.frame >= 0))
  usage("bad number");
if (!existsSync(join(ruffleDir, "ruffle.js"))) usage(`the player package is not installed in ${here}`);

// The frame rate from the movie's header (8.8 fixed point after the frame rectangle), or 0.
function frameRate(bytes) {
  try {
    let body = bytes;
    if (bytes[0] === 0x43) body = Buffer.concat([bytes.subarray(0, 8), inflateSync(bytes.subarray(8))]);
    else if (bytes[0] !== 0x46) return 0;
    const bits = body[8] >> 3;
    const rectBytes = Math.ceil((5 + 4 * bits) / 8);
    const at = 8 + rectBytes;
    return body[at + 1] + body[at] / 256;
  } catch {
    return 0;
  }
}

const page = `<!doctype html><html><body style="margin:0;background:#808080"><div id="stage"></div>
<script src="/ruffle/ruffle.js"></script><script>
window.RufflePlayer = window.RufflePlayer || {};
window.RufflePlayer.config = { autoplay: "on", unmuteOverlay: "hidden", splashScreen: false,
  letterbox: "off", logLevel: "info", contextMenu: "off", warnOnUnsupportedContent: false };
window.player = null;
window.loadMovie = (url, width, height) => new Promise((done) => {
  const stage = document.getElementById("stage");
  stage.innerHTML = "";
  const player = window.RufflePlayer.newest().createPlayer();
  player.style.width = width + "px";
  player.style.height = height + "px";
  stage.appendChild(player);
  window.player = player;
  player.ruffle().load({ url }).then(() => done(null), (e) => done(String(e)));
});
// Pauses through the player element (its API object has no pause) and hides
// the play button that a pause shows over the stage, so that the picture is
// the movie's alone.
window.pauseMovie = () => {
  const player = window.player;
  if (!player) return;
  player.pause();
  const button = player.shadowRoot && player.shadowRoot.getElementById("play-button");
  if (button) button.style.display = "none";
};
</script></body></html>`;

let current = null;
const server = createServer((request, response) => {
  const path = request.url.split("?")[0];
  if (path === "/") {
    response.writeHead(200, { "content-type": "text/html" });
    return response.end(page);
  }
  if (path.startsWith("/movie/") && current) {
    response.writeHead(200, { "content-type": "application/x-shockwave-flash" });
    return response.end(current);
  }
  if (path.startsWith("/ruffle/")) {
    const file = resolve(ruffleDir, path.slice("/ruffle/".length));
    if (file.startsWith(ruffleDir + sep) && existsSync(file)) {
      const type = { ".js": "text/javascript", ".wasm": "application/wasm" }[extname(file)] || "application/octet-stream";
      response.writeHead(200, { "content-type": type });
      return response.end(readFileSync(file));
    }
  }
  response.writeHead(404);
  response.end();
});

let browser;
try {
  await new Promise((ready) => server.listen(0, "127.0.0.1", ready));
  browser = await chromium.launch({
    executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
    args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
      "--disable-background-networking", "--disable-component-update", "--disable-sync",
      "--use-gl=swiftshader", "--enable-unsafe-swiftshader", "--autoplay-policy=no-user-gesture-required"],
  });
} catch (e) {
  console.error(`play.mjs: the browser could not start: ${e.message}`);
  server.close();
  process.exit(2);
}

const tab = await browser.newPage({ viewport: { width: options.width, height: options.height } });
// The player logs through the console with styled ("%c") lines: a movie's traces come from its log
// adapter, its own warnings and errors carry their level. Other console lines (the browser's own
// notes on WebGL or audio) are not the movie's.
let problems = [];
let traced = [];
tab.on("console", (message) => {
  const text = message.text();
  if (text.includes("log_adapter.rs")) {
    // The first argument is the format string, which ends in the traced text after the last "%c ";
    // the console's joined text cannot tell an empty trace from the styles that follow it.
    const args = message.args();
    traced.push(args.length ? args[0].jsonValue().then((format) => String(format).replace(/^[^]*?log_adapter\.rs:\d+%c ?/, ""))
                            : Promise.resolve(text));
  } else if (/%c(WARN|ERROR)/.test(text)) {
    problems.push(text.replace(/%c/g, "").replace(/ color: .*$/, ""));
  }
});
tab.on("pageerror", (error) => problems.push(`page error: ${error.message}`));
await tab.goto(`http://127.0.0.1:${server.address().port}/`);
if (options.pngDir) mkdirSync(options.pngDir, { recursive: true });

let failed = 0;
for (const [n, movie] of movies.entries()) {
  problems = [];
  traced = [];
  let error = null;
  try {
    current = readFileSync(movie);
  } catch (e) {
    error = `cannot read the movie: ${e.message}`;
  }
  if (!error) error = await tab.evaluate(([url, w, h]) => window.loadMovie(url, w, h), [`/movie/${n}.swf`, options.width, options.height]);
  let traces = [];
  if (!error) {
    const rate = frameRate(current);
    let wait = options.waitMs;
    let pauseAt = 0;
    if (options.pngDir && options.frame > 0 && rate > 0) {
      // Frame N shows (N - 1) frame periods after the first, plus half a period of margin.
      pauseAt = ((options.frame - 0.5) * 1000) / rate;
      wait = Math.max(wait, pauseAt);
    }
    const start = Date.now();
    let paused = false;
    for (;;) {
      const elapsed = Date.now() - start;
      if (pauseAt && !paused && elapsed >= pauseAt) {
        await tab.evaluate(() => window.pauseMovie());
        paused = true;
      }
      if (elapsed >= wait) break;
      if (options.until && !pauseAt) {
        if ((await Promise.all(traced)).includes(options.until)) break;
      }
      await tab.waitForTimeout(Math.min(50, wait - elapsed));
    }
    traces = await Promise.all(traced);
  }
  let png = null;
  if (options.pngDir && !error) {
    png = join(options.pngDir, basename(movie).replace(/\.swf$/i, "") + ".png");
    await tab.screenshot({ path: png, clip: { x: 0, y: 0, width: options.width, height: options.height } });
  }
  if (error) failed++;
  console.log(JSON.stringify({ movie, loaded: !error, error, traces, problems, png }));
}
await browser.close();
server.close();
process.exit(failed ? 1 : 0);
