'use strict';
// The pages' text table and the text functions of the frame, run outside the browser.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { loadFrame, SOURCE } = require('./frame-vm');
const { makeState } = require('./harness');

const frame = loadFrame();
const { I18N } = frame;

// Every leaf as [dotted key, value], in the table's order.
function leaves(node, prefix = '') {
  return Object.entries(node).flatMap(([k, v]) => (v && typeof v === 'object' && !Array.isArray(v)
    ? leaves(v, `${prefix}${k}.`) : [[prefix + k, v]]));
}
const placeholders = (s) => [...String(s).matchAll(/\{(\w+)\}/g)].map((m) => m[1]).sort();

test('both languages: one tree in one order, the same placeholders, clean one-line texts', () => {
  assert.deepEqual(Object.keys(I18N), ['ru', 'en']);
  assert.deepEqual(Object.keys(I18N.ru), ['tag', 'applied', 'nav', 'update', 'home', 'keys', 'notes', 'general',
    'correction', 'dictation', 'translate', 'account', 'panel', 'door', 'acc', 'common']);
  const ru = leaves(I18N.ru);
  const en = leaves(I18N.en);
  assert.deepEqual(en.map(([k]) => k), ru.map(([k]) => k));
  for (const [[key, r], [, e]] of ru.map((x, i) => [x, en[i]])) {
    if (key === 'notes.presets') continue;
    assert.deepEqual(placeholders(e), placeholders(r), key);
    for (const s of [r, e]) {
      assert.equal(typeof s, 'string', key);
      assert.ok(s.length > 0 && s === s.trim() && !/[\r\n]/.test(s), `${key}: ${JSON.stringify(s)}`);
    }
  }
  for (const lang of ['ru', 'en']) {
    const presets = I18N[lang].notes.presets;
    assert.ok(Array.isArray(presets) && presets.length === 3, lang);
    assert.ok(presets.every((p) => typeof p === 'string' && p && p === p.trim()), lang);
  }
});

const FAMILIES = {
  'nav.': ['home', 'notes', 'general', 'keys', 'correction', 'dictation', 'translate', 'account'],
  'keys.': ['dictate', 'note', 'translate', 'proof', 'fix', 'auto'],
  'keys.desc.': ['dictate', 'note', 'translate', 'proof', 'fix', 'auto', 'caps'],
  'keys.gen.': ['dictate', 'note', 'translate', 'proof', 'fix', 'auto'],
  'keys.check.': ['saved', 'taken', 'noswap', 'swap', 'other', 'system', 'letter', 'single', 'unknown'],
  'keys.sys.': ['copy', 'paste', 'cut', 'undo', 'redo', 'select_all', 'save', 'switch', 'close', 'start',
    'task_manager', 'security', 'window_menu', 'windows', 'typing'],
  'door.err.': ['network', 'wrong_code', 'too_many_attempts', 'open_failed', 'session_expired', 'bad_email', 'mail_failed'],
  'acc.byDoor.': ['whatsapp', 'email', 'google'],
  'correction.': ['light', 'medium', 'max', 'lightHint', 'mediumHint', 'maxHint'],
  'notes.': ['pinned', 'today', 'yesterday', 'week', 'older'],
};

test('every literal key of app.js and every member of the run-time key families has a text in both', () => {
  const literal = [...SOURCE.matchAll(/(?<![\w.$])t\('([^']+)'(?!\s*\+)/g)].map((m) => m[1]);
  assert.ok(literal.length > 10, 'the search finds the calls');
  const family = Object.entries(FAMILIES).flatMap(([prefix, names]) => names.map((n) => prefix + n));
  // The hotkey texts follow the action ids through KEY_TEXT.
  assert.deepEqual(Object.values(frame.KEY_TEXT), FAMILIES['keys.gen.']);
  for (const lang of ['ru', 'en']) {
    frame.state(makeState({ lang }));
    for (const key of [...new Set([...literal, ...family])]) {
      const got = frame.t(key);
      // A list text (the label presets) is a list of texts.
      const list = Array.isArray(got) && got.length > 0 && got.every((x) => typeof x === 'string');
      assert.ok((typeof got === 'string' && got !== key) || list, `${lang}: ${key}`);
    }
  }
});

test('t: language, missing keys, own properties only, sections and lists', () => {
  const cases = [
    // [state overrides, key, vars, expected]
    [{ lang: 'en' }, 'nav.home', undefined, 'Kvimo'],
    [{ lang: 'ru' }, 'nav.home', undefined, 'Квимо'],
    [{ lang: 'de' }, 'nav.home', undefined, 'Квимо'],
    [{ lang: undefined }, 'nav.home', undefined, 'Квимо'],
    [{ lang: 'constructor' }, 'nav.home', undefined, 'Квимо'],
    [{ lang: '__proto__' }, 'nav.home', undefined, 'Квимо'],
    [{ lang: 'en' }, 'nope.x', undefined, 'nope.x'],
    [{ lang: 'en' }, 'door.err.constructor', undefined, 'door.err.constructor'],
    [{ lang: 'en' }, 'door.err.__proto__', undefined, 'door.err.__proto__'],
    [{ lang: 'en' }, 'door.err.hasOwnProperty', undefined, 'door.err.hasOwnProperty'],
    [{ lang: 'en' }, 'tag.length', undefined, 'tag.length'],
    [{ lang: 'en' }, 'notes.presets', undefined, ['Work', 'Home', 'Ideas']],
    [{ lang: 'ru' }, 'keys.caps', undefined, 'Обычный CapsLock'],
    [{ lang: 'ru' }, 'keys.caps', { caps: 'X' }, 'Обычный X'],
    [{ lang: 'en' }, 'correction.layoutHint', undefined, 'ghbdtn → привет. Backspace puts it back.'],
    [{ lang: 'en', keys: undefined }, 'correction.layoutHint', undefined, 'ghbdtn → привет.  puts it back.'],
    [{ lang: 'en', keys: undefined }, 'translate.s3', { undo: 'Ctrl+Z' }, 'Not right — Ctrl+Z brings the original back.'],
    [{ lang: 'en' }, 'correction.proHint', { undo: null },
      'A model fixes cases, endings and commas in finished sentences. The sentence goes to the server; Ctrl + Z brings it back.'],
    [{ lang: 'ru' }, 'door.err.wrong_code', { n: 2 }, 'Неверный код. Осталось попыток: 2.'],
    [{ lang: 'en' }, 'update.loading', { p: 0 }, 'Downloading 0 %'],
    [{ lang: 'en' }, 'update.chip', undefined, 'New version {v}'],
    [{ lang: 'en' }, 'update.chip', Object.create({ v: 'inherited' }), 'New version {v}'],
    [{ lang: 'en' }, 'correction.dictCount', { n: 1 }, '1 words are never fixed'],
    [{ lang: 'ru' }, 'correction.dictCount', { n: 1 }, '1 слов не исправляются'],
    [{ lang: 'en' }, 'keys.check.taken', { other: 'the voice note' }, 'already used by the voice note'],
  ];
  for (const [over, key, vars, want] of cases) {
    frame.state(makeState(over));
    const got = frame.t(key, vars);
    assert.deepEqual(Array.isArray(got) ? [...got] : got, want, `${JSON.stringify(over)} ${key}`);
  }
  frame.state(makeState({ lang: 'en' }));
  assert.equal(frame.t('keys.sys'), I18N.en.keys.sys, 'a section comes back as itself');
});

test('the sign-in error line: a code without a text of its own reads as the network fault', () => {
  for (const [error, want] of [['constructor', 'No connection to the server. Try again in a minute.'],
    ['toString', 'No connection to the server. Try again in a minute.'],
    ['nope', 'No connection to the server. Try again in a minute.'],
    ['wrong_code', 'Wrong code. Attempts left: 2.']]) {
    frame.state(makeState({ lang: 'en', login: { step: 'code', error, attemptsLeft: 2 } }));
    assert.ok(frame.app.innerHTML.includes(`<p class="derr">${want}</p>`), `${error}: ${frame.app.innerHTML}`);
  }
});

test('has, esc, keyOf, trLangName and clock', () => {
  frame.state(makeState({ features: undefined }));
  assert.equal(frame.has('startup'), true, 'no features record');
  frame.state(makeState({ features: { startup: 0 } }));
  assert.equal(frame.has('startup'), false);
  assert.equal(frame.has('notes'), true);
  assert.equal(frame.has('nothing'), false);
  assert.equal(frame.has('constructor'), false);

  assert.equal(frame.esc(`<a href="x" title='y'>&amp;</a>`),
    '&lt;a href=&quot;x&quot; title=&#39;y&#39;&gt;&amp;amp;&lt;/a&gt;');
  assert.equal(frame.esc(null), '');
  assert.equal(frame.esc(undefined), '');
  assert.equal(frame.esc(0), '0');

  frame.state(makeState());
  assert.equal(frame.keyLabel('note'), 'Ctrl + CapsLock');
  assert.deepEqual({ ...frame.keyOf('nothing'), presets: [] },
    { id: 'nothing', label: '', binding: '', presets: [], isDefault: true, held: false });
  assert.equal(frame.fixedKey('caps'), 'CapsLock');
  assert.equal(frame.fixedKey('constructor'), '');
  assert.equal(frame.keyName('proofread'), 'Умная правка');
  assert.equal(frame.keyGen('note'), 'заметки');
  assert.equal(frame.keyGen('constructor'), 'keys.gen.constructor');
  assert.equal(frame.trLangName('kk'), 'Қазақша');
  assert.equal(frame.trLangName('xx'), 'xx');
  for (const [s, want] of [[0, '0:00'], [59, '0:59'], [545, '9:05'], [600, '10:00'], [-3, '0:00']]) {
    assert.equal(frame.clock(s), want, String(s));
  }
});
