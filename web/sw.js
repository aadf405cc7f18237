// The page's service worker: it keeps the page's own files, so that once
// it has been opened from a web server the page opens and runs without a
// connection.  Each release keeps them under a name of its own, with its
// version in it, and takes the previous release's away when it starts.
var name = 'person-card @PROJECT_VERSION@ ' + registration.scope;
var files = ['@files@'];

// Another release's kept files, under this scope.
function other(kept) {
  return kept != name && /^person-card /.test(kept) && kept.endsWith(' ' + registration.scope);
}

// On a first visit, from the browser's HTTP cache where the page has just
// loaded them, so that each file is fetched once.  An update takes them from
// the server itself: the HTTP cache may still hold the previous release's.
addEventListener('install', function (event) {
  event.waitUntil(caches.keys().then(function (names) {
    var mode = names.some(other) ? 'reload' : 'force-cache';
    return caches.open(name).then(function (cache) {
      return cache.addAll(files.map(function (file) {
        return new Request(file, { cache: mode });
      }));
    });
  }).then(function () {
    return skipWaiting();
  }));
});

addEventListener('activate', function (event) {
  event.waitUntil(caches.keys().then(function (names) {
    return Promise.all(names.filter(other).map(function (kept) {
      return caches.delete(kept);
    }));
  }).then(function () {
    return clients.claim();
  }));
});

// A kept file from the cache, anything else from the server.  The page's
// folder itself, as a server would give it, is index.html.
addEventListener('fetch', function (event) {
  var request = event.request.url == registration.scope ? 'index.html' : event.request;
  event.respondWith(caches.match(request, { cacheName: name, ignoreSearch: true }).then(function (kept) {
    return kept || fetch(event.request);
  }));
});
