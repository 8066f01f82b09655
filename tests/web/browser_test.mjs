// The web build in Debian's Chromium, headless, as a phone in landscape with touch: the list
// shows as on the desktop, a drag moves it, a tap opens a song that plays, the readout keeps
// time, a hidden page holds the clock and the sound, and the browser's Back returns to the list.
// Usage: node browser_test.mjs PAGE_DIR GOLDEN_PNG OUT_DIR
// With LIRIK_CPU_SECONDS=N it also measures the CPU time of the browser's processes over N
// seconds of playback (a figure, never a check).
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import puppeteer from 'puppeteer-core';

const [pageDir, goldenPng, outDir] = process.argv.slice(2);
if (!pageDir || !goldenPng || !outDir) {
  console.error('usage: node browser_test.mjs PAGE_DIR GOLDEN_PNG OUT_DIR');
  process.exit(2);
}
const chromium = process.env.CHROMIUM || '/usr/bin/chromium';
fs.mkdirSync(outDir, {recursive: true});

// A phone in landscape: 915 x 412 CSS pixels at 2.6 device pixels each.
const phone = {width: 915, height: 412, deviceScaleFactor: 2.6, isMobile: true, hasTouch: true,
               isLandscape: true};
const layout = {w: 850, h: 500};
const cssScale = Math.min(phone.width / layout.w, phone.height / layout.h);
const origin = {x: (phone.width - layout.w * cssScale) / 2, y: (phone.height - layout.h * cssScale) / 2};
const at = (x, y) => ({x: origin.x + x * cssScale, y: origin.y + y * cssScale});

const types = {'.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
               '.data': 'application/octet-stream', '.webmanifest': 'application/manifest+json',
               '.svg': 'image/svg+xml', '.png': 'image/png'};
function serve() {
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    const file = url.pathname === '/golden.png'
                     ? goldenPng
                     : path.join(pageDir, url.pathname === '/' ? 'index.html' : path.normalize(url.pathname));
    if (!file.startsWith(pageDir) && file !== goldenPng) return res.writeHead(403).end();
    fs.readFile(file, (err, body) => {
      if (err) return res.writeHead(404).end();
      res.writeHead(200, {'Content-Type': types[path.extname(file)] || 'application/octet-stream',
                          'Cache-Control': 'no-store'});
      res.end(body);
    });
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// CPU seconds (user + system) of a process and all its descendants, from /proc.
function treeCpuSeconds(root) {
  const children = new Map();
  const cpu = new Map();
  for (const d of fs.readdirSync('/proc')) {
    if (!/^[0-9]+$/.test(d)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${d}/stat`, 'utf8');
      const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const ppid = Number(f[1]);
      cpu.set(Number(d), Number(f[11]) + Number(f[12]));
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(d));
    } catch { /* gone */ }
  }
  let ticks = 0;
  const todo = [root];
  while (todo.length) {
    const p = todo.pop();
    ticks += cpu.get(p) || 0;
    todo.push(...(children.get(p) || []));
  }
  return ticks / 100;  // USER_HZ
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const results = [];
const figures = {};
let page;

async function status() {
  return page.evaluate(() => {
    const l = window.Module && Module.lirik;
    if (!l || !l.status) return null;
    const s = JSON.parse(l.status);
    const ctx = l.audioContext();
    s.audio = ctx ? ctx.state : 'none';
    s.audio_time = ctx ? ctx.currentTime : 0;
    s.wall = performance.now();
    return s;
  });
}

async function waitFor(what, test, ms = 5000) {
  const end = Date.now() + ms;
  let s;
  while (Date.now() < end) {
    s = await status();
    if (s && test(s)) return s;
    await sleep(50);
  }
  throw new Error(`${what}: not within ${ms} ms; last status ${JSON.stringify(s)}`);
}

async function check(name, body) {
  try {
    await body();
    results.push({name, ok: true});
    console.log(`ok   ${name}`);
  } catch (e) {
    results.push({name, ok: false});
    console.log(`FAIL ${name}\n     ${e.message}`);
    const shot = path.join(outDir, `${name.replace(/[^a-z0-9]+/gi, '_')}.png`);
    await page.screenshot({path: shot}).catch(() => {});
    console.log(`     screenshot: ${shot}`);
  }
}

function expect(cond, message) {
  if (!cond) throw new Error(message);
}

async function drag(from, to, steps = 8) {
  const a = at(from.x, from.y), b = at(to.x, to.y);
  await page.touchscreen.touchStart(a.x, a.y);
  await sleep(70);
  for (let i = 1; i <= steps; ++i) {
    await page.touchscreen.touchMove(a.x + (b.x - a.x) * i / steps, a.y + (b.y - a.y) * i / steps);
    await sleep(35);
  }
  await sleep(70);
  await page.touchscreen.touchEnd();
  await sleep(100);
}

async function tap(x, y) {
  const p = at(x, y);
  await page.touchscreen.touchStart(p.x, p.y);
  await sleep(100);
  await page.touchscreen.touchEnd();
}

// The canvas as the layout's 850 x 500 against the golden, in the page: both scaled with the
// browser's own filtering and softened by a pixel and a half, as the page rasterises text at
// device pixels and the golden at layout pixels, so glyph edges differ by design. Returns the
// mean difference per channel and the share of pixels off by more than a tenth.
async function compareWithGolden(png) {
  return page.evaluate(async (b64, box) => {
    const decode = async (src) => createImageBitmap(await (await fetch(src)).blob());
    const shot = await decode('data:image/png;base64,' + b64);
    const golden = await decode('/golden.png');
    const pixels = (img, sx, sy, sw, sh) => {
      const c = new OffscreenCanvas(850, 500);
      const g = c.getContext('2d');
      g.imageSmoothingQuality = 'high';
      g.filter = 'blur(1.5px)';
      g.drawImage(img, sx, sy, sw, sh, 0, 0, 850, 500);
      return g.getImageData(0, 0, 850, 500).data;
    };
    const d = window.devicePixelRatio;
    const a = pixels(shot, box.x * d, box.y * d, box.w * d, box.h * d);
    const b = pixels(golden, 0, 0, golden.width, golden.height);
    let sum = 0, off = 0;
    for (let i = 0; i < a.length; i += 4) {
      let worst = 0;
      for (let k = 0; k < 3; ++k) {
        const diff = Math.abs(a[i + k] - b[i + k]);
        sum += diff;
        worst = Math.max(worst, diff);
      }
      if (worst > 25) ++off;
    }
    return {mean: sum / (850 * 500 * 3), off: off / (850 * 500)};
  }, png.toString('base64'), {x: origin.x, y: origin.y, w: layout.w * cssScale, h: layout.h * cssScale});
}

const server = await serve();
// The simulator's seed, so the list's backdrop is the one its golden shows.
const url = `http://127.0.0.1:${server.address().port}/?seed=1`;
// The golden is the simulator's 15th frame.
const goldenFrame = 15;
const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'lirik-chromium-'));
const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
              '--disable-background-networking', '--disable-component-update', '--disable-sync',
              `--user-data-dir=${userDataDir}`];
if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
// The flags above are the whole headless set-up; puppeteer adds none of its own.
const browser = await puppeteer.launch({executablePath: chromium, headless: false, args,
                                        userDataDir});
let failed = false;
try {
  page = await browser.newPage();
  const log = [];
  page.on('console', (m) => log.push(`${m.type()}: ${m.text()}`));
  page.on('pageerror', (e) => log.push(`error: ${e.message}`));
  await page.emulate({
    viewport: phone,
    userAgent: 'Mozilla/5.0 (Linux; Android 14; Pixel 7) AppleWebKit/537.36 (KHTML, like Gecko) ' +
                   'Chrome/126.0 Mobile Safari/537.36',
  });

  await check('the list appears and matches the desktop golden', async () => {
    await page.goto(`${url}&frames=${goldenFrame}`, {waitUntil: 'load'});
    await waitFor('the list', (s) => s.screen === 'room_menu', 20000);
    await page.waitForFunction(() => Module.lirik.firstFrame, {timeout: 20000});
    figures.first_list_frame_ms = Math.round(await page.evaluate(() => Module.lirik.firstFrame));
    await waitFor(`frame ${goldenFrame}`, (s) => s.frame === goldenFrame, 5000);
    await sleep(300);
    const png = await page.screenshot({path: path.join(outDir, 'list.png')});
    const diff = await compareWithGolden(png);
    figures.golden_mean_difference = +diff.mean.toFixed(2);
    figures.golden_pixels_off = +diff.off.toFixed(4);
    expect(diff.mean < 2 && diff.off < 0.01,
           `differs from the golden: mean ${diff.mean.toFixed(2)}/255, ${(diff.off * 100).toFixed(2)} % of pixels off`);
  });

  await check('a touch drag moves the list', async () => {
    await page.goto(url, {waitUntil: 'load'});
    await waitFor('the list', (s) => s.screen === 'room_menu' && s.frame > 20, 20000);
    const before = (await status()).view_y;
    await drag({x: 425, y: 400}, {x: 425, y: 200});
    const s = await waitFor('the list moved', (t) => t.view_y > before + 50, 2000);
    expect(s.screen === 'room_menu', `left the list: ${s.screen}`);
  });

  await check('a tap on row 22 opens the player with the audio running', async () => {
    for (let i = 0; i < 4; ++i) await drag({x: 425, y: 470}, {x: 425, y: 30});
    await sleep(300);
    await tap(425, 125);
    const s = await waitFor('the player', (t) => t.screen === 'room3', 5000);
    expect(s.selected.includes(22), `row ${s.selected} opened, not row 22`);
    const r = await waitFor('the audio running', (t) => t.audio === 'running', 3000);
    await sleep(500);
    const later = await status();
    expect(later.audio_time > r.audio_time + 0.3, 'the audio clock does not advance');
  });

  await check('the readout advances one second per second of wall time', async () => {
    const a = await status();
    await sleep(3000);
    const b = await status();
    const rate = (b.clock - a.clock) / ((b.wall - a.wall) / 1000);
    figures.readout_seconds_per_second = +rate.toFixed(3);
    expect(b.paused === 0 && Math.abs(rate - 1) < 0.05, `readout ran at ${rate.toFixed(3)} s/s`);
    await page.screenshot({path: path.join(outDir, 'player_row22.png')});
    const cpuSeconds = Number(process.env.LIRIK_CPU_SECONDS || 0);
    if (cpuSeconds > 0) {
      const pid = browser.process().pid;
      const before = treeCpuSeconds(pid);
      await sleep(cpuSeconds * 1000);
      figures.browser_cpu_percent_of_a_core =
          +(100 * (treeCpuSeconds(pid) - before) / cpuSeconds).toFixed(1);
    }
  });

  await check('a hidden page stops the clock and the audio and a shown one resumes both', async () => {
    const setHidden = (hidden) => page.evaluate((h) => {
      Object.defineProperty(document, 'hidden', {configurable: true, get: () => h});
      Object.defineProperty(document, 'visibilityState', {configurable: true,
                                                          get: () => (h ? 'hidden' : 'visible')});
      document.dispatchEvent(new Event('visibilitychange'));
    }, hidden);
    await setHidden(true);
    const h1 = await waitFor('the audio suspended', (t) => t.hidden === 1 && t.audio === 'suspended', 2000);
    await sleep(1000);
    const h2 = await status();
    expect(h2.clock === h1.clock, `the clock ran on while hidden: ${h1.clock} -> ${h2.clock}`);
    expect(h2.frame === h1.frame, 'frames ran while hidden');
    expect(h2.audio_time - h1.audio_time < 0.05, 'the audio ran on while hidden');
    await setHidden(false);
    const s1 = await waitFor('the audio running again', (t) => t.hidden === 0 && t.audio === 'running', 2000);
    await sleep(1000);
    const s2 = await status();
    expect(s1.clock - h2.clock < 0.1, `the clock jumped on showing: ${h2.clock} -> ${s1.clock}`);
    expect(s2.clock > s1.clock + 0.8, `the clock did not resume: ${s1.clock} -> ${s2.clock}`);
    expect(s2.audio_time > s1.audio_time + 0.8, 'the audio did not resume');
  });

  await check("the browser's Back returns to the list", async () => {
    await Promise.race([page.goBack(), sleep(3000)]);
    const s = await waitFor('the list', (t) => t.screen === 'room_menu', 3000);
    expect(s.screen === 'room_menu', s.screen);
  });

  await check('once loaded the page opens with no network', async () => {
    await page.waitForFunction(async () => {
      const cache = await caches.open('lirik-v1');
      return (await cache.keys()).some((r) => r.url.endsWith('/lirik.data'));
    }, {timeout: 20000, polling: 200});
    await page.setOfflineMode(true);
    await page.reload({waitUntil: 'load'});
    await waitFor('the list offline', (t) => t.screen === 'room_menu', 20000);
    await page.setOfflineMode(false);
  });

  fs.writeFileSync(path.join(outDir, 'console.log'), log.join('\n') + '\n');
} catch (e) {
  console.log(`FAIL ${e.message}`);
  failed = true;
} finally {
  await browser.close();
  server.close();
  fs.rmSync(userDataDir, {recursive: true, force: true});
}

for (const f of ['lirik.wasm', 'lirik.js', 'lirik.data']) {
  const body = fs.readFileSync(path.join(pageDir, f));
  figures[`${f}_bytes`] = body.length;
  figures[`${f}_gzip_bytes`] = zlib.gzipSync(body, {level: 9}).length;
}
console.log(JSON.stringify(figures));
fs.writeFileSync(path.join(outDir, 'figures.json'), JSON.stringify(figures, null, 2) + '\n');
failed = failed || results.some((r) => !r.ok);
const passed = results.filter((r) => r.ok).length;
console.log(`browser: ${passed} passed, ${results.length - passed + (failed && passed === results.length ? 1 : 0)} failed`);
process.exit(failed ? 1 : 0);
