// Usage: node tests/bench.mjs BEFORE-web.zip AFTER-web.zip [LOADS]
//
// A benchmark, not a test: the web page of two releases side by side in one
// run.  It prints each one's program (person-card.js) and zip in bytes, and
// the time to the first prompt of each page served from 127.0.0.1 to
// Debian's Chromium playing a phone on 3G: the CPU slowed 4 times, 1.6
// Mbit/s with 150 ms of latency, nothing cached; its text compressed with
// gzip, as web hosts serve it, then as it is, as python3 -m http.server
// serves it.  Each is the median of LOADS loads (9), the pages taken in
// turn, beside a page that holds nothing but the prompt.  Where the rest of
// the time goes: when the page itself (index.html) and the program had
// arrived.
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { gzipSync } from 'node:zlib';
import p from 'puppeteer-core';
import { serve } from './serve.mjs';

const [before, after, loads = 9] = process.argv.slice(2);
const prompt = '--------------------------------\nInput your No. : ';
const dir = mkdtempSync(join(tmpdir(), 'bench-'));
const pages = { before, after, bare: null };
for (const [name, zip] of Object.entries(pages)) {
  mkdirSync(join(dir, name));
  if (zip) execFileSync('unzip', ['-q', '-j', resolve(zip), '-x', '*/doc/*', '-d', join(dir, name)]);
  else writeFileSync(join(dir, name, 'index.html'), `<!DOCTYPE html>\n<html lang="en"><title>person-card</title><pre>${prompt}</pre>\n`);
}
let gzip;
const server = serve((path) => join(dir, path), (path, headers, body) =>
  gzip && headers['Content-Type'] != 'image/png' ? (headers['Content-Encoding'] = 'gzip', gzipSync(body)) : body);

// The times from opening the page to its first prompt, and to index.html and person-card.js having arrived.
const browser = await p.launch({ browser: 'chrome', executablePath: '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-background-networking'] });
async function load(name) {
  const context = await browser.createBrowserContext(), tab = await context.newPage(), cdp = await tab.createCDPSession();
  await tab.setViewport({ width: 360, height: 640, isMobile: true, hasTouch: true });
  await cdp.send('Emulation.setCPUThrottlingRate', { rate: 4 });
  await cdp.send('Network.enable'), await cdp.send('Network.setCacheDisabled', { cacheDisabled: true });
  await cdp.send('Network.emulateNetworkConditions', { offline: false, latency: 150,
    downloadThroughput: 1.6e6 / 8, uploadThroughput: 0.75e6 / 8 });
  await tab.evaluateOnNewDocument(`new MutationObserver(function (_, seen) {
    if (document.body && document.body.textContent.includes(${JSON.stringify(prompt)}))
      window.prompted = performance.now(), seen.disconnect(); }).observe(document, { childList: true, subtree: true, characterData: true });`);
  await tab.goto(`http://127.0.0.1:${server.address().port}/${name}/index.html`);
  await tab.waitForFunction('window.prompted', { timeout: 60000 });
  const times = await tab.evaluate(`[prompted, performance.getEntriesByType('navigation')[0].responseEnd,
    (performance.getEntriesByName(new URL('person-card.js', location).href)[0] || {}).responseEnd]`);
  await context.close();
  return times;
}

const median = (list) => Math.round(list.sort((a, b) => a - b)[list.length >> 1]);
const size = (file) => statSync(file).size;
console.log(`the program: ${size(join(dir, 'before/person-card.js'))} bytes before, ${size(join(dir, 'after/person-card.js'))} after`);
console.log(`the web zip: ${size(before)} bytes before, ${size(after)} after`);
try {
  for (gzip of [true, false]) {
    const times = { before: [], after: [], bare: [] };
    for (let i = 0; i < loads; i++) for (const name in times) times[name].push(await load(name));
    const [b, a, bare] = ['before', 'after', 'bare'].map((name) => [0, 1, 2].map((k) => median(times[name].map((t) => t[k]))));
    console.log(`first prompt, ${gzip ? 'gzip' : 'uncompressed'}: ${b[0]} ms before, ${a[0]} ms after (${(a[0] / b[0]).toFixed(2)}),` +
      ` ${bare[0]} ms for the prompt alone; index.html in at ${b[1]} and ${a[1]} ms, person-card.js at ${b[2]} and ${a[2]} ms`);
  }
} finally {
  await browser.close(), server.close(), rmSync(dir, { recursive: true });
}
