// Keeps the page for use with no network. A file whose name carries its content's hash comes
// from the cache first. The entry document comes from the network when it answers in time, else
// from the cache; a new build is fetched whole beside the old one and taken at the next start,
// so a start never mixes the files of two builds.
const CACHE = 'lirik-v2';
const ENTRY = new URL('./', self.registration.scope).href;
const TIMEOUT_MS = 2500;

const hashed = (href) => /\.[0-9a-f]{12}\.[a-z0-9]+$/.test(new URL(href).pathname);
const absolute = (u) => new URL(u, ENTRY).href;

function configOf(html) {
  const m = /<script id="lirik-config" type="application\/json">([\s\S]*?)<\/script>/.exec(html);
  try { return m ? JSON.parse(m[1]) : null; } catch { return null; }
}
const shellOf = (config) => [...Object.values(config.files), ...config.shell].map(absolute);
const tracksOf = (config) => Object.values(config.tracks).map((t) => absolute(t.url));
const page = (html) => new Response(html, {headers: {'Content-Type': 'text/html; charset=utf-8'}});

async function sha256(buffer) {
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', buffer));
  return Array.from(digest, (x) => x.toString(16).padStart(2, '0')).join('');
}

function withTimeout(promise, ms) {
  return Promise.race([promise, new Promise((_, no) => setTimeout(() => no(new Error('slow')), ms))]);
}

// Stores a build: every file its entry document names, each checked against the hash in its
// name, and only then the document itself; then lets go of what no longer belongs to it.
async function take(html) {
  const config = configOf(html);
  if (!config) return;
  const cache = await caches.open(CACHE);
  for (const url of shellOf(config)) {
    if (await cache.match(url)) continue;
    // Once more from the server when it is damaged: the browser's own cache may hold it as it
    // came, for good.
    let response, body;
    for (const mode of ['default', 'reload']) {
      response = await fetch(url, {cache: mode});
      if (!response.ok) throw new Error(url + ': ' + response.status);
      body = await response.arrayBuffer();
      if (!hashed(url) || (await sha256(body)).startsWith(/\.([0-9a-f]{12})\./.exec(url)[1]))
        break;
      if (mode === 'reload') throw new Error(url + ': damaged');
    }
    await cache.put(url, new Response(body, {headers: {
      'Content-Type': response.headers.get('Content-Type') || 'application/octet-stream'}}));
  }
  await cache.put(ENTRY, page(html));
  const keep = new Set([ENTRY, ...shellOf(config), ...tracksOf(config)]);
  for (const request of await cache.keys())
    if (!keep.has(request.url)) await cache.delete(request);
}

async function allCached(config) {
  const cache = await caches.open(CACHE);
  for (const url of shellOf(config))
    if (!(await cache.match(url))) return false;
  return true;
}

async function entry(event) {
  const cache = await caches.open(CACHE);
  const cached = await cache.match(ENTRY);
  let html = null;
  try {
    html = await withTimeout(fetch(ENTRY, {cache: 'no-cache'}).then((r) => {
      if (!r.ok) throw new Error(String(r.status));
      return r.text();
    }), cached ? TIMEOUT_MS : 60000);
  } catch {
    html = null;
  }
  if (html === null) return cached || Response.error();
  const fresh = configOf(html);
  const old = cached ? configOf(await cached.clone().text()) : null;
  if (!cached || !fresh || !old || fresh.build === old.build || (await allCached(fresh))) {
    if (fresh) event.waitUntil(take(html).catch(() => {}));
    return page(html);
  }
  // A new build: fetched now, taken at the next start.
  event.waitUntil(take(html).catch(() => {}));
  return cached;
}

self.addEventListener('install', (event) => {
  event.waitUntil(fetch(ENTRY, {cache: 'no-cache'}).then((r) => r.text()).then(take)
                      .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
                      .then((keys) => Promise.all(keys.filter((k) => k !== CACHE)
                                                      .map((k) => caches.delete(k))))
                      .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const url = new URL(request.url);
  if (url.origin !== location.origin) return;
  if (request.mode === 'navigate' || url.href.split('?')[0] === ENTRY ||
      url.pathname.endsWith('/index.html')) {
    event.respondWith(entry(event));
    return;
  }
  if (hashed(url.href)) {
    // A track that is not in yet comes from the network; the page caches it once it is whole.
    event.respondWith(caches.match(url.href, {ignoreSearch: true}).then((hit) => hit || fetch(request)));
    return;
  }
  event.respondWith(withTimeout(fetch(request), TIMEOUT_MS)
                        .catch(() => caches.match(url.href, {ignoreSearch: true}))
                        .then((r) => r || Response.error()));
});
