// serve(fileOf, answer, missing): the files that fileOf(PATH) names for
// each path asked for, over HTTP from 127.0.0.1 (server.address().port),
// each typed and dated as a web server does; answer(PATH, HEADERS, BODY)
// may add to the headers and gives the body to send, and missing(PATH) is
// told of a file that is not there.  The page check and the benchmark
// serve pages so.
import { readFileSync, statSync } from 'node:fs';
import { createServer } from 'node:http';

const types = { html: 'text/html', js: 'text/javascript', css: 'text/css', png: 'image/png', svg: 'image/svg+xml',
  webmanifest: 'application/manifest+json' };
export const serve = (fileOf, answer, missing = () => {}) => createServer((req, res) => {
  const path = new URL(req.url, 'http://host').pathname, file = fileOf(path);
  try {
    const headers = { 'Content-Type': types[file.split('.').pop()] || 'text/html', 'Last-Modified': statSync(file).mtime.toUTCString() };
    const body = answer(path, headers, readFileSync(file));
    res.writeHead(200, headers).end(body);
  } catch { missing(path), res.writeHead(404).end(); }
}).listen(0, '127.0.0.1');
