// The tests' movie player: plays SWF movies one after another in Ruffle inside one headless
// Chromium and prints one JSON line per movie:
//   {"movie", "loaded", "error", "traces": [...], "problems": [...], "png"}
// traces are what the movie traced, problems the player's warnings and errors.
//
// usage: node play.mjs [--wait MS] [--until TEXT] [--each FILE] [--size WxH] [--png DIR] [--frame N] movie.swf...
//   --wait MS     how long each movie plays (default 1500)
//   --until TEXT  ends a movie's wait early once it traced TEXT (with --png: pauses it there)
//   --each FILE   a JSON array with one object per movie, {"until": TEXT, "waitMs": MS}: ends that
//                 movie's wait early once its traces, joined by line breaks, contain TEXT (empty:
//                 no early end), and plays it for MS instead of --wait (0: --wait)
//   --size WxH    the player's size in pixels (default 550x400)
//   --png DIR     writes DIR/<movie name>.png of the stage
//   --frame N     with --png: pauses the movie once frame N has shown and takes the picture then
//                 (frame N is reached by the movie's own frame rate, so the wait is at least that long)
// Exit status: 0 when every movie loaded, 1 when one did not, 2 when the player could not start.
//
// usage: node play.mjs --serve SOCKET [--idle SECONDS]
//   Starts the browser once and plays for every client of the local socket, one request at a time.
//   A request is one JSON line {"movies": [...], "options": {waitMs, until, each, width, height,
//   pngDir, frame}}; the answer is the movies' JSON lines, then the connection closes. {"quit": true} stops
//   the server, as does a time of SECONDS (default 300) without a request.
import { chromium } from "playwright-core";
import { createServer as createHttpServer } from "node:http";
import { createServer as createSocketServer } from "node:net";
import { readFileSync, existsSync, mkdirSync, unlinkSync, statSync } from "node:fs";
import { join, dirname, extname, basename, resolve, sep } from "node:path";
import { fileURLToPath } from "node:url";
import { inflateSync } from "node:zlib";

const here = dirname(fileURLToPath(import.meta.url));
const ruffleDir = join(here, "node_modules", "@ruffle-rs", "ruffle");

function usage(message) {
  console.error(`play.mjs: ${message}`);
  console.error("usage: play.mjs [--wait MS] [--until TEXT] [--each FILE] [--size WxH] [--png DIR] [--frame N] movie.swf...");
  console.error("       play.mjs --serve SOCKET [--idle SECONDS]");
  process.exit(2);
}

const defaults = { waitMs: 1500, until: null, each: null, width: 550, height: 400, pngDir: null, frame: 0 };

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
  return o;
}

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
window.unloadMovie = () => { document.getElementById("stage").innerHTML = ""; window.player = null; };
</script></body></html>`;

// The page's own web server: the page, the player's files, the movie being played and the
// files beside it.
let current = null;
let currentPath = "";
// Set once the movie being played loaded a file beside it.
let besideServed = false;
const http = createHttpServer((request, response) => {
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
  if (current && path.length > 1) {
    // The player resolves a movie's relative paths against the page: a file beside the movie.
    const folder = dirname(resolve(currentPath));
    let file = "";
    try {
      file = resolve(folder, decodeURIComponent(path.slice(1)));
    } catch {}
    if (file.startsWith(folder + sep) && existsSync(file) && statSync(file).isFile()) {
      besideServed = true;
      response.writeHead(200, { "content-type": "application/octet-stream" });
      return response.end(readFileSync(file));
    }
  }
  response.writeHead(404);
  response.end();
});

let browser = null;
let tab = null;
// The player logs through the console with styled ("%c") lines: a movie's traces come from its log
// adapter, its own warnings and errors carry their level. Other console lines (the browser's own
// notes on WebGL or audio) are not the movie's.
let problems = [];
let traced = [];

async function startBrowser() {
  await new Promise((ready) => http.listen(0, "127.0.0.1", ready));
  browser = await chromium.launch({
    executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
    args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
      "--disable-background-networking", "--disable-component-update", "--disable-sync",
      "--use-gl=swiftshader", "--enable-unsafe-swiftshader", "--autoplay-policy=no-user-gesture-required"],
  });
  tab = await browser.newPage({ viewport: { width: defaults.width, height: defaults.height } });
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
  await tab.goto(`http://127.0.0.1:${http.address().port}/`);
}

async function stopBrowser() {
  if (browser) await browser.close();
  http.close();
}

let served = 0;
// Plays the movies and hands each result to report, in order. Returns how many did not load.
async function playMovies(movies, options, report) {
  await tab.setViewportSize({ width: options.width, height: options.height });
  if (options.pngDir) mkdirSync(options.pngDir, { recursive: true });
  let failed = 0;
  for (const [n, movie] of movies.entries()) {
    const each = (options.each && options.each[n]) || {};
    problems = [];
    traced = [];
    let error = null;
    try {
      current = readFileSync(movie);
      currentPath = movie;
    } catch (e) {
      error = `cannot read the movie: ${e.message}`;
    }
    if (!error) {
      error = await tab.evaluate(([url, w, h]) => window.loadMovie(url, w, h),
        [`/movie/${served++}.swf`, options.width, options.height]);
    }
    let traces = [];
    if (!error) {
      const rate = frameRate(current);
      let wait = Number(each.waitMs) > 0 ? Number(each.waitMs) : options.waitMs;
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
        if (typeof each.until === "string" && each.until && !pauseAt) {
          if ((await Promise.all(traced)).join("\n").includes(each.until)) break;
        } else if (options.until && !pauseAt) {
          if ((await Promise.all(traced)).includes(options.until)) {
            // The picture shows the stage as it was when the text came, not a later frame.
            if (options.pngDir) await tab.evaluate(() => window.pauseMovie());
            break;
          }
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
    // The next movie starts on an empty page: nothing of this one reaches it.
    await tab.evaluate(() => window.unloadMovie());
    // What a movie loaded (a sound decoding, say) can still report once it is gone:
    // such late lines do not reach the next movie.
    if (besideServed) {
      // They are let pass until none came for a while, for at most two seconds.
      const until = Date.now() + 2000;
      for (let seen = -1; seen !== traced.length + problems.length && Date.now() < until;) {
        seen = traced.length + problems.length;
        await tab.waitForTimeout(400);
      }
    }
    besideServed = false;
    if (error) failed++;
    report({ movie, loaded: !error, error, traces, problems: problems.slice(), png });
  }
  return failed;
}

async function serve(socketPath, idleSeconds) {
  if (existsSync(socketPath)) unlinkSync(socketPath);
  let queue = Promise.resolve();
  let idle = null;
  let active = 0;
  let quitting = false;
  const sockets = createSocketServer();
  const quit = async () => {
    if (quitting) return;
    quitting = true;
    sockets.close();
    await queue;
    await stopBrowser();
    process.exit(0);
  };
  // The idle time counts only while no request is open.
  const rearm = () => {
    if (idle) clearTimeout(idle);
    idle = active ? null : setTimeout(quit, idleSeconds * 1000);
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
      queue = queue.then(() => playMovies(request.movies, options,
        (result) => connection.write(JSON.stringify(result) + "\n")))
        .catch((e) => connection.write(JSON.stringify({ error: `the player failed: ${e.message}` }) + "\n"))
        .finally(() => connection.end());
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
  if (args[2] === "--idle") idleSeconds = Number(args[3]);
  if (!(idleSeconds > 0)) usage("bad idle time");
  if (!existsSync(join(ruffleDir, "ruffle.js"))) usage(`the player package is not installed in ${here}`);
  try {
    await startBrowser();
  } catch (e) {
    console.error(`play.mjs: the browser could not start: ${e.message}`);
    process.exit(2);
  }
  await serve(args[1], idleSeconds);
} else {
  const given = {};
  const movies = [];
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
      default: movies.push(args[i]);
    }
  }
  if (!movies.length) usage("no movie given");
  const options = checkedOptions(given);
  if (!options) usage("bad number");
  if (!existsSync(join(ruffleDir, "ruffle.js"))) usage(`the player package is not installed in ${here}`);
  try {
    await startBrowser();
  } catch (e) {
    console.error(`play.mjs: the browser could not start: ${e.message}`);
    http.close();
    process.exit(2);
  }
  const failed = await playMovies(movies, options, (result) => console.log(JSON.stringify(result)));
  await stopBrowser();
  process.exit(failed ? 1 : 0);
}
