'use strict';
// The page bridge against the real native page server (velmora-cli page-host) in
// Chromium: commands, events to one window, the four windows in one browser context,
// reconnects, and a POST from a page elsewhere.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { launch, serve } = require('./browser');
const { startHost, findCli } = require('./page-host');

const FIXTURE = path.join(__dirname, 'fixtures', 'bridge');
const LABELS = ['settings', 'panel', 'pill', 'result'];
const skip = findCli() ? false : 'velmora-cli is not built';

let host;
let browser;
let context;
const pages = {};

before(async () => {
  if (skip) return;
  host = await startHost(FIXTURE);
  browser = await launch();
  // One context for all four windows: they share its six connections per host.
  context = await browser.newContext();
  for (const label of LABELS) {
    const page = await context.newPage();
    const res = await page.goto(host.windows[label].url);
    assert.equal(res.status(), 200);
    pages[label] = page;
  }
});

after(async () => {
  if (browser) await browser.close();
  if (host) assert.equal(await host.close(), 0);
});

test('the four windows call commands and each gets only its own events', { skip, timeout: 30000 }, async () => {
  // Every page listens; the emits follow at once once all listens have resolved.
  await Promise.all(LABELS.map((l) => pages[l].evaluate(() => window.listenTo('ev'))));
  for (const label of LABELS) host.emit(label, 'ev', { to: label });
  for (const label of LABELS) {
    await pages[label].waitForFunction(() => window.got.length > 0);
  }
  // The commands of all four, at once, answered with the caller's label.
  const answers = await Promise.all(LABELS.map((l) => pages[l].evaluate(
    (label) => window.__VL_SHELL__.invoke('ping', { from: label }), l)));
  for (const [i, label] of LABELS.entries()) {
    assert.deepEqual(answers[i], { label, cmd: 'ping', args: { from: label } });
    assert.deepEqual(await pages[label].evaluate(() => window.got), [['ev', { to: label }]]);
  }
  // Its own facts reach the page too.
  const facts = await pages.pill.evaluate(() => window.__VL_SHELL__.invoke('window_facts'));
  assert.equal(facts.label, 'pill');
  assert.equal(facts.transparent, true);
  assert.equal(facts.visible, false);
});

test('an emit right after listen resolves arrives', { skip, timeout: 30000 }, async () => {
  const page = pages.settings;
  // The page tells the host once its listen has resolved; the host emits at once.
  const done = page.evaluate(async () => {
    await window.listenTo('fresh');
    await window.__VL_SHELL__.invoke('listening', { event: 'fresh' });
  });
  await host.waitFor(/^invoke settings listening \{"event":"fresh"\}$/);
  host.emit('settings', 'fresh', 7);
  await done;
  await page.waitForFunction(() => window.got.some((g) => g[0] === 'fresh'));
  assert.deepEqual(await page.evaluate(() => window.got.filter((g) => g[0] === 'fresh')), [['fresh', 7]]);
});

test('a rejected command and an unlisten', { skip, timeout: 30000 }, async () => {
  const page = pages.result;
  const code = await page.evaluate(() => window.__VL_SHELL__.invoke('fail_here', null)
    .then(() => 'resolved', (c) => c));
  assert.equal(code, 'fail_here');
  const count = await page.evaluate(async () => {
    const un = await window.__VL_SHELL__.listen('once', () => window.got.push(['once']));
    un();
    await window.__VL_SHELL__.invoke('after_unlisten');
    return window.got.filter((g) => g[0] === 'once').length;
  });
  await host.waitFor(/^invoke result after_unlisten /);
  host.emit('result', 'once', 1);
  host.emit('result', 'ev', 'marker');
  await page.waitForFunction(() => window.got.some((g) => g[1] === 'marker'));
  assert.equal(count, 0);
  assert.equal(await page.evaluate(() => window.got.filter((g) => g[0] === 'once').length), 0);
});

test('after its stream drops, the page listens again by itself', { skip, timeout: 30000 }, async () => {
  const page = pages.panel;
  host.drop('panel');
  await host.waitFor(/^dropped panel$/);
  // The page reconnects and registers again; emit until one arrives (short steps).
  for (let i = 0; i < 100; i++) {
    host.emit('panel', 'ev', { again: i });
    const got = await page.evaluate(() => window.got.some((g) => g[1] && g[1].again !== undefined));
    if (got) break;
    await new Promise((r) => setTimeout(r, 50));
  }
  assert.ok(await page.evaluate(() => window.got.some((g) => g[1] && g[1].again !== undefined)));
});

test('a page on another port cannot invoke, even knowing the token', { skip, timeout: 30000 }, async () => {
  const attacker = await serve({ '/': path.join(__dirname, 'fixtures') });
  try {
    const page = await context.newPage();
    await page.goto(attacker.url + '/notes-date.html');
    const target = new URL(host.windows.settings.url);
    const invokeUrl = `${target.origin}${target.pathname.replace(/index\.html$/, '')}__vl/invoke`;
    // A "simple" cross-origin POST: no preflight, the response is opaque.
    await page.evaluate((url) => fetch(url, {
      method: 'POST', mode: 'no-cors', headers: { 'Content-Type': 'text/plain' },
      body: JSON.stringify({ cmd: 'stolen', args: {} }),
    }).catch(() => null), invokeUrl);
    await page.close();
    // A command of the window's own page after it, so the refused one would have come first.
    await pages.settings.evaluate(() => window.__VL_SHELL__.invoke('marker_after_attack'));
    await host.waitFor(/^invoke settings marker_after_attack /);
    assert.equal(host.lines.some((l) => / stolen /.test(l)), false);
  } finally {
    await attacker.close();
  }
});

test('a message sent as a closed window\'s page goes away still arrives', { skip, timeout: 30000 }, async () => {
  const page = pages.result;
  await page.evaluate(() => {
    window.addEventListener('pagehide', () => {
      window.__VL_SHELL__.invoke('ui_send', { msg: 'last edit' });
    });
  });
  // The native window goes first (its token retires), then its page unloads.
  host.closeWindow('result');
  await host.waitFor(/^closed result ok$/);
  await page.close({ runBeforeUnload: true });
  await host.waitFor(/^invoke result ui_send \{"msg":"last edit"\}$/);
  assert.equal(host.lines.filter((l) => /^invoke result ui_send /.test(l)).length, 1);
  delete pages.result;
});
