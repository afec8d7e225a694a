'use strict';
// The dictation, translation and general sections of the settings window.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { useBrowser } = require('./browser');
const { HOSTILE, makeState, realKeys, withPage } = require('./harness');

const env = useBrowser();

const EN = (over) => makeState({ lang: 'en', keys: realKeys('en'), ...over });
const at = (section, state, body, more = {}) =>
  withPage(env.browser, env.server, { pendingSection: section, state, quiet: true, ...more }, body);
const clearCalls = (page) => page.evaluate(() => { window.__stub.calls.length = 0; });
const sets = async (sent) => (await sent()).filter((m) => m.op === 'set' || m.op === 'action')
  .map((m) => (m.op === 'set' ? [m.key, m.value] : [m.name, m.value]));
const texts = (page, sel) => page.$$eval(sel, (els) => els.map((e) => e.textContent));

// ---- dictation ----

test('dictation: mode, lists with raw values, the Caps Lock hint, and what each control sends', async () => {
  const MODES = [['toggle', 'toggle'], ['push_to_talk', 'push_to_talk'], ['hold', 'push_to_talk'], [undefined, 'push_to_talk']];
  for (const [mode, want] of MODES) {
    await at('dictation', EN({ voice: { mode } }), async ({ page }) => {
      await page.waitForSelector('input[name="vmode"]');
      assert.equal(await page.$eval('input[name="vmode"]:checked', (i) => i.value), want, String(mode));
    });
  }
  await at('dictation', EN({ voice: { lang: 'fr', sound: 'bells' } }), async ({ page, sent, pushState }) => {
    await page.waitForSelector('.dd');
    assert.deepEqual(await texts(page, '.dd .dd-val'), ['fr', 'bells']);
    assert.equal(await page.$$eval('.dd-item.on', (e) => e.length), 0);
    assert.equal(await page.textContent('.capshint'), 'Caps Lock: a tap toggles caps, holding records.');
    assert.match(await page.textContent('.chips .chip'), /^key Caps Lock registered$/);
    await clearCalls(page);
    // A click on the caption opens its list.
    await page.click('.rowline label:has([data-dd="voice.sound"]) > span');
    assert.equal(await page.$eval('[data-dd="voice.sound"]', (d) => d.classList.contains('open')), true);
    await page.click('[data-dd="voice.sound"] .dd-item[data-value="click"]');
    await page.click('input[name="vmode"][value="toggle"]', { force: true });
    await page.click('.opt');
    await page.click('[data-act="voiceDetails"]');
    assert.deepEqual(await sets(sent), [['voice.sound', 'click'], ['voice.mode', 'toggle'], ['voice.enabled', '0'],
      ['voiceDetails', '']]);
    // The hint only for exactly CapsLock.
    for (const [binding, shown] of [['Ctrl+CapsLock', 0], ['F8', 0], ['capslock', 0], ['CapsLock', 1]]) {
      await pushState(EN({ keys: realKeys('en', { dictate: binding }) }));
      assert.equal(await page.$$eval('.capshint', (e) => e.length), shown, binding);
    }
    await pushState(EN({ voice: { lang: 'ru', sound: 'none' } }));
    assert.deepEqual(await texts(page, '.dd .dd-val'), ['Russian', 'Silent']);
    assert.deepEqual(await texts(page, '.dd-item.on'), ['Russian', 'Silent']);
  });
});

// ---- translation ----

test('translation: sixteen targets, an unknown code, the caption opens the list, sends', async () => {
  await at('translate', EN({ tr: { target: 'xx' } }), async ({ page, sent, pushState }) => {
    await page.waitForSelector('[data-dd="tr.target"]');
    assert.equal(await page.textContent('.dd-val'), 'xx');
    assert.equal(await page.$$eval('.dd-item.on', (e) => e.length), 0);
    assert.equal(await page.$$eval('[data-dd="tr.target"] .dd-item', (e) => e.length), 16);
    assert.deepEqual(await texts(page, '.step .num'), ['1', '2', '3']);
    assert.match((await texts(page, '.step'))[2], /Ctrl \+ Z brings the original back/);
    assert.equal(await page.textContent('.kin .keychipv'), 'Ctrl + F8');
    await clearCalls(page);
    await page.click('.rowline label > span');
    assert.equal(await page.$eval('[data-dd="tr.target"]', (d) => d.classList.contains('open')), true);
    await page.click('.dd-item[data-value="kk"]');
    await page.click('.opt');
    await page.click('[data-act="openTranslateLog"]');
    assert.deepEqual(await sets(sent), [['tr.target', 'kk'], ['tr.enabled', '0'], ['openTranslateLog', '']]);
    await pushState(EN({ tr: { target: 'de', enabled: 0 } }));
    assert.equal(await page.textContent('.dd-val'), 'Deutsch');
    assert.equal(await page.$eval('.opt input', (i) => i.checked), false);
    assert.equal(await page.textContent('.kin .keychipv'), 'Ctrl + F8', 'off keeps the key chip');
    // A click on the key chip leads to the keys section.
    await page.click('.kin .keychipv');
    assert.equal(await page.getAttribute('.nav .on', 'data-nav'), 'keys');
  });
});

// ---- general ----

test('general: language and theme radios, startup row by feature, the update line, sends', async () => {
  const RADIOS = [
    [{ lang: 'ru', theme: 'dark' }, ['ru', 'dark']],
    [{ lang: 'en', theme: 'light' }, ['en', 'light']],
    [{ lang: 'de', theme: 'blue' }, ['dark']],
  ];
  for (const [over, want] of RADIOS) {
    await at('general', makeState(over), async ({ page }) => {
      await page.waitForSelector('input[name="theme"]');
      assert.deepEqual(await page.$$eval('input:checked[type="radio"]', (e) => e.map((i) => i.value)), want, over.lang);
      assert.deepEqual(await texts(page, 'input[name="lang"] + span'), ['Русский', 'English']);
    });
  }
  await at('general', EN(), async ({ page, sent }) => {
    await page.waitForSelector('.about');
    assert.equal(await page.textContent('.about .ct'), 'Velmora 4.0.40');
    assert.equal(await page.$$eval('.grid2 > .opt', (e) => e.length), 1);
    assert.equal(await page.$eval('.grid2 .opt input', (i) => [i.checked, i.getAttribute('data-set')].join()), 'true,startup');
    assert.equal(await page.textContent('.about .updline'), 'Check for updates');
    await clearCalls(page);
    await page.click('input[name="lang"][value="ru"]', { force: true });
    await page.click('input[name="theme"][value="light"]', { force: true });
    await page.click('.grid2 .opt');
    for (const a of ['openFolder', 'openSite', 'openVoiceLog', 'updateCheck']) await page.click(`[data-act="${a}"]`);
    assert.deepEqual(await sets(sent), [['ui.lang', 'ru'], ['ui.theme', 'light'], ['startup', '0'],
      ['openFolder', ''], ['openSite', ''], ['openVoiceLog', ''], ['updateCheck', '']]);
  });
  const long = 'C:\\Users\\' + 'averyveryverylongusername'.repeat(6) + '\\AppData\\Roaming\\Velmora';
  await at('general', EN({ features: { startup: 0, update: 0 }, dataHome: long }), async ({ page }) => {
    await page.waitForSelector('.about');
    assert.equal(await page.$$eval('.grid2 > *', (e) => e.length), 1, 'no startup row');
    assert.equal(await page.$$eval('.about .updline, .about button[data-act^="update"]', (e) => e.length), 0);
    assert.equal(await page.textContent('.about .aboutcol > .hint'), 'Updates come from the Microsoft Store');
    const fit = await page.$eval('.kbd', (k) => {
      const card = k.closest('.card').getBoundingClientRect();
      const r = k.getBoundingClientRect();
      return [r.right <= card.right + 0.5, k.getClientRects().length > 1];
    });
    assert.deepEqual(fit, [true, true], 'the path breaks inside its card');
    // The button moved under the text: too little room beside it.
    const [tx, btn] = await page.$$eval('.rowline.flush > *', (e) => e.map((x) => x.getBoundingClientRect().top));
    assert.ok(btn > tx);
  });
});

test('sections: hostile texts show as text', async () => {
  const keys = realKeys('en');
  keys.actions[0].label = HOSTILE;
  keys.actions[2].label = HOSTILE;
  const state = EN({ keys, dataHome: HOSTILE, tr: { target: 'zz', langs: [['zz', HOSTILE], ['en', 'English']] } });
  for (const [section, sel] of [['dictation', '.kin .keychipv'], ['translate', '.dd-val'], ['general', '.kbd']]) {
    await at(section, state, async ({ page }) => {
      await page.waitForSelector(sel);
      assert.equal(await page.textContent(sel), HOSTILE, section);
      assert.equal(await page.evaluate(() => window.__hostile), undefined);
    });
  }
});
