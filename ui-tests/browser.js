'use strict';
// Browser tests of the pages: serves ui/ (and test fixtures) on loopback and drives the
// system Chromium through playwright-core. No browser is ever downloaded.
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const { chromium } = require('playwright-core');

const UI_DIR = path.resolve(__dirname, '..', 'ui');
const FIXTURES_DIR = path.join(__dirname, 'fixtures');

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.woff2': 'font/woff2',
};

function findChromium() {
  const fromEnv = process.env.CHROMIUM_PATH;
  if (fromEnv) return fromEnv;
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const file = path.join(dir || '.', name);
      try {
        fs.accessSync(file, fs.constants.X_OK);
        return file;
      } catch { /* try the next one */ }
    }
  }
  throw new Error('chromium not found on PATH: run scripts/setup, or set CHROMIUM_PATH');
}

// Headless and quiet: nothing but the pages' own requests leaves the browser.
// launch() gives every browser a fresh temporary profile and removes it on close.
// extraArgs: further command-line switches (a host resolver rule, for instance).
async function launch(extraArgs = []) {
  const isRoot = typeof process.getuid === 'function' && process.getuid() === 0;
  return chromium.launch({
    executablePath: findChromium(),
    headless: true,
    // The sandbox cannot start as root; elsewhere it stays on.
    chromiumSandbox: !isRoot,
    args: [
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      ...extraArgs,
    ],
  });
}

// Serves directories under URL prefixes on 127.0.0.1, by default ui/ at "/" and the test
// fixtures at "/__test__/". Resolves to { url, close }.
function serve(mounts = { '/': UI_DIR, '/__test__/': FIXTURES_DIR }) {
  const prefixes = Object.keys(mounts).sort((a, b) => b.length - a.length);
  const server = http.createServer((req, res) => {
    const file = resolve(new URL(req.url, 'http://127.0.0.1').pathname);
    if (!file || req.method !== 'GET') {
      res.writeHead(file ? 405 : 404).end();
      return;
    }
    fs.readFile(file, (err, body) => {
      if (err) {
        res.writeHead(404).end();
        return;
      }
      const type = TYPES[path.extname(file).toLowerCase()] || 'application/octet-stream';
      res.writeHead(200, { 'Content-Type': type, 'Cache-Control': 'no-store' }).end(body);
    });
  });

  function resolve(urlPath) {
    let decoded;
    try {
      decoded = decodeURIComponent(urlPath);
    } catch {
      return null;
    }
    // A NUL would make fs throw out of the request handler and take the server down.
    if (decoded.includes('\0')) return null;
    const prefix = prefixes.find((p) => decoded.startsWith(p));
    if (!prefix) return null;
    const root = path.resolve(mounts[prefix]);
    const file = path.resolve(root, '.' + path.sep + decoded.slice(prefix.length));
    // Nothing outside the mounted directory.
    return file.startsWith(root + path.sep) ? file : null;
  }

  return new Promise((ok, fail) => {
    server.once('error', fail);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      ok({
        url: `http://127.0.0.1:${port}`,
        close: () => new Promise((done) => {
          server.close(() => done());
          server.closeAllConnections();
        }),
      });
    });
  });
}

// One browser and one file server for a whole test file, started before its first test
// and closed after its last; `browser` and `server` are set once the start is done.
function useBrowser() {
  const { before, after } = require('node:test');
  const env = { browser: null, server: null };
  before(async () => {
    env.server = await serve();
    env.browser = await launch();
  });
  after(async () => {
    if (env.browser) await env.browser.close();
    if (env.server) await env.server.close();
  });
  return env;
}

module.exports = { launch, serve, useBrowser, findChromium, UI_DIR, FIXTURES_DIR };
