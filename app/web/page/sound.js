// The page's sound output: one audio context, opened at the user's first gesture (a browser
// starts sound only after one), and the voices the app feeds ahead, played on the audio thread
// by an audio worklet (sound-worklet.js), so that the page's own thread may block without a gap
// in the sound. Where no worklet may run (a page served over plain http to another machine),
// the same voices play from a script processor on the page's thread. The app's platform layer
// calls in through Module.lirikSound.
(function () {
  'use strict';
  const config = Module.lirikConfig;
  // Chrome counts only these as the gesture that may start audio; touchstart is not one.
  const gestures = ['pointerdown', 'pointerup', 'touchend', 'mousedown', 'keydown', 'click'];

  const sound = (Module.lirikSound = {
    ctx: null,
    node: null,
    touched: false,
    quiet: false,
    failed: false,
    queue: [],         // messages waiting for the worklet
    fed: new Map(),    // voice -> frames fed
    report: null,      // the worklet's last word on what was heard
    running: true,     // whether the page wants the output running (false while hidden)
  });

  function send(m, transfer) {
    if (sound.node && sound.node.port) sound.node.port.postMessage(m, transfer || []);
    else if (sound.node && sound.node.voices) sound.node.voices.message(m);
    else sound.queue.push([m, transfer]);
  }

  function heardReport(m) { sound.report = m; }

  function firstRate() {
    const first = config.order[0];
    return first ? config.tracks[first].rate : 0;
  }

  function worklet() {
    return sound.ctx.audioWorklet.addModule(config.files['sound-worklet.js']).then(() => {
      const node = new AudioWorkletNode(sound.ctx, 'lirik-voices',
                                        {numberOfInputs: 0, numberOfOutputs: 1,
                                         outputChannelCount: [2]});
      node.port.onmessage = (e) => heardReport(e.data);
      return node;
    });
  }

  // The same voices on the page's thread, for pages that may not run a worklet.
  function scriptProcessor() {
    return new Promise((resolve, reject) => {
      const script = document.createElement('script');
      script.src = config.files['sound-worklet.js'];
      script.onload = () => {
        const node = sound.ctx.createScriptProcessor(1024, 0, 2);
        node.voices = new window.LirikVoices(sound.ctx.sampleRate, heardReport);
        node.onaudioprocess = (e) => {
          const out = e.outputBuffer;
          const n = out.length;
          node.voices.render(out.getChannelData(0), out.getChannelData(1), n,
                             Math.round(e.playbackTime * sound.ctx.sampleRate) + n);
        };
        resolve(node);
      };
      script.onerror = reject;
      document.head.appendChild(script);
    });
  }

  function open() {
    if (sound.ctx || sound.failed) return;
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) {
      sound.failed = true;
      return;
    }
    const rate = firstRate();
    try {
      // At the tracks' own rate the app's mixer never resamples; the browser does, once.
      sound.ctx = new Context(rate > 0 ? {sampleRate: rate, latencyHint: 'interactive'}
                                       : {latencyHint: 'interactive'});
    } catch (e) {
      sound.ctx = new Context();
    }
    const made = sound.ctx.audioWorklet && window.AudioWorkletNode ? worklet() : scriptProcessor();
    made.then((node) => {
      node.connect(sound.ctx.destination);
      sound.node = node;
      for (const [m, transfer] of sound.queue.splice(0)) send(m, transfer);
    }).catch((e) => {
      sound.failed = true;
      console.warn('lirik: no sound output: ' + (e && e.message || e));
    });
  }

  const unlock = () => {
    sound.touched = true;
    open();
    const ctx = sound.ctx;
    if (!ctx || document.hidden || !sound.running) return;
    ctx.resume().then(() => {
      if (ctx.state !== 'running') return;
      for (const g of gestures) document.removeEventListener(g, unlock, true);
    });
  };
  for (const g of gestures) document.addEventListener(g, unlock, true);

  // What the app's platform layer calls.
  sound.rate = () => (sound.ctx && !sound.failed ? sound.ctx.sampleRate : 0);
  // The output's frame heard now, from the browser's own pairing of the output's time with the
  // page's clock; else from the time the output has rendered to, less what it holds. The
  // rendered time moves in steps of the device's buffer, tens of milliseconds.
  function heardFrame() {
    const ctx = sound.ctx;
    const stamp = ctx.getOutputTimestamp ? ctx.getOutputTimestamp() : null;
    if (stamp && stamp.contextTime > 0 && stamp.performanceTime > 0) {
      const since = Math.max(0, performance.now() - stamp.performanceTime) / 1000;
      return (stamp.contextTime + since) * ctx.sampleRate;
    }
    return ctx.currentTime * ctx.sampleRate - sound.held();
  }
  // A voice begins: its first frame is to be heard as long from now as the output holds (the
  // app started it that far into its track), so the worklet skips what of it comes after that.
  // Returns that frame, which the app keeps to place a voice that goes on from this one; -1
  // while the output is not running, when its time stands still and the app puts the voice
  // back on the clock once it runs.
  sound.begin = (id) => {
    const ctx = sound.ctx;
    const running = ctx && ctx.state === 'running' && !sound.quiet;
    const due = running ? Math.round(heardFrame() + sound.held()) : -1;
    send({t: 'begin', id, due});
    return due;
  };
  sound.feed = (id, pcm, last) => {
    sound.fed.set(id, (sound.fed.get(id) || 0) + (pcm.length >> 1));
    send({t: 'feed', id, pcm, last}, [pcm.buffer]);
  };
  sound.stop = (id) => {
    sound.fed.delete(id);
    send({t: 'stop', id});
  };
  sound.setQuiet = (on) => {
    sound.quiet = on;
    send({t: 'quiet', on});
  };
  // The output's own delay in frames: what the worklet renders is heard this much later. The
  // browser says how long it holds the output (its processing, then the device's); where it
  // says nothing, what a block renders is taken to be heard as the output moves past it.
  sound.held = () => {
    const ctx = sound.ctx;
    if (!ctx) return 0;
    const seconds = (ctx.baseLatency || 0) + (ctx.outputLatency || 0);
    return seconds > 0 && isFinite(seconds) ? Math.round(seconds * ctx.sampleRate) : 0;
  };
  // Frames of the voice heard: the worklet's last word, less what it had rendered past the
  // frame heard now; while quiet, less what the output holds.
  sound.heard = (id) => {
    const fed = sound.fed.get(id);
    if (fed === undefined) return -1;
    const m = sound.report;
    if (!m) return 0;
    let at = -1;
    for (let i = 0; i < m.heard.length; i += 2) {
      if (m.heard[i] === id) {
        at = m.heard[i + 1];
        break;
      }
    }
    if (at < 0) return 0;
    const ctx = sound.ctx;
    if (!m.quiet && !sound.quiet && ctx && ctx.state === 'running')
      at += Math.round(heardFrame()) - m.at;
    else
      at -= sound.held();
    return Math.max(0, Math.min(at, fed));
  };
  sound.setRunning = (on) => {
    sound.running = on;
    const ctx = sound.ctx;
    if (!ctx) return;
    if (on) ctx.resume().catch(() => {});
    else ctx.suspend().catch(() => {});
  };
  // For the browser test: how the output has kept up.
  sound.stats = () => {
    const m = sound.report;
    return {underrun: m ? m.underrun : 0, frames: m ? m.frames : 0,
            worklet: !!(sound.node && sound.node.port), state: sound.ctx ? sound.ctx.state : 'none'};
  };
})();
