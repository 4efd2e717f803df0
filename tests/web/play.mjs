// The browser test: the page, served by web/serve.py, in the system's headless Chromium with a fake
// microphone that sings the tutorial. On phone screens (844x390 at scale 3, 1280x720 at scale 2) it
// checks that the picture fills the canvas and that taps land, measures a first visit over a
// throttled network, goes offline and reloads into the game. Then it checks that the intro is
// drawn, that the microphone records without the browser's voice processing, that the tutorial is
// won with taps on the real canvas, with the screen held awake and no debug lines in the console.
// On the phone it also checks the offline privacy page, the back gesture's question in a level and
// the pause of a hidden page; on the tutorial's screen, that Escape asks nothing on the title and
// the menu and that the import button shows on the menu alone. A second browser refuses the
// microphone: the page must say how to allow it, the game must ask before a level, sound must come
// back after a suspension, the calibration keep the screen on and a tablet upright play. A third
// adds a song from a MIDI file with the page's button. Ends with "N passed, N failed".
//
//   node play.mjs --page DIR --voice FILE.wav --voice-info FILE.json --modules DIR --out DIR --midi FILE.mid
import { spawn } from "node:child_process";
import { once } from "node:events";
import { createRequire } from "node:module";
import fs from "node:fs";
import path from "node:path";
import readline from "node:readline";
import { fileURLToPath } from "node:url";
import zlib from "node:zlib";

const args = {};
for (let i = 2; i < process.argv.length; i += 2) args[process.argv[i].replace(/^--/, "")] = process.argv[i + 1];
for (const k of ["page", "voice", "voice-info", "modules", "out", "midi"])
  if (!args[k]) { console.error(`play.mjs: --${k} is missing`); process.exit(2); }
const require = createRequire(path.join(path.resolve(args.modules), "package.json"));
const { chromium } = require("playwright-core");
const voice = JSON.parse(fs.readFileSync(args["voice-info"], "utf8"));
fs.mkdirSync(args.out, { recursive: true });

let passed = 0, failed = 0;
const figures = {};
function check(name, ok, detail) {
  if (ok) { passed++; console.log(`ok: ${name}${detail ? " (" + detail + ")" : ""}`); }
  else { failed++; console.log(`FAILED: ${name}${detail ? " (" + detail + ")" : ""}`); }
  return ok;
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// --- The page's own server (web/serve.py), on loopback only; it logs every response. ---
const root = path.resolve(args.page);
const serveScript = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../web/serve.py");
const served = [];  // { path, status, bytes, encoding }
let server = null;
async function startServer(port, dir = root) {
  server = spawn("python3", [serveScript, dir, "--port", String(port), "--bind", "127.0.0.1", "--log"],
                 { stdio: ["ignore", "pipe", "inherit"] });
  const lines = readline.createInterface({ input: server.stdout });
  return new Promise((resolve, reject) => {
    server.once("exit", (code) => reject(new Error(`serve.py ended (${code})`)));
    lines.on("line", (line) => {
      const m = /^serving on (\S+)/.exec(line);
      if (m) resolve(m[1]);
      else try { served.push(JSON.parse(line)); } catch (e) { console.log("serve.py: " + line); }
    });
  });
}
async function stopServer() {
  if (!server || server.exitCode !== null) return;
  const gone = once(server, "exit");
  server.kill();
  await gone;
}
const url = await startServer(0);
const port = new URL(url).port;
const bytesServed = (from) => served.slice(from).reduce((n, r) => n + r.bytes, 0);

// The server: compressed copies with their encoding, hashed files kept for good, the page itself
// revalidated, and nothing outside the page's folder.
{
  const get = async (p, enc) => {
    const r = await fetch(url + p, { headers: enc ? { "Accept-Encoding": enc } : {} });
    await r.arrayBuffer();
    return { status: r.status, encoding: r.headers.get("content-encoding"), cache: r.headers.get("cache-control") || "",
             type: r.headers.get("content-type") || "" };
  };
  const wasm = fs.readdirSync(root).find((f) => /\.[0-9a-f]{10}\.wasm$/.test(f));
  const br = await get(wasm, "br, gzip"), gz = await get(wasm, "gzip"), plain = await get(wasm, "identity");
  const index = await get("", "br");
  const outside = [];
  for (const p of ["..%2f..%2fetc%2fpasswd", "%2e%2e/%2e%2e/etc/passwd", ".hidden", "no-such-file.js"])
    outside.push((await get(p)).status);
  // The probes above are no visit: wait for the server's lines about them, then forget them.
  for (let i = 0; i < 40 && served.length < 8; i++) await sleep(50);
  served.length = 0;
  check("the server sends brotli, gzip or plain as asked, with the right type and caching",
        br.encoding === "br" && gz.encoding === "gzip" && plain.encoding === null && br.type === "application/wasm" &&
        /immutable/.test(br.cache) && index.cache === "no-cache" && outside.every((s) => s === 404),
        JSON.stringify({ br, gz, plain, index, outside }));
}

let pageBytes = 0, rawWasm = 0;
for (const f of fs.readdirSync(root)) {
  if (/\.(br|gz)$/.test(f)) continue;
  pageBytes += fs.statSync(path.join(root, f)).size;
  if (f.endsWith(".wasm")) rawWasm = fs.statSync(path.join(root, f)).size;
}
figures.pageMB = +(pageBytes / 1048576).toFixed(2);
figures.wasmMB = +(rawWasm / 1048576).toFixed(2);

// --- A small PNG reader, enough for the screenshots Chromium writes. ---
function decodePng(buf) {
  let pos = 8, width = 0, height = 0, colorType = 0;
  const idat = [];
  while (pos < buf.length) {
    const len = buf.readUInt32BE(pos), type = buf.toString("ascii", pos + 4, pos + 8);
    const data = buf.subarray(pos + 8, pos + 8 + len);
    if (type === "IHDR") { width = data.readUInt32BE(0); height = data.readUInt32BE(4); colorType = data[9]; }
    else if (type === "IDAT") idat.push(data);
    pos += 12 + len;
  }
  const bpp = colorType === 6 ? 4 : 3;
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * bpp, out = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const f = raw[y * (stride + 1)], line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; x++) {
      const a = x >= bpp ? out[y * stride + x - bpp] : 0, b = y > 0 ? out[(y - 1) * stride + x] : 0;
      const c = x >= bpp && y > 0 ? out[(y - 1) * stride + x - bpp] : 0;
      let v = line[x];
      if (f === 1) v += a; else if (f === 2) v += b; else if (f === 3) v += (a + b) >> 1;
      else if (f === 4) { const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c); v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c; }
      out[y * stride + x] = v & 255;
    }
  }
  return { width, height, bpp, pixels: out };
}
// How much of the picture is its most common colour, and how many colours it has (coarsely).
function pictureStats(png) {
  const counts = new Map();
  const { pixels, bpp } = png;
  for (let i = 0; i < pixels.length; i += bpp * 7) {
    const key = (pixels[i] >> 3) << 10 | (pixels[i + 1] >> 3) << 5 | (pixels[i + 2] >> 3);
    counts.set(key, (counts.get(key) || 0) + 1);
  }
  let top = 0, total = 0;
  for (const n of counts.values()) { total += n; top = Math.max(top, n); }
  return { colours: counts.size, topShare: top / total };
}

const asRoot = typeof process.getuid === "function" && process.getuid() === 0;
function launch(extra) {
  return chromium.launch({
    executablePath: process.env.PUFFKIN_CHROMIUM || "/usr/bin/chromium",
    headless: true,
    args: [
      ...(asRoot ? ["--no-sandbox"] : []),
      "--autoplay-policy=no-user-gesture-required",
      "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
      ...extra,
    ],
  });
}

const statusOf = (page) => page.evaluate(() => (window.Module && Module._puffkin_web_status)
  ? JSON.parse(Module.UTF8ToString(Module._puffkin_web_status())) : null);

async function waitFor(page, what, pred, seconds) {
  const end = Date.now() + seconds * 1000;
  let s = null;
  while (Date.now() < end) {
    s = await statusOf(page);
    if (s && pred(s)) return s;
    await sleep(50);
  }
  throw new Error(`timed out after ${seconds} s waiting for ${what}; last status ${JSON.stringify(s)}`);
}

async function tap(page, s, name) {
  const p = s.buttons[name];
  if (!p) throw new Error(`no ${name} button on screen: ${JSON.stringify(s)}`);
  await page.touchscreen.tap(p[0], p[1]);
}

// Whether the picture fills the canvas: the game draws as many pixels as the canvas holds, and
// each ninth of the screenshot has a picture in it (not one flat colour).
function fillCheck(name, shotPath, status, canvas) {
  const png = decodePng(fs.readFileSync(shotPath));
  const cells = [];
  for (let cy = 0; cy < 3; cy++)
    for (let cx = 0; cx < 3; cx++) {
      const counts = new Map();
      let total = 0;
      for (let y = Math.floor(cy * png.height / 3); y < Math.floor((cy + 1) * png.height / 3); y += 3)
        for (let x = Math.floor(cx * png.width / 3); x < Math.floor((cx + 1) * png.width / 3); x += 3) {
          const i = (y * png.width + x) * png.bpp;
          const key = (png.pixels[i] >> 3) << 10 | (png.pixels[i + 1] >> 3) << 5 | (png.pixels[i + 2] >> 3);
          counts.set(key, (counts.get(key) || 0) + 1);
          total++;
        }
      cells.push(Math.max(...counts.values()) / total);
    }
  const flat = cells.filter((share) => share > 0.97).length;
  check(`${name}: the game draws the whole canvas`,
        status.pixels[0] === canvas[0] && status.pixels[1] === canvas[1] && flat === 0,
        `drawn ${status.pixels.join("x")}, canvas ${canvas.join("x")}, ${flat} of 9 screen parts flat`);
}

// A phone-sized visit: the first frame, the picture filling the canvas, and a tap on the play
// button by where it is drawn taking the game to its next screen.
async function phoneVisit(browser, name, size, scale, query, before) {
  const context = await browser.newContext({ viewport: size, deviceScaleFactor: scale, isMobile: true, hasTouch: true });
  const page = await context.newPage();
  const consoleLines = [];
  page.on("console", (m) => consoleLines.push(m.text()));
  const cdp = await context.newCDPSession(page);
  if (before) await before(cdp);
  const from = served.length;
  await page.goto(url + query);
  await page.waitForFunction(() => window.puffkinPage && window.puffkinPage.firstFrameMs !== null, null, { timeout: 60000 });
  const firstFrameMs = Math.round(await page.evaluate(() => window.puffkinPage.firstFrameMs));
  const firstBytes = bytesServed(from);
  const loadedMs = Math.round(await page.evaluate(() => Math.max(...performance.getEntriesByType("resource")
    .concat(performance.getEntriesByType("navigation")).map((e) => e.responseEnd))));
  await cdp.send("Network.emulateNetworkConditions", { offline: false, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
  await waitFor(page, "the title", (s) => s.flow === "title" && s.buttons.play, 30);
  await sleep(1200);
  const shot = path.join(args.out, `${name}.png`);
  await page.screenshot({ path: shot });
  const status = await statusOf(page);
  const canvas = await page.evaluate(() => [Module.canvas.width, Module.canvas.height]);
  fillCheck(name, shot, status, canvas);
  await tap(page, status, "play");
  const next = await waitFor(page, "the screen after the title", (s) => s.flow !== "title", 10).catch((e) => null);
  check(`${name}: a tap on the play button where it is drawn starts the game`, next !== null,
        next ? next.flow : "still on the title");
  return { context, page, firstFrameMs, loadedMs, firstBytes, status, consoleLines };
}

const browser = await launch([
  "--use-fake-device-for-media-stream", "--use-fake-ui-for-media-stream",
  `--use-file-for-fake-audio-capture=${path.resolve(args.voice)}`,
]);
const logs = [];
try {
  // A phone's first visit over 10 Mbit/s with 40 ms round trips, then offline.
  const throttle = (cdp) => cdp.send("Network.emulateNetworkConditions", {
    offline: false, latency: 40, downloadThroughput: 10e6 / 8, uploadThroughput: 10e6 / 8 });
  const phone = await phoneVisit(browser, "phone-844x390@3", { width: 844, height: 390 }, 3, "", async (cdp) => {
    await cdp.send("Network.enable");
    await cdp.send("Network.setCacheDisabled", { cacheDisabled: false });
    await throttle(cdp);
  });
  figures.firstVisitKB = Math.round(phone.firstBytes / 1024);
  figures.firstFrameThrottledMs = phone.firstFrameMs;
  figures.downloadedThrottledMs = phone.loadedMs;
  check("a first visit transfers at most 2 MB", phone.firstBytes <= 2 * 1048576, `${figures.firstVisitKB} KiB`);
  // The network's share is the page's to keep small; the rest (compiling, starting) depends on
  // the machine, so the first frame is a figure and is held to a looser bound.
  check("at 10 Mbit/s with 40 ms round trips every file is in within 2.5 s", phone.loadedMs <= 2500,
        `${phone.loadedMs} ms; first frame at ${phone.firstFrameMs} ms`);
  check("the first frame follows within 5 s", phone.firstFrameMs <= 5000, `${phone.firstFrameMs} ms`);
  check("the page sends brotli where the browser takes it",
        served.some((r) => r.path.endsWith(".wasm") && r.encoding === "br"));
  check("the page runs without debug lines", !phone.consoleLines.some((l) => /drawing: WebGL|Try to find midi/.test(l)),
        phone.consoleLines.filter((l) => /drawing: WebGL|Try to find midi/.test(l)).slice(0, 2).join(" | "));
  const manifest = await phone.page.evaluate(async () => {
    const link = document.querySelector('link[rel="manifest"]');
    const m = await (await fetch(link.href)).json();
    const icons = await Promise.all(m.icons.map(async (i) => (await fetch(new URL(i.src, link.href))).ok));
    return { display: m.display, orientation: m.orientation, name: m.name, icons: icons.length, iconsOk: icons.every(Boolean) };
  });
  check("the page can be installed: manifest, fullscreen, landscape, icons",
        manifest.name === "Puffkin" && manifest.display === "fullscreen" && manifest.orientation === "landscape" &&
        manifest.icons >= 2 && manifest.iconsOk, JSON.stringify(manifest));
  const ready = await phone.page.waitForFunction(() => window.puffkinPage.serviceWorker === "ready", null, { timeout: 30000 })
    .then(() => true, () => false);
  check("the page keeps itself for playing offline", ready, await phone.page.evaluate(() => window.puffkinPage.serviceWorker));
  // Offline: the server is gone; a reload (with the debug lines asked for) still reaches a game.
  await stopServer();
  try {
  phone.consoleLines.length = 0;
  await phone.page.goto(url + "?log");
  const offline = await phone.page.waitForFunction(() => window.puffkinPage && window.puffkinPage.firstFrameMs !== null, null, { timeout: 30000 })
    .then(() => true, () => false);
  let playable = false;
  if (offline) {
    const t = await waitFor(phone.page, "the title offline", (s) => s.flow === "title" && s.buttons.play, 30).catch(() => null);
    if (t) {
      await sleep(800);
      await tap(phone.page, await statusOf(phone.page), "play");
      playable = (await waitFor(phone.page, "the next screen offline", (s) => s.flow !== "title", 10).catch(() => null)) !== null;
    }
  }
  check("offline, a reload plays the game", offline && playable, offline ? "title reached, play tapped" : "no first frame");
  {
    // Offline, the privacy page is the stored policy, not a second copy of the game.
    const policy = await phone.context.newPage();
    const answer = await policy.goto(url + "privacy.html").then((r) => r && r.status(), (e) => e.message);
    const seen = await policy.evaluate(() => ({ title: document.title, game: !!document.getElementById("canvas"),
                                                storage: /local storage/.test(document.body.textContent) }))
      .catch((e) => ({ error: e.message }));
    await policy.close();
    check("offline, the privacy page opens from the stored copy", answer === 200 && /privacy/i.test(seen.title) &&
          !seen.game && seen.storage, JSON.stringify({ answer, ...seen }));
    // A page it never kept: a short answer in the page's language, with the way back.
    const lost = await phone.context.newPage();
    const missing = await lost.goto(url + "never-kept.html").then((r) => r && r.status(), (e) => e.message);
    const said = await lost.evaluate(() => ({ lang: document.documentElement.lang, text: document.body.textContent,
                                              back: !!document.querySelector('a[href="./"]') }))
      .catch((e) => ({ error: e.message }));
    await lost.close();
    check("offline, a page not kept says so and links back to the game", missing === 504 && said.lang === "en" &&
          /not kept for playing offline/.test(said.text) && said.back, JSON.stringify({ missing, ...said }));
  }
  check("?log shows the debug lines", phone.consoleLines.some((l) => /drawing: WebGL has no graphics processor/.test(l)),
        `${phone.consoleLines.length} console lines`);
  // The frame rate in a level on this screen (the voice is not lined up here: only the drawing counts).
  const tapUntil = async (name, what, pred) => {
    for (let i = 0; i < 3; i++) {
      await sleep(1500);
      await tap(phone.page, await statusOf(phone.page), name);
      if (await waitFor(phone.page, what, pred, 4).catch(() => null)) return;
    }
    throw new Error(`no ${what} after three taps on ${name}`);
  };
  if (playable) {
    await waitFor(phone.page, "the calibration question", (s) => s.flow === "calibration question" && s.buttons.questionCancel, 10);
    await tapUntil("questionCancel", "the menu", (s) => s.flow === "menu" && s.buttons.tutorial);
    await sleep(1500);
    await phone.page.screenshot({ path: path.join(args.out, "phone-menu-844x390@3.png") });
    await tapUntil("tutorial", "the level", (s) => s.running);
    // Before the first block arrives: the back gesture pauses and asks; "No" goes on. A hidden
    // page pauses behind "Tap to go on"; a tap goes on. The gesture again and "Yes": the menu.
    const steps = [];
    try {
      await sleep(600);
      await phone.page.evaluate(() => history.back());
      await waitFor(phone.page, "the question on leaving", (s) => s.paused && /Leave this level/.test(s.question) &&
                    s.buttons.questionCancel, 5);
      steps.push("back: paused, asked");
      await sleep(500);
      await phone.page.screenshot({ path: path.join(args.out, "leave-question.png") });
      await sleep(700);
      await tap(phone.page, await statusOf(phone.page), "questionCancel");
      await waitFor(phone.page, "the level going on", (s) => s.running && !s.paused && !s.question, 5);
      steps.push("no: goes on");
      await phone.page.evaluate(() => {
        Object.defineProperty(document, "visibilityState", { configurable: true, get: () => "hidden" });
        Object.defineProperty(document, "hidden", { configurable: true, get: () => true });
        document.dispatchEvent(new Event("visibilitychange"));
        delete document.visibilityState;
        delete document.hidden;
      });
      await waitFor(phone.page, "the pause", (s) => s.paused && s.buttons.goOn, 5);
      steps.push("hidden: paused");
      await phone.page.screenshot({ path: path.join(args.out, "paused.png") });
      await sleep(1500);
      const held = await statusOf(phone.page);
      await tap(phone.page, held, "goOn");
      await waitFor(phone.page, "the level going on", (s) => s.running && !s.paused, 5);
      steps.push(`tap: goes on (time ${held.time.toFixed(2)} s held)`);
      await sleep(500);
      await phone.page.evaluate(() => history.back());
      await waitFor(phone.page, "the question on leaving", (s) => s.paused && s.buttons.questionOk, 5);
      await sleep(700);
      await tap(phone.page, await statusOf(phone.page), "questionOk");
      await waitFor(phone.page, "the menu", (s) => s.flow === "menu" && !s.running && s.buttons.tutorial, 5);
      steps.push("yes: the menu");
    } catch (e) {
      steps.push(e.message);
    }
    check("in a level the back gesture asks before leaving, and a hidden page pauses until a tap",
          steps.length === 5, steps.join("; "));
    await tapUntil("tutorial", "the level", (s) => s.running);
    await sleep(1000);
    const a = await statusOf(phone.page), t0 = Date.now();
    await sleep(8000);
    const b = await statusOf(phone.page);
    figures.levelFpsPhone = +((b.drawn - a.drawn) / ((Date.now() - t0) / 1000)).toFixed(1);
    // Software drawing is at the device's pixels, unless the level's first seconds measured it
    // slower than 55 frames a second there.
    figures.levelFpsDevicePixels = b.measuredFps;
    check("a level in software drawing is drawn at the device's pixels, or at CSS pixels only when measured slow",
          !b.softwareDrawing || (b.cssPixels ? b.measuredFps > 0 && b.measuredFps < 55 && b.pixels.join() === "844,390"
                                             : b.measuredFps >= 55 && b.pixels.join() === "2532,1170"),
          JSON.stringify({ software: b.softwareDrawing, css: b.cssPixels, measured: b.measuredFps, drawn: b.pixels }));
    await phone.page.screenshot({ path: path.join(args.out, "phone-level-844x390@3.png") });
    console.log(`in a level at 844x390 @3: ${figures.levelFpsPhone} frames a second`);
  }
  } catch (e) {
    check("the phone's offline run", false, e.message);
  } finally {
    await startServer(port);
  }
  await phone.context.close();

  // 1280x720 at scale 2 at full speed with a notch on the left, then the same phone screen drawn
  // with WebGL. The canvas keeps out of the notch's safe area; taps still land.
  const insets = { left: 44, right: 0, top: 0, bottom: 21 };
  let insetsSet = false;
  const wide = await phoneVisit(browser, "phone-1280x720@2", { width: 1280, height: 720 }, 2, "", async (cdp) => {
    insetsSet = await cdp.send("Emulation.setSafeAreaInsetsOverride", { insets }).then(() => true, () => false);
  });
  const rect = await wide.page.evaluate(() => { const r = Module.canvas.getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; });
  check("the canvas keeps clear of a notch", !insetsSet ||
        (rect[0] === insets.left && rect[1] === 0 && rect[2] === 1280 - insets.left && rect[3] === 720 - insets.bottom),
        insetsSet ? `canvas at ${rect.join(", ")}` : "this browser cannot fake a notch");
  figures.firstFrameMs = wide.firstFrameMs;
  figures.firstVisitFullSpeedKB = Math.round(wide.firstBytes / 1024);

  // An update: a next build in which only the page changed. Its worker takes the unchanged
  // (hashed) files from the old set, so a return visit downloads only the page and the worker.
  await wide.page.waitForFunction(() => window.puffkinPage.serviceWorker === "ready", null, { timeout: 30000 });
  const next = path.join(args.out, "next-page");
  fs.rmSync(next, { recursive: true, force: true });
  fs.cpSync(root, next, { recursive: true });
  for (const f of ["index.html", "sw.js"]) for (const ext of [".br", ".gz"]) fs.rmSync(path.join(next, f + ext), { force: true });
  fs.appendFileSync(path.join(next, "index.html"), "<!-- next build -->\n");
  const sw = fs.readFileSync(path.join(next, "sw.js"), "utf8");
  const oldVersion = /const VERSION = "([^"]+)"/.exec(sw)[1];
  fs.writeFileSync(path.join(next, "sw.js"), sw.replace(`const VERSION = "${oldVersion}"`, `const VERSION = "${oldVersion}-next"`));
  await stopServer();
  await startServer(port, next);
  try {
    const from = served.length;
    await wide.page.reload();
    const updated = await wide.page.waitForFunction(async (v) => (await caches.keys()).join() === `puffkin-${v}-next`,
                                                   oldVersion, { timeout: 30000, polling: 200 }).then(() => true, () => false);
    const fetched = served.slice(from).filter((r) => r.status === 200).map((r) => r.path);
    figures.updateKB = Math.round(bytesServed(from) / 1024);
    check("an update downloads only what changed", updated && !fetched.some((p) => /\.[0-9a-f]{10}\./.test(p)),
          `${updated ? "new version stored" : "new version not stored"}; fetched ${fetched.join(", ")} (${figures.updateKB} KiB)`);
  } finally {
    await stopServer();
    await startServer(port);
  }
  await wide.context.close();
  const gl = await phoneVisit(browser, "phone-844x390@3-webgl", { width: 844, height: 390 }, 3, "?webgl");
  check("?webgl draws with WebGL", gl.status.softwareDrawing === false);
  await gl.context.close();

  const context = await browser.newContext({ viewport: { width: 960, height: 540 }, hasTouch: true, isMobile: false });
  const page = await context.newPage();
  page.on("console", (m) => logs.push(m.text()));
  const pageCdp = await context.newCDPSession(page);
  const wakeGranted = await pageCdp.send("Browser.grantPermissions", { origin: url.replace(/\/$/, ""), permissions: ["wakeLockScreen"] })
    .then(() => true, () => false);
  page.on("pageerror", (e) => logs.push("page error: " + e.message));

  // Load: from navigation to the first frame the game draws.
  await page.goto(url);
  await page.waitForFunction(() => window.puffkinPage && window.puffkinPage.firstFrameMs !== null, null, { timeout: 60000 });
  const firstFrameMs = Math.round(await page.evaluate(() => window.puffkinPage.firstFrameMs));
  check("the page loads and draws its first frame", true, `${firstFrameMs} ms, page ${figures.pageMB} MB`);

  await sleep(1500);  // the intro under way
  const introShot = path.join(args.out, "intro.png");
  await page.screenshot({ path: introShot });
  const intro = pictureStats(decodePng(fs.readFileSync(introShot)));
  check("the intro is drawn", intro.colours > 40 && intro.topShare < 0.85,
        `${intro.colours} colours, the commonest covers ${(100 * intro.topShare).toFixed(0)}%`);

  // The piano's samples, the level sounds and the font with every script come in packages of
  // their own after the first frame.
  const piano = await waitFor(page, "the piano's samples", (s) => s.pianoNotes > 0 && s.pianoNotes === s.pianoNotesAll, 20)
    .then((s) => s.pianoNotes, () => 0);
  const servedPackage = (name) => served.some((r) => new RegExp(`^${name}\\.[0-9a-f]{10}\\.data`).test(r.path.replace(/^\//, "")));
  check("the piano's samples arrive after the first frame", piano > 0 && servedPackage("piano"), `${piano} notes`);
  const late = await waitFor(page, "the late packages", (s) => s.lateIn && s.lateIn.length === 3, 20)
    .then((s) => s.lateIn, () => null);
  check("the level sounds and the font with every script arrive after the first frame",
        late && servedPackage("sounds") && servedPackage("font"), JSON.stringify(late));
  const mic = await waitFor(page, "the microphone to record", (s) => s.micSamples > 16000, 20);
  const micState = await page.evaluate(() => window.puffkinPage.microphone);
  check("sound goes out through Web Audio", mic.soundOut === true);
  check("the microphone records at 16000 Hz without voice processing",
        mic.micRate === 16000 && micState.state === 2 && !/still on/.test(micState.detail), micState.detail);

  // Through the first start: play, no calibration now, then the tutorial from the menu.
  let s = await waitFor(page, "the title", (s) => s.flow === "title" && s.buttons.play, 20);
  await sleep(800);
  // A page has nothing to quit: Escape asks nothing on the title (nor, below, on the menu).
  const addSongShown = () => page.evaluate(() => getComputedStyle(document.getElementById("addSong")).display !== "none");
  const onTitle = { addSong: await addSongShown() };
  await page.keyboard.press("Escape");
  await sleep(700);
  onTitle.question = (await statusOf(page)).question;
  await tap(page, await statusOf(page), "play");
  // Going fullscreen takes the browser a moment.
  await page.waitForFunction(() => !!document.fullscreenElement, null, { timeout: 3000 }).catch(() => {});
  const screenState = await page.evaluate(() => ({ fullscreen: !!document.fullscreenElement,
                                                   touchScreen: matchMedia("(pointer: coarse)").matches }));
  check("on a touch screen the first touch takes the page fullscreen",
        screenState.touchScreen && screenState.fullscreen, JSON.stringify(screenState));
  s = await waitFor(page, "the calibration question", (s) => s.flow === "calibration question" && s.buttons.questionCancel, 10);
  await sleep(800);
  await tap(page, await statusOf(page), "questionCancel");
  s = await waitFor(page, "the menu", (s) => s.flow === "menu" && s.buttons.tutorial, 10);
  await sleep(1500);
  await page.screenshot({ path: path.join(args.out, "menu.png") });
  await page.keyboard.press("Escape");
  await sleep(700);
  const onMenu = { question: (await statusOf(page)).question, addSong: await addSongShown() };
  check("Escape asks nothing on the title and the menu of a page", onTitle.question === "" && onMenu.question === "",
        JSON.stringify({ onTitle, onMenu }));

  // The privacy button opens the policy, served beside the page.
  const [policy] = await Promise.all([context.waitForEvent("page", { timeout: 10000 }).catch(() => null),
                                      tap(page, await statusOf(page), "privacy")]);
  let policyTitle = "", policyUrl = "";
  if (policy) {
    await policy.waitForLoadState().catch(() => {});
    policyTitle = await policy.title();
    policyUrl = policy.url();
    await policy.close();
  }
  // From the server or, once the page keeps itself, from the service worker's copy.
  check("the privacy button opens the policy page", /privacy/i.test(policyTitle) && policyUrl === url + "privacy.html",
        policy ? `${policyTitle} at ${policyUrl}` : "no page opened");
  await page.bringToFront();
  await sleep(500);

  // A finger drag up the level table scrolls it, and a drag down brings it back.
  const cdp = await context.newCDPSession(page);
  const drag = async (x, y0, y1) => {
    const steps = 12;
    await cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [{ x, y: y0 }] });
    for (let i = 1; i <= steps; i++) {
      await cdp.send("Input.dispatchTouchEvent", { type: "touchMove", touchPoints: [{ x, y: y0 + (y1 - y0) * i / steps }] });
      await sleep(16);
    }
    await cdp.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
  };
  const before = (await statusOf(page)).tableScroll;
  await drag(720, 420, 160);
  await sleep(1200);
  const scrolled = (await statusOf(page)).tableScroll;
  await drag(720, 120, 500);
  await sleep(1500);
  const back = (await statusOf(page)).tableScroll;
  check("dragging the level table scrolls it", scrolled > before + 0.5 && back < scrolled,
        `${before.toFixed(2)} -> ${scrolled.toFixed(2)} -> ${back.toFixed(2)}`);

  // The voice file sings the tutorial from lead_s on; start the level so that it begins there.
  // The level starts a moment after the tap (the menu slides away): start with a guess of that
  // moment, measure it, and try once more on the file's next round if it was far off.
  const loop = voice.duration_s, lead = voice.lead_s;
  let delay = 0.6, aligned = false, offset = 0;
  for (let attempt = 0; attempt < 2 && !aligned; attempt++) {
    const target = lead - delay;
    await page.evaluate(({ target, loop }) => new Promise((resolve) => {
      const tick = () => {
        const s = JSON.parse(Module.UTF8ToString(Module._puffkin_web_status()));
        const phase = (s.micSamples / s.micRate) % loop;
        if (phase >= target && phase < target + 0.5) resolve(); else requestAnimationFrame(tick);
      };
      tick();
    }), { target, loop });
    await tap(page, await statusOf(page), "tutorial");
    const startPhase = await page.evaluate(() => new Promise((resolve) => {
      const tick = () => {
        const s = JSON.parse(Module.UTF8ToString(Module._puffkin_web_status()));
        if (s.running) resolve((s.micSamples / s.micRate)); else requestAnimationFrame(tick);
      };
      tick();
    }));
    offset = (startPhase % loop) - lead;
    aligned = Math.abs(offset) < 0.1;
    console.log(`level started ${offset.toFixed(3)} s from the voice (attempt ${attempt + 1})`);
    if (!aligned) {
      delay += offset;
      await tap(page, await statusOf(page), "cancel");
      s = await waitFor(page, "the cancel banner", (s) => s.flow === "level over" && s.buttons.quit, 10);
      await sleep(1500);
      await tap(page, await statusOf(page), "quit");
      await waitFor(page, "the menu again", (s) => s.flow === "menu" && s.buttons.tutorial && !s.running, 15);
      await sleep(1500);
    }
  }
  figures.voiceOffsetS = +offset.toFixed(3);
  check("the level starts with the sung voice", aligned, `${offset.toFixed(3)} s off`);

  // Frame rate and drift between the game's clock and the microphone's during the level: a
  // game falling behind the voice cannot follow it.
  const sample = async () => { const s = await statusOf(page); return { ...s, wall: performance.now() / 1000 }; };
  const first = await sample();
  const logsInLevel = logs.length;
  const lockInLevel = await page.evaluate(() => window.puffkinPage.wakeLock);
  const inLevel = { addSong: await addSongShown() };
  check("the import button shows on the menu alone", !onTitle.addSong && onMenu.addSong && !inLevel.addSong,
        JSON.stringify({ title: onTitle.addSong, menu: onMenu.addSong, level: inLevel.addSong }));
  check("the screen is held awake during the level", lockInLevel === "held" || (!wakeGranted && lockInLevel !== "none"),
        `${lockInLevel}${wakeGranted ? "" : " (the browser would not grant the lock)"}`);
  await sleep(20000);
  await page.screenshot({ path: path.join(args.out, "playing.png") });
  const later = await sample();
  const drift = (later.micSamples - first.micSamples) / later.micRate - (later.time - first.time);
  figures.levelFps = +((later.drawn - first.drawn) / (later.wall - first.wall)).toFixed(1);
  figures.clockDriftS = +drift.toFixed(3);
  figures.softwareDrawing = later.softwareDrawing;
  console.log(`during the level: ${figures.levelFps} frames a second, the game's clock ${drift >= 0 ? "behind" : "ahead of"} the microphone by ${Math.abs(drift).toFixed(3)} s over 20 s`);
  const end = await waitFor(page, "the end of the tutorial", (s) => s.wins + s.fails > 0, voice.level_s + 40);
  await sleep(2500);
  await page.screenshot({ path: path.join(args.out, "won.png") });
  const debugInLevel = logs.slice(logsInLevel).filter((l) => /Try to find midi|Playing note|Best midi/.test(l));
  check("no debug lines in the console during the level", debugInLevel.length === 0,
        `${logs.length - logsInLevel} console lines, ${debugInLevel.length} debug: ${debugInLevel.slice(0, 2).join(" | ")}`);
  const lockAfter = await page.evaluate(() => window.puffkinPage.wakeLock);
  check("the screen lock is let go after the level", lockAfter !== "held", lockAfter);
  check("the tutorial is won with the sung voice", end.wins === 1 && end.fails === 0, JSON.stringify({ wins: end.wins, fails: end.fails }));
  await context.close();
} catch (e) {
  check("the tutorial run", false, e.message);
} finally {
  await browser.close();
}

// A player who refuses the microphone gets one line on how to allow it, and the game still runs.
// This visit also finds a broken preference item, which must be moved aside, and answers the
// calibration question, which must be stored.
const refusing = await launch(["--use-fake-device-for-media-stream", "--deny-permission-prompts"]);
try {
  const context = await refusing.newContext({ viewport: { width: 960, height: 540 }, hasTouch: true });
  // Sound held back until a tap, as phones do (headless Chromium ignores its autoplay switch):
  // every new audio context starts suspended.
  await context.addInitScript(() => {
    const Native = window.AudioContext;
    window.AudioContext = class extends Native {
      constructor(options) { super(options); this.suspend(); }
    };
  });
  const page = await context.newPage();
  const refusingWake = await (await context.newCDPSession(page)).send("Browser.grantPermissions",
    { origin: url.replace(/\/$/, ""), permissions: ["wakeLockScreen"] }).then(() => true, () => false);
  await page.goto(url + "privacy.html");  // the origin's storage, before the game runs
  await page.evaluate(() => localStorage.setItem("puffkin.preferences", "not a preference list"));
  await page.goto(url);
  await page.waitForFunction(() => window.puffkinPage && window.puffkinPage.microphone.state === 3, null, { timeout: 60000 });
  const notice = await page.evaluate(() => {
    const n = document.getElementById("notice");
    const r = n.getBoundingClientRect();
    return { text: document.getElementById("noticeText").textContent, how: document.getElementById("noticeHow").textContent,
             shown: getComputedStyle(n).display !== "none", top: Math.round(r.top), bottom: Math.round(r.bottom) };
  });
  check("a refused microphone gets a panel on how to allow it in a browser and in the installed app",
        notice.shown && /blocked/.test(notice.text) && /In a browser/.test(notice.how) && /installed app/.test(notice.how) &&
        notice.bottom >= 540 - 16 && notice.top > 540 / 2, JSON.stringify(notice));
  await page.waitForFunction(() => window.puffkinPage.firstFrameMs !== null, null, { timeout: 30000 });
  const held = await page.evaluate(() => ({ held: window.puffkinPage.soundHeldBack,
    cover: getComputedStyle(document.getElementById("tapToStart")).display !== "none",
    sound: Module.SDL2 && Module.SDL2.audioContext ? Module.SDL2.audioContext.state : "none" }));
  await page.touchscreen.tap(480, 270);
  await sleep(500);
  const started = await page.evaluate(() => ({
    cover: getComputedStyle(document.getElementById("tapToStart")).display !== "none",
    sound: Module.SDL2 && Module.SDL2.audioContext ? Module.SDL2.audioContext.state : "none" }));
  check("sound held back by the browser: a tap to start brings it", held.held && held.cover && held.sound === "suspended" &&
        !started.cover && started.sound === "running", JSON.stringify({ held, started }));
  // Suspended again later (a call, a locked screen): the next touch brings the sound back.
  await page.evaluate(() => Module.SDL2.audioContext.suspend());
  await sleep(300);
  const suspended = await page.evaluate(() => Module.SDL2.audioContext.state);
  await page.touchscreen.tap(20, 270);
  await sleep(500);
  const resumed = await page.evaluate(() => Module.SDL2.audioContext.state);
  check("after a suspension the next touch brings the sound back", suspended === "suspended" && resumed === "running",
        `${suspended} -> ${resumed}`);
  const s = await waitFor(page, "the title without a microphone", (s) => s.flow === "title", 20);
  check("the game runs without the microphone", s.flow === "title");
  await sleep(1500);
  await page.screenshot({ path: path.join(args.out, "refused.png") });
  const aside = await page.evaluate(() => {
    const out = {};
    for (let i = 0; i < localStorage.length; i++) out[localStorage.key(i)] = localStorage.getItem(localStorage.key(i));
    return out;
  });
  const asideKeys = Object.keys(aside).filter((k) => k.startsWith("puffkin.preferences.broken-"));
  check("a broken preference item is moved aside", asideKeys.length === 1 && aside[asideKeys[0]] === "not a preference list" &&
        !("puffkin.preferences" in aside), JSON.stringify(aside));
  await sleep(800);
  await tap(page, await statusOf(page), "play");
  await waitFor(page, "the calibration question", (s) => s.flow === "calibration question" && s.buttons.questionOk, 10);
  await sleep(800);
  await tap(page, await statusOf(page), "questionOk");
  await waitFor(page, "the calibration screen", (s) => s.flow === "first calibration", 10);
  await sleep(1500);
  await page.screenshot({ path: path.join(args.out, "calibration.png") });
  const calibrationLock = await page.evaluate(() => window.puffkinPage.wakeLock);
  check("the screen is held awake during the calibration", calibrationLock === "held" ||
        (!refusingWake && calibrationLock !== "none"), calibrationLock);
  const stored = await page.evaluate(() => localStorage.getItem("puffkin.preferences"));
  check("the answer is kept in local storage", /\nCalibrationQuestion=1\n/.test(stored || ""), JSON.stringify(stored));
  // Without a microphone a level does not start unasked: the game says it cannot hear.
  await tap(page, await statusOf(page), "calibrationCancel");
  await waitFor(page, "the tutorial question", (s) => s.flow === "tutorial question" && s.buttons.questionCancel, 10);
  await sleep(800);
  await tap(page, await statusOf(page), "questionCancel");
  await waitFor(page, "the menu", (s) => s.flow === "menu" && s.buttons.tutorial, 10);
  await sleep(1500);
  const noticeOnMenu = await page.evaluate(() => getComputedStyle(document.getElementById("notice")).display !== "none");
  await tap(page, await statusOf(page), "tutorial");
  const asked = await waitFor(page, "the question", (s) => /cannot hear you/.test(s.question) && s.buttons.questionCancel, 5)
    .catch(() => null);
  await sleep(700);
  if (asked) await tap(page, await statusOf(page), "questionCancel");
  await sleep(1200);
  const after = await statusOf(page);
  check("without a microphone a level starts only after the game says it cannot hear", asked !== null && !after.running &&
        after.flow === "menu" && noticeOnMenu, JSON.stringify({ asked: asked && asked.question, flow: after.flow, noticeOnMenu }));

  // Upright, the page asks to turn the phone; sideways again at another size, the game fills it.
  await page.setViewportSize({ width: 390, height: 844 });
  await sleep(500);
  const turn = await page.evaluate(() => getComputedStyle(document.getElementById("turn")).display !== "none");
  await page.screenshot({ path: path.join(args.out, "portrait.png") });
  check("upright, the page asks to turn the phone", turn);
  await page.setViewportSize({ width: 768, height: 1024 });
  await sleep(1000);
  const tablet = await page.evaluate(() => ({
    turn: getComputedStyle(document.getElementById("turn")).display !== "none",
    canvas: [Module.canvas.width, Module.canvas.height],
  }));
  const tabletStatus = await statusOf(page);
  await page.screenshot({ path: path.join(args.out, "tablet-upright.png") });
  check("a tablet held upright plays, in the narrow layout", !tablet.turn && tablet.canvas[0] === 768 &&
        tablet.canvas[1] === 1024 && tabletStatus.pixels[0] === 768 && tabletStatus.pixels[1] === 1024,
        JSON.stringify({ ...tablet, drawn: tabletStatus.pixels }));
  await page.setViewportSize({ width: 1280, height: 600 });
  await sleep(1000);
  const wide = await page.evaluate(() => ({
    turn: getComputedStyle(document.getElementById("turn")).display !== "none",
    canvas: [Module.canvas.width, Module.canvas.height],
  }));
  check("sideways, the canvas follows the new size", !wide.turn && wide.canvas[0] === 1280 && wide.canvas[1] === 600,
        JSON.stringify(wide));
  await context.close();
} catch (e) {
  check("the refused microphone run", false, e.message);
} finally {
  await refusing.close();
}

// A French browser starts the game in French, the page's own words too; the menu's language
// button changes both, and the choice is kept across a reload, over the browser's language.
const french = await launch(["--use-fake-device-for-media-stream", "--use-fake-ui-for-media-stream"]);
try {
  const context = await french.newContext({ viewport: { width: 960, height: 540 }, hasTouch: true, locale: "fr-FR" });
  const page = await context.newPage();
  page.on("console", (m) => logs.push("french visit: " + m.text()));
  page.on("pageerror", (e) => logs.push("french visit: page error: " + e.message));
  const started = () => page.waitForFunction(() => window.puffkinPage && window.puffkinPage.firstFrameMs !== null, null,
                                             { timeout: 60000 });
  const pageWords = () => page.evaluate(() => ({ lang: document.documentElement.lang,
                                                 add: document.getElementById("addSong").textContent }));
  await page.goto(url);
  await started();
  let s = await waitFor(page, "the title", (s) => s.flow === "title" && s.buttons.play, 60);
  let words = await pageWords();
  check("a French browser starts the game in French", s.language === "fr" && s.tutorialCaption === "Tutoriel" &&
        words.lang === "fr" && words.add === "Ajouter une chanson (MIDI)…", JSON.stringify({ game: s.language,
        tutorial: s.tutorialCaption, page: words }));
  // The refused-microphone panel is the page's own too (this browser allows the microphone, so
  // the page's handler is given the refusal the game would report).
  const blocked = await page.evaluate(() => {
    Module.onMicrophoneState(3, "");
    const said = { text: document.getElementById("noticeText").textContent, how: document.getElementById("noticeHow").textContent };
    Module.onMicrophoneState(2, "");
    return said;
  });
  check("a French browser's refused-microphone panel is in French", blocked.text.startsWith("Le micro est bloqué") &&
        blocked.how.startsWith("Dans un navigateur") && blocked.how.includes("Dans l’application installée"),
        JSON.stringify(blocked));
  await sleep(800);
  await tap(page, await statusOf(page), "play");
  s = await waitFor(page, "the calibration question", (s) => s.flow === "calibration question" && s.buttons.questionCancel, 10);
  await sleep(800);
  await tap(page, await statusOf(page), "questionCancel");
  s = await waitFor(page, "the menu", (s) => s.flow === "menu" && s.buttons.language, 10);
  await sleep(1500);
  await tap(page, await statusOf(page), "language");
  s = await waitFor(page, "the next language", (s) => s.language !== "fr", 5);
  words = await pageWords();
  await page.screenshot({ path: path.join(args.out, "menu-es.png") });
  check("the menu's language button changes the game's and the page's words", s.language === "es" &&
        s.tutorialCaption === "Tutorial" && words.lang === "es" && words.add === "Añadir una canción (MIDI)…",
        JSON.stringify({ game: s.language, tutorial: s.tutorialCaption, page: words }));
  const [policy] = await Promise.all([context.waitForEvent("page", { timeout: 10000 }).catch(() => null),
                                      tap(page, await statusOf(page), "privacy")]);
  let policyLang = "";
  if (policy) {
    await policy.waitForLoadState().catch(() => {});
    policyLang = `${await policy.evaluate(() => document.documentElement.lang)} at ${policy.url()}`;
    await policy.close();
  }
  check("the privacy page opens in the chosen language", policyLang === `es at ${url}privacy.es.html`, policyLang);
  await page.bringToFront();
  await page.reload();
  await started();
  s = await waitFor(page, "the title after a reload", (s) => s.flow === "title", 60);
  check("the language chosen on the menu is kept after a reload, over the browser's", s.language === "es",
        JSON.stringify({ game: s.language, stored: await page.evaluate(() => localStorage.getItem("puffkin.preferences")) }));
  await context.close();
} catch (e) {
  check("the French browser run", false, e.message);
} finally {
  await french.close();
}

// A song brought in with the page's button: imported, shown last in the table, kept in local
// storage across a reload with its stars; a file that is no MIDI gets a message and changes nothing.
const importing = await launch(["--use-fake-device-for-media-stream", "--use-fake-ui-for-media-stream"]);
try {
  const context = await importing.newContext({ viewport: { width: 960, height: 540 }, hasTouch: true });
  const page = await context.newPage();
  page.on("console", (m) => logs.push("import visit: " + m.text()));
  page.on("pageerror", (e) => logs.push("import visit: page error: " + e.message));
  const started = () => page.waitForFunction(() => window.puffkinPage && window.puffkinPage.firstFrameMs !== null, null,
                                             { timeout: 60000 });
  await page.goto(url);
  await started();
  let s = await waitFor(page, "the title", (s) => s.flow === "title" && s.buttons.play, 60);
  const builtIn = s.songs;
  // Songs are added where they are chosen: on the menu.
  await sleep(800);
  await tap(page, s, "play");
  await waitFor(page, "the calibration question", (s) => s.buttons.questionCancel, 10);
  await sleep(800);
  await tap(page, await statusOf(page), "questionCancel");
  s = await waitFor(page, "the menu", (s) => s.flow === "menu" && s.buttons.tutorial, 10);
  await sleep(800);
  const button = await page.evaluate(() => getComputedStyle(document.getElementById("addSong")).display !== "none");
  check("the page shows the button that adds a song on the menu", button);
  await page.setInputFiles("#songFile", { name: "broken.mid", mimeType: "audio/midi", buffer: Buffer.from("not a midi file at all") });
  s = await waitFor(page, "the message on the broken file", (s) => /Cannot import broken\.mid/.test(s.importMessage), 10);
  check("a file that is no MIDI gets a message and changes nothing", s.songs === builtIn && /not a MIDI file/.test(s.importMessage),
        s.importMessage);
  await page.setInputFiles("#songFile", path.resolve(args.midi));
  s = await waitFor(page, "the imported song", (s) => s.songs === builtIn + 1, 10);
  check("a picked MIDI file becomes the last song of the table", /Imported "Oh! Susanna"/.test(s.importMessage) &&
        s.lastSong === "Oh! Susanna", `${s.songs} songs, ${s.importMessage}`);
  const shaded = await waitFor(page, "the shade", (s) => s.importShade, 3).then(() => true, () => false);
  check("the import message stands over a shade that takes the touches beneath it", shaded);
  await sleep(1500);
  await page.screenshot({ path: path.join(args.out, "imported.png") });
  const kept = await page.evaluate(() => ({ list: localStorage.getItem("puffkin.songs"),
                                            song: (localStorage.getItem("puffkin.song.my-oh-susanna") || "").length }));
  check("the song is kept in local storage", /my-oh-susanna/.test(kept.list || "") && kept.song > 100, JSON.stringify(kept));
  // Stars stored under the song's key, as a won level stores them, are read at the next visit.
  await page.evaluate(() => {
    const item = localStorage.getItem("puffkin.preferences") || "# puffkin preferences 1\n# end\n";
    localStorage.setItem("puffkin.preferences", item.replace("# end", "Level_my-oh-susannaKids=2\n# end"));
  });
  await page.reload();
  await started();
  s = await waitFor(page, "the title after a reload", (s) => s.flow === "title", 60);
  check("after a reload the song is still there with its stars", s.songs === builtIn + 1 && s.lastSong === "Oh! Susanna" &&
        JSON.stringify(s.lastStars) === "[2,0,0]", JSON.stringify({ songs: s.songs, stars: s.lastStars }));
  await context.close();
} catch (e) {
  check("the song import run", false, e.message);
} finally {
  await importing.close();
  await stopServer();
}

const missing = served.filter((r) => r.status === 404).map((r) => r.path);
check("the page asks for no file it lacks", missing.length === 0, missing.join(", "));
fs.writeFileSync(path.join(args.out, "figures.json"), JSON.stringify(figures, null, 2) + "\n");
fs.writeFileSync(path.join(args.out, "console.log"), logs.join("\n") + "\n");
console.log("figures: " + JSON.stringify(figures));
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
