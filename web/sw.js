// The service worker: keeps the game's files so that it starts with no network. The build fills
// in every file's content hash; a file is fetched again only when its hash changed, and a new
// build takes over at the next start, never under a running game.
'use strict';
const VERSION = /*VERSION*/'';
const FILES = /*FILES*/{};
const CACHE = 'citydrive-' + VERSION;
const scope = new URL(self.registration.scope);
// Each file under its path with its hash, so two builds share what did not change.
const keyOf = (name) => new URL(name + '?h=' + FILES[name].hash, scope).href;

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    for (const name of Object.keys(FILES)) {
      const key = keyOf(name);
      if (await cache.match(key)) continue;
      let response = await caches.match(key);  // the same content in an earlier build's cache
      if (!response) {
        response = await fetch(new URL(name, scope).href, { cache: 'no-cache' });
        if (!response.ok) throw new Error(name + ': ' + response.status);
      }
      await cache.put(key, response);
    }
    // The running page has all it needs already; the next start takes the new files.
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys())
      if (name.startsWith('citydrive-') && name !== CACHE) await caches.delete(name);
    await self.clients.claim();
  })());
});

self.addEventListener('fetch', (event) => {
  const url = new URL(event.request.url);
  if (event.request.method !== 'GET' || url.origin !== scope.origin) return;
  let name = url.pathname.slice(scope.pathname.length);
  if (name === '') name = 'index.html';
  // The sizes the loading bar counts against: this build's, when there is no network.
  if (name === 'files.json') {
    event.respondWith(fetch(event.request).catch(() => new Response(JSON.stringify({ version: VERSION, files: FILES }),
      { headers: { 'Content-Type': 'application/json' } })));
    return;
  }
  if (!FILES[name]) return;
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    const kept = await cache.match(keyOf(name));
    return kept || fetch(event.request);
  })());
});
