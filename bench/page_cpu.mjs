// The page's CPU in Debian's Chromium, headless: the browser's processes over SECONDS on the idle
// list, then over SECONDS of row 2 playing, each in a fresh browser, CPU-s a minute (a figure,
// never a check). Needs the browser test's modules (scripts/web.sh --test installs them).
// Usage: node bench/page_cpu.mjs PAGE_DIR [SECONDS]
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import {createRequire} from 'node:module';

const require = createRequire(new URL('../tests/web/package.json', import.meta.url));
const puppeteer = require('puppeteer-core');

const [pageDir, secondsArg] = process.argv.slice(2);
if (!pageDir) {
  console.error('usage: node bench/page_cpu.mjs PAGE_DIR [SECONDS]');
  process.exit(2);
}
const seconds = Number(secondsArg || 60);
const chromium = process.env.CHROMIUM || '/usr/bin/chromium';
const types = {'.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
               '.data': 'application/octet-stream', '.webmanifest': 'application/manifest+json',
               '.svg': 'image/svg+xml', '.png': 'image/png'};
const root = path.resolve(pageDir);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function serve() {
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    const file = path.join(root, url.pathname === '/' ? 'index.html' : path.normalize(url.pathname));
    if (!file.startsWith(root)) return res.writeHead(403).end();
    fs.readFile(file, (err, body) => {
      if (err) return res.writeHead(404).end();
      res.writeHead(200, {'Content-Type': types[path.extname(file)] || 'application/octet-stream'});
      res.end(body);
    });
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// CPU seconds (user + system) of a process and all its descendants, from /proc.
function treeCpuSeconds(rootPid) {
  const children = new Map();
  const cpu = new Map();
  for (const d of fs.readdirSync('/proc')) {
    if (!/^[0-9]+$/.test(d)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${d}/stat`, 'utf8');
      const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      cpu.set(Number(d), Number(f[11]) + Number(f[12]));
      const ppid = Number(f[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(d));
    } catch { /* gone */ }
  }
  let ticks = 0;
  const todo = [rootPid];
  while (todo.length) {
    const p = todo.pop();
    ticks += cpu.get(p) || 0;
    todo.push(...(children.get(p) || []));
  }
  return ticks / 100;  // USER_HZ
}

async function status(page) {
  return page.evaluate(() => {
    const l = window.Module && Module.lirik;
    if (!l || !l.status) return null;
    const s = JSON.parse(l.status);
    const ctx = l.audioContext();
    s.audio = ctx ? ctx.state : 'none';
    return s;
  });
}

async function waitFor(page, what, test, ms) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    const s = await status(page);
    if (s && test(s)) return s;
    await sleep(50);
  }
  throw new Error(`${what}: not within ${ms} ms`);
}

// One browser for one figure: the list idle, or row 2 playing after a tap on it.
async function measure(url, playing) {
  const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'lirik-page-cpu-'));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
                '--disable-background-networking', '--disable-component-update', '--disable-sync',
                `--user-data-dir=${userDataDir}`];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({executablePath: chromium, headless: false, args,
                                          userDataDir});
  try {
    const page = await browser.newPage();
    await page.setViewport({width: 850, height: 500, deviceScaleFactor: 1});
    await page.goto(url, {waitUntil: 'load'});
    await waitFor(page, 'the list', (s) => s.screen === 'room_menu' && s.frame > 30, 30000);
    if (playing) {
      // Row 2 of the list, at the layout's own scale.
      await page.mouse.click(300, 270);
      await waitFor(page, 'the player', (s) => s.screen === 'room3', 5000);
      await waitFor(page, 'the audio running', (s) => s.audio === 'running', 5000);
    }
    await sleep(2000);
    const pid = browser.process().pid;
    const before = treeCpuSeconds(pid);
    const s0 = await status(page);
    await sleep(seconds * 1000);
    const s1 = await status(page);
    const cpu = treeCpuSeconds(pid) - before;
    return {cpu_60s_s: +(cpu * 60 / seconds).toFixed(3), screen: s1.screen, audio: s1.audio,
            frames: s1.frame - s0.frame};
  } finally {
    await browser.close();
    fs.rmSync(userDataDir, {recursive: true, force: true});
  }
}

const server = await serve();
const url = `http://127.0.0.1:${server.address().port}/?seed=1`;
try {
  const idle = await measure(url, false);
  console.log('page_idle_list:', JSON.stringify(idle));
  const playing = await measure(url, true);
  console.log('page_playing_row_2:', JSON.stringify(playing));
  console.log(`page_playing_over_idle_cpu_60s_s: ${(playing.cpu_60s_s - idle.cpu_60s_s).toFixed(3)}`);
} finally {
  server.close();
}
