// Keeps the game playable offline. The first visit stores every file of this build; a new build
// (another version below) stores its own set, taking files whose hashed names it already holds from
// the old set instead of the network, then drops the old set. The page itself comes from the
// network while there is one, so a visitor gets a new build on the next visit.
const VERSION = "@PUFFKIN_VERSION@";
const KEEP = @PUFFKIN_KEEP@;
const CACHE = "puffkin-" + VERSION;
const HASHED = /\.[0-9a-f]{10}\.[a-z]+$/;
// Its own words in the game's languages (finish-page.py takes them from content/locale): in the
// game's language once a page has said it, else the browser's first one the game speaks.
const TEXTS = @PUFFKIN_TEXTS@;
let language = (self.navigator.languages || []).map((l) => l.slice(0, 2).toLowerCase())
  .find((l) => l === "en" || TEXTS[l]) || "en";
const t = (english) => (TEXTS[language] || {})[english] || english;
const escape = (text) => text.replace(/[&<>"]/g, (c) => `&#${c.charCodeAt(0)};`);

self.addEventListener("message", (event) => {
  const code = event.data && event.data.language;
  if (code === "en" || TEXTS[code]) language = code;
});

self.addEventListener("install", (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    for (const name of KEEP) {
      const url = new URL(name, self.registration.scope).href;
      const held = HASHED.test(name) ? await caches.match(url) : undefined;
      if (held) { await cache.put(url, held); continue; }
      const response = await fetch(url, { cache: "no-cache" });
      if (!response.ok) throw new Error(`${name}: ${response.status}`);
      await cache.put(url, response);
    }
    await self.skipWaiting();
  })());
});

self.addEventListener("activate", (event) => {
  event.waitUntil((async () => {
    for (const key of await caches.keys())
      if (key.startsWith("puffkin-") && key !== CACHE) await caches.delete(key);
    await self.clients.claim();
  })());
});

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET" || new URL(request.url).origin !== self.location.origin) return;
  if (request.mode === "navigate") {
    // Online: the current page (and so the current build's files). Offline: the stored copy of
    // the page asked for (the privacy page is a page of its own, not a second game); the game
    // only for its own address, with or without a query.
    event.respondWith((async () => {
      try {
        const response = await fetch(request, { cache: "no-cache" });
        // A server that answers has the last word (a missing page stays missing); one that fails
        // counts as no network.
        if (response.status < 500) return response;
        throw new Error(String(response.status));
      } catch (e) {
        const cache = await caches.open(CACHE);
        const held = await cache.match(request.url, { ignoreSearch: true });
        if (held) return held;
        const scope = new URL(self.registration.scope).pathname;
        if (new URL(request.url).pathname === scope)
          return (await cache.match("./")) || (await cache.match("index.html")) || Response.error();
        return new Response(`<!doctype html><html lang="${language}"><meta charset=utf-8>` +
                            `<title>${escape(t("Offline"))}</title>` +
                            `<p>${escape(t("This page is not kept for playing offline."))} ` +
                            `<a href="./">${escape(t("Back to the game"))}</a></p>`,
                            { status: 504, headers: { "Content-Type": "text/html; charset=utf-8" } });
      }
    })());
    return;
  }
  event.respondWith((async () => {
    const held = await caches.match(request, { ignoreSearch: !HASHED.test(new URL(request.url).pathname) });
    if (held) return held;
    const response = await fetch(request);
    // A newer build's file, met before its worker took over: keep it for the next offline visit.
    if (response.ok && HASHED.test(new URL(request.url).pathname)) {
      const cache = await caches.open(CACHE);
      await cache.put(request, response.clone());
    }
    return response;
  })());
});
