// The tests' movie player: plays SWF movies in Ruffle inside one headless Chromium and prints one
// JSON line per movie, in the order given:
//   {"movie", "loaded", "error", "traces": [...], "problems": [...], "opened": [...], "png", "ms", "ended"}
// traces are what the movie traced, problems the player's warnings and errors, opened the URLs and
// windows the movie asked to open ({"url", "target"} in order; none is opened, the page blocks and
// records them), ms how long it took, ended what ended it ("until", "still", "wait", "never-started",
// "error").
//
// Movies play in a few tabs side by side, one movie per tab at a time. A movie plays until the
// first of: its wait is over; it traced what --until or --each ask for; it is a still (one frame,
// no script, no sound, no clip of more than one frame) and its first frame is drawn. A movie that
// traced what was asked for pauses there, and what it traces after that trace is not kept, however
// late the host looks; unless --each asks it to play on after that trace (afterFrames, toFrame):
// then it plays on for that many more of its frames, and at least until that many frames have
// shown since its first, keeping what it traces meanwhile (however its wait runs), and pauses then.
//
// usage: node play.mjs [--wait MS] [--until TEXT] [--each FILE] [--size WxH] [--png DIR] [--frame N]
//                      [--click X,Y] [--tabs N] movie.swf...
//   --wait MS     how long each movie plays at most (default 1500)
//   --until TEXT  ends a movie once it traced TEXT (with --png: once that frame is drawn)
//   --each FILE   a JSON array with one object per movie, {"until": TEXT, "waitMs": MS,
//                 "afterFrames": N, "toFrame": M}: ends that movie once its traces, joined by line
//                 breaks, contain TEXT (empty: --until), and plays it for MS instead of --wait (0:
//                 --wait); with N or M, once TEXT has come the movie plays on for N more frames and
//                 at least until frame M (by its frame rate), and what it traces meanwhile is kept
//   --size WxH    the player's size in pixels (default 550x400)
//   --png DIR     writes DIR/<movie name>.png of the stage
//   --frame N     with --png: pauses the movie once frame N has shown and takes the picture then
//                 (frame N is reached by the movie's own frame rate, so the wait is at least that long)
//   --click X,Y   presses and releases the mouse at the point X,Y of the movie's stage (in its own
//                 pixels, wherever the player shows the stage) once its first frames are drawn
//   --tabs N      how many movies play side by side (default 2; a server's default is
//                 TESSEL_PLAYER_TABS when set)
// Exit status: 0 when every movie loaded, 1 when one did not, 2 when the player could not start.
//
// TESSEL_DEADLINE_FACTOR (a number of at least 1; the test run sets it larger on a slow or crowded
// machine) stretches every time here: each movie's wait (--wait, and waitMs of --each, and the
// time a movie plays on after its text, afterFrames and toFrame), so that a
// movie plays as far on a slow machine as on a quick one, and the bounds of the player's own waits
// and the pauses between a click's steps. A movie that ends on its text ends when the text comes
// all the same. The times printed and logged are the times taken.
//
// usage: node play.mjs --serve SOCKET [--idle SECONDS] [--tabs N]
//   Starts the browser once and plays for every client of the local socket; the movies of requests
//   that are open together share the tabs. A request is one JSON line {"movies": [...], "options":
//   {waitMs, until, each, width, height, pngDir, frame, click: {x, y}}}; the answer is the movies' JSON lines, then
//   the connection closes. {"quit": true} stops the server, as does a time of SECONDS (default 300,
//   times the deadline factor) without a request.
import { chromium } from "playwright-core";
import { createServer as createHttpServer } from "node:http";
import { createServer as createSocketServer } from "node:net";
import { readFileSync, writeFileSync, appendFileSync, existsSync, mkdirSync, unlinkSync, statSync } from "node:fs";
import { join, dirname, extname, basename, resolve, sep } from "node:path";
import { fileURLToPath } from "node:url";
import { inflateSync } from "node:zlib";

const here = dirname(fileURLToPath(import.meta.url));
const ruffleDir = join(here, "node_modules", "@ruffle-rs", "ruffle");

// How much longer than on a quick machine every time here lasts: TESSEL_DEADLINE_FACTOR, 1 when it
// is unset or not a number from 1 to 1000.
const deadlineFactor = (() => {
  const value = Number(process.env.TESSEL_DEADLINE_FACTOR);
  return value >= 1 && value <= 1000 ? value : 1;
})();
const scaled = (ms) => ms * deadlineFactor;

function usage(message) {
  console.error(`play.mjs: ${message}`);
  console.error("usage: play.mjs [--wait MS] [--until TEXT] [--each FILE] [--size WxH] [--png DIR] [--frame N] [--click X,Y] [--tabs N] movie.swf...");
  console.error("       play.mjs --serve SOCKET [--idle SECONDS] [--tabs N]");
  process.exit(2);
}

const defaults = { waitMs: 1500, until: null, each: null, width: 550, height: 400, pngDir: null, frame: 0, click: null };

// Checks and completes one set of options; null when a value is unusable.
function checkedOptions(given) {
  const o = { ...defaults, ...given };
  o.waitMs = Number(o.waitMs);
  o.width = Number(o.width);
  o.height = Number(o.height);
  o.frame = Number(o.frame || 0);
  if (!(o.waitMs >= 0) || !(o.width > 0) || !(o.height > 0) || !(o.frame >= 0)) return null;
  if (o.until !== null && typeof o.until !== "string") return null;
  if (o.each !== null && !Array.isArray(o.each)) return null;
  if (o.click !== null) {
    if (typeof o.click !== "object") return null;
    o.click = { x: Number(o.click.x), y: Number(o.click.y) };
    if (!Number.isFinite(o.click.x) || !Number.isFinite(o.click.y)) return null;
  }
  return o;
}

const page = `<!doctype html><html><body style="margin:0;background:#808080"><div id="stage"></div>
<script src="/ruffle/ruffle.js"></script><script>
window.RufflePlayer = window.RufflePlayer || {};
// Traces reach the page through the player's trace observer, not its log: the log carries only
// the player's own warnings and errors.
window.RufflePlayer.config = { autoplay: "on", unmuteOverlay: "hidden", splashScreen: false,
  letterbox: "off", logLevel: "warn", contextMenu: "off", warnOnUnsupportedContent: false };
window.player = null;
// The player opens URLs and windows through window.open: each request is recorded in the run of
// the movie that made it, and nothing is opened.
window.open = (url, target) => {
  window.run.opened.push({ url: String(url), target: target === undefined ? "" : String(target) });
  return null;
};
// The movie being played: what it traced, where its traces end (-1: not yet), how many it had
// when its end text came (-1: not yet), the pause that follows, and when its first frame was drawn;
// and how many animation frames the page has drawn since its header was read.
window.run = { traces: [], stopAt: -1, awaited: -1, pausing: null, opened: [], startedAt: -1 };
window.ticks = 0;
// stopOn: what ends the movie, or null: { text, joined, picture, onMs, toMs }. The movie ends on a
// trace equal to text, or with joined, once its traces joined by line breaks contain text. It ends
// in the page, not at the host's next look at the traces: on a busy machine that look may come
// frames later, when the movie has traced on or the stage shows something else. What it traces
// after the end is not kept, and it pauses at once; with picture, the page then draws the paused
// stage. With onMs or toMs the text only starts the end: the movie plays on for onMs, and until
// toMs after its first frame, keeping its traces, and ends then (run.awaited tells how many
// traces it had when the text came).
window.loadMovie = (url, width, height, stopOn) => new Promise((done) => {
  const stage = document.getElementById("stage");
  stage.innerHTML = "";
  const player = window.RufflePlayer.newest().createPlayer();
  player.style.width = width + "px";
  player.style.height = height + "px";
  stage.appendChild(player);
  // On a software renderer the player opens a notice over the stage the first time the pointer
  // comes over it (after a click, the pointer stays where the next movie's stage appears): the
  // pictures are of the stage, so the notice never shows.
  if (player.shadowRoot) {
    const quiet = document.createElement("style");
    quiet.textContent = "#hardware-acceleration-modal { display: none !important; }";
    player.shadowRoot.appendChild(quiet);
  }
  window.player = player;
  // Each movie traces into its own run: what a movie traces after it is gone reaches no other.
  const run = { traces: [], stopAt: -1, awaited: -1, pausing: null, opened: [], startedAt: -1 };
  window.run = run;
  window.ticks = 0;
  const tick = () => {
    if (window.player !== player) return;
    if (player.ruffle().readyState === 2) {
      if (!window.ticks) run.startedAt = performance.now();
      window.ticks++;
    }
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
  let joined = "";
  const reached = (text) => {
    if (!stopOn.joined) return text === stopOn.text;
    // Only a match that ends in the new line is new.
    const from = Math.max(0, joined.length - stopOn.text.length);
    joined += (run.traces.length > 1 ? "\\n" : "") + text;
    return joined.indexOf(stopOn.text, from) >= 0;
  };
  // The observer is set before the movie's bytes can arrive: the player streams them only after
  // load() has resolved.
  player.ruffle().load({ url }).then(() => {
    player.ruffle().traceObserver = (value) => {
      if (run.stopAt >= 0) return;
      const text = String(value);
      run.traces.push(text);
      if (!stopOn || run.awaited >= 0 || !reached(text)) return;
      run.awaited = run.traces.length;
      const end = () => {
        if (window.player === player) window.pauseMovie();
        if (stopOn.picture) return window.afterFrames(2);
      };
      if (stopOn.onMs > 0 || stopOn.toMs > 0) {
        // The movie plays on, tracing, and ends from a timer of the page: between the page's
        // tasks the player runs no frame, so nothing comes between the last trace kept and the
        // pause.
        const now = performance.now();
        const until = Math.max(now + stopOn.onMs, run.startedAt >= 0 ? run.startedAt + stopOn.toMs : now);
        run.pausing = new Promise((ended) => setTimeout(() => {
          run.stopAt = run.traces.length;
          ended(end());
        }, until - now));
        return;
      }
      run.stopAt = run.traces.length;
      // The pause comes as soon as the player's own call has returned, before it can run another
      // frame (on a busy machine, the next animation frame may be seconds away and run several).
      // A picture waits for the page to draw the paused stage.
      run.pausing = Promise.resolve().then(end);
    };
    done(null);
  }, (e) => done(String(e)));
});
// The player's API object suspends; older element APIs pause.
window.pauseMovie = () => {
  if (!window.player) return;
  const api = window.player.ruffle();
  if (typeof api.suspend === "function") api.suspend();
  else if (typeof api.pause === "function") api.pause();
  else window.player.pause();
  // A paused player covers the stage with its play button; the picture is of the stage.
  const button = window.player.shadowRoot && window.player.shadowRoot.getElementById("play-button");
  if (button) button.style.display = "none";
};
// Resolves once the page has drawn n more animation frames.
window.afterFrames = (n) => new Promise((done) => {
  let k = 0;
  const frame = () => (++k >= n ? done() : requestAnimationFrame(frame));
  requestAnimationFrame(frame);
});
window.unloadMovie = () => { document.getElementById("stage").innerHTML = ""; window.player = null; };
</script></body></html>`;

const playerArgs = ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
  "--disable-background-networking", "--disable-component-update", "--disable-sync",
  "--use-gl=swiftshader", "--enable-unsafe-swiftshader", "--autoplay-policy=no-user-gesture-required",
  // Every tab plays as if it were in front.
  "--disable-background-timer-throttling", "--disable-renderer-backgrounding", "--disable-backgrounding-occluded-windows"];

let browser = null;
// The tabs that play; each has its own web server and browser context, so that movies playing
// side by side share neither files nor storage.
const stages = [];

// A tab with its own web server: the page, the player's files, the movie being played and the
// files beside it.
async function openStage() {
  const stage = { current: null, currentPath: "", besideServed: false, served: 0, problems: [], marks: 0, markCount: 0,
    previousPath: "", latePaths: new Set(),
    width: defaults.width, height: defaults.height, busy: false };
  stage.http = createHttpServer((request, response) => {
    const path = request.url.split("?")[0];
    if (path === "/") {
      response.writeHead(200, { "content-type": "text/html" });
      return response.end(page);
    }
    if (path.startsWith("/movie/") && stage.current) {
      response.writeHead(200, { "content-type": "application/x-shockwave-flash" });
      return response.end(stage.current);
    }
    if (path.startsWith("/ruffle/")) {
      const file = resolve(ruffleDir, path.slice("/ruffle/".length));
      if (file.startsWith(ruffleDir + sep) && existsSync(file)) {
        const type = { ".js": "text/javascript", ".wasm": "application/wasm" }[extname(file)] || "application/octet-stream";
        response.writeHead(200, { "content-type": type });
        return response.end(readFileSync(file));
      }
    }
    // A file beside a movie, found in its folder; "" when there is none.
    const beside = (moviePath) => {
      const folder = dirname(resolve(moviePath));
      let file = "";
      try {
        file = resolve(folder, decodeURIComponent(path.slice(1)));
      } catch {}
      return file.startsWith(folder + sep) && existsSync(file) && statSync(file).isFile() ? file : "";
    };
    if (stage.current && path.length > 1) {
      // The player resolves a movie's relative paths against the page: a file beside the movie.
      const file = beside(stage.currentPath);
      if (file) {
        stage.besideServed = true;
        response.writeHead(200, { "content-type": "application/octet-stream" });
        return response.end(readFileSync(file));
      }
    }
    // A file that only the movie before asks for is that movie's, asking late: the player's line
    // about not finding it is not the current movie's.
    if (path.length > 1 && stage.previousPath && beside(stage.previousPath)) stage.latePaths.add(path);
    response.writeHead(404);
    response.end();
  });
  await new Promise((ready) => stage.http.listen(0, "127.0.0.1", ready));
  const context = await browser.newContext({ viewport: { width: stage.width, height: stage.height } });
  stage.tab = await context.newPage();
  // The player logs its own warnings and errors through the console with styled ("%c") lines; other
  // console lines (the browser's own notes on WebGL or audio) are not the movie's. A mark line tells
  // that every line logged before it has arrived.
  stage.tab.on("console", (message) => {
    const text = message.text();
    if (text.startsWith(markPrefix)) stage.marks = Math.max(stage.marks, Number(text.slice(markPrefix.length)));
    // A line about a player instance that no longer exists comes from a movie the tab played
    // before, whose callbacks outlived it (later on a busy machine): it is not this movie's.
    else if (text.includes("Ruffle Instance ID does not exist")) return;
    else if ([...stage.latePaths].some((path) => text.includes(`${stage.http.address().port}${path}"`))) return;
    else if (/%c(WARN|ERROR)/.test(text)) stage.problems.push(text.replace(/%c/g, "").replace(/ color: .*$/, ""));
  });
  stage.tab.on("pageerror", (error) => stage.problems.push(`page error: ${error.message}`));
  await stage.tab.goto(`http://127.0.0.1:${stage.http.address().port}/`);
  return stage;
}

const markPrefix = "tessel-player-mark ";

// TESSEL_PLAYER_LOG: a file that gets one line per movie played, "<ms> <what ended it> <path>", so
// that a run can tell where the player's time went.
const movieLog = process.env.TESSEL_PLAYER_LOG || "";

async function startBrowser(tabs) {
  browser = await chromium.launch({ executablePath: process.env.CHROMIUM || "/usr/bin/chromium", args: playerArgs });
  for (let k = 0; k < tabs; k++) stages.push(await openStage());
}

async function stopBrowser() {
  if (browser) await browser.close();
  for (const stage of stages) stage.http.close();
}

// What the header and tags tell of a movie: its frame rate (8.8 fixed point after the frame
// rectangle, 0 when unknown) and whether it is a still: one frame, no script, no sound, no
// clip of more than one frame, so that once its first frame is drawn nothing on it changes.
function movieInfo(bytes) {
  const info = { rate: 0, still: false, width: 0, height: 0 };
  try {
    let body = bytes;
    if (bytes[0] === 0x43) body = Buffer.concat([bytes.subarray(0, 8), inflateSync(bytes.subarray(8))]);
    else if (bytes[0] !== 0x46) return info;
    const bits = body[8] >> 3;
    const at = 8 + Math.ceil((5 + 4 * bits) / 8);
    // The frame rectangle: xMin, xMax, yMin, yMax of `bits` signed bits each, in twips.
    let bit = 8 * 8 + 5;
    const field = () => {
      let v = 0;
      for (let k = 0; k < bits; k++, bit++) v = v * 2 + ((body[bit >> 3] >> (7 - (bit & 7))) & 1);
      return bits && v >= 2 ** (bits - 1) ? v - 2 ** bits : v;
    };
    const [xMin, xMax, yMin, yMax] = [field(), field(), field(), field()];
    info.width = (xMax - xMin) / 20;
    info.height = (yMax - yMin) / 20;
    info.rate = body[at + 1] + body[at] / 256;
    const frames = body[at + 2] | (body[at + 3] << 8);
    info.still = frames === 1 && stillTags(body, at + 4, body.length, 0);
  } catch {
    info.still = false;
  }
  return info;
}

// Tags that draw, define or place and do nothing over time; a placement is still without clip
// actions, a sprite when its own tags are and it has one frame.
const stillTagCodes = new Set([0, 1, 2, 4, 5, 6, 8, 9, 10, 11, 13, 20, 21, 22, 24, 28, 32, 33, 35, 36, 37, 43, 46,
  48, 56, 62, 64, 65, 69, 73, 74, 75, 77, 78, 83, 84, 86, 88, 90, 91]);

function stillTags(body, at, end, depth) {
  let frames = 0;
  while (at + 2 <= end) {
    const header = body[at] | (body[at + 1] << 8);
    const code = header >> 6;
    let length = header & 0x3f;
    at += 2;
    if (length === 0x3f) {
      if (at + 4 > end) return false;
      length = body.readUInt32LE(at);
      at += 4;
    }
    if (at + length > end) return false;
    if (code === 0) return depth === 0 || frames <= 1;
    if (code === 1) frames++;
    if (code === 39) {
      // DefineSprite: id, frame count, then its own tags.
      if (depth > 0 || length < 4 || (body[at + 2] | (body[at + 3] << 8)) > 1) return false;
      if (!stillTags(body, at + 4, at + length, depth + 1)) return false;
    } else if (code === 26 || code === 70) {
      // PlaceObject2 and 3: clip actions are the flags' top bit.
      if (length < 1 || body[at] & 0x80) return false;
    } else if (!stillTagCodes.has(code)) {
      return false;
    }
    at += length;
  }
  return depth > 0 && frames <= 1;
}

// True when the PNG's pixels are all one colour (the stage before anything is drawn on it); false
// when they are not, or when the picture is of a kind this does not read.
function uniformPng(png) {
  try {
    let at = 8, width = 0, height = 0, channels = 0;
    const data = [];
    while (at + 8 <= png.length) {
      const length = png.readUInt32BE(at);
      const type = png.toString("latin1", at + 4, at + 8);
      const chunk = png.subarray(at + 8, at + 8 + length);
      if (type === "IHDR") {
        width = chunk.readUInt32BE(0);
        height = chunk.readUInt32BE(4);
        if (chunk[8] !== 8 || chunk[12] !== 0) return false;
        channels = { 2: 3, 6: 4 }[chunk[9]] || 0;
        if (!channels) return false;
      } else if (type === "IDAT") {
        data.push(chunk);
      }
      at += 12 + length;
    }
    const rows = inflateSync(Buffer.concat(data));
    const stride = width * channels;
    let previous = Buffer.alloc(stride);
    let first = null;
    for (let y = 0; y < height; y++) {
      const filter = rows[y * (stride + 1)];
      const line = Buffer.from(rows.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
      for (let x = 0; x < stride; x++) {
        const a = x >= channels ? line[x - channels] : 0, b = previous[x], c = x >= channels ? previous[x - channels] : 0;
        let add = 0;
        if (filter === 1) add = a;
        else if (filter === 2) add = b;
        else if (filter === 3) add = (a + b) >> 1;
        else if (filter === 4) {
          const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
          add = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
        }
        line[x] = (line[x] + add) & 0xff;
      }
      if (!first) first = line.subarray(0, channels);
      for (let x = 0; x < stride; x += channels)
        if (line.compare(first, 0, channels, x, x + channels) !== 0) return false;
      previous = line;
    }
    return true;
  } catch {
    return false;
  }
}

// Waits until the console lines the tab logged so far have all arrived. The mark comes at once on
// an idle machine; the bound is generous, since a line still on its way would count as the next
// movie's.
async function settleConsole(stage) {
  const mark = ++stage.markCount;
  await stage.tab.evaluate((line) => console.log(line), markPrefix + mark);
  const until = Date.now() + scaled(30000);
  while (stage.marks < mark && Date.now() < until) await stage.tab.waitForTimeout(10);
}

// Plays one movie in the tab and gives its result.
async function playMovie(stage, movie, each, options) {
  const tab = stage.tab;
  const began = Date.now();
  if (stage.width !== options.width || stage.height !== options.height) {
    await tab.setViewportSize({ width: options.width, height: options.height });
    stage.width = options.width;
    stage.height = options.height;
  }
  stage.problems = [];
  let error = null;
  try {
    stage.current = readFileSync(movie);
    stage.currentPath = movie;
  } catch (e) {
    error = `cannot read the movie: ${e.message}`;
  }
  const info = error ? null : movieInfo(stage.current);
  // A picture of frame N is taken by time: frame N shows (N - 1) frame periods after the first,
  // plus half a period of margin.
  const pauseAt = !error && options.pngDir && options.frame > 0 && info.rate > 0
    ? ((options.frame - 0.5) * 1000) / info.rate : 0;
  if (!error) {
    const text = typeof each.until === "string" && each.until ? each.until : options.until;
    // Frames to play on after the text, by the movie's frame rate (12 when it gives none).
    const frameMs = 1000 / (info.rate > 0 ? info.rate : 12);
    const onMs = Number(each.afterFrames) > 0 ? scaled(Number(each.afterFrames) * frameMs) : 0;
    const toMs = Number(each.toFrame) > 0 ? scaled(Number(each.toFrame) * frameMs) : 0;
    const stopOn = text && !pauseAt ? { text, joined: text === each.until, picture: !!options.pngDir, onMs, toMs } : null;
    error = await tab.evaluate(([url, w, h, s]) => window.loadMovie(url, w, h, s),
      [`/movie/${stage.served++}.swf`, options.width, options.height, stopOn]);
  }
  let traces = [];
  let opened = [];
  let png = null;
  const pngPath = options.pngDir ? join(options.pngDir, basename(movie).replace(/\.swf$/i, "") + ".png") : null;
  const clip = { x: 0, y: 0, width: options.width, height: options.height };
  let picture = null;
  // What ended the movie: its text came ("until"), its still frame was drawn ("still"), its wait
  // was over ("wait"), it never started ("never-started").
  let ended = "wait";
  if (!error) {
    // The movie's wait, stretched on a slow machine (a picture of frame N is still taken by the
    // movie's own clock).
    const wait = Math.max(scaled(Number(each.waitMs) > 0 ? Number(each.waitMs) : options.waitMs), pauseAt);
    // A still has shown all it will once its first frame is drawn: it ends then, with the picture
    // of that frame when one is asked for.
    const still = info.still && !pauseAt;
    let lastPicture = null;
    // The wait counts from the first frame the page draws with the movie's header read, not from
    // the load: on a busy machine the movie may take seconds to start. One that never starts
    // ends ten seconds (stretched as the wait is) after its wait.
    const loadedAt = Date.now();
    let start = 0;
    let paused = false;
    let clicked = !options.click;
    for (;;) {
      const state = await tab.evaluate((from) => ({ added: window.run.traces.slice(from), ticks: window.ticks,
        stopped: window.run.stopAt >= 0, playingOn: window.run.awaited >= 0 && window.run.stopAt < 0 }),
        traces.length);
      traces.push(...state.added);
      if (!start && state.ticks >= 1) start = Date.now();
      const elapsed = start ? Date.now() - start : 0;
      if (!clicked && state.ticks >= 3) {
        // The stage is shown whole and centred in the player (its default scale): the point of
        // the stage is found in the page from the movie's frame size.
        const scale = info.width > 0 && info.height > 0
          ? Math.min(options.width / info.width, options.height / info.height) : 1;
        const x = (options.width - info.width * scale) / 2 + options.click.x * scale;
        const y = (options.height - info.height * scale) / 2 + options.click.y * scale;
        // The player takes the pointer's moves, presses and releases frame by frame: each comes a
        // few of its frames after the one before (its frames come later on a busy machine).
        const gap = scaled(Math.max(250, info.rate > 0 ? 3000 / info.rate : 250));
        // The player takes no button press before its first one, which only wakes it: that one
        // goes to the player's top left corner (beside the stage unless the stage fills it).
        await tab.mouse.move(0, 0);
        await tab.mouse.down();
        await tab.mouse.up();
        await tab.waitForTimeout(gap);
        // The pointer comes in a few steps, as a hand moves it.
        await tab.mouse.move(x, y, { steps: 8 });
        await tab.waitForTimeout(gap);
        await tab.mouse.down();
        await tab.waitForTimeout(gap);
        await tab.mouse.up();
        clicked = true;
      }
      if (pauseAt && !paused && start && elapsed >= pauseAt) {
        await tab.evaluate(() => window.pauseMovie());
        paused = true;
      }
      if (state.stopped) {
        // The picture shows the stage as it was when the text came: the page paused the movie once
        // it had drawn that frame.
        await tab.evaluate(() => window.run.pausing);
        ended = "until";
        break;
      }
      // A movie to be clicked plays on until the click has come and been answered; one that plays
      // on after its text until the page ends it.
      if (elapsed >= wait && clicked && !state.playingOn) break;
      if (!start && Date.now() - loadedAt >= wait + scaled(10000)) {
        ended = "never-started";
        break;
      }
      if (still && state.ticks >= 1) {
        // The first frame is drawn once two pictures in a row agree and show more than one
        // colour: before it is drawn, the stage is of one colour.
        const shot = await tab.screenshot({ clip });
        if (lastPicture && shot.equals(lastPicture) && !uniformPng(shot)) {
          picture = shot;
          ended = "still";
          break;
        }
        lastPicture = shot;
      }
      await tab.waitForTimeout(Math.max(1, Math.min(still ? 25 : 50, state.playingOn ? 50 : wait - elapsed)));
    }
    const rest = await tab.evaluate((from) => window.run.traces.slice(from), traces.length);
    traces.push(...rest);
    opened = await tab.evaluate(() => window.run.opened);
  }
  if (pngPath && !error) {
    png = pngPath;
    if (picture) writeFileSync(png, picture);
    else await tab.screenshot({ path: png, clip });
  }
  // The next movie starts on an empty page: nothing of this one reaches it.
  await tab.evaluate(() => window.unloadMovie());
  // What a movie loaded (a sound decoding, say) can still report once it is gone: such late lines
  // do not reach the next movie.
  if (stage.besideServed) {
    // They are let pass until none came for a while, for at most two seconds (both stretched on a
    // slow machine).
    const until = Date.now() + scaled(2000);
    for (let seen = -1; seen !== stage.problems.length && Date.now() < until;) {
      seen = stage.problems.length;
      await tab.waitForTimeout(scaled(400));
    }
  }
  await settleConsole(stage);
  stage.besideServed = false;
  stage.current = null;
  stage.previousPath = movie;
  stage.latePaths.clear();
  const ms = Date.now() - began;
  if (error) ended = "error";
  if (movieLog) appendFileSync(movieLog, `${ms} ${ended} ${movie}\n`);
  return { movie, loaded: !error, error, traces, problems: stage.problems.slice(), opened, png, ms, ended };
}

// The movies of all open requests, handed to the tabs as they come free: each tab takes the next
// movie of the request with the fewest movies playing, the oldest first.
const requests = [];
let wake = null;

function schedule() {
  for (const stage of stages) {
    if (stage.busy) continue;
    let best = null;
    for (const r of requests)
      if (r.next < r.movies.length && (!best || r.playing < best.playing)) best = r;
    if (!best) return;
    const n = best.next++;
    best.playing++;
    stage.busy = true;
    const each = (best.options.each && best.options.each[n]) || {};
    playMovie(stage, best.movies[n], each, best.options)
      .catch(async (e) => {
        // The tab starts afresh; the movie counts as not loaded.
        try {
          await stage.tab.goto(`http://127.0.0.1:${stage.http.address().port}/`);
        } catch {}
        return { movie: best.movies[n], loaded: false, error: `the player failed: ${e.message}`, traces: [],
          problems: [], opened: [], png: null };
      })
      .then((result) => {
        stage.busy = false;
        best.playing--;
        best.results[n] = result;
        best.progress();
        schedule();
      });
  }
}

// Plays the movies and hands each result to report, in order. Returns how many did not load.
function playMovies(movies, options, report) {
  if (options.pngDir) mkdirSync(options.pngDir, { recursive: true });
  return new Promise((done) => {
    const request = { movies, options, next: 0, playing: 0, results: [], reported: 0, failed: 0 };
    request.progress = () => {
      while (request.reported < movies.length && request.results[request.reported]) {
        const result = request.results[request.reported++];
        if (!result.loaded) request.failed++;
        report(result);
      }
      if (request.reported === movies.length) {
        requests.splice(requests.indexOf(request), 1);
        done(request.failed);
      }
    };
    requests.push(request);
    if (!movies.length) request.progress();
    schedule();
  });
}

async function serve(socketPath, idleSeconds) {
  if (existsSync(socketPath)) unlinkSync(socketPath);
  let open = new Set();
  let idle = null;
  let active = 0;
  let quitting = false;
  const sockets = createSocketServer();
  const quit = async () => {
    if (quitting) return;
    quitting = true;
    sockets.close();
    await Promise.all(open);
    await stopBrowser();
    process.exit(0);
  };
  // The idle time counts only while no request is open.
  const rearm = () => {
    if (idle) clearTimeout(idle);
    idle = active ? null : setTimeout(quit, scaled(idleSeconds * 1000));
  };
  sockets.on("connection", (connection) => {
    active++;
    rearm();
    let done = false;
    const finish = () => {
      if (done) return;
      done = true;
      active--;
      rearm();
    };
    connection.on("close", finish);
    let text = "";
    connection.setEncoding("utf8");
    connection.on("error", () => {});
    connection.on("data", (chunk) => {
      text += chunk;
      const newline = text.indexOf("\n");
      if (newline < 0) return;
      let request;
      try {
        request = JSON.parse(text.slice(0, newline));
      } catch {
        connection.end(JSON.stringify({ error: "not a JSON request" }) + "\n");
        return;
      }
      if (request.quit) {
        connection.end();
        quit();
        return;
      }
      const options = checkedOptions(request.options || {});
      if (!options || !Array.isArray(request.movies) || !request.movies.every((m) => typeof m === "string")) {
        connection.end(JSON.stringify({ error: "bad request" }) + "\n");
        return;
      }
      const playing = playMovies(request.movies, options, (result) => connection.write(JSON.stringify(result) + "\n"))
        .catch((e) => connection.write(JSON.stringify({ error: `the player failed: ${e.message}` }) + "\n"))
        .finally(() => {
          connection.end();
          open.delete(playing);
        });
      open.add(playing);
    });
  });
  await new Promise((ready) => sockets.listen(socketPath, ready));
  rearm();
  // Tells the one who started the server that it takes requests now.
  console.log("ready");
}

const args = process.argv.slice(2);
if (args[0] === "--serve") {
  if (args.length < 2) usage("--serve needs a socket path");
  let idleSeconds = 300;
  // TESSEL_PLAYER_TABS: the tabs of a server started without --tabs (the test run sets it by the
  // machine's cores).
  let tabs = Number(process.env.TESSEL_PLAYER_TABS || 2);
  for (let i = 2; i < args.length; i += 2) {
    if (args[i] === "--idle") idleSeconds = Number(args[i + 1]);
    else if (args[i] === "--tabs") tabs = Number(args[i + 1]);
    else usage(`unknown option ${args[i]}`);
  }
  if (!(idleSeconds > 0)) usage("bad idle time");
  if (!(Number.isInteger(tabs) && tabs > 0)) usage("bad number of tabs");
  if (!existsSync(join(ruffleDir, "ruffle.js"))) usage(`the player package is not installed in ${here}`);
  try {
    await startBrowser(tabs);
  } catch (e) {
    console.error(`play.mjs: the browser could not start: ${e.message}`);
    process.exit(2);
  }
  await serve(args[1], idleSeconds);
} else {
  const given = {};
  const movies = [];
  let tabs = 2;
  for (let i = 0; i < args.length; i++) {
    const value = () => (i + 1 < args.length ? args[++i] : usage(`${args[i]} needs a value`));
    switch (args[i]) {
      case "--wait": given.waitMs = value(); break;
      case "--until": given.until = value(); break;
      case "--each":
        try {
          given.each = JSON.parse(readFileSync(value(), "utf8"));
        } catch (e) {
          usage(`--each: ${e.message}`);
        }
        break;
      case "--size": [given.width, given.height] = value().split("x"); break;
      case "--png": given.pngDir = value(); break;
      case "--frame": given.frame = value(); break;
      case "--click": {
        const [x, y] = value().split(",");
        given.click = { x, y };
        break;
      }
      case "--tabs": tabs = Number(value()); break;
      default: movies.push(args[i]);
    }
  }
  if (!movies.length) usage("no movie given");
  const options = checkedOptions(given);
  if (!options || !(Number.isInteger(tabs) && tabs > 0)) usage("bad number");
  if (!existsSync(join(ruffleDir, "ruffle.js"))) usage(`the player package is not installed in ${here}`);
  try {
    // No more tabs than movies.
    await startBrowser(Math.min(tabs, movies.length));
  } catch (e) {
    console.error(`play.mjs: the browser could not start: ${e.message}`);
    await stopBrowser().catch(() => {});
    process.exit(2);
  }
  const failed = await playMovies(movies, options, (result) => console.log(JSON.stringify(result)));
  await stopBrowser();
  process.exit(failed ? 1 : 0);
}
