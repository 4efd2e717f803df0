// The browser test: the page in the system's headless Chromium with a fake microphone that sings
// the tutorial. Checks that the page loads, that the intro is drawn (the screenshot is not one
// flat colour), that the microphone records without the browser's voice processing, and that the
// tutorial is won with taps on the real canvas. A second browser refuses the microphone and the
// page must say how to allow it. Ends with "N passed, N failed".
//
//   node play.mjs --page DIR --voice FILE.wav --voice-info FILE.json --modules DIR --out DIR --midi FILE.mid
import { createRequire } from "node:module";
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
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

// --- A static server for the page, on loopback only. ---
const types = { ".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm", ".data": "application/octet-stream" };
const root = path.resolve(args.page);
const missing = [];
const server = http.createServer((req, res) => {
  const rel = decodeURIComponent(new URL(req.url, "http://x").pathname).replace(/^\/+/, "") || "index.html";
  if (rel === "__blank") { res.writeHead(200, { "Content-Type": "text/html" }); res.end("<!doctype html><link rel=\"icon\" href=\"data:,\">"); return; }
  const file = path.join(root, rel);
  if (!file.startsWith(root + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
    missing.push(rel);
    res.writeHead(404); res.end(); return;
  }
  res.writeHead(200, { "Content-Type": types[path.extname(file)] || "application/octet-stream", "Cache-Control": "no-store" });
  fs.createReadStream(file).pipe(res);
});
await new Promise((r) => server.listen(0, "127.0.0.1", r));
const url = `http://127.0.0.1:${server.address().port}/`;

let pageBytes = 0;
for (const f of fs.readdirSync(root)) pageBytes += fs.statSync(path.join(root, f)).size;
figures.pageMB = +(pageBytes / 1048576).toFixed(2);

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

const browser = await launch([
  "--use-fake-device-for-media-stream", "--use-fake-ui-for-media-stream",
  `--use-file-for-fake-audio-capture=${path.resolve(args.voice)}`,
]);
const logs = [];
try {
  const context = await browser.newContext({ viewport: { width: 960, height: 540 }, hasTouch: true, isMobile: false });
  const page = await context.newPage();
  page.on("console", (m) => logs.push(m.text()));
  page.on("pageerror", (e) => logs.push("page error: " + e.message));

  // Load: from navigation to the first frame the game draws.
  await page.goto(url);
  await page.waitForFunction(() => window.puffkinPage && window.puffkinPage.firstFrameMs !== null, null, { timeout: 60000 });
  figures.firstFrameMs = Math.round(await page.evaluate(() => window.puffkinPage.firstFrameMs));
  check("the page loads and draws its first frame", true, `${figures.firstFrameMs} ms, page ${figures.pageMB} MB`);
  check("the page is smaller than 12 MB", pageBytes < 12 * 1048576, `${figures.pageMB} MB`);

  await sleep(1500);  // the intro under way
  const introShot = path.join(args.out, "intro.png");
  await page.screenshot({ path: introShot });
  const intro = pictureStats(decodePng(fs.readFileSync(introShot)));
  check("the intro is drawn", intro.colours > 40 && intro.topShare < 0.85,
        `${intro.colours} colours, the commonest covers ${(100 * intro.topShare).toFixed(0)}%`);

  const mic = await waitFor(page, "the microphone to record", (s) => s.micSamples > 16000, 20);
  const micState = await page.evaluate(() => window.puffkinPage.microphone);
  check("sound goes out through Web Audio", mic.soundOut === true);
  check("the microphone records at 16000 Hz without voice processing",
        mic.micRate === 16000 && micState.state === 2 && !/still on/.test(micState.detail), micState.detail);

  // Through the first start: play, no calibration now, then the tutorial from the menu.
  let s = await waitFor(page, "the title", (s) => s.flow === "title" && s.buttons.play, 20);
  await sleep(800);
  await tap(page, await statusOf(page), "play");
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
  const page = await context.newPage();
  await page.goto(url + "__blank");  // the origin's storage, before the game runs
  await page.evaluate(() => localStorage.setItem("puffkin.preferences", "not a preference list"));
  await page.goto(url);
  await page.waitForFunction(() => window.puffkinPage && window.puffkinPage.microphone.state === 3, null, { timeout: 60000 });
  const notice = await page.evaluate(() => {
    const n = document.getElementById("notice");
    return { text: document.getElementById("noticeText").textContent, shown: getComputedStyle(n).display !== "none" };
  });
  check("a refused microphone gets a line on how to allow it", notice.shown && /allow it for this site/.test(notice.text), notice.text);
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
  const stored = await page.evaluate(() => localStorage.getItem("puffkin.preferences"));
  check("the answer is kept in local storage", /\nCalibrationQuestion=1\n/.test(stored || ""), JSON.stringify(stored));

  // Upright, the page asks to turn the phone; sideways again at another size, the game fills it.
  await page.setViewportSize({ width: 400, height: 800 });
  await sleep(500);
  const turn = await page.evaluate(() => getComputedStyle(document.getElementById("turn")).display !== "none");
  await page.screenshot({ path: path.join(args.out, "portrait.png") });
  check("upright, the page asks to turn the phone", turn);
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

// A song brought in with the page's button: imported, shown last in the table, kept in local
// storage across a reload with its stars; a file that is no MIDI gets a message and changes nothing.
const importing = await launch(["--use-fake-device-for-media-stream", "--use-fake-ui-for-media-stream"]);
try {
  const context = await importing.newContext({ viewport: { width: 960, height: 540 } });
  const page = await context.newPage();
  page.on("console", (m) => logs.push("import visit: " + m.text()));
  page.on("pageerror", (e) => logs.push("import visit: page error: " + e.message));
  const started = () => page.waitForFunction(() => window.puffkinPage && window.puffkinPage.firstFrameMs !== null, null,
                                             { timeout: 60000 });
  await page.goto(url);
  await started();
  let s = await waitFor(page, "the title", (s) => s.flow === "title" && s.buttons.play, 60);
  const builtIn = s.songs;
  const button = await page.evaluate(() => getComputedStyle(document.getElementById("addSong")).display !== "none");
  check("the page shows the button that adds a song", button);
  await page.setInputFiles("#songFile", { name: "broken.mid", mimeType: "audio/midi", buffer: Buffer.from("not a midi file at all") });
  s = await waitFor(page, "the message on the broken file", (s) => /Cannot import broken\.mid/.test(s.importMessage), 10);
  check("a file that is no MIDI gets a message and changes nothing", s.songs === builtIn && /not a MIDI file/.test(s.importMessage),
        s.importMessage);
  await page.setInputFiles("#songFile", path.resolve(args.midi));
  s = await waitFor(page, "the imported song", (s) => s.songs === builtIn + 1, 10);
  check("a picked MIDI file becomes the last song of the table", /Imported "Oh! Susanna"/.test(s.importMessage) &&
        s.lastSong === "Oh! Susanna", `${s.songs} songs, ${s.importMessage}`);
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
  server.close();
}

check("the page asks for no file it lacks", missing.length === 0, missing.join(", "));
fs.writeFileSync(path.join(args.out, "figures.json"), JSON.stringify(figures, null, 2) + "\n");
fs.writeFileSync(path.join(args.out, "console.log"), logs.join("\n") + "\n");
console.log("figures: " + JSON.stringify(figures));
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
