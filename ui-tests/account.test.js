'use strict';
// The account section in Chromium against the bridge stand-in: signed out, loading and
// loaded, the confirmed sign-out on the page clock, and the doors into the sign-in views.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { useBrowser } = require('./browser');
const { HOSTILE, makeState, withPage } = require('./harness');

const env = useBrowser();

const EN = (account) => makeState({ lang: 'en', account });
const open = (opts, body) => withPage(env.browser, env.server, { quiet: true, ...opts }, async (p) => {
  await p.page.clock.pauseAt(new Date('2026-03-12T10:00:05Z'));
  await p.page.click('.nav [data-nav="account"]');
  await p.page.waitForSelector('.acchead');
  await body(p);
});
const clearCalls = (page) => page.evaluate(() => { window.__stub.calls.length = 0; });
const actions = async (sent) => (await sent()).filter((m) => m.op === 'action').map((m) => [m.name, m.value]);

test('account: the record draws signed out, loading or the door with the masked contact', async () => {
  const cases = [
    ['no record', undefined, null],
    ['null record', null, null],
    ['signed 0', { signed: 0, loaded: 1, door: 'email', masked: 'a***@example.com' }, null],
    ['loading', { signed: 1, loaded: 0 }, 'Loading…'],
    ['e-mail', { signed: 1, loaded: 1, door: 'email', masked: 'a***@example.com' }, 'Signed in with e-mail · a***@example.com'],
    ['google', { signed: 1, loaded: 1, door: 'google', masked: 'a***@gmail.com' }, 'Signed in with Google · a***@gmail.com'],
    ['no door', { signed: 1, loaded: 1, door: undefined, masked: '+7 *** 12' }, '+7 *** 12'],
    ['door without a text', { signed: 1, loaded: 1, door: 'null', masked: '+7 *** 12' }, '+7 *** 12'],
    ['inherited name', { signed: 1, loaded: 1, door: 'constructor', masked: '+7 *** 12' }, '+7 *** 12'],
    ['markup', { signed: 1, loaded: 1, door: 'whatsapp', masked: HOSTILE }, `Signed in with WhatsApp · ${HOSTILE}`],
  ];
  await open({ state: EN() }, async ({ page, pushState }) => {
    for (const [name, account, lead] of cases) {
      await pushState(EN(account));
      if (lead === null) {
        assert.equal(await page.textContent('.acchead .lead'), 'Sign in to use dictation and translation.', name);
        assert.deepEqual(await page.$$eval('.card .ct', (c) => c.map((x) => x.textContent)),
          ['Sign in', 'Works without signing in'], name);
        assert.equal(await page.$('[data-act="accountLogout"]'), null, name);
      } else {
        assert.equal(await page.textContent('.acchead .lead'), lead, name);
        assert.equal(await page.textContent('[data-act="accountLogout"]'), 'Sign out', name);
        assert.equal(await page.$$eval('.content > *', (c) => c.length), 1, `${name}: the head alone`);
      }
    }
    assert.equal(await page.evaluate(() => window.__hostile), undefined);
  });
});

test('account: sign-out is armed by one click, sent once by a second within 4 s, re-armed after', async () => {
  await open({ state: EN({ signed: 1, loaded: 1, door: 'email', masked: 'a***@example.com' }) },
    async ({ page, sent }) => {
      const btn = '[data-act="accountLogout"]';
      await clearCalls(page);
      await page.click(btn);
      assert.equal(await page.textContent(btn), 'Sure?');
      await page.clock.runFor(4001);
      assert.equal(await page.textContent(btn), 'Sign out');
      await page.click(btn);
      assert.deepEqual(await actions(sent), [], 'the first click of a new round');
      await page.clock.runFor(3900);
      await page.click(btn);
      assert.deepEqual(await actions(sent), [['accountLogout', '']]);
      await page.click(btn);
      assert.deepEqual(await actions(sent), [['accountLogout', '']], 'armed again, not sent');
    });
});

test('account: the doors start a sign-in, then choose that door', async () => {
  for (const door of ['whatsapp', 'email']) {
    await open({ state: EN({ signed: 0 }) }, async ({ page, sent }) => {
      await clearCalls(page);
      await page.click(`[data-act="loginDoorFrom"][data-value="${door}"]`);
      assert.deepEqual(await actions(sent), [['loginBegin', ''], ['loginDoor', door]]);
    });
  }
});
