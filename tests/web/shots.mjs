// Pictures and load figures of the browser build, by hand (not part of the test run):
//   node shots.mjs --page DIR --modules DIR --out DIR [--what shots|load|fps|big]
// shots: the title, the menu, a level and its end banner at four screen shapes (phone sideways,
// tablet upright, a tall monitor, a big phone), as PNGs named SHAPE-SCREEN.png.
// load: the first frame of a first visit at 1.6 Mbit/s with 150 ms round trips and at 10 Mbit/s
// with 40 ms, three runs each, through Chromium's network emulation.
// fps: frames a second in a level at 844x390 @3, 1280x720 @2 and 768x1024 @2 in software drawing.
// big: the menu at 2560x1440 @2 with WebGL, and the log's warnings.
import { spawn } from "node:child_process";
import { once } from "node:events";
import { createRequire } from "node:module";
import fs from "node:fs";
import path from "node:path";
import readline from "node:readline";
import { fileURLToPath } from "node:url";

const args = { what: "shots" };
for (let i = 2; i < process.argv.length; i += 2) args[process.argv[i].replace(/^--/, "")] = process.argv[i + 1];
for (const k of ["page", "modules", "out"])
  if (!args[k]) { console.error(`shots.mjs: --${k} is missing`); process.exit(2); }
const require = createRequire(path.join(path.resolve(args.modules), "package.json"));
const { chromium } = require("playwright-core");
fs.mkdirSync(args.out, { recursive: true });
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const serveScript = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../web/serve.py");
const server = spawn("python3", [serveScript, path.resolve(args.page), "--port", "0", "--bind", "127.0.0.1"],
                     { stdio: ["ignore", "pipe", "inherit"] });
const url = await new Promise((resolve, reject) => {
  server.once("exit", (code) => reject(new Error(`serve.py ended (${code})`)));
  readline.createInterface({ input: server.stdout }).on("line", (line) => {
    const m = /^serving on (\S+)/.exec(line);
    if (m) resolve(m[1]);
  });
});

const asRoot = typeof process.getuid === "function" && process.getuid() === 0;
const browser = await chromium.launch({
  executablePath: process.env.PUFFKIN_CHROMIUM || "/usr/bin/chromium", headless: true,
  args: [...(asRoot ? ["--no-sandbox"] : []), "--autoplay-policy=no-user-gesture-required",
         "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
         "--use-fake-device-for-media-stream", "--use-fake-ui-for-media-stream"],
});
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
  throw new Error(`timed out waiting for ${what}; last status ${JSON.stringify(s)}`);
}
async function tap(page, name, touch) {
  const s = await statusOf(page);
  const p = s.buttons[name];
  if (!p) throw new Error(`no ${name} button: ${JSON.stringify(s.buttons)}`);
  if (touch) await page.touchscreen.tap(p[0], p[1]); else await page.mouse.click(p[0], p[1]);
}
const firstFrame = (page) => page.waitForFunction(() => window.puffkinPage && window.puffkinPage.firstFrameMs !== null,
                                                  null, { timeout: 60000 });
// A first start: the page opened and its intro under way on the title.
async function openTitle(page, address) {
  await page.goto(address);
  await firstFrame(page);
  await waitFor(page, "the title", (s) => s.flow === "title" && s.buttons.play, 30);
  await sleep(1500);
}
// From the title to the menu: play, and no calibration now.
async function titleToMenu(page, touch) {
  await tap(page, "play", touch);
  await waitFor(page, "the question", (s) => s.buttons.questionCancel, 10);
  await sleep(800);
  await tap(page, "questionCancel", touch);
  await waitFor(page, "the menu", (s) => s.flow === "menu" && s.buttons.tutorial, 10);
}

try {
  if (args.what === "shots") {
    const shapes = [
      { name: "844x390@3", size: { width: 844, height: 390 }, scale: 3, touch: true },
      { name: "768x1024@2", size: { width: 768, height: 1024 }, scale: 2, touch: true },
      { name: "1080x1920@1", size: { width: 1080, height: 1920 }, scale: 1, touch: false },
      { name: "1280x720@2", size: { width: 1280, height: 720 }, scale: 2, touch: true },
    ];
    for (const shape of shapes) {
      const context = await browser.newContext({ viewport: shape.size, deviceScaleFactor: shape.scale,
                                                 isMobile: shape.touch, hasTouch: shape.touch });
      const page = await context.newPage();
      const shot = async (screen) => page.screenshot({ path: path.join(args.out, `${shape.name}-${screen}.png`) });
      await openTitle(page, url);
      await shot("title");
      await titleToMenu(page, shape.touch);
      await sleep(1800);
      await shot("menu");
      await tap(page, "tutorial", shape.touch);
      await waitFor(page, "the level", (s) => s.running, 10);
      await sleep(6000);
      await shot("level");
      const drawing = await statusOf(page);
      console.log(`${shape.name}: level drawn ${drawing.pixels.join("x")}` +
                  (drawing.softwareDrawing ? `, software, measured ${drawing.measuredFps} fps at the device's pixels` : ""));
      // The fake microphone's beeps steer the fish into a block sooner or later; else cancel.
      const over = await waitFor(page, "the end", (s) => s.flow === "level over", 40).catch(() => null);
      if (!over) {
        await tap(page, "cancel", shape.touch);
        await waitFor(page, "the banner", (s) => s.flow === "level over", 10);
      }
      await sleep(3000);
      await shot("banner");
      console.log(`${shape.name}: done`);
      await context.close();
    }
  } else if (args.what === "load") {
    const links = [{ name: "1.6 Mbit/s, 150 ms", bps: 1.6e6, rtt: 150 }, { name: "10 Mbit/s, 40 ms", bps: 10e6, rtt: 40 }];
    const results = {};
    for (const link of links) {
      results[link.name] = [];
      for (let run = 0; run < 3; run++) {
        const context = await browser.newContext({ viewport: { width: 844, height: 390 }, deviceScaleFactor: 3,
                                                   isMobile: true, hasTouch: true });
        const page = await context.newPage();
        const cdp = await context.newCDPSession(page);
        await cdp.send("Network.enable");
        await cdp.send("Network.emulateNetworkConditions", { offline: false, latency: link.rtt,
          downloadThroughput: link.bps / 8, uploadThroughput: link.bps / 8 });
        let bytes = 0;
        cdp.on("Network.loadingFinished", (e) => { bytes += e.encodedDataLength; });
        await page.goto(url);
        await firstFrame(page);
        const ms = Math.round(await page.evaluate(() => window.puffkinPage.firstFrameMs));
        await sleep(1500);
        results[link.name].push({ firstFrameMs: ms, firstVisitKiB: Math.round(bytes / 1024) });
        console.log(`${link.name}, run ${run + 1}: first frame at ${ms} ms, ${Math.round(bytes / 1024)} KiB so far`);
        await context.close();
      }
    }
    fs.writeFileSync(path.join(args.out, "load.json"), JSON.stringify(results, null, 2) + "\n");
  } else if (args.what === "big") {
    // A 5K-class canvas drawn with WebGL: the song rows must keep their pictures.
    const context = await browser.newContext({ viewport: { width: 2560, height: 1440 }, deviceScaleFactor: 2 });
    const page = await context.newPage();
    const lines = [];
    page.on("console", (m) => lines.push(m.text()));
    await openTitle(page, url + "?webgl");
    await titleToMenu(page, false);
    await sleep(3000);
    await page.screenshot({ path: path.join(args.out, "2560x1440@2-menu-webgl.png") });
    console.log(`drawn ${(await statusOf(page)).pixels.join("x")}`);
    console.log(lines.filter((l) => /warning|error/.test(l)).join("\n"));
  } else if (args.what === "fps") {
    // Software drawing at three shapes, over 8 s of the tutorial sung by the fake microphone.
    const shapes = [
      { name: "844x390 @3", size: { width: 844, height: 390 }, scale: 3 },
      { name: "1280x720 @2", size: { width: 1280, height: 720 }, scale: 2 },
      { name: "768x1024 @2", size: { width: 768, height: 1024 }, scale: 2 },
    ];
    for (const shape of shapes) {
      const context = await browser.newContext({ viewport: shape.size, deviceScaleFactor: shape.scale,
                                                 isMobile: true, hasTouch: true });
      const page = await context.newPage();
      const lines = [];
      page.on("console", (m) => lines.push(m.text()));
      await openTitle(page, url + (args.query || ""));
      await titleToMenu(page, true);
      await sleep(1800);
      await tap(page, "tutorial", true);
      await waitFor(page, "the level", (s) => s.running, 10);
      await sleep(1500);
      const a = await statusOf(page), t0 = Date.now();
      await sleep(8000);
      const b = await statusOf(page);
      const fps = (b.drawn - a.drawn) / ((Date.now() - t0) / 1000);
      console.log(`in a level at ${shape.name}: ${fps.toFixed(1)} frames a second, drawn ${b.pixels.join("x")}, ` +
                  `software ${b.softwareDrawing}, judged ${b.measuredFps} fps at the device's pixels, css ${b.cssPixels}`);
      console.log(lines.filter((l) => /warning|drawing|TMPTIME/.test(l)).join("\n"));
      await context.close();
    }
  }
} finally {
  await browser.close();
  server.kill();
}
