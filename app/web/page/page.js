// The page around the app: where the build's files are, the tracks fetched into the app's file
// system as their songs open (the rest one at a time in the background, for use with no
// network), the page's notes about a song's sound, and the sung line for screen readers.
(function () {
  'use strict';
  const config = JSON.parse(document.getElementById('lirik-config').textContent);
  const note = document.getElementById('note');
  const soundNote = document.getElementById('sound');
  const sung = document.getElementById('sung');
  // The cache the service worker serves from; the page puts a track there once it is whole and
  // checked, never before.
  const CACHE = 'lirik-v2';
  const ABSENT = 0, COMING = 1, WHOLE = 2, FAILED = 3;
  // A track's file grows in steps that at least double it, the first one this large.
  const FIRST_STEP = 16384;

  const start = window.lirikStart;
  const Module = (window.Module = {
    lirikConfig: config,
    canvas: document.getElementById('canvas'),
    locateFile: (path) => config.files[path] || path,
    onFirstFrame: () => {
      note.style.display = 'none';
      // What the list needs is in: the rest waits until now, so nothing slows the first frame.
      // The images the list does not draw come first, then the tracks in the background.
      laterImages().then(() => setTimeout(background, 1000));
      if ('serviceWorker' in navigator && location.protocol !== 'file:')
        navigator.serviceWorker.register('sw.js').catch(() => {});
    },
    onFailed: () => { note.textContent = 'Lirik could not start in this browser.'; },
    // Back on the list closed the app: the page says so, and a tap opens it again.
    onEnded: () => Module.lirikPhone.ended(),
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
    // The code compiles as it arrives (index.html asked for it).
    instantiateWasm: (imports, receive) => {
      if (laterCode) imports.placeholder = laterCode.placeholders;
      start.code.then((response) => {
        if (!response || !response.ok) throw new Error('the code did not arrive');
        return WebAssembly.instantiateStreaming
          ? WebAssembly.instantiateStreaming(response, imports)
          : response.arrayBuffer().then((bytes) => WebAssembly.instantiate(bytes, imports));
      }).then((made) => {
        if (laterCode) laterCode.first(made.instance.exports);
        receive(made.instance, made.module);
      }, (e) => {
        console.warn('lirik: ' + (e && e.message || e));
        Module.onFailed();
      });
      return {};
    },
  });
  window.addEventListener('error', () => {
    if (!(Module.lirik && Module.lirik.firstFrame))
      note.textContent = 'Lirik could not start in this browser.';
  });

  // The page's words, which the app's platform layer asks for.
  let waitingTimer = 0;
  Module.lirikPage = {
    soundNote: (n) => {
      clearTimeout(waitingTimer);
      if (n === 2) {
        soundNote.textContent = 'The sound of this song could not be fetched, so it plays ' +
                                'silently. It will be fetched again the next time you open it.';
      } else if (n === 1) {
        // A short wait needs no words.
        waitingTimer = setTimeout(() => {
          soundNote.textContent = 'The sound of this song is on its way…';
        }, 700);
      } else {
        soundNote.textContent = '';
      }
    },
    sungLine: (line) => { sung.textContent = line; },
  };

  // A file that came damaged may be in the browser's own cache as it came, kept for good (its
  // name carries its hash): asked for again, it comes from the server.
  const failedFetches = new Set();
  const refetch = (url) => (failedFetches.has(url) ? 'reload' : 'default');

  // ---- The pack ----
  // Asked for after the code (index.html) and written into the app's file system file by file
  // as it arrives, once the code runs; checked whole against the size and hash the build gave
  // it. The app opens its window meanwhile and reads the pack once it is checked; one that
  // fails is tried again.
  let codeRuns = false;
  let ran;
  const runtime = new Promise((resolve) => { ran = resolve; });
  Module.onRuntimeInitialized = () => {
    codeRuns = true;
    ran();
  };
  const pause = (ms) => new Promise((r) => setTimeout(r, ms));
  Module.lirikPack = {arrived: false};
  Module.lirikPack.unpacked = (async () => {
    const pack = config.pack;
    for (let attempt = 1; ; ++attempt) {
      try {
        const response = (attempt === 1 && (await start.pack)) ||
                         (await fetch(config.files['lirik.data'], {cache: 'reload'}));
        if (!response.ok) throw new Error('the server answered ' + response.status);
        const bytes = new Uint8Array(pack.size);
        let got = 0;
        let written = 0;
        // Each folder made once: making one that is there already throws, which is slow.
        const made = new Set(['']);
        const folder = (dir) => {
          if (made.has(dir)) return;
          folder(dir.slice(0, dir.lastIndexOf('/')));
          try {
            Module.FS.mkdir(dir);
          } catch (e) {
            // There from an earlier try; anything else fails the file's writing.
          }
          made.add(dir);
        };
        const writeArrived = () => {
          if (!codeRuns) return;
          for (; written < pack.files.length && pack.files[written][1] <= got; ++written) {
            const [path, end] = pack.files[written];
            const slash = path.lastIndexOf('/');
            folder(path.slice(0, slash));
            const data = bytes.subarray(written ? pack.files[written - 1][1] : 0, end);
            // Made new, the file holds its part of the pack as it is, uncopied, for one walk of
            // its path; one there from an earlier try is written over.
            try {
              Module.FS.createDataFile(path.slice(0, slash), path.slice(slash + 1), data, true,
                                       true, true);
            } catch (e) {
              Module.FS.writeFile(path, data);
            }
          }
        };
        const add = (chunk) => {
          if (got + chunk.length > pack.size) throw new Error('longer than the build made it');
          bytes.set(chunk, got);
          got += chunk.length;
          writeArrived();
        };
        if (response.body) {
          const reader = response.body.getReader();
          for (let read = await reader.read(); !read.done; read = await reader.read())
            add(read.value);
        } else {
          add(new Uint8Array(await response.arrayBuffer()));
        }
        // The pack's bytes are in (or the attempt failed, below): the picked images may come.
        start.askPicked();
        if (got !== pack.size ||
            (window.crypto && crypto.subtle && !(await sha256(bytes)).startsWith(pack.sha)))
          throw new Error('damaged on the way');
        await runtime;
        writeArrived();
        Module.lirikPack.arrived = true;
        return;
      } catch (e) {
        start.askPicked();
        console.warn('lirik: the pack did not arrive: ' + (e && e.message || e));
        note.textContent = 'Loading… (waiting for the network)';
        await pause(Math.min(30000, 2000 * attempt));
      }
    }
  })();
  const packReady = Module.lirikPack.unpacked;

  // ---- The code's second part ----
  // When the build cut the code in two (scripts/web/split.py), the part the list's start does
  // not run (a song's player and sound, what only an error reaches) is fetched once the list's
  // pack is in and its images are on their way, checked against the hash in its name, and set in
  // place as soon as it is compiled. Until then each of its functions is a stand-in; one called
  // sooner cannot wait, so it compiles the part at once, fetching it first if it has not arrived.
  const laterCode = config.files['lirik-later.wasm'] && (() => {
    const url = config.files['lirik-later.wasm'];
    const sha = /\.([0-9a-f]{12})\.wasm$/.exec(url)[1];
    // When it arrived and was set in place, and how many stand-ins ran before that.
    const state = (Module.lirikLater = {arrived: 0, placed: 0, early: 0});
    let exports = null, bytes = null, compiled = null, table = null, fetching = null;
    const place = () => {
      if (state.placed || !exports || !compiled) return;
      new WebAssembly.Instance(compiled, {primary: exports});
      state.placed = performance.now();
    };
    const fetchNow = () => {
      // The fetch on its way would share the network with this one.
      if (fetching) fetching.abort();
      const request = new XMLHttpRequest();
      request.open('GET', url, false);
      // A synchronous request cannot ask for bytes; each character holds one.
      request.overrideMimeType('text/plain; charset=x-user-defined');
      request.send();
      if (request.status !== 200) throw new Error('lirik: the rest of the code did not arrive');
      const text = request.responseText;
      const got = new Uint8Array(text.length);
      for (let i = 0; i < text.length; ++i) got[i] = text.charCodeAt(i) & 0xff;
      return got;
    };
    (async () => {
      await Promise.all([packReady, ...Object.values(start.responses)]);
      for (let attempt = 1; !compiled; ++attempt) {
        try {
          fetching = new AbortController();
          const response = await fetch(url, {cache: refetch(url), signal: fetching.signal});
          if (!response.ok) throw new Error('the server answered ' + response.status);
          const got = await response.arrayBuffer();
          fetching = null;
          if (window.crypto && crypto.subtle && !(await sha256(got)).startsWith(sha)) {
            failedFetches.add(url);
            throw new Error('damaged on the way');
          }
          bytes = got;
          state.arrived = performance.now();
          const made = await WebAssembly.compile(got);
          compiled = compiled || made;
          bytes = null;
          place();
        } catch (e) {
          if (compiled) break;  // compiled at once meanwhile
          console.warn('lirik: the rest of the code did not arrive: ' + (e && e.message || e));
          await pause(Math.min(30000, 2000 * attempt));
        }
      }
    })();
    return {
      first: (made) => {
        exports = made;
        table = Object.values(made).find((v) => v instanceof WebAssembly.Table);
        place();
      },
      // The stand-in for the function at a slot of the code's table.
      placeholders: new Proxy({}, {get: (_, slot) => function () {
        if (!state.placed) {
          ++state.early;
          console.warn('lirik: a call into the code\'s second part before it was in place (slot ' +
                       slot + ')');
          compiled = compiled || new WebAssembly.Module(bytes || fetchNow());
          place();
        }
        return table.get(Number(slot)).apply(null, arguments);
      }}),
    };
  })();

  // ---- Images that come after the pack ----
  // The pack holds a clear stand-in of each (of a strip whose frames come apart, the frames are
  // files of their own). The list's backdrop and header band the page picked come with the pack
  // (index.html asked for them); a backdrop the app picked itself is fetched as its first frame
  // asks for it (the app holds that frame until it is in); the rest once the list's first frame
  // shows, ahead of the tracks. Each is written whole in the app's file system, once the pack is
  // there, checked against the size and hash the build gave it; the app then draws it anew. One
  // that fails is tried again.
  const landedImages = [];
  const landed = new Set();
  const imageFetches = new Map();  // file -> its fetch, once begun
  const backgroundImages = new Set();  // the controllers of images fetched for no frame yet
  // A song's track that has not yet come far enough to sound: images that no frame waits for
  // give it the network.
  const trackStarting = () => [...tracks.values()].some((t) => t.wanted && t.state === COMING &&
                                                            t.published === 0);
  function fetchImage(file, background) {
    if (imageFetches.has(file)) return imageFetches.get(file).fetching;
    const info = config.later[file];
    const entry = {background, control: null, fetching: null};
    entry.fetching = (async () => {
      for (let attempt = 1; ; ++attempt) {
        while (entry.background && trackStarting()) await pause(50);
        entry.control = new AbortController();
        if (entry.background) backgroundImages.add(entry.control);
        try {
          const early = attempt === 1 && start.responses[file] && (await start.responses[file]);
          const response = early || (await fetch(info.url, {priority: 'high',
                                                            signal: entry.control.signal,
                                                            cache: refetch(info.url)}));
          if (!response.ok) throw new Error('the server answered ' + response.status);
          const bytes = new Uint8Array(await response.arrayBuffer());
          // Over plain http to another machine there is no digest to check with: the size only.
          if (bytes.length !== info.size ||
              (window.crypto && crypto.subtle && !(await sha256(bytes)).startsWith(info.sha)))
            throw new Error('damaged on the way');
          await packReady;
          const path = config.imagesDir + '/' + file;
          Module.FS.writeFile(path + '.part', bytes);
          Module.FS.rename(path + '.part', path);
          landedImages.push(file);
          landed.add(file);
          if (++Module.lirikImages.arrived === Object.keys(config.later).length)
            Module.lirikImages.done = true;
          return;
        } catch (e) {
          // Given up for a song's track: asked for again once it sounds, or a frame wants it.
          if (entry.control.signal.aborted) continue;
          failedFetches.add(info.url);
          console.warn('lirik: the image ' + file + ' did not arrive: ' + (e && e.message || e));
          await pause(Math.min(30000, 2000 * attempt));
        } finally {
          backgroundImages.delete(entry.control);
        }
      }
    })();
    imageFetches.set(file, entry);
    return entry.fetching;
  }
  // A frame waits for the image: it is fetched now, whatever else is on its way.
  function wantImage(file) {
    const entry = imageFetches.get(file);
    if (!entry) return fetchImage(file, false);
    if (entry.background) {
      entry.background = false;
      backgroundImages.delete(entry.control);
    }
    return entry.fetching;
  }
  // Nothing that no frame waits for slows a song's track: what is on its way now starts again
  // once the track sounds.
  function yieldImages() {
    for (const control of backgroundImages) control.abort();
    backgroundImages.clear();
  }
  // The rest two at a time, each waiting while a song's track has not yet come far enough to
  // sound: all at once, they would share the network with it.
  async function laterImages() {
    const queue = Object.keys(config.later || {});
    const next = async () => {
      for (let file = queue.shift(); file; file = queue.shift())
        await fetchImage(file, true);
    };
    await Promise.all([next(), next()]);
  }
  Module.lirikImages = {
    // The files written since the last call, a line each.
    take: () => landedImages.splice(0).join('\n'),
    // The files not in yet, a line each: the app waits for each one it draws.
    toCome: () => Object.keys(config.later || {}).filter((f) => !landed.has(f)).join('\n'),
    // A frame asks for one of them: fetched at once, ahead of the rest.
    want: (file) => {
      if (!(config.later && config.later[file])) return;
      Module.lirikImages.wanted.push(file);
      wantImage(file);
    },
    wanted: [],
    arrived: 0,
    done: Object.keys(config.later || {}).length === 0,
    // The list's backdrop and header band the page picked, fetched with the pack.
    picked: start.picked || [],
  };
  for (const file of start.picked || []) fetchImage(file, false);
  // The app's code, once index.html has asked for it, runs after the page's other scripts have
  // set the page up for it.
  const parsed = document.readyState !== 'loading' ? null : new Promise((resolve) => {
    document.addEventListener('DOMContentLoaded', resolve, {once: true});
  });
  Promise.all([start.begun, parsed]).then(() => {
    const code = document.createElement('script');
    Object.assign(code, {src: config.files['lirik.js'], async: true});
    document.body.appendChild(code);
  });

  // ---- Tracks ----
  const tracks = new Map();  // name -> the state of its fetch
  let wantedLoads = 0;       // fetches a song asked for, which the background waits behind
  let backgroundLoad = null;

  function fsPath(info) { return config.tracksDir + '/' + info.file; }

  // Whole Ogg pages at the front of what arrived: where they end, and the last position they
  // reach (in samples).
  function scanPages(t) {
    const b = t.bytes;
    while (t.scan + 27 <= t.got) {
      const at = t.scan;
      if (b[at] !== 0x4f || b[at + 1] !== 0x67 || b[at + 2] !== 0x67 || b[at + 3] !== 0x53)
        throw new Error('not an Ogg stream at byte ' + at);
      const segments = b[at + 26];
      if (at + 27 + segments > t.got) return;
      let size = 27 + segments;
      for (let i = 0; i < segments; ++i) size += b[at + 27 + i];
      if (at + size > t.got) return;
      const low = (b[at + 6] | (b[at + 7] << 8) | (b[at + 8] << 16) | (b[at + 9] << 24)) >>> 0;
      const high = (b[at + 10] | (b[at + 11] << 8) | (b[at + 12] << 16) | (b[at + 13] << 24)) >>> 0;
      if (!(low === 0xffffffff && high === 0xffffffff)) {
        const granule = high * 4294967296 + low;
        if (granule > 0) t.granule = granule;
      }
      t.scan = at + size;
    }
  }

  // Puts what arrived into the app's file system, whole pages only, as a new file renamed over
  // the old one, so the app never reads a file half written.
  function publish(name, t, whole) {
    const info = config.tracks[name];
    const end = whole ? t.got : t.scan;
    if (!whole && (end < FIRST_STEP || end < 2 * t.published)) return;
    if (end <= t.published && !whole) return;
    const FS = Module.FS;
    if (!FS) return;
    const path = fsPath(info);
    FS.mkdirTree(config.tracksDir);
    FS.writeFile(path + '.part', t.bytes.subarray(0, end));
    FS.rename(path + '.part', path);
    t.published = end;
    t.reach = whole ? info.seconds : t.granule / info.rate;
    t.state = whole ? WHOLE : COMING;
    t.gen += 1;
  }

  async function sha256(bytes) {
    const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
    return Array.from(digest, (x) => x.toString(16).padStart(2, '0')).join('');
  }

  // Fetches a track; `wanted` when its song is open, else in the background. The bytes reach the
  // app's file system only for a song that was opened; the cache gets them once whole and
  // checked against the size and the hash the build gave them.
  async function load(name, wanted) {
    const info = config.tracks[name];
    const old = tracks.get(name);
    const t = {state: wanted ? COMING : ABSENT, wanted, reach: 0, gen: old ? old.gen : 0,
               bytes: new Uint8Array(info.size), got: 0, scan: 0, granule: 0, published: 0,
               control: new AbortController(), done: null};
    tracks.set(name, t);
    if (wanted) ++wantedLoads;
    t.done = (async () => {
      try {
        const response = await fetch(info.url, {signal: t.control.signal,
                                                priority: wanted ? 'high' : 'low',
                                                cache: refetch(info.url)});
        if (!response.ok) throw new Error('the server answered ' + response.status);
        const reader = response.body.getReader();
        for (;;) {
          const {done, value} = await reader.read();
          if (done) break;
          if (t.got + value.length > info.size) throw new Error('longer than the build made it');
          t.bytes.set(value, t.got);
          t.got += value.length;
          scanPages(t);
          if (t.wanted) publish(name, t, false);
        }
        if (t.got !== info.size) throw new Error('cut short at ' + t.got + ' of ' + info.size + ' bytes');
        // A page served over plain http to another machine has no digest to check with (nor a
        // cache to keep the track in): its size, checked above, is all it can check.
        if (window.crypto && crypto.subtle && !(await sha256(t.bytes)).startsWith(info.sha))
          throw new Error('damaged on the way');
        if (t.wanted) publish(name, t, true);
        else t.state = WHOLE;
        if (window.caches) {
          const cache = await caches.open(CACHE);
          if (!(await cache.match(info.url))) {
            await cache.put(info.url, new Response(t.bytes, {headers: {
              'Content-Type': 'audio/ogg', 'Content-Length': String(info.size)}}));
          }
        }
        if (!t.wanted) tracks.delete(name);  // in the cache now; the app reads it when asked
      } catch (e) {
        if (t.control.signal.aborted) {
          tracks.delete(name);
        } else {
          t.state = FAILED;
          failedFetches.add(info.url);
          t.error = String(e && e.message || e);
          console.warn('lirik: the track ' + name + ' did not arrive: ' + t.error);
        }
      } finally {
        if (t.wanted) --wantedLoads;
        t.bytes = null;
      }
    })();
    return t;
  }

  function want(name) {
    if (!config.tracks[name]) return;
    const t = tracks.get(name);
    if (t && t.state === WHOLE && t.wanted) return;
    if (t && t.state !== FAILED && t.bytes) {
      // Already on its way in the background: from now on its bytes go to the app.
      if (!t.wanted) {
        t.wanted = true;
        t.state = COMING;
        ++wantedLoads;
        yieldImages();
        publish(name, t, false);
      }
      return;
    }
    // Nothing may slow a fetch a song asked for: the background's other fetch starts again later.
    if (backgroundLoad && backgroundLoad.name !== name) backgroundLoad.t.control.abort();
    yieldImages();
    load(name, true);
  }

  Module.lirikTracks = {
    arrival: (name) => {
      const info = config.tracks[name];
      const t = tracks.get(name);
      const state = t && t.wanted ? t.state : (t && t.state === FAILED ? FAILED : ABSENT);
      return [state, t ? t.reach : 0, info ? info.seconds : 0, info ? info.rate : 0, t ? t.gen : 0];
    },
    want,
    firstRate: () => {
      const first = config.order[0];
      return first ? config.tracks[first].rate : 0;
    },
    // For the browser test: each track's state as the page sees it.
    states: () => Object.fromEntries(config.order.map((n) => {
      const t = tracks.get(n);
      return [n, t ? {state: t.state, wanted: t.wanted, got: t.got, error: t.error || ''} : null];
    })),
  };

  // One track at a time, at low priority, behind every fetch a song asked for, so that every
  // song plays later with no network. A track that failed is tried again in a later round.
  async function background() {
    const fetchOne = async (name) => {
      for (;;) {
        while (wantedLoads > 0) await pause(250);
        const info = config.tracks[name];
        const t = tracks.get(name);
        if (t && (t.state === WHOLE || t.wanted)) return true;
        if (window.caches && (await caches.match(info.url))) return true;
        const mine = await load(name, false);
        backgroundLoad = {name, t: mine};
        await mine.done;
        backgroundLoad = null;
        // Aborted for a song's fetch: the same track again once that is done.
        if (!mine.control.signal.aborted) return mine.state !== FAILED;
      }
    };
    let left = config.order;
    for (let round = 0; round < 4 && left.length > 0; ++round) {
      if (round > 0) await pause(5000 * round);
      const failed = [];
      for (const name of left)
        if (!(await fetchOne(name))) failed.push(name);
      left = failed;
    }
    Module.lirik = Module.lirik || {};
    Module.lirik.backgroundDone = performance.now();
    // Every song is kept for use with no network: ask the browser not to let them go when it
    // runs short of room.
    if (left.length === 0 && navigator.storage && navigator.storage.persist) {
      const already = await navigator.storage.persisted().catch(() => false);
      Module.lirik.persisted = already || (await navigator.storage.persist().catch(() => false));
    }
  }
})();
