// The page's output voices (app/web/page/sound-worklet.js) as the audio thread renders them, in
// node, block by block: a stopped voice fades out and goes; a voice that comes after its time is
// heard where its time puts it, not late, and a quiet moves that time on by its length.
// Usage: node voices_test.mjs WORKLET_JS
import fs from 'node:fs';
import vm from 'node:vm';

const [workletJs] = process.argv.slice(2);
if (!workletJs) {
  console.error('usage: node voices_test.mjs WORKLET_JS');
  process.exit(2);
}
const scope = {self: {}};
vm.runInNewContext(fs.readFileSync(workletJs, 'utf8'), scope);
const {LirikVoices} = scope.self;

const rate = 8000;
const block = 128;
// A voice whose frame k sounds k / 1e5 on the left, so a sample says which frame it was.
const ramp = (from, frames) => {
  const pcm = new Float32Array(frames * 2);
  for (let k = 0; k < frames; ++k) pcm[2 * k] = pcm[2 * k + 1] = (from + k) / 1e5;
  return pcm;
};
const frameOf = (sample) => Math.round(sample * 1e5);

function output() {
  const reports = [];
  const voices = new LirikVoices(rate, (m) => reports.push(m));
  let at = 0;
  const render = (blocks = 1) => {
    const left = [];
    for (let b = 0; b < blocks; ++b) {
      const l = new Float32Array(block), r = new Float32Array(block);
      at += block;
      voices.render(l, r, block, at);
      left.push(...l);
    }
    return left;
  };
  return {voices, render, reports, now: () => at};
}

let failed = 0;
function check(name, fn) {
  try {
    fn();
    console.log(`ok   ${name}`);
  } catch (e) {
    failed++;
    console.log(`FAIL ${name}: ${e.message}`);
  }
}
function expect(cond, what) {
  if (!cond) throw new Error(what);
}

check('a stopped voice fades out and goes, and is owed nothing after', () => {
  const o = output();
  o.voices.message({t: 'feed', id: 1, pcm: ramp(1000, rate), last: false});
  o.render(4);
  o.voices.message({t: 'stop', id: 1});
  const fading = o.render(1);
  expect(fading[0] > 0 && fading[block - 1] === 0, `the fade: ${fading[0]} .. ${fading[block - 1]}`);
  const after = o.render(8);
  expect(after.every((x) => x === 0), 'a stopped voice sounds on');
  expect(!o.voices.voices.has(1), 'a stopped voice stays');
  expect(o.voices.underrun === 0, `${o.voices.underrun} frames owed to a stopped voice`);
});

check('a voice begun in time plays from its first frame', () => {
  const o = output();
  o.voices.message({t: 'begin', id: 1, due: o.now()});
  o.voices.message({t: 'feed', id: 1, pcm: ramp(0, 2048), last: false});
  const out = o.render(2);
  expect(frameOf(out[0]) === 0 && frameOf(out[block + 5]) === block + 5,
         `heard frames ${frameOf(out[0])}, ${frameOf(out[block + 5])}`);
});

check('a voice that comes before its time waits for it, unless its time is no time', () => {
  for (const [ahead, waits] of [[300, 300], [3 * block, 3 * block], [rate, 0]]) {
    const o = output();
    o.voices.message({t: 'begin', id: 1, due: o.now() + ahead});
    o.voices.message({t: 'feed', id: 1, pcm: ramp(0, 4096), last: false});
    const out = o.render(Math.ceil((waits + 1) / block) + 1);
    const first = out.findIndex((x) => x !== 0);
    // The ramp's frame 0 is silent: the voice's first sound is its frame 1.
    expect(first === waits + 1 && frameOf(out[first]) === 1,
           `due ${ahead} ahead: first sound at ${first}, its frame ${frameOf(out[first])}`);
    expect(o.voices.underrun === 0, 'owed sound while it waited');
  }
});

check('a voice that comes after its time is heard where its time puts it', () => {
  for (const [late, fedFirst] of [[10 * block, 4096], [3 * block + 17, 4096], [10 * block, 600]]) {
    const o = output();
    o.voices.message({t: 'begin', id: 1, due: o.now()});
    const waiting = o.render(Math.floor(late / block));
    expect(waiting.every((x) => x === 0), 'sound before any was fed');
    expect(o.voices.underrun === 0, 'a voice owed sound before its first frame came');
    const skipped = Math.floor(late / block) * block;
    // Its first frames come in two parts when the first is shorter than the time it lost.
    o.voices.message({t: 'feed', id: 1, pcm: ramp(0, fedFirst), last: false});
    if (fedFirst < skipped) {
      o.render(1);
      o.voices.message({t: 'feed', id: 1, pcm: ramp(fedFirst, 8192), last: false});
    }
    const out = o.render(1);
    const expected = fedFirst < skipped ? skipped + block : skipped;
    expect(frameOf(out[0]) === expected, `late ${late}, fed ${fedFirst}: heard frame ${frameOf(out[0])}, ` +
                                         `not ${expected}`);
    o.voices.tell(o.now());
    const told = o.reports[o.reports.length - 1];
    expect(told.heard[1] === expected + block, `told ${told.heard[1]} frames heard`);
  }
});

check('a quiet while a voice waits puts its time back by the quiet', () => {
  const o = output();
  o.voices.message({t: 'begin', id: 1, due: o.now()});
  o.render(2);
  o.voices.message({t: 'quiet', on: true});
  o.render(6);
  o.voices.message({t: 'quiet', on: false});
  o.voices.message({t: 'feed', id: 1, pcm: ramp(0, 4096), last: false});
  const out = o.render(1);
  // Two blocks of its time ran before the quiet, and the quiet's fade out with them; read once
  // the output has faded in again.
  const fade = Math.round(rate * 0.004);
  const heard = frameOf(out[fade]) - fade;
  expect(heard >= 2 * block && heard <= 2 * block + fade, `heard from frame ${heard}`);
});

console.log(`voices: ${failed ? `${failed} failed` : 'all passed'}`);
process.exit(failed ? 1 : 0);
