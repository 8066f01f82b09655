// Lighthouse (mobile, its default settings: a slow mobile network and a 4x slower CPU, simulated)
// over the built page, served as scripts/web/serve.py serves it: accessibility and best practices
// checked against the page's limits, performance and total blocking time measured and printed with
// theirs. The reports and figures go to OUT_DIR.
// Usage: node lighthouse.mjs PAGE_DIR SERVE_PY OUT_DIR
import {spawn} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import * as chromeLauncher from 'chrome-launcher';
import lighthouse from 'lighthouse';

import {gpuOnTheCpu} from '../../scripts/web/chromium.mjs';

const [pageDir, servePy, outDir] = process.argv.slice(2);
if (!pageDir || !servePy || !outDir) {
  console.error('usage: node lighthouse.mjs PAGE_DIR SERVE_PY OUT_DIR');
  process.exit(2);
}
fs.mkdirSync(outDir, {recursive: true});
// Checked: what does not vary with the machine's load.
const limits = {accessibility: 0.95, 'best-practices': 1.0};
// Measured and printed with their limits, never asserted: Lighthouse simulates a slow phone from
// the tasks it sees on this machine, and a loaded machine runs them slower (see README).
const measuredLimits = {performance: 0.95};
const maxBlockingMs = 200;

const server = spawn('python3', [servePy, '127.0.0.1', '0', pageDir], {stdio: ['ignore', 'pipe', 'inherit']});
const address = await new Promise((resolve, reject) => {
  server.stdout.on('data', (d) => {
    const m = /http:\/\/[0-9.]+:[0-9]+\//.exec(String(d));
    if (m) resolve(m[0]);
  });
  server.on('exit', (code) => reject(new Error(`serve.py stopped (${code})`)));
});

const flags = ['--headless=new', ...gpuOnTheCpu, '--disable-quic', '--no-first-run',
               '--disable-background-networking', '--disable-component-update', '--disable-sync'];
if (process.getuid && process.getuid() === 0) flags.push('--no-sandbox');
const chrome = await chromeLauncher.launch({chromePath: process.env.CHROMIUM || '/usr/bin/chromium',
                                            chromeFlags: flags});
let failed = false;
try {
  const run = await lighthouse(address, {port: chrome.port, output: ['json', 'html'], logLevel: 'error',
                                         onlyCategories: [...Object.keys(limits),
                                                          ...Object.keys(measuredLimits)]});
  fs.writeFileSync(path.join(outDir, 'lighthouse.json'), run.report[0]);
  fs.writeFileSync(path.join(outDir, 'lighthouse.html'), run.report[1]);
  const lhr = run.lhr;
  const figures = {lighthouse: lhr.lighthouseVersion};
  for (const [id, limit] of Object.entries(limits)) {
    const score = lhr.categories[id].score;
    figures[id] = score;
    if (!(score >= limit)) {
      failed = true;
      console.log(`FAIL lighthouse ${id} ${score} (at least ${limit}); audits short of full marks:`);
      for (const ref of lhr.categories[id].auditRefs) {
        const a = lhr.audits[ref.id];
        if (ref.weight > 0 && a.score !== null && a.score < 1)
          console.log(`     ${ref.id}: ${a.score} ${a.displayValue || ''}`);
      }
    } else {
      console.log(`ok   lighthouse ${id} ${score}`);
    }
  }
  for (const id of ['first-contentful-paint', 'largest-contentful-paint', 'speed-index',
                    'total-blocking-time', 'interactive', 'total-byte-weight'])
    figures[id] = Math.round(lhr.audits[id].numericValue);
  const report = (name, figure, limit, met) => {
    figures.limits = figures.limits || {};
    figures.limits[name] = {figure, limit, reached: met};
    console.log(`${met ? 'met ' : 'MISS'} lighthouse ${name} ${figure} (limit ${limit}; measured, not asserted)`);
  };
  for (const [id, limit] of Object.entries(measuredLimits)) {
    const score = lhr.categories[id].score;
    figures[id] = score;
    report(id, score, limit, score >= limit);
    for (const ref of lhr.categories[id].auditRefs) {
      const a = lhr.audits[ref.id];
      if (score < limit && ref.weight > 0 && a.score !== null && a.score < 1)
        console.log(`     ${ref.id}: ${a.score} ${a.displayValue || ''}`);
    }
  }
  report('total-blocking-time', figures['total-blocking-time'], maxBlockingMs,
         figures['total-blocking-time'] <= maxBlockingMs);
  // The long tasks Lighthouse saw (its simulated durations), for the report.
  figures.long_tasks_ms = (lhr.audits['long-tasks'].details?.items || []).map((t) => Math.round(t.duration));
  console.log(JSON.stringify(figures));
  fs.writeFileSync(path.join(outDir, 'lighthouse-figures.json'), JSON.stringify(figures, null, 2) + '\n');
} catch (e) {
  console.log(`FAIL lighthouse: ${e.message}`);
  failed = true;
} finally {
  await chrome.kill();
  server.kill();
}
process.exit(failed ? 1 : 0);
