// The web build in Debian's Chromium, headless, as a phone in landscape with touch, where audio may
// start only after a gesture: a cold first visit on a slow mobile network shows the list in time
// without fetching a track, a song opened before its track is in plays at once and sounds with its
// clock, a song opened before the code's second part is in plays, the list shows as on the desktop,
// a drag moves it, a tap opens a song that plays and unlocks the sound, the readout keeps time, the
// page's thread blocked for 200 ms leaves no gap in the sound and blocked for 600 ms leaves the
// sound on the clock, the screen stays on while a song plays, the lock screen shows the song and
// pauses it as the on-screen key does, a page hidden behind another tab holds the clock and the
// sound, a reload in the player leaves the history as a first visit has it, the browser's Back
// returns to the list, a track that fails to arrive leaves a silent song and a note and nothing in
// the cache, an installed page on a phone without a Back shows one of its own, portrait asks to
// turn the phone, after one full visit every song starts with the server stopped and the storage is
// asked to stay, and Back on the list closes the app, which a tap opens again.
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

import {gpuOnTheCpu, phone, slowPhone} from '../../scripts/web/chromium.mjs';

const [pageDir, goldenPng, outDir] = process.argv.slice(2);
if (!pageDir || !goldenPng || !outDir) {
  console.error('usage: node browser_test.mjs PAGE_DIR GOLDEN_PNG OUT_DIR');
  process.exit(2);
}
const chromium = process.env.CHROMIUM || '/usr/bin/chromium';
fs.mkdirSync(outDir, {recursive: true});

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
// with what a test needs of a network: tracks held back until released, cut short, or refused;
// and the server stopped altogether, for a start with no network.
const net = {holdTracks: false, released: [], cut: new Set(), refuse: new Set(), held: [],
             // Holds the first ask for the code's second part, until released; later asks are
             // answered.
             holdLater: false, laterAsks: 0,
             // What the next asks for the pack meet: 'cut' (half of it, then the connection
             // drops) or 'damaged' (whole, uncompressed, one byte changed); and the asks so far.
             packFaults: [], packAsks: 0};
function serve() {
  const sockets = new Set();
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    const file = url.pathname === '/golden.png'
                     ? goldenPng
                     : path.join(pageDir, url.pathname === '/' ? 'index.html' : path.normalize(url.pathname));
    if (!file.startsWith(pageDir) && file !== goldenPng) return res.writeHead(403).end();
    const track = url.pathname.startsWith('/tracks/') ? path.basename(file).split('.')[0] : null;
    const pack = /^\/lirik\.[0-9a-f]{12}\.data$/.test(url.pathname);
    if (pack) ++net.packAsks;
    const later = /^\/lirik-later\.[0-9a-f]{12}\.wasm$/.test(url.pathname);
    if (later) ++net.laterAsks;
    const holdLater = later && net.holdLater && net.laterAsks === 1;
    const fault = pack ? net.packFaults.shift() : undefined;
    if (track && net.refuse.has(track)) return res.writeHead(503).end();
    const taken = req.headers['accept-encoding'] || '';
    const coding = [['br', '.br'], ['gzip', '.gz']].find(
        ([c, suffix]) => new RegExp(`\\b${c}\\b`).test(taken) && fs.existsSync(file + suffix));
    fs.readFile(coding && fault !== 'damaged' ? file + coding[1] : file, (err, body) => {
      if (err) return res.writeHead(404).end();
      const headers = {'Content-Type': types[path.extname(file)] || 'application/octet-stream',
                       'Content-Length': body.length,
                       'Cache-Control': /\.[0-9a-f]{12}\./.test(file) ? 'public, max-age=31536000, immutable'
                                                                      : 'no-cache'};
      if (coding && fault !== 'damaged') headers['Content-Encoding'] = coding[0];
      const send = () => {
        res.writeHead(200, headers);
        if (fault === 'damaged') {
          const bad = Buffer.from(body);
          bad[bad.length >> 1] ^= 0xff;
          return res.end(bad);
        }
        if (fault === 'cut' || (track && net.cut.has(track))) {
          // Half the file, then the connection drops.
          res.write(body.subarray(0, body.length >> 1), () => setTimeout(() => req.socket.destroy(), 50));
          return;
        }
        res.end(body);
      };
      if (track && net.holdTracks && !net.released.includes(track)) net.held.push({track, send});
      else if (holdLater) net.held.push({track: 'later', send});
      else send();
    });
  });
  server.on('connection', (s) => { sockets.add(s); s.on('close', () => sockets.delete(s)); });
  // Stops listening and drops every open connection; start() listens again on the same port.
  server.stop = () => new Promise((resolve) => {
    if (!server.listening) return resolve();
    server.close(() => resolve());
    for (const s of sockets) s.destroy();
  });
  server.start = () => new Promise((resolve) => {
    if (server.listening) return resolve();
    server.listen(server.port, '127.0.0.1', resolve);
  });
  server.releaseTrack = (track) => {
    net.released.push(track);
    for (const h of net.held.filter((x) => x.track === track)) h.send();
    net.held = net.held.filter((x) => x.track !== track);
  };
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => {
    server.port = server.address().port;
    resolve(server);
  }));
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

// In the page without a user gesture: puppeteer's own evaluate counts as one, and would let
// the page start its audio without a tap.
const sessions = new WeakMap();
async function quietly(p, expression) {
  if (!sessions.has(p)) sessions.set(p, await p.createCDPSession());
  const r = await sessions.get(p).send('Runtime.evaluate', {expression, returnByValue: true,
                                                             awaitPromise: true});
  if (r.exceptionDetails) throw new Error(r.exceptionDetails.text);
  return r.result.value;
}

async function status(p = page) {
  return quietly(p, `(() => {
    const l = window.Module && Module.lirik;
    if (!l || !l.status) return null;
    const s = JSON.parse(l.status);
    const ctx = l.audioContext();
    s.audio = ctx ? ctx.state : 'none';
    s.audio_time = ctx ? ctx.currentTime : 0;
    s.wall = performance.now();
    s.wake_locks = window.probe ? probe.wakeLocks : 0;
    s.ended = !!l.ended;
    return s;
  })()`);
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
// the voice's place as heard (the page takes off what the output holds queued, as the browser
// says it), against the readout's clock. The median and the worst; whether the page's figure
// for the queue is the browser's.
function soundAgainstClock(p, ms) {
  return p.evaluate((ms) => new Promise((resolve) => {
    const ctx = Module.lirik.audioContext();
    const queued = (ctx.baseLatency || 0) + (ctx.outputLatency || 0);
    const held = Module.lirikSound.held();
    const offsets = [];
    const end = performance.now() + ms;
    const poll = () => {
      const s = JSON.parse(Module.lirik.status);
      if (s.sound >= 0 && s.paused === 0) offsets.push(s.sound - s.clock);
      if (performance.now() < end) return requestAnimationFrame(poll);
      offsets.sort((a, b) => a - b);
      resolve({median: offsets[offsets.length >> 1], worst: Math.max(...offsets.map(Math.abs)),
               n: offsets.length, queued,
               heldIsTheBrowsers: held === Math.round(queued * ctx.sampleRate)});
    };
    poll();
  }), ms);
}

// What the test sees of the page from outside it, installed before the page's own scripts: the
// last tap; what the sound output plays, heard by a worklet of the test's own beside whatever
// the page connects to the speakers, where a gap is a run of silent frames or a block of frames
// heard before (an output on the page's thread plays its last buffer again while the thread is
// blocked); the screen wake locks held; the lock screen's actions; and each ask for storage
// that stays.
const probeInit = () => {
  document.addEventListener('touchend', () => { window.lastTap = performance.now(); }, true);
  const probe = (window.probe = {wakeLocks: 0, actions: {}, persistAsked: 0, ear: null,
                                 gapFrames: 0, frames: 0});
  const ear = `registerProcessor('probe-ear', class extends AudioWorkletProcessor {
    constructor() {
      super();
      this.zeros = 0; this.gap = 0; this.frames = 0; this.n = 0; this.heard = [];
      this.port.onmessage = () => { this.gap = 0; this.frames = 0; };
    }
    process(inputs) {
      const l = inputs[0][0], r = inputs[0][1] || l;
      const n = l ? l.length : 128;
      let silent = true;
      for (let i = 0; i < n; ++i) {
        if (!l || (l[i] === 0 && r[i] === 0)) {
          if (++this.zeros === 64) this.gap += 64; else if (this.zeros > 64) this.gap++;
        } else {
          this.zeros = 0;
          silent = false;
        }
      }
      if (!silent) {
        const key = Array.prototype.join.call(l.subarray(0, 32));
        if (this.heard.includes(key)) this.gap += n;
        this.heard.push(key);
        if (this.heard.length > 64) this.heard.shift();
      }
      this.frames += n;
      if (++this.n % 4 === 0) this.port.postMessage([this.gap, this.frames]);
      return true;
    }
  });`;
  const earUrl = URL.createObjectURL(new Blob([ear], {type: 'text/javascript'}));
  const connect = AudioNode.prototype.connect;
  AudioNode.prototype.connect = function (to, ...rest) {
    const out = connect.call(this, to, ...rest);
    if (to instanceof AudioDestinationNode && !probe.ear) {
      probe.ear = 'coming';
      const from = this;
      from.context.audioWorklet.addModule(earUrl).then(() => {
        const node = new AudioWorkletNode(from.context, 'probe-ear', {numberOfInputs: 1,
                                                                      numberOfOutputs: 0});
        connect.call(from, node);
        node.port.onmessage = (e) => { [probe.gapFrames, probe.frames] = e.data; };
        probe.ear = node;
      });
    }
    return out;
  };
  if (navigator.wakeLock) {
    const request = navigator.wakeLock.request.bind(navigator.wakeLock);
    navigator.wakeLock.request = async (type) => {
      const lock = await request(type);
      probe.wakeLocks++;
      lock.addEventListener('release', () => probe.wakeLocks--);
      return lock;
    };
  }
  if (navigator.mediaSession) {
    const set = navigator.mediaSession.setActionHandler.bind(navigator.mediaSession);
    navigator.mediaSession.setActionHandler = (action, handler) => {
      probe.actions[action] = handler;
      set(action, handler);
    };
  }
  if (navigator.storage && navigator.storage.persist) {
    const persist = navigator.storage.persist.bind(navigator.storage);
    navigator.storage.persist = () => {
      probe.persistAsked++;
      return persist();
    };
  }
};

// The page's thread busy for `ms`, as a phone's garbage collection or a long task keeps it.
const block = (p, ms) => quietly(p, `(() => {
  const end = performance.now() + ${ms};
  while (performance.now() < end);
})()`);

// Frames of silence in runs the output's own pauses never make, over `ms` from now.
async function gapOver(p, ms, during = async () => {}) {
  await quietly(p, 'probe.ear && probe.ear.port && probe.ear.port.postMessage(0)');
  await sleep(50);
  const start = await quietly(p, '[probe.gapFrames, probe.frames]');
  await during();
  await sleep(ms);
  const end = await quietly(p, '[probe.gapFrames, probe.frames]');
  return {gap: end[0] - start[0], frames: end[1] - start[1]};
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
const plainUrl = `http://127.0.0.1:${server.address().port}/`;
// The golden is the simulator's 15th frame.
const goldenFrame = 15;
const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'lirik-chromium-'));
// Audio may start only after a gesture, as on a phone; headless Chromium allows it at once.
const args = ['--headless', ...gpuOnTheCpu, '--disable-quic', '--no-first-run',
              '--disable-background-networking', '--disable-component-update', '--disable-sync',
              '--autoplay-policy=document-user-activation-required', `--user-data-dir=${userDataDir}`];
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
  await page.evaluateOnNewDocument(probeInit);
  // A phone's browser is running when its user opens the page, its GPU long started: the first
  // visit below is cold in its cache, not in the browser's own start.
  await page.goto('data:text/html,<p>Lirik</p>');
  await sleep(1000);

  // A fresh profile each: no cache, no service worker.
  const freshPage = async () => {
    const context = await browser.createBrowserContext();
    const p = await context.newPage();
    p.on('console', (m) => log.push(`${m.type()}: ${m.text()}`));
    p.on('pageerror', (e) => log.push(`error: ${e.message}`));
    await p.emulate({viewport: phone, userAgent: phoneAgent});
    await p.evaluateOnNewDocument(probeInit);
    return {p, context};
  };

  await check('a cold first visit on a slow network shows the list in time, fetching no track, and a tap unlocks the sound', async () => {
    const {p, context} = await freshPage();
    // Every fetch on the throttled network, none through the service worker.
    await p.setBypassServiceWorker(true);
    await slowPhone(p);
    // A user's address: no seed, so the page draws the list's backdrop itself.
    await p.goto(plainUrl, {waitUntil: 'domcontentloaded', timeout: 60000});
    // Nothing here may count as a gesture: the sound must wait for the tap.
    const end = Date.now() + 60000;
    while (!(await quietly(p, '!!(window.Module && Module.lirik && Module.lirik.firstFrame)'))) {
      if (Date.now() > end) throw new Error('no first list frame within 60 s');
      await sleep(50);
    }
    const r = await quietly(p, `(() => {
      const first = Module.lirik.firstFrame;
      const nav = performance.getEntriesByType('navigation')[0];
      const resources = performance.getEntriesByType('resource');
      const before = resources.filter((e) => e.responseEnd <= first);
      const early = (folder) => resources.filter((e) => e.name.includes(folder) && e.startTime < first)
                                         .map((e) => new URL(e.name).pathname.slice(1));
      const config = JSON.parse(document.getElementById('lirik-config').textContent);
      const url = (file) => config.later[file].url;
      return {first, frame: Module.lirik.firstFrameNumber,
              bytes: nav.transferSize + before.reduce((n, e) => n + e.transferSize, 0),
              tracks: early('/tracks/').length, images: early('/images/'),
              wanted: Module.lirikImages.wanted.map(url),
              picked: Module.lirikImages.picked.map(url),
              // The band over the picked backdrop is the frame the first list frame draws.
              paired: config.listBackdrops.indexOf(Module.lirikImages.picked[0]) ===
                      config.listBands.indexOf(Module.lirikImages.picked[1]),
              // When each part of the first frame's bytes came (ms from the navigation).
              arrivals: Object.fromEntries(resources.filter((e) => e.responseEnd <= first).map(
                  (e) => [new URL(e.name).pathname.slice(1).replace(/\\.[0-9a-f]{12}\\./, '.'),
                          [Math.round(e.startTime), Math.round(e.responseEnd)]])),
              backdrops: Object.keys(config.later).filter((f) => /^background(?!0\\.)/.test(f)).map(url)};
    })()`);
    measured('slow_first_list_frame_ms', Math.round(r.first), 3000);
    figures.slow_bytes_before_first_list_frame = r.bytes;
    figures.first_list_frame_number = r.frame;
    figures.slow_arrivals_ms = r.arrivals;
    expect(r.tracks === 0, `${r.tracks} tracks fetched before the first list frame`);
    // Of the images that come after the pack, only the list's backdrop, one of seven, and the
    // header band over it: the ones the page picked, which the first list frame drew without
    // asking for another.
    expect(r.picked.length === 2 && r.backdrops.includes(r.picked[0]) && r.paired,
           `the page picked ${r.picked.join(' ')}, not a list backdrop and its band`);
    expect(r.wanted.every((w) => r.picked.includes(w)),
           `the first list frame asked for ${r.wanted.join(' ')}, the page picked ${r.picked.join(' ')}`);
    expect(r.images.length === 2 && r.images.every((i) => r.picked.includes(i)),
           `images fetched before the first list frame: ${r.images.join(' ') || 'none'}`);
    expect(r.bytes <= 2e6, `${r.bytes} bytes fetched before the first list frame`);
    // Frame 1 is the boot screen's, which presents the clear colour alone.
    expect(r.frame >= 2, `the first list frame counted at frame ${r.frame}, the boot screen's`);
    // The first row's song, its track fetched on the slow network only now.
    const list = await waitFor('the list running', (t) => t.screen === 'room_menu' && t.frame > 20, 20000, p);
    expect(list.audio !== 'running', 'the sound started before any gesture');
    await tap(200, 165, p);
    const opened = await waitFor('the player', (t) => t.screen === 'room3', 3000, p);
    expect(opened.selected.includes(1), `row ${opened.selected} opened, not row 1`);
    await waitFor('the sound unlocked by the tap', (t) => t.audio === 'running', 3000, p);
    measured('slow_tap_to_first_sound_ms', Math.round(await untilSounding(p)), 600);
    // The code's second part came once the list's pack was in and was in place before the tap:
    // none of its functions had to fetch it at once.
    const later = await quietly(p, 'Module.lirikLater || null');
    expect(later, 'the page fetched its code whole, not cut in two');
    expect(later.placed > 0 && later.early === 0,
           `${later.early} calls into the code's second part before it was in place`);
    figures.slow_later_code_in_place_ms = Math.round(later.placed);
    const sync = await soundAgainstClock(p, 3000);
    measured('slow_sound_minus_clock_median_ms', Math.abs(Math.round(sync.median * 1000)), 40);
    figures.slow_sound_minus_clock_worst_ms = Math.round(sync.worst * 1000);
    figures.output_queue_ms = Math.round(sync.queued * 1000);
    expect(sync.heldIsTheBrowsers, `the page took ${sync.queued} s of queue for another figure`);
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

  await check('a tap before the code\'s second part is in opens the song, which plays', async () => {
    const {p, context} = await freshPage();
    await p.setBypassServiceWorker(true);
    net.holdLater = true;
    net.laterAsks = 0;
    await p.goto(url, {waitUntil: 'load'});
    await waitFor('the list', (t) => t.screen === 'room_menu' && t.frame > 20, 20000, p);
    expect((await quietly(p, 'Module.lirikLater.placed')) === 0, 'the second part came anyway');
    await tap(200, 165, p);
    const opened = await waitFor('the player', (t) => t.screen === 'room3', 3000, p);
    expect(opened.selected.includes(1), `row ${opened.selected} opened, not row 1`);
    await waitFor('the sound', (t) => t.sound >= 0 && t.clock > 1, 5000, p);
    const later = await quietly(p, 'Module.lirikLater');
    // (the service worker, installed meanwhile, asks for it as well)
    expect(later.early > 0 && later.placed > 0 && net.laterAsks >= 2,
           `stand-ins ${later.early}, in place at ${later.placed}, asked ${net.laterAsks} times`);
    net.holdLater = false;
    server.releaseTrack('later');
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

  await check('a pack cut short, then one damaged on its way, is asked for again until it comes whole', async () => {
    const {p, context} = await freshPage();
    await p.setBypassServiceWorker(true);
    const asked = net.packAsks;
    net.packFaults = ['cut', 'damaged'];
    await p.goto(url, {waitUntil: 'load'});
    await waitFor('the list', (t) => t.screen === 'room_menu' && t.frame > 20, 30000, p);
    expect(net.packAsks - asked === 3, `the pack asked for ${net.packAsks - asked} times, not 3`);
    net.packFaults = [];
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
    // A phone with a Back of its own needs none from the page.
    expect(await page.$eval('#back', (e) => e.hidden).catch(() => true), 'a Back control on a phone that has one');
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

  // Waits, if need be, until the song's periodic resync is `frames` frames or more away: a
  // measurement of the sound (its gaps, or its offset from the clock) across one would see the
  // resync, not the fault.
  // The song has run unpaused since it opened, so its player frame follows from the clock.
  const clearOfResync = async (frames) => {
    const at = Math.round((await status()).clock / (2 * 0.01667)) + 1;
    let next = 200;
    while (next <= at) next += 400;
    if (next - at < frames) await sleep(((next - at) + 10) * 1000 / 30);
  };

  await check("the page's thread blocked for 200 ms leaves no gap in the sound", async () => {
    await clearOfResync(60);
    const steady = await gapOver(page, 400);
    expect(steady.frames > 0, 'nothing heard from the output');
    expect(steady.gap === 0, `${steady.gap} silent frames while the song played unblocked`);
    const blocked = await gapOver(page, 500, () => block(page, 200));
    figures.gap_frames_after_200_ms_block = blocked.gap;
    expect(blocked.gap === 0, `a gap of ${blocked.gap} frames (${Math.round(blocked.gap / 22.05)} ms at 22050 Hz)`);
  });

  await check("after the page's thread blocked for 600 ms the sound is on the clock", async () => {
    const offsets = {};
    for (const ms of [200, 600, 2000]) {
      await clearOfResync(50);
      await block(page, ms);
      await sleep(300);
      const sync = await soundAgainstClock(page, 1000);
      offsets[ms] = sync.median;
      figures[`sound_minus_clock_after_${ms}_ms_block_ms`] = Math.round(sync.median * 1000);
    }
    expect(Math.abs(offsets[600]) < 0.1,
           `the sound ran ${Math.round(offsets[600] * 1000)} ms from the clock after a 600 ms block`);
  });

  const tapKey = () => tap(800, 450);
  // Closes the house card if a pause brought it up: a tap beside its message.
  const closeCard = async () => {
    await sleep(300);
    if ((await status()).covered) {
      await tap(90, 470);
      await waitFor('the card closed', (t) => t.covered === 0, 2000);
    }
  };

  await check('the screen stays on while a song plays, not while it is paused', async () => {
    await waitFor('a wake lock while playing', (t) => t.wake_locks === 1, 2000);
    await tapKey();
    await waitFor('paused', (t) => t.paused === 1, 2000);
    await waitFor('the wake lock released on pause', (t) => t.wake_locks === 0, 2000);
    await closeCard();
    await tapKey();
    await waitFor('playing again', (t) => t.paused === 0, 2000);
    await waitFor('a wake lock again', (t) => t.wake_locks === 1, 2000);
  });

  await check('the lock screen shows the song, and its play and pause toggle as the on-screen key does', async () => {
    const row = fs.readFileSync(new URL('../../content/slots/22/row.txt', import.meta.url), 'utf8').trim();
    const meta = await page.evaluate(() => {
      const m = navigator.mediaSession.metadata;
      return m ? {title: m.title, artist: m.artist, state: navigator.mediaSession.playbackState} : null;
    });
    expect(meta && meta.title === row && meta.artist === '' && meta.state === 'playing',
           `the lock screen shows ${JSON.stringify(meta)} for the row "${row}"`);
    const act = (name) => quietly(page, `probe.actions.${name} && (probe.actions.${name}({action: '${name}'}), true)`);
    expect(await act('pause'), 'no pause action');
    await waitFor('paused from the lock screen', (t) => t.paused === 1, 2000);
    await closeCard();
    // Pause on a paused song leaves it paused; play resumes it.
    await act('pause');
    await sleep(300);
    expect((await status()).paused === 1, 'a second pause resumed the song');
    expect(await page.evaluate(() => navigator.mediaSession.playbackState) === 'paused', 'the lock screen says it plays');
    expect(await act('play'), 'no play action');
    await waitFor('playing from the lock screen', (t) => t.paused === 0, 2000);
  });

  await check('a page hidden behind another tab holds the clock, the audio and the wake lock, and goes on shown', async () => {
    const other = await browser.newPage();
    await other.bringToFront();
    const h1 = await waitFor('the audio suspended', (t) => t.hidden === 1 && t.audio === 'suspended', 2000);
    await sleep(1000);
    const h2 = await status();
    expect(h2.clock === h1.clock, `the clock ran on while hidden: ${h1.clock} -> ${h2.clock}`);
    expect(h2.frame === h1.frame, 'frames ran while hidden');
    expect(h2.audio_time - h1.audio_time < 0.05, 'the audio ran on while hidden');
    expect(h2.wake_locks === 0, 'the screen kept on while hidden');
    const shown = Date.now();
    await page.bringToFront();
    await other.close();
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
    expect(s2.wake_locks === 1, 'no wake lock once shown again');
  });

  await check("the browser's Back returns to the list", async () => {
    await Promise.race([page.goBack(), sleep(3000)]);
    const s = await waitFor('the list', (t) => t.screen === 'room_menu', 3000);
    expect(s.screen === 'room_menu', s.screen);
    await waitFor('no wake lock on the list', (t) => t.wake_locks === 0, 2000);
  });

  await check('after a reload in the player, Back returns to the list and then leaves the page', async () => {
    await closeCard();
    for (let i = 0; i < 4; ++i) await drag({x: 425, y: 30}, {x: 425, y: 470});
    await sleep(300);
    await tap(200, 165);
    await waitFor('the player', (t) => t.screen === 'room3', 5000);
    await page.reload({waitUntil: 'load'});
    await waitFor('the list after the reload', (t) => t.screen === 'room_menu' && t.frame > 20, 20000);
    await closeCard();
    await tap(200, 165);
    await waitFor('the player again', (t) => t.screen === 'room3', 5000);
    await Promise.race([page.goBack(), sleep(3000)]);
    await waitFor('the list after Back', (t) => t.screen === 'room_menu', 3000);
    await sleep(300);
    // Back on the list leaves the page, as on a first visit: no entry of ours is left over.
    await quietly(page, 'window.stillHere = true');
    await Promise.race([page.goBack(), sleep(3000)]);
    await sleep(300);
    expect(!(await quietly(page, '!!window.stillHere').catch(() => false)),
           `Back on the list stayed on the page (${page.url()})`);
    await page.goto(url, {waitUntil: 'load'});
    await waitFor('the list again', (t) => t.screen === 'room_menu' && t.frame > 20, 20000);
  });

  await check('an installed page on a phone without a Back shows one of its own, and portrait asks to turn the phone', async () => {
    // An iPhone's installed page: no browser around it, no system Back.
    const p = await browser.newPage();
    p.on('pageerror', (e) => log.push(`error: ${e.message}`));
    await p.emulate({viewport: phone,
                     userAgent: 'Mozilla/5.0 (iPhone; CPU iPhone OS 17_5 like Mac OS X) AppleWebKit/605.1.15 ' +
                                '(KHTML, like Gecko) Version/17.5 Mobile/15E148 Safari/604.1'});
    await p.evaluateOnNewDocument(() => Object.defineProperty(navigator, 'standalone', {get: () => true}));
    await p.evaluateOnNewDocument(probeInit);
    await p.goto(url, {waitUntil: 'load'});
    await waitFor('the list', (t) => t.screen === 'room_menu' && t.frame > 20, 20000, p);
    expect(await p.$eval('#back', (e) => e.hidden).catch(() => true), 'a Back control on the list');
    await tap(200, 165, p);
    await waitFor('the player', (t) => t.screen === 'room3', 5000, p);
    const shown = await p.waitForSelector('#back:not([hidden])', {timeout: 2000}).catch(() => null);
    expect(shown, 'no Back control in the player');
    const box = await shown.boundingBox();
    await p.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
    await waitFor('the list after the Back control', (t) => t.screen === 'room_menu', 3000, p);
    expect(await p.$eval('#back', (e) => e.hidden), 'the Back control stayed on the list');
    const turnShown = () => p.$eval('#turn', (e) => getComputedStyle(e).display !== 'none').catch(() => false);
    expect(!(await turnShown()), 'asks to turn a phone held sideways');
    await p.setViewport({...phone, width: phone.height, height: phone.width, isLandscape: false});
    await sleep(200);
    expect(await turnShown(), 'no word to turn the phone in portrait');
    await p.close();
  });

  await check('after one full visit every song starts with the server stopped, and the storage is asked to stay', async () => {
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
    await page.waitForFunction(() => probe.persistAsked > 0, {timeout: 5000, polling: 100})
        .catch(() => { throw new Error('every song cached, and the storage never asked to stay'); });
    await server.stop();
    await page.reload({waitUntil: 'load'});
    await waitFor('the list offline', (t) => t.screen === 'room_menu' && t.frame > 20, 20000);
    // Its backdrop and every other image that comes after the pack are in the cache too.
    await page.waitForFunction(() => Module.lirik.firstFrame && Module.lirikImages.done,
                               {timeout: 10000, polling: 100})
        .catch(() => { throw new Error('the images that come after the pack are not all there offline'); });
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
    await closeCard();
    await tap(200, 165);
    await waitFor('a song sounding offline', (t) => t.screen === 'room3' && t.sound >= 0, 5000);
  });

  await check('Back on the list closes the app, and a tap opens it again from the start', async () => {
    await Promise.race([page.goBack(), sleep(3000)]);
    await waitFor('the list', (t) => t.screen === 'room_menu', 3000);
    await sleep(300);
    await closeCard();
    await page.keyboard.press('Escape');
    await waitFor('the app closed', (t) => t.ended, 2000);
    const said = await page.$eval('#note', (e) => e.textContent);
    expect(/closed/i.test(said) && /tap/i.test(said), `the page says "${said}"`);
    await tap(425, 250);
    await sleep(500);
    const again = await waitFor('the app from the start', (t) => !t.ended && t.screen === 'room_menu', 20000);
    expect(again.frame < 200, `not from the start: frame ${again.frame}`);
  });
  await server.start();

  fs.writeFileSync(path.join(outDir, 'console.log'), log.join('\n') + '\n');
} catch (e) {
  console.log(`FAIL ${e.message}`);
  failed = true;
} finally {
  await browser.close();
  await server.stop();
  fs.rmSync(userDataDir, {recursive: true, force: true});
}

for (const f of fs.readdirSync(pageDir).filter((n) => /^lirik(-later)?\.[0-9a-f]{12}\.(wasm|js|data)$/.test(n))) {
  const body = fs.readFileSync(path.join(pageDir, f));
  const kind = f.replace(/\.[0-9a-f]{12}\./, '.');
  figures[`${kind}_bytes`] = body.length;
  figures[`${kind}_gzip_bytes`] = zlib.gzipSync(body, {level: 9}).length;
  const br = path.join(pageDir, f + '.br');
  if (fs.existsSync(br)) figures[`${kind}_brotli_bytes`] = fs.statSync(br).size;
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
