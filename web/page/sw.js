// sw.js - keeps the page working offline once it has been opened: every
// file of this site that loads is kept, and served from the store when
// the network is not there. Online, the network answers first, so a new
// build is seen at once.
const STORE = "vcal-page";
const SHELL = [
  "./", "index.html", "style.css", "app.js", "vcal.js", "worker.js", "vcal-engine.js",
  "vcal-engine.wasm", "sample.vcs",
  ...[0, 1, 2, 3, 4, 5, 6].map((slot) => `icons/slot-${slot}.png`),
];

self.addEventListener("install", (event) => {
  event.waitUntil(caches.open(STORE).then((store) => store.addAll(SHELL)).then(() => self.skipWaiting()));
});

self.addEventListener("activate", (event) => {
  event.waitUntil(self.clients.claim());
});

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET" || new URL(request.url).origin !== location.origin) return;
  event.respondWith(
    fetch(request)
      .then((response) => {
        if (response.ok) {
          const copy = response.clone();
          caches.open(STORE).then((store) => store.put(request, copy));
        }
        return response;
      })
      .catch(() => caches.match(request, { ignoreSearch: request.mode === "navigate" })
        .then((hit) => hit ?? Response.error())),
  );
});
