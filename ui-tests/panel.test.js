'use strict';
// The tray panel, and the updater's records as the panel row and the about line show them.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { useBrowser } = require('./browser');
const { HOSTILE, UPDATE_RECORDS, makeState, realKeys, withPage } = require('./harness');

const env = useBrowser();

const EN = (over) => makeState({ lang: 'en', status: { uptime: '2 h 5 min' }, keys: realKeys('en'), ...over });
const panel = (state, body) => withPage(env.browser, env.server, { file: 'panel.html', state, quiet: true }, body);
const clearCalls = (page) => page.evaluate(() => { window.__stub.calls.length = 0; });
const texts = (page, sel) => page.$$eval(sel, (els) => els.map((e) => e.textContent));

test('panel: head, five rows, foot; a row click toggles and sends', async () => {
  await panel(EN({ capital: 0 }), async ({ page, sent }) => {
    await page.waitForSelector('.pan');
    assert.equal(await page.textContent('.head .n'), 'Velmora');
    assert.match(await page.textContent('.head .u'), /2 h 5 min/);
    assert.deepEqual(await texts(page, '.pan > label.r .tx'), ['Layout', 'Typos', 'Capital', 'Dictation', 'Translate']);
    assert.equal(await page.textContent('.pan > label.r:nth-of-type(4) .k'), 'Caps Lock');
    assert.equal(await page.textContent('.foot .v'), 'v4.0.40');
    assert.equal(await page.$$eval('[data-act="loginBegin"]', (e) => e.length), 0, 'signed in: no sign-in row');
    await clearCalls(page);
    for (const n of [1, 2, 3, 4]) await page.click(`.pan > label.r:nth-of-type(${n}) .tx`);
    assert.deepEqual(await sent(), [['layout', '0'], ['typos', '0'], ['capital', '1'], ['voice.enabled', '0']]
      .map(([key, value]) => ({ op: 'set', key, value })));
    // The translation row: its text opens the list, only the switch toggles.
    await clearCalls(page);
    await page.click('.pan > label.r:nth-of-type(5) .tx');
    assert.equal(await page.$eval('[data-dd="tr.target"]', (d) => d.classList.contains('open')), true);
    assert.equal(await page.$eval('.pan > label.r:nth-of-type(5) input', (i) => i.checked), true);
    await page.click('.dd-item[data-value="uk"]');
    await page.click('.pan > label.r:nth-of-type(5) .sw');
    assert.deepEqual(await sent(), [{ op: 'set', key: 'tr.target', value: 'uk' }, { op: 'set', key: 'tr.enabled', value: '0' }]);
    await clearCalls(page);
    await page.click('.foot [data-act="showWindow"]');
    assert.deepEqual(await sent(), [{ op: 'action', name: 'showWindow', value: 'home' }]);
  });
});

test('panel: signed out shows the sign-in row above the update row; one click sends once', async () => {
  const update = UPDATE_RECORDS.find((r) => r.name === 'available').update;
  for (const account of [{ signed: 0 }, undefined]) {
    await panel(EN({ account, update }), async ({ page, sent }) => {
      await page.waitForSelector('.pan');
      const order = await page.$$eval('.pan > *', (els) => els.map((e) => (e.matches('.clk') ? 'signin' :
        e.matches('.mr') ? 'update' : e.className)));
      assert.deepEqual(order.slice(-3), ['signin', 'update', 'foot']);
      await clearCalls(page);
      await page.click('[data-act="loginBegin"] .tx');
      assert.deepEqual(await sent(), [{ op: 'action', name: 'loginBegin', value: '' }]);
    });
  }
  // The rows above the update row keep their places when it comes.
  await panel(EN({ update: null }), async ({ page, pushState }) => {
    await page.waitForSelector('.pan');
    const tops = () => page.$$eval('.pan > label.r', (rs) => rs.map((r) => r.getBoundingClientRect().top));
    const before = await tops();
    await pushState(EN({ update }));
    assert.deepEqual(await tops(), before);
    assert.equal(await page.$$eval('.r.mr', (e) => e.length), 1);
  });
});

test('panel: missing dictate key and unknown target; hostile names', async () => {
  await panel(EN({ keys: undefined, tr: { target: 'qq' } }), async ({ page }) => {
    await page.waitForSelector('.pan');
    assert.equal(await page.textContent('.pan > label.r:nth-of-type(4) .k'), '');
    assert.equal(await page.textContent('.dd-val'), 'qq');
  });
  const keys = realKeys('en');
  keys.actions[0].label = HOSTILE;
  await panel(EN({ keys, tr: { target: 'zz', langs: [['zz', HOSTILE]] }, status: { uptime: HOSTILE } }), async ({ page }) => {
    await page.waitForSelector('.pan');
    assert.equal(await page.textContent('.pan > label.r:nth-of-type(4) .k'), HOSTILE);
    assert.equal(await page.textContent('.dd-val'), HOSTILE);
    assert.equal(await page.evaluate(() => window.__hostile), undefined);
  });
});

// The panel row and the about line of every record, and what their buttons send.
test('update records: panel row and about line, with the action of each button', async () => {
  for (const r of UPDATE_RECORDS) {
    await panel(EN({ update: r.update }), async ({ page, sent }) => {
      await page.waitForSelector('.pan');
      const row = await page.evaluate(() => {
        const el = document.querySelector('.r.mr:not(.clk)');
        const b = el && el.querySelector('button');
        return el && { text: el.querySelector('.tx').textContent, button: b ? b.textContent : null };
      });
      assert.deepEqual(row, r.panel, r.name);
      if (r.panel && r.panel.button) {
        await clearCalls(page);
        await page.click('.r.mr button');
        assert.deepEqual(await sent(), [{ op: 'action', name: 'updateGo', value: '' }], r.name);
      }
    });
    await withPage(env.browser, env.server, { pendingSection: 'general', state: EN({ update: r.update }), quiet: true }, async ({ page, sent }) => {
      await page.waitForSelector('.about');
      const about = await page.$eval('.aboutcol', (col) => {
        const line = col.querySelector('.updline');
        const dot = line && line.querySelector('.dot');
        const b = line && line.querySelector('button');
        const hints = Array.from(col.querySelectorAll(':scope > .hint')).map((h) => h.textContent);
        return {
          dot: dot ? dot.className.replace(/^dot ?/, '') : null,
          line: line ? Array.from(line.querySelectorAll('span:not(.dot)')).map((s) => s.textContent).join('') : '',
          button: b ? [b.getAttribute('data-act'), b.textContent] : null,
          hint: hints.length > 1 ? hints[0] : '',
        };
      });
      assert.deepEqual(about, r.about, r.name);
      if (r.about.button) {
        await clearCalls(page);
        await page.click('.updline button');
        assert.deepEqual(await sent(), [{ op: 'action', name: r.about.button[0], value: '' }], r.name);
      }
    });
  }
});
