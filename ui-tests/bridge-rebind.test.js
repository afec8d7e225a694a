'use strict';
// A page reached under another host name (DNS rebinding) gets nothing from the page
// server: not the page, not a command.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { launch } = require('./browser');
const { startHost, findCli } = require('./page-host');

const skip = findCli() ? false : 'velmora-cli is not built';
let host;
let browser;

before(async () => {
  if (skip) return;
  host = await startHost(path.join(__dirname, 'fixtures', 'bridge'));
  browser = await launch(['--host-resolver-rules=MAP rebind.test 127.0.0.1']);
});

after(async () => {
  if (browser) await browser.close();
  if (host) assert.equal(await host.close(), 0);
});

test('the page and its commands are refused under a rebound host name', { skip, timeout: 30000 }, async () => {
  const own = new URL(host.windows.settings.url);
  const rebound = `http://rebind.test:${own.port}${own.pathname}`;
  const page = await browser.newPage();
  const res = await page.goto(rebound);
  assert.equal(res.status(), 421);
  // From that origin, a POST to the window's command path (same origin there, so
  // the Host is all that tells it apart).
  const status = await page.evaluate((url) => fetch(url, {
    method: 'POST', headers: { 'Content-Type': 'text/plain' },
    body: JSON.stringify({ cmd: 'rebound', args: {} }),
  }).then((r) => r.status, () => 0), rebound.replace(/index\.html$/, '__vl/invoke'));
  assert.equal(status, 421);
  assert.equal(host.lines.some((l) => / rebound /.test(l)), false);
  await page.close();
});
