// The page's voices as the audio thread plays them. The app decodes each voice ahead of what is
// heard and posts it here in blocks; this sums the voices, ramps every voice down and holds it
// through a pause (going back to where the pause began when it ends, as the app's mixer does),
// fades a stopped voice out, and says how far each voice has been heard and how many frames a
// voice that was still owed sound went short. The page's own thread may block for as long as
// the voices were fed ahead: nothing here waits for it.
// Loaded as the audio worklet's module; where a page may not run a worklet (a plain http
// address on the local network), the page loads it as a script and drives the same voices from
// a script processor instead.
class LirikVoices {
  constructor(rate, report) {
    this.fade = Math.max(1, Math.round(rate * 0.004));
    this.level = this.fade;
    this.quiet = false;
    this.voices = new Map();
    this.report = report;
    this.underrun = 0;  // frames in which a voice owed sound had none
    this.frames = 0;    // frames rendered
    this.sinceReport = 0;
    this.at = 0;        // the output's frame after the last one rendered
    this.longestWait = Math.round(rate * 0.25);
  }

  message(m) {
    if (m.t === 'begin') this.begin(m.id, m.due);
    else if (m.t === 'feed') this.feed(m.id, m.pcm, m.last);
    else if (m.t === 'stop') this.stop(m.id);
    else if (m.t === 'quiet') this.setQuiet(m.on);
  }

  // A voice meant to sound from output frame `due` on (-1: from whenever its sound comes). It
  // waits for that frame if it comes early, and its frames that come after their time are
  // skipped, so that it is heard where it was started however long the output holds its sound
  // and however long decoding and posting it took; until its first frame it is owed nothing.
  begin(id, due) {
    const v = this.voice(id);
    v.due = due;
    if (this.quiet && due >= 0) v.quietFrom = this.at;
  }

  voice(id) {
    let v = this.voices.get(id);
    if (!v) {
      v = {buf: new Float32Array(1 << 15), mask: (1 << 14) - 1, w: 0, r: 0, mark: 0, last: false,
           stopping: -1, due: -1, quietFrom: -1, started: false};
      this.voices.set(id, v);
    }
    return v;
  }

  feed(id, pcm, last) {
    const v = this.voice(id);
    const n = pcm.length >> 1;
    const keep = this.quiet ? Math.min(v.r, v.mark) : v.r;
    if (v.w + n - keep > v.mask + 1) {
      // Grow: the ring holds everything from the oldest frame a resume may go back to.
      let size = (v.mask + 1) * 2;
      while (v.w + n - keep > size) size *= 2;
      const buf = new Float32Array(size * 2);
      for (let f = keep; f < v.w; ++f) {
        buf[(f & (size - 1)) * 2] = v.buf[(f & v.mask) * 2];
        buf[(f & (size - 1)) * 2 + 1] = v.buf[(f & v.mask) * 2 + 1];
      }
      v.buf = buf;
      v.mask = size - 1;
    }
    for (let i = 0; i < n; ++i) {
      const at = ((v.w + i) & v.mask) * 2;
      v.buf[at] = pcm[2 * i];
      v.buf[at + 1] = pcm[2 * i + 1];
    }
    v.w += n;
    v.last = !!last;
  }

  stop(id) {
    const v = this.voices.get(id);
    if (!v) return;
    if (this.quiet && this.level === 0) this.voices.delete(id);
    else if (v.stopping < 0) v.stopping = this.fade;
  }

  setQuiet(on) {
    if (on === this.quiet) return;
    this.quiet = on;
    for (const v of this.voices.values()) {
      if (on) v.mark = v.r;
      else v.r = Math.min(v.r, v.mark);
      // A quiet stops a voice's time too: one still to catch up is due that much later.
      if (v.due < 0) continue;
      if (on) v.quietFrom = this.at;
      else if (v.quietFrom >= 0) {
        v.due += this.at - v.quietFrom;
        v.quietFrom = -1;
      }
    }
  }

  // Writes n frames into left and right; `at` is the output's frame after them.
  render(left, right, n, at) {
    const fade = this.fade;
    let short = 0;
    for (let i = 0; i < n; ++i) {
      let l = 0, r = 0;
      if (!this.quiet) this.level = Math.min(fade, this.level + 1);
      else if (this.level > 0) this.level--;
      else {
        left[i] = 0;
        right[i] = 0;
        continue;
      }
      const gain = this.level / fade;
      let owed = false;
      const f = at - n + i;
      for (const v of this.voices.values()) {
        if (v.due >= 0 && v.stopping < 0) {
          // The voice's frame due now: one that came early waits for its time, one that came
          // after it is not played late. A time further off than any output holds is no time.
          const place = f - v.due;
          if (place < -this.longestWait) v.due = -1;
          else if (place < 0) continue;
          else if (v.r < place) v.r = Math.min(v.w, place);
          if (v.r < v.w && v.r >= place) v.due = -1;  // on its time, with sound to play
        }
        if (v.r >= v.w) {
          if (v.started && !v.last && v.stopping < 0) owed = true;
          continue;
        }
        v.started = true;
        if (v.stopping === 0) continue;  // faded out: it goes at the block's end
        let g = gain;
        if (v.stopping > 0) {
          g *= v.stopping / fade;
          v.stopping--;
        }
        const k = (v.r & v.mask) * 2;
        l += v.buf[k] * g;
        r += v.buf[k + 1] * g;
        v.r++;
      }
      if (owed) ++short;
      left[i] = l > 1 ? 1 : l < -1 ? -1 : l;
      right[i] = r > 1 ? 1 : r < -1 ? -1 : r;
    }
    this.underrun += short;
    this.frames += n;
    this.at = at;
    let gone = false;
    for (const [id, v] of this.voices) {
      // A stopped voice goes once faded out, or once it has nothing left to fade.
      if (v.stopping < 0 || (v.stopping > 0 && v.r < v.w)) continue;
      this.voices.delete(id);
      gone = true;
    }
    this.sinceReport += n;
    if (gone || this.sinceReport >= 512) this.tell(at);
  }

  tell(at) {
    this.sinceReport = 0;
    const heard = [];
    for (const [id, v] of this.voices) heard.push(id, v.r);
    this.report({t: 'heard', heard, at, quiet: this.quiet, underrun: this.underrun,
                 frames: this.frames});
  }
}

if (typeof registerProcessor === 'function') {
  registerProcessor('lirik-voices', class extends AudioWorkletProcessor {
    constructor() {
      super();
      this.voices = new LirikVoices(sampleRate, (m) => this.port.postMessage(m));
      this.port.onmessage = (e) => this.voices.message(e.data);
    }
    process(inputs, outputs) {
      const out = outputs[0];
      this.voices.render(out[0], out[1] || out[0], out[0].length, currentFrame + out[0].length);
      return true;
    }
  });
} else {
  self.LirikVoices = LirikVoices;
}
