// Records which of the app's functions its start runs, for split.py to keep those in the code the
// page fetches first. The page is one whose code wasm-split instrumented; it is opened in Debian's
// Chromium as a phone until a while after the list's first frame: at full speed once for each of
// the list's backdrops the page may pick (they differ in how their files are coded, and so in
// the decoder's paths), and twice as on a slow phone network (once with the address's seed, so
// that the app picks the backdrop itself and waits for it), with the events a phone may send
// meanwhile: a drag of the list, the page hidden and shown, the window turned and losing focus.
// A tap opens nothing: what a song needs comes in the second part of the code, which arrives
// with the list.
// Usage: node start_profile.mjs PAGE_DIR NODE_MODULES OUT_PREFIX  (writes OUT_PREFIX.0, .1, ...)
import fs from 'node:fs';
import http from 'node:http';
import {createRequire} from 'node:module';
import os from 'node:os';
import path from 'node:path';

import {gpuOnTheCpu, phone, slowPhone} from './chromium.mjs';

const [pageDir, modules, out] = process.argv.slice(2);
if (!pageDir || !modules || !out) {
  console.error('usage: node start_profile.mjs PAGE_DIR NODE_MODULES OUT_PREFIX');
  process.exit(2);
}
const puppeteer = createRequire(path.join(path.resolve(modules), 'index.js'))('puppeteer-core');
const chromium = process.env.CHROMIUM || '/usr/bin/chromium';
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const types = {'.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
               '.png': 'image/png', '.svg': 'image/svg+xml',
               '.webmanifest': 'application/manifest+json'};
const server = http.createServer((req, res) => {
  const name = decodeURIComponent(new URL(req.url, 'http://page').pathname);
  const file = path.join(pageDir, name === '/' ? 'index.html' : path.normalize(name));
  if (!file.startsWith(path.resolve(pageDir) + path.sep)) return res.writeHead(404).end();
  fs.readFile(file, (e, body) => {
    if (e) return res.writeHead(404).end();
    res.writeHead(200, {'Content-Type': types[path.extname(file)] || 'application/octet-stream'});
    res.end(body);
  });
});
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const base = `http://127.0.0.1:${server.address().port}/`;

const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'lirik-profile-'));
const args = ['--headless', ...gpuOnTheCpu, '--no-first-run', '--disable-background-networking',
              '--disable-component-update', '--disable-sync', `--user-data-dir=${userDataDir}`];
if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
const browser = await puppeteer.launch({executablePath: chromium, headless: false, args,
                                        userDataDir});

// What a phone may send while the list shows: a drag of the list from its middle upwards, the
// page hidden and shown, the window losing focus and turned.
async function phoneEvents(p) {
  await p.touchscreen.touchStart(457, 300);
  for (let y = 290; y >= 150; y -= 20) {
    await p.touchscreen.touchMove(457, y);
    await sleep(30);
  }
  await p.touchscreen.touchEnd();
  await p.evaluate(() => {
    document.dispatchEvent(new Event('visibilitychange'));
    window.dispatchEvent(new Event('blur'));
    window.dispatchEvent(new Event('focus'));
    window.dispatchEvent(new Event('pagehide'));
    window.dispatchEvent(new Event('pageshow'));
  });
  await p.setViewport({...phone, width: 412, height: 915, isLandscape: false});
  await sleep(500);
  await p.setViewport(phone);
  await sleep(1500);
}

// A visit; `pick` is the page's first random pick (which backdrop the list shows), or null.
async function visit(query, slow, pick, file, events = true) {
  const context = await browser.createBrowserContext();
  const p = await context.newPage();
  await p.emulate({viewport: phone, userAgent: 'Mozilla/5.0 (Linux; Android 14) Mobile'});
  if (pick !== null) {
    await p.evaluateOnNewDocument((first) => {
      const random = crypto.getRandomValues.bind(crypto);
      let picked = false;
      crypto.getRandomValues = (a) => {
        if (picked || !(a instanceof Uint32Array) || a.length !== 1) return random(a);
        picked = true;
        a[0] = first;
        return a;
      };
    }, pick);
  }
  if (slow) await slowPhone(p);
  await p.goto(base + query);
  await p.waitForFunction('window.Module && Module.lirik && Module.lirik.firstFrame',
                          {timeout: 90000, polling: 50});
  await sleep(events ? 1500 : 500);
  if (events) await phoneEvents(p);
  const bytes = await p.evaluate(() => {
    const size = 1 << 20;
    const at = Module._malloc(size);
    const n = Module.asm.__write_profile(at, size);
    return Array.from(new Uint8Array(Module.asm[Object.keys(Module.asm).find(
        (k) => Module.asm[k] instanceof WebAssembly.Memory)].buffer, at, n));
  });
  fs.writeFileSync(file, Buffer.from(bytes));
  await context.close();
}

let failed = false;
try {
  const entry = fs.readFileSync(path.join(pageDir, 'index.html'), 'utf8');
  const config = JSON.parse(
      /<script id="lirik-config" type="application\/json">(.*?)<\/script>/s.exec(entry)[1]);
  let n = 0;
  for (let pick = 0; pick < config.listBackdrops.length; ++pick)
    await visit('', false, pick, `${out}.${n++}`, pick === 0);
  await visit('', true, null, `${out}.${n++}`);
  await visit('?seed=1', true, null, `${out}.${n++}`);
} catch (e) {
  console.error(`start_profile.mjs: ${e.message}`);
  failed = true;
} finally {
  await browser.close();
  server.close();
  fs.rmSync(userDataDir, {recursive: true, force: true});
}
process.exit(failed ? 1 : 0);
