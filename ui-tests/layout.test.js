'use strict';
// Every view with the longest content the program holds: the longest valid combination of
// each action (as the native side labels it) and five labels of 24 characters. Nothing may
// stick out of its card or the window, a cut text keeps its whole in the title, no
// combination is cut (nor the reason that names one), and the "custom" mark is never
// covered; in both languages, at screen scales 1 and 2. The default keys are checked the
// same way where they are shown, at every screen scale.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { useBrowser } = require('./browser');
const { makeState, realKeys, keyDisplay, withPage, note, NOTES_NOW, NOTES_ZONE } = require('./harness');
const { nativeState } = require('./native-state');

const env = useBrowser();

// Modifiers add most, and the longest key names are the arrows (Russian) and Print Screen;
// dictation takes one key that does not type. Each is accepted by the native key check.
const LONGEST = {
  dictate: 'PrintScreen',
  note: 'Ctrl+Alt+Shift+Right',
  translate: 'Ctrl+Alt+Shift+PgDn',
  proofread: 'Ctrl+Alt+Shift+Left',
  fix_word: 'Ctrl+Alt+Shift+PrintScreen',
  toggle_correction: 'Ctrl+Alt+Shift+AppsKey',
};
// The other arrows, as long in Russian, on the actions that stand in the narrow columns of
// the home map.
const ARROWS = { ...LONGEST, translate: 'Ctrl+Alt+Shift+Up', fix_word: 'Ctrl+Alt+Shift+Down' };
const LABELS = ['Рабочие встречи и звонки', 'Покупки для дома и дачи!', 'Идеи для большой статьи!',
  'Здоровье, врачи, анализы', 'Непрерывнаяметкабезпробе'];
const NOTES = LABELS.map((label, i) => note(`n${i}`, `2025-03-1${i}T09:00:00Z`, `note ${i} about ${label}`, { label }));

// What the native side answers a change with, over the same keymap: a long combination
// stored, a swap to offer (a long combination another action holds) and one that cannot be
// done (the dictation key for the voice note: dictation could not take the voice note's
// combination back).
const ANSWERS = {
  // Saved: the field shows the new combination beside its "saved" line.
  saved: { request: { action: 'fix_word', binding: 'Ctrl+Alt+Shift+Down' } },
  swap: { request: { action: 'translate', binding: LONGEST.note }, problem: 'taken', other: 'note' },
  noSwap: { request: { action: 'note', binding: LONGEST.dictate }, problem: 'noswap', other: 'dictate' },
};

// The state for a language, with the answer to one more change when named: from the native
// side when velmora-cli is built, otherwise from the tests' copy of its labels and presets.
const states = {};
function stateFor(lang, answer, bindings = LONGEST) {
  const key = `${lang} ${answer || ''} ${JSON.stringify(bindings)}`;
  if (states[key]) return states[key];
  const a = answer ? ANSWERS[answer] : null;
  let state = nativeState({ lang, bindings, request: a && a.request });
  if (!state) {
    const keys = realKeys(lang, bindings);
    if (a) {
      const { binding } = a.request;
      keys.result = { ...a.request, label: keyDisplay(binding, lang), problem: a.problem, other: a.other, what: 'typing' };
    }
    state = makeState({ lang, keys });
  }
  states[key] = state;
  return state;
}

// The views of the settings window, reached one after the other in one page: [name, the
// step that shows it]. Each answer's state is pushed in the keys section.
const push = (state) => (page) => page.evaluate((st) => window.__stub.emit('ui', { op: 'state', state: st }), state);
const nav = (id) => (page) => page.click(`[data-nav="${id}"]`);
const windowViews = (lang) => [
  ['home', null],
  ['home, arrows', push(stateFor(lang, '', ARROWS))],
  ['home, longest', push(stateFor(lang))],
  ['keys', nav('keys')],
  ...Object.keys(ANSWERS).map((answer) => [`keys, ${answer}`, push(stateFor(lang, answer))]),
  ['correction', nav('correction')],
  ['dictation', nav('dictation')],
  ['translate', nav('translate')],
  ['general', nav('general')],
  ['account', nav('account')],
  ['notes', nav('notes')],
  ['note', async (page) => {
    await page.locator('.nrow .tx').first().click();
    await page.waitForSelector('.nlabels');
  }],
  ['sign-in done', push({ ...stateFor(lang), login: { step: 'done' }, trayPin: 'shown' })],
];

// Runs in the page: what sticks out, what is cut without its whole text at hand, and
// which "custom" marks are covered. Boxes are the elements a thing must stay inside.
function faults() {
  const BOX = '.card, .kc, .kconst, .kmap, .kf, .keychipv, .seg, .nrow, .btn, .chip, .pan, .live';
  const out = [];
  const name = (el) => `${el.tagName.toLowerCase()}${el.className && typeof el.className === 'string' ?
    '.' + el.className.trim().split(/\s+/).join('.') : ''} "${(el.textContent || '').trim().slice(0, 40)}"`;
  const shown = (el) => {
    const r = el.getBoundingClientRect();
    if (r.width === 0 && r.height === 0) return false;
    const cs = getComputedStyle(el);
    return cs.visibility !== 'hidden' && cs.display !== 'none';
  };
  const W = document.documentElement.clientWidth;
  for (const el of document.body.querySelectorAll('*')) {
    // Pictures that reach past their boxes on purpose are left out.
    if (el.closest('svg, script, style, [hidden], [aria-hidden="true"], .mascot') || !shown(el)) continue;
    const r = el.getBoundingClientRect();
    if (r.left < -0.5 || r.right > W + 0.5) out.push(`${name(el)} outside the window: ${Math.round(r.left)}..${Math.round(r.right)} of ${W}`);
    // In a list that scrolls, rows out of sight are no fault, only rows too wide.
    const box = el.parentElement && el.parentElement.closest(`${BOX}, [data-scroll]`);
    if (box) {
      const b = box.getBoundingClientRect();
      const across = r.left < b.left - 0.5 || r.right > b.right + 0.5;
      const down = !box.hasAttribute('data-scroll') && (r.top < b.top - 0.5 || r.bottom > b.bottom + 0.5);
      if (across || down) out.push(`${name(el)} outside ${name(box)}`);
    }
    // Text that runs past an element that does not clip it.
    const cs = getComputedStyle(el);
    const ownText = Array.from(el.childNodes).some((n) => n.nodeType === 3 && n.textContent.trim());
    if (ownText && el.clientWidth > 0 && cs.overflowX === 'visible' && el.scrollWidth > el.clientWidth + 1) {
      out.push(`${name(el)} spills: ${el.scrollWidth} in ${el.clientWidth}`);
    }
    // A combination, and the text under it that may name one, is shown whole: not cut
    // (a title does not count), and a key name not broken across lines.
    if (el.matches('.keychipv b, .kf b, .kf small, .pan .k') && el.clientWidth > 0 &&
        (el.scrollWidth > el.clientWidth + 1 || el.scrollHeight > el.clientHeight + 1)) {
      out.push(`${name(el)} cut: ${el.scrollWidth}×${el.scrollHeight} in ${el.clientWidth}×${el.clientHeight}`);
    }
    if (el.matches('.kpt') && el.getClientRects().length > 1) out.push(`${name(el)} broken across lines`);
  }
  // Each chip holds its combination's whole label, as the state gives it.
  for (const chip of document.querySelectorAll('.keychipv[title]')) {
    const shownText = chip.textContent.trim();
    if (shownText !== chip.getAttribute('title')) out.push(`${name(chip)} shows "${shownText}" for "${chip.getAttribute('title')}"`);
  }
  for (const mark of document.querySelectorAll('.kf .own')) {
    const m = mark.getBoundingClientRect();
    const l = mark.parentElement.querySelector('b').getBoundingClientRect();
    if (m.left < l.right && l.left < m.right && m.top < l.bottom - 0.5 && l.top < m.bottom - 0.5) {
      out.push(`${name(mark)} covered by the combination`);
    }
  }
  const scrollers = [document.documentElement, ...document.querySelectorAll('.content, .main, .pan')];
  for (const s of scrollers) {
    if (s.scrollWidth > s.clientWidth + 1) out.push(`${name(s).slice(0, 30)} scrolls sideways: ${s.scrollWidth} in ${s.clientWidth}`);
  }
  return out;
}

// The default keys where they are shown: the home map, the keys section and the summary
// after the first sign-in.
const defaultViews = (lang) => [
  ['home', null],
  ['keys', nav('keys')],
  ['sign-in done', push({ ...stateFor(lang, '', {}), login: { step: 'done' }, trayPin: 'shown' })],
];

async function check(lang, dpr, bindings = LONGEST, views = windowViews) {
  const found = [];
  const look = async (page, view) => {
    await page.evaluate(() => document.fonts.ready.then(() => null));
    for (const f of await page.evaluate(faults)) found.push(`${view}: ${f}`);
  };
  const opts = { dpr, state: stateFor(lang, '', bindings), notes: NOTES, labels: LABELS, time: NOTES_NOW, timezoneId: NOTES_ZONE };
  await withPage(env.browser, env.server, opts, async ({ page }) => {
    await page.waitForSelector('.win');
    for (const [view, step] of views(lang)) {
      if (step) await step(page);
      await look(page, view);
    }
  });
  await withPage(env.browser, env.server, { ...opts, file: 'panel.html' }, async ({ page }) => {
    await page.waitForSelector('.pan');
    await look(page, 'panel');
  });
  return found;
}

test('the fixtures hold what the layout check needs', () => {
  for (const l of LABELS) assert.equal([...l].length, 24, l);
  for (const lang of ['ru', 'en']) {
    const keys = stateFor(lang).keys.actions;
    assert.deepEqual(Object.fromEntries(keys.map((a) => [a.id, a.binding])), LONGEST, lang);
    for (const [answer, { request, problem, other }] of Object.entries(ANSWERS)) {
      const r = stateFor(lang, answer).keys.result;
      assert.deepEqual([r.action, r.binding, r.problem, r.other], [request.action, request.binding, problem, other], answer);
    }
  }
});

for (const lang of ['ru', 'en']) {
  for (const dpr of [1, 2]) {
    test(`every view with the longest content stays in its cards and the window (${lang}, DPR ${dpr})`, async () => {
      assert.deepEqual(await check(lang, dpr), []);
    });
  }
  test(`the default keys are shown whole at every screen scale (${lang})`, async () => {
    const found = [];
    for (const dpr of [1, 1.25, 1.5, 2]) {
      for (const f of await check(lang, dpr, {}, defaultViews)) found.push(`DPR ${dpr}: ${f}`);
    }
    assert.deepEqual(found, []);
  });
}
