// The page's service worker: once the page has been visited, every file of it is kept,
// and the page works without a network. The build writes in the files and their hashes;
// a new build is a new version, whose files are fetched and checked against their hashes
// before the old ones are let go. They are asked for past the browser's cache, which
// confirms what it holds already (a 304) rather than fetching it again.
'use strict';

const VERSION = '@VERSION@';
const FILES = { /* @FILES@ */ };
const CACHE = `orbiflux-${VERSION}`;

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(Object.entries(FILES)
    .map(([name, integrity]) => new Request(name, { cache: 'no-cache', integrity }))))
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((keys) => Promise.all(keys.filter((k) => k.startsWith('orbiflux-') && k !== CACHE).map((k) => caches.delete(k))))
    .then(() => self.clients.claim()));
});

// The page's files from what is kept; anything else, and anything not kept, from the
// network. The page itself is asked for by its folder's address as often as by its name.
self.addEventListener('fetch', (event) => {
  const request = event.request;
  const url = new URL(request.url);
  if (request.method !== 'GET' || url.origin !== self.location.origin) return;
  const scope = new URL(self.registration.scope);
  if (!url.pathname.startsWith(scope.pathname)) return;
  const name = url.pathname.slice(scope.pathname.length) || 'index.html';
  if (!(name in FILES)) return;
  event.respondWith(caches.open(CACHE)
    .then((cache) => cache.match(name, { ignoreSearch: true }))
    .then((kept) => kept ?? fetch(request)));
});
