'use strict';
// The settings window and the panel without a mouse: Tab reaches every kind of control in
// the order it is drawn and each shows where the focus is, in both themes; the drop-downs
// open, move and choose from the keyboard; and the focus stays on the control across the
// redraw that a change causes.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { useBrowser } = require('./browser');
const { makeState, realKeys, withPage } = require('./harness');

const env = useBrowser();

const stateOf = (over) => makeState({ lang: 'en', keys: realKeys('en'), ...over });

// Runs in the page: the native side's answer to a change, so the redraw shows it.
function reducer(state, m) {
  const s = JSON.parse(JSON.stringify(state));
  if (m.op === 'set') {
    const path = m.key.split('.');
    const last = path.pop();
    const box = path.reduce((o, k) => o[k], s);
    box[last] = /^[01]$/.test(m.value) ? Number(m.value) : m.value;
  } else if (m.op === 'action' && m.name === 'keySet') {
    const r = JSON.parse(m.value);
    const label = r.binding.split('+').join(' + ');
    const a = s.keys.actions.find((x) => x.id === r.action);
    Object.assign(a, { binding: r.binding, label, isDefault: false });
    s.keys.result = { action: r.action, binding: r.binding, label };
  } else if (m.op === 'action' && m.name === 'keyDismiss') {
    s.keys.result = null;
  }
  return s;
}

const open = (opts, body) => withPage(env.browser, env.server, { reducer, ...opts }, body);
const sentSince = async (page, n) => (await page.evaluate(() => window.__stub.sent())).slice(n);
const sentCount = async (page) => (await page.evaluate(() => window.__stub.sent())).length;

// Runs in the page: what the focused element is, in words a test can compare.
function focusedName() {
  const el = document.activeElement;
  if (!el || el === document.body) return 'body';
  const at = (a) => el.getAttribute(a);
  if (el.closest('.dd')) return `dd ${el.closest('.dd').getAttribute('data-dd')}`;
  if (el.closest('.sw')) return `switch ${at('data-set')}`;
  if (el.closest('.seg')) return `segment ${at('data-set') || at('name')}=${el.value}`;
  if (el.classList.contains('kf')) return `key field ${el.closest('.kc').getAttribute('data-key')}`;
  if (at('data-nav')) return `${el.closest('.nav') ? 'nav' : 'link'} ${at('data-nav')}`;
  if (at('data-act')) return `act ${at('data-act')}`;
  return el.tagName.toLowerCase();
}

// Tabs until the focus comes round again: the names in order, from `first` on (the focus
// leaves the page once on the way round).
async function tabWalk(page, first, limit = 60) {
  const names = [];
  for (let i = 0; i < limit; i++) {
    await page.keyboard.press('Tab');
    const name = await page.evaluate(focusedName);
    if (names.length && name === names[0]) break;
    names.push(name);
  }
  const walk = names.filter((n) => n !== 'body');
  const at = Math.max(0, walk.indexOf(first));
  return walk.slice(at).concat(walk.slice(0, at));
}
async function tabTo(page, name) {
  await page.evaluate(() => document.activeElement && document.activeElement.blur());
  for (let i = 0; i < 60 && await page.evaluate(focusedName) !== name; i++) await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(focusedName), name, 'reached with Tab');
}

// The part of a control that shows it (the switch track, the segment, the control itself)
// drawn with the focus and without it.
async function markShown(page) {
  const box = await page.evaluate(() => {
    const el = document.activeElement;
    const part = el.matches('.sw input, .seg input') ? el.nextElementSibling : el;
    const r = part.getBoundingClientRect();
    return { x: Math.max(0, r.left - 5), y: Math.max(0, r.top - 5), width: r.width + 10, height: r.height + 10 };
  });
  const focused = await page.screenshot({ clip: box, animations: 'disabled' });
  const html = await page.evaluate(() => {
    const el = document.activeElement;
    el.blur();
    return el.outerHTML.slice(0, 80);
  });
  const plain = await page.screenshot({ clip: box, animations: 'disabled' });
  return focused.equals(plain) ? `no mark: ${html}` : 'marked';
}

// The order in which the controls come, as a subsequence of the Tab walk.
const ORDER = {
  home: ['nav home', 'nav notes', 'nav general', 'nav keys', 'nav correction', 'nav dictation', 'nav translate',
    'nav account', 'link keys', 'link keys'],
  dictation: ['nav home', 'nav account', 'switch voice.enabled', 'link keys', 'segment voice.mode=push_to_talk',
    'dd voice.lang', 'dd voice.sound', 'switch voice.space', 'act voiceDetails'],
  correction: ['nav correction', 'switch layout', 'segment correction.level=medium', 'act skipAdd'],
  panel: ['switch layout', 'switch typos', 'switch capital', 'switch voice.enabled', 'dd tr.target', 'switch tr.enabled',
    'act showWindow'],
};
const isSubsequence = (want, got) => {
  let i = 0;
  for (const g of got) if (g === want[i]) i++;
  return i === want.length;
};

for (const theme of ['dark', 'light']) {
  test(`Tab reaches every kind of control in order, each with a visible focus mark (${theme})`, async () => {
    const kinds = {};
    for (const [where, want] of Object.entries(ORDER)) {
      const panel = where === 'panel';
      await open({ file: panel ? 'panel.html' : 'index.html', state: stateOf({ theme }) }, async ({ page }) => {
        await page.waitForSelector(panel ? '.pan' : '.win');
        if (!panel && where !== 'home') {
          await page.click(`[data-nav="${where}"]`);
          await page.evaluate(() => document.activeElement.blur());
        }
        const walk = await tabWalk(page, want[0]);
        assert.ok(isSubsequence(want, walk), `${where}: ${JSON.stringify(walk)}`);
        // The first control of each kind: its mark must change what is on screen.
        for (const name of walk) {
          const kind = name.split(' ')[0];
          if (kinds[kind] || kind === 'body') continue;
          await tabTo(page, name);
          kinds[kind] = `${name}: ${await markShown(page)}`;
        }
      });
    }
    for (const kind of ['nav', 'link', 'switch', 'segment', 'dd', 'act']) assert.match(kinds[kind] || kind, /: marked$/, kind);
  });
}

// Drop-downs: [page, section, setting, keys pressed once open, the value chosen].
const DROPS = [
  ['index.html', 'dictation', 'voice.sound', ['ArrowDown', 'ArrowDown', 'ArrowUp'], 'windows'],
  ['index.html', 'dictation', 'voice.lang', ['ArrowUp', 'ArrowUp', 'ArrowUp'], 'ru'],
  ['index.html', 'translate', 'tr.target', ['ArrowDown', 'ArrowDown', 'ArrowDown', 'End', 'ArrowUp'], 'uk'],
  ['panel.html', '', 'tr.target', ['Home', 'ArrowDown'], 'ru'],
];

test('a drop-down opens with Enter or Space, moves with the arrows, chooses with Enter, closes with Escape', async () => {
  for (const [file, section, key, moves, value] of DROPS) {
    const where = `${file} ${key}`;
    await open({ file, state: stateOf({}) }, async ({ page }) => {
      await page.waitForSelector('.win, .pan');
      if (section) await page.click(`[data-nav="${section}"]`);
      const box = `[data-dd="${key}"]`;
      const isOpen = () => page.$eval(box, (d) => d.classList.contains('open'));
      const scrolled = () => page.evaluate(() => (document.querySelector('.content') || document.documentElement).scrollTop);
      await page.focus(`${box} .dd-btn`);
      // Space opens, Escape closes without a choice, and the focus stays on the button.
      await page.keyboard.press(' ');
      assert.equal(await isOpen(), true, `${where}: Space opens`);
      const before = await sentCount(page);
      await page.keyboard.press('Escape');
      assert.equal(await isOpen(), false, `${where}: Escape closes`);
      assert.equal(await page.evaluate(focusedName), `dd ${key}`, where);
      // Enter opens on the current value; the arrows move through the list, not the page.
      await page.keyboard.press('Enter');
      assert.equal(await isOpen(), true, `${where}: Enter opens`);
      const top = await scrolled();
      for (const k of moves) await page.keyboard.press(k);
      assert.equal(await scrolled(), top, `${where}: the arrows do not scroll the page`);
      assert.equal(await page.$eval(`${box} .dd-item.cur`, (i) => i.getAttribute('data-value')), value, where);
      await page.keyboard.press('Enter');
      assert.deepEqual(await sentSince(page, before), [{ op: 'set', key, value }], where);
      // The answer redraws the page: the list is closed, shows the choice and keeps the focus.
      await page.waitForFunction(([b, v]) => document.querySelector(`${b} .dd-item.on`).getAttribute('data-value') === v,
        [box, value]);
      assert.equal(await isOpen(), false, where);
      assert.equal(await page.evaluate(focusedName), `dd ${key}`, `${where}: focus after the redraw`);
    });
  }
});

// Changes made from the keyboard: [how, section, the control, the keys of the change, what
// is sent, the focus after the redraw, the focus after one more Tab].
const CHANGES = [
  ['Space on a switch', 'dictation', 'switch voice.enabled', ['Space'], { op: 'set', key: 'voice.enabled', value: '0' },
    'switch voice.enabled', 'link keys'],
  ['an arrow in a segmented choice', 'dictation', 'segment voice.mode=push_to_talk', ['ArrowRight'],
    { op: 'set', key: 'voice.mode', value: 'toggle' }, 'segment voice.mode=toggle', 'dd voice.lang'],
  ['a hotkey recorded after Enter', 'keys', 'key field translate', ['Enter', 'Shift+F8'],
    { op: 'action', name: 'keySet', value: JSON.stringify({ action: 'translate', binding: 'Shift+F8', swap: false }) },
    'key field translate', 'act keyPreset'],
];

test('the focus stays on the control across the redraw a change causes', async () => {
  for (const [how, section, start, keys, msg, after, next] of CHANGES) {
    await open({ state: stateOf({}) }, async ({ page }) => {
      await page.waitForSelector('.win');
      await page.click(`[data-nav="${section}"]`);
      await tabTo(page, start);
      const before = await sentCount(page);
      for (const k of keys) await page.keyboard.press(k);
      await page.waitForFunction((n) => window.__stub.sent().length > n, before);
      const sent = await sentSince(page, before);
      assert.deepEqual(sent.filter((m) => m.op === msg.op && (m.op !== 'action' || m.name === msg.name)), [msg], how);
      // The stub answers on a microtask: one more task and the answer is drawn.
      await page.evaluate(() => new Promise((ok) => setTimeout(ok, 0)));
      assert.equal(await page.evaluate(focusedName), after, `${how}: focus after the redraw`);
      await page.keyboard.press('Tab');
      assert.equal(await page.evaluate(focusedName), next, `${how}: the next Tab`);
    });
  }
});
