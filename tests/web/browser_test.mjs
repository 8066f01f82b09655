// The web build in Debian's Chromium, headless, as a phone in landscape with touch: a cold first
// visit on a slow mobile network shows the list in time without fetching a track, a song opened
// before its track is in plays at once and sounds with its clock, the list shows as on the
// desktop, a drag moves it, a tap opens a song that plays, the readout keeps time, a hidden page
// holds the clock and the sound, the browser's Back returns to the list, a track that fails to
// arrive leaves a silent song and a note and nothing in the cache, and after one full visit
// every song starts with no network.
// Usage: node browser_test.mjs PAGE_DIR GOLDEN_PNG OUT_DIR
// With LIRIK_CPU_SECONDS=N it also measures the CPU time of the browser's processes over N
// seconds of playback (a figure, never a check).
// The timed limits of a phone's first visit (the list within 3 s on the slow profile, the first
// sound within 0.6 s of the tap, the sound within 40 ms of the clock) are measured and printed
// with their limits, in figures.json too, never asserted: timings on a shared machine vary with
// its load. What does not depend on time (no track before the list, the bytes before it, the
// sound starting where the clock stands) is checked.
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
const phoneAgent = 'Mozilla/5.0 (Linux; Android 14; Pixel 7) AppleWebKit/537.36 (KHTML, like Gecko) ' +
                   'Chrome/126.0 Mobile Safari/537.36';
const layout = {w: 850, h: 500};
const cssScale = Math.min(phone.width / layout.w, phone.height / layout.h);
const origin = {x: (phone.width - layout.w * cssScale) / 2, y: (phone.height - layout.h * cssScale) / 2};
const at = (x, y) => ({x: origin.x + x * cssScale, y: origin.y + y * cssScale});

const types = {'.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
               '.data': 'application/octet-stream', '.webmanifest': 'application/manifest+json',
               '.svg': 'image/svg+xml', '.png': 'image/png', '.ogg': 'audio/ogg'};
// The page as a real server sends it (the brotli or gzipped copy where the build made one, the
// hashed files kept for good),
// with what a test needs of a network: tracks held back until released, cut short, or refused,
// and no network at all.
const net = {offline: false, holdTracks: false, released: [], cut: new Set(), refuse: new Set(),
             held: []};
function serve() {
  const sockets = new Set();
  const server = http.createServer((req, res) => {
    if (net.offline) return req.socket.destroy();
    const url = new URL(req.url, 'http://127.0.0.1');
    const file = url.pathname === '/golden.png'
                     ? goldenPng
                     : path.join(pageDir, url.pathname === '/' ? 'index.html' : path.normalize(url.pathname));
    if (!file.startsWith(pageDir) && file !== goldenPng) return res.writeHead(403).end();
    const track = url.pathname.startsWith('/tracks/') ? path.basename(file).split('.')[0] : null;
    if (track && net.refuse.has(track)) return res.writeHead(503).end();
    const taken = req.headers['accept-encoding'] || '';
    const coding = [['br', '.br'], ['gzip', '.gz']].find(
        ([c, suffix]) => new RegExp(`\\b${c}\\b`).test(taken) && fs.existsSync(file + suffix));
    fs.readFile(coding ? file + coding[1] : file, (err, body) => {
      if (err) return res.writeHead(404).end();
      const headers = {'Content-Type': types[path.extname(file)] || 'application/octet-stream',
                       'Content-Length': body.length,
                       'Cache-Control': /\.[0-9a-f]{12}\./.test(file) ? 'public, max-age=31536000, immutable'
                                                                      : 'no-cache'};
      if (coding) headers['Content-Encoding'] = coding[0];
      const send = () => {
        if (net.offline) return req.socket.destroy();
        res.writeHead(200, headers);
        if (track && net.cut.has(track)) {
          // Half the track, then the connection drops.
          res.write(body.subarray(0, body.length >> 1), () => setTimeout(() => req.socket.destroy(), 50));
          return;
        }
        res.end(body);
      };
      if (track && net.holdTracks && !net.released.includes(track)) net.held.push({track, send});
      else send();
    });
  });
  server.on('connection', (s) => { sockets.add(s); s.on('close', () => sockets.delete(s)); });
  server.releaseTrack = (track) => {
    net.released.push(track);
    for (const h of net.held.filter((x) => x.track === track)) h.send();
    net.held = net.held.filter((x) => x.track !== track);
  };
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
// Each timed limit with the figure this run reached: printed, never asserted.
const limits = {};
function measured(name, figure, limit) {
  figures[name] = figure;
  limits[name] = {figure, limit, reached: figure <= limit};
}
let page;

async function status(p = page) {
  return p.evaluate(() => {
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

async function waitFor(what, test, ms = 5000, p = page) {
  const end = Date.now() + ms;
  let s;
  while (Date.now() < end) {
    s = await status(p);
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

async function tap(x, y, on = page) {
  const p = at(x, y);
  await on.touchscreen.touchStart(p.x, p.y);
  await sleep(100);
  await on.touchscreen.touchEnd();
}

// Lighthouse's slow mobile profile: 1.6 Mbit/s down, 750 kbit/s up, 150 ms, the CPU 4x slower.
async function slowPhone(p) {
  const cdp = await p.createCDPSession();
  await cdp.send('Network.enable');
  await cdp.send('Network.emulateNetworkConditions', {offline: false, latency: 150,
                                                      downloadThroughput: 1.6e6 / 8,
                                                      uploadThroughput: 750e3 / 8});
  await cdp.send('Emulation.setCPUThrottlingRate', {rate: 4});
  return cdp;
}

// In the page: from the last tap to the frame whose status shows the song's voice sounding.
function untilSounding(p) {
  return p.evaluate(() => new Promise((resolve) => {
    const poll = () => {
      const s = JSON.parse(Module.lirik.status);
      if (s.sound >= 0) resolve(performance.now() - window.lastTap);
      else requestAnimationFrame(poll);
    };
    poll();
  }));
}

// In the page: how far the sound stands from the clock, sampled on animation frames for `ms`:
// the voice's place less what the output holds queued, against the readout's clock. The median
// and the worst.
function soundAgainstClock(p, ms) {
  return p.evaluate((ms) => new Promise((resolve) => {
    const ctx = Module.lirik.audioContext();
    const queued = (ctx.baseLatency || 0) + (ctx.outputLatency || 0);
    const offsets = [];
    const end = performance.now() + ms;
    const poll = () => {
      const s = JSON.parse(Module.lirik.status);
      if (s.sound >= 0 && s.paused === 0) offsets.push(s.sound - queued - s.clock);
      if (performance.now() < end) return requestAnimationFrame(poll);
      offsets.sort((a, b) => a - b);
      resolve({median: offsets[offsets.length >> 1], worst: Math.max(...offsets.map(Math.abs)),
               n: offsets.length, queued});
    };
    poll();
  }), ms);
}

const markTaps = () => document.addEventListener('touchend', () => { window.lastTap = performance.now(); },
                                                 true);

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
  await page.emulate({viewport: phone, userAgent: phoneAgent});
  await page.evaluateOnNewDocument(markTaps);

  // A fresh profile each: no cache, no service worker.
  const freshPage = async () => {
    const context = await browser.createBrowserContext();
    const p = await context.newPage();
    p.on('console', (m) => log.push(`${m.type()}: ${m.text()}`));
    p.on('pageerror', (e) => log.push(`error: ${e.message}`));
    await p.emulate({viewport: phone, userAgent: phoneAgent});
    await p.evaluateOnNewDocument(markTaps);
    return {p, context};
  };

  await check('a cold first visit on a slow network shows the list in time, fetching no track', async () => {
    const {p, context} = await freshPage();
    // Every fetch on the throttled network, none through the service worker.
    await p.setBypassServiceWorker(true);
    await slowPhone(p);
    await p.goto(`${url}`, {waitUntil: 'domcontentloaded', timeout: 60000});
    await p.waitForFunction(() => window.Module && Module.lirik && Module.lirik.firstFrame,
                            {timeout: 60000, polling: 50});
    const r = await p.evaluate(() => {
      const first = Module.lirik.firstFrame;
      const nav = performance.getEntriesByType('navigation')[0];
      const resources = performance.getEntriesByType('resource');
      const before = resources.filter((e) => e.responseEnd <= first);
      const early = (folder) => resources.filter((e) => e.name.includes(folder) && e.startTime < first)
                                         .length;
      return {first, frame: Module.lirik.firstFrameNumber,
              bytes: nav.transferSize + before.reduce((n, e) => n + e.transferSize, 0),
              tracks: early('/tracks/'), images: early('/images/')};
    });
    measured('slow_first_list_frame_ms', Math.round(r.first), 3000);
    figures.slow_bytes_before_first_list_frame = r.bytes;
    figures.first_list_frame_number = r.frame;
    expect(r.tracks === 0, `${r.tracks} tracks fetched before the first list frame`);
    expect(r.images === 0, `${r.images} images the list does not draw fetched before its first frame`);
    expect(r.bytes <= 2e6, `${r.bytes} bytes fetched before the first list frame`);
    // Frame 1 is the boot screen's, which presents the clear colour alone.
    expect(r.frame >= 2, `the first list frame counted at frame ${r.frame}, the boot screen's`);
    // The first row's song, its track fetched on the slow network only now.
    await waitFor('the list running', (t) => t.screen === 'room_menu' && t.frame > 20, 20000, p);
    await tap(200, 165, p);
    const opened = await waitFor('the player', (t) => t.screen === 'room3', 3000, p);
    expect(opened.selected.includes(1), `row ${opened.selected} opened, not row 1`);
    measured('slow_tap_to_first_sound_ms', Math.round(await untilSounding(p)), 600);
    const sync = await soundAgainstClock(p, 3000);
    measured('slow_sound_minus_clock_median_ms', Math.abs(Math.round(sync.median * 1000)), 40);
    figures.slow_sound_minus_clock_worst_ms = Math.round(sync.worst * 1000);
    figures.output_queue_ms = Math.round(sync.queued * 1000);
    await context.close();
  });

  await check('a song opened before its track is in plays at once, then sounds with its clock', async () => {
    const {p, context} = await freshPage();
    await p.setBypassServiceWorker(true);
    net.holdTracks = true;
    await p.goto(url, {waitUntil: 'load'});
    await waitFor('the list', (t) => t.screen === 'room_menu' && t.frame > 20, 20000, p);
    await tap(200, 243, p);
    const opened = await waitFor('the player', (t) => t.screen === 'room3', 1000, p);
    expect(opened.selected.includes(2), `row ${opened.selected} opened, not row 2`);
    await sleep(1500);
    const waiting = await status(p);
    expect(waiting.screen === 'room3' && waiting.clock > 1, `the clock did not run: ${waiting.clock}`);
    expect(waiting.sound < 0 && waiting.silent === 1, 'sounding before its track came');
    expect((await p.$eval('#sound', (e) => e.textContent)).includes('on its way'), 'no note while waiting');
    server.releaseTrack('sound11');
    const s = await waitFor('the sound', (t) => t.sound >= 0, 3000, p);
    // It starts where the clock stands, not at the track's start.
    expect(Math.abs(s.sound - s.clock) < 0.2, `started at ${s.sound} with the clock at ${s.clock}`);
    const sync = await soundAgainstClock(p, 2000);
    figures.held_sound_minus_clock_median_ms = Math.round(sync.median * 1000);
    expect(sync.worst < 0.1, `the sound strayed ${Math.round(sync.worst * 1000)} ms from the clock`);
    expect((await p.$eval('#sound', (e) => e.textContent)) === '', 'the note stayed');
    net.holdTracks = false;
    await context.close();
  });

  await check('a track that fails to arrive leaves a silent song, a note, and nothing cached', async () => {
    const {p, context} = await freshPage();
    await p.setBypassServiceWorker(true);
    net.cut.add('sound12');
    await p.goto(url, {waitUntil: 'load'});
    await waitFor('the list', (t) => t.screen === 'room_menu' && t.frame > 20, 20000, p);
    await tap(200, 321, p);
    await waitFor('the player', (t) => t.screen === 'room3', 1000, p);
    await p.waitForFunction(() => document.getElementById('sound').textContent.includes('could not'),
                            {timeout: 5000}).catch(async (e) => {
      throw new Error(`no note: ${JSON.stringify((await p.evaluate(() => Module.lirikTracks.states())).sound12)}`);
    });
    const a = await status(p);
    await sleep(1000);
    const b = await status(p);
    expect(b.screen === 'room3' && b.clock > a.clock + 0.8, 'the clock stopped');
    expect(b.sound < 0 && b.silent === 1, 'a voice sounds over bytes that were cut');
    const cached = await p.evaluate(async () => {
      const url = JSON.parse(document.getElementById('lirik-config').textContent).tracks.sound12.url;
      return !!(await caches.match(url));
    });
    expect(!cached, 'the cut track is in the cache');
    // The next visit to the song asks for it again (the list's interstitial covers the rows on
    // the way back, so the ask is made as the song's play makes it), and this time it is kept.
    net.cut.delete('sound12');
    await Promise.race([p.goBack(), sleep(2000)]);
    await waitFor('the list', (t) => t.screen === 'room_menu', 3000, p);
    const kept = await p.evaluate(async () => {
      Module.lirikTracks.want('sound12');
      const url = JSON.parse(document.getElementById('lirik-config').textContent).tracks.sound12.url;
      const end = performance.now() + 5000;
      while (performance.now() < end) {
        if (Module.lirikTracks.arrival('sound12')[0] === 2 && (await caches.match(url))) return true;
        await new Promise((r) => setTimeout(r, 100));
      }
      return false;
    });
    expect(kept, 'the track did not come whole on the next ask');
    await context.close();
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

  await check('Chromium finds the page installable', async () => {
    const cdp = await page.createCDPSession();
    const {installabilityErrors} = await cdp.send('Page.getInstallabilityErrors');
    figures.installability_errors = installabilityErrors.length;
    expect(installabilityErrors.length === 0,
           installabilityErrors.map((e) => e.errorId).join(', '));
    await cdp.detach();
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
    // The player's own images came after the list showed, over their clear stand-ins.
    await page.waitForFunction(() => Module.lirikImages.done, {timeout: 5000, polling: 100});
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
    const shown = Date.now();
    await setHidden(false);
    const s1 = await waitFor('the audio running again', (t) => t.hidden === 0 && t.audio === 'running', 2000);
    await sleep(1000);
    const s2 = await status();
    // The clock goes on from where it stopped: by no more than the time since the page showed
    // (the poll waits that long on a loaded machine) and a frame or two; one that had counted the
    // hidden second would be a second ahead.
    const since = (Date.now() - shown) / 1000;
    expect(s1.clock - h2.clock < since + 0.1,
           `the clock jumped on showing: ${h2.clock} -> ${s1.clock} within ${since.toFixed(2)} s`);
    expect(s2.clock > s1.clock + 0.8, `the clock did not resume: ${s1.clock} -> ${s2.clock}`);
    expect(s2.audio_time > s1.audio_time + 0.8, 'the audio did not resume');
  });

  await check("the browser's Back returns to the list", async () => {
    await Promise.race([page.goBack(), sleep(3000)]);
    const s = await waitFor('the list', (t) => t.screen === 'room_menu', 3000);
    expect(s.screen === 'room_menu', s.screen);
  });

  await check('after one full visit every song starts with no network', async () => {
    // Every track in the cache, fetched in the background one at a time.
    const t0 = Date.now();
    await page.waitForFunction(async () => {
      const config = JSON.parse(document.getElementById('lirik-config').textContent);
      const cache = await caches.open('lirik-v2');
      const keys = new Set((await cache.keys()).map((r) => new URL(r.url).pathname.slice(1)));
      return [...Object.values(config.files), ...config.shell, ...Object.values(config.tracks).map((t) => t.url)]
          .every((u) => keys.has(u));
    }, {timeout: 60000, polling: 250}).catch(async () => {
      const missing = await page.evaluate(async () => {
        const config = JSON.parse(document.getElementById('lirik-config').textContent);
        const cache = await caches.open('lirik-v2');
        const keys = new Set((await cache.keys()).map((r) => new URL(r.url).pathname.slice(1)));
        return [...Object.values(config.files), ...config.shell, ...Object.values(config.tracks).map((t) => t.url)]
            .filter((u) => !keys.has(u));
      });
      throw new Error(`not cached: ${missing.join(' ')}`);
    });
    figures.background_cached_everything_s = +((Date.now() - t0) / 1000).toFixed(1);
    net.offline = true;
    await page.setOfflineMode(true);
    await page.reload({waitUntil: 'load'});
    await waitFor('the list offline', (t) => t.screen === 'room_menu' && t.frame > 20, 20000);
    // Each song's track comes whole into the app's file system, as a tap would bring it...
    const states = await page.evaluate(async () => {
      const config = JSON.parse(document.getElementById('lirik-config').textContent);
      for (const name of config.order) Module.lirikTracks.want(name);
      const end = performance.now() + 20000;
      while (performance.now() < end) {
        const all = config.order.map((n) => Module.lirikTracks.arrival(n)[0]);
        if (all.every((x) => x === 2)) return all;
        await new Promise((r) => setTimeout(r, 100));
      }
      return config.order.map((n) => Module.lirikTracks.arrival(n)[0]);
    });
    expect(states.every((x) => x === 2), `tracks not whole offline: ${JSON.stringify(states)}`);
    // ...and a tapped song sounds.
    await tap(200, 165);
    await waitFor('a song sounding offline', (t) => t.screen === 'room3' && t.sound >= 0, 5000);
    await page.setOfflineMode(false);
    net.offline = false;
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

for (const f of fs.readdirSync(pageDir).filter((n) => /^lirik\.[0-9a-f]{12}\.(wasm|js|data)$/.test(n))) {
  const body = fs.readFileSync(path.join(pageDir, f));
  const kind = f.split('.').pop();
  figures[`lirik.${kind}_bytes`] = body.length;
  figures[`lirik.${kind}_gzip_bytes`] = zlib.gzipSync(body, {level: 9}).length;
  const br = path.join(pageDir, f + '.br');
  if (fs.existsSync(br)) figures[`lirik.${kind}_brotli_bytes`] = fs.statSync(br).size;
}
for (const [name, l] of Object.entries(limits)) {
  console.log(`${l.reached ? 'met ' : 'MISS'} ${name} ${l.figure} (limit ${l.limit}; measured, not asserted)`);
}
figures.limits = limits;
console.log(JSON.stringify(figures));
fs.writeFileSync(path.join(outDir, 'figures.json'), JSON.stringify(figures, null, 2) + '\n');
failed = failed || results.some((r) => !r.ok);
const passed = results.filter((r) => r.ok).length;
console.log(`browser: ${passed} passed, ${results.length - passed + (failed && passed === results.length ? 1 : 0)} failed`);
process.exit(failed ? 1 : 0);
