'use strict';
// The keys section: recording a combination from key events, the card of each native
// verdict, and the bindings the recorder makes as the keymap reads them.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const { useBrowser } = require('./browser');
const { HOSTILE, KEY_CHECKS, SHORTCUT_CLASSES, makeState, realKeys, withPage } = require('./harness');
const { findCli } = require('./page-host');
const { nativeState } = require('./native-state');

const env = useBrowser();

const EN = (over) => makeState({ lang: 'en', keys: realKeys('en'), ...over });
const openKeys = (opts, body) => withPage(env.browser, env.server, { pendingSection: 'keys', state: EN(), ...opts }, body);
const clearCalls = (page) => page.evaluate(() => { window.__stub.calls.length = 0; });
// The key messages sent, as [name, value] with keySet's value parsed.
async function keyMsgs(sent) {
  return (await sent()).filter((m) => m.op === 'action' && /^key/.test(m.name))
    .map((m) => [m.name, m.name === 'keySet' ? JSON.parse(m.value) : m.value]);
}
const dispatch = (page, type, init) => page.evaluate(([tp, i]) => {
  window.dispatchEvent(new KeyboardEvent(tp, { bubbles: true, cancelable: true, ...i }));
}, [type, init]);
const withState = (keys, result) => ({ ...keys, result });

// ---- recording ----

const REC = (binding) => [['keyCapture', '1'], ['keyCapture', '0'],
  ['keySet', { action: 'dictate', binding, swap: false }]];
const NONE = [['keyCapture', '1'], ['keyCapture', '0']];
const STILL = [['keyCapture', '1']];
// Each step: a Playwright key ("down:AltRight", "up:AltRight", "press:F8"), a dispatched
// event (["down", init]) or a page action ("clock:25000", "blur"); label: the field's text
// checked after the step.
const RECORDINGS = [
  { name: 'F8', steps: ['press:F8'], want: REC('F8') },
  { name: 'right Alt alone', steps: ['down:AltRight', 'up:AltRight'], want: REC('RAlt') },
  { name: 'Ctrl held, right Alt', steps: ['down:ControlLeft', 'down:AltRight', 'up:AltRight'], want: REC('Ctrl+RAlt') },
  { name: 'right Ctrl alone', steps: ['down:ControlRight', 'up:ControlRight'], want: REC('RCtrl') },
  {
    name: 'right Alt, left Ctrl, right Alt up: still recording',
    steps: ['down:AltRight', 'down:ControlLeft', 'up:AltRight'], want: STILL, rec: true,
  },
  {
    name: 'left Shift alone',
    steps: [['down:ShiftLeft', 'Shift +'], ['up:ShiftLeft', '']], want: STILL, rec: true,
  },
  {
    name: 'Ctrl and Shift held',
    steps: [['down:ControlLeft', 'Ctrl +'], ['down:ShiftLeft', 'Ctrl + Shift +']], want: STILL, rec: true,
  },
  {
    name: 'Ctrl+Pause arrives as Cancel',
    steps: [['ev', 'keydown', { key: 'Control', code: 'ControlLeft', ctrlKey: true }],
      ['ev', 'keydown', { key: 'Cancel', code: 'Pause', ctrlKey: true }]],
    want: REC('Ctrl+Pause'),
  },
  { name: 'NumpadEnter', steps: ['press:NumpadEnter'], want: REC('Enter') },
  { name: 'KeyQ', steps: ['press:KeyQ'], want: REC('Q') },
  { name: 'Digit7', steps: ['press:Digit7'], want: REC('7') },
  { name: 'F12', steps: ['press:F12'], want: REC('F12') },
  { name: 'Ctrl+Shift+F9', steps: ['press:Control+Shift+F9'], want: REC('Ctrl+Shift+F9') },
  { name: 'Shift+Escape', steps: ['press:Shift+Escape'], want: REC('Shift+Escape') },
  { name: 'Minus goes out as its code', steps: ['press:Minus'], want: REC('Minus') },
  { name: 'Escape alone', steps: ['press:Escape'], want: NONE },
  { name: '25 s without a key', steps: ['clock:23000', 'check', 'clock:2500'], want: NONE },
  { name: 'the window loses focus', steps: ['blur'], want: NONE },
  { name: 'the Cancel button', steps: ['click:.kc[data-key="dictate"] .kb [data-act="keyCancel"]'], want: NONE },
  { name: 'a click on the recording field', steps: ['click:.kc[data-key="dictate"] .kf'], want: NONE },
];

test('recording: key sequences and the messages they send', async () => {
  for (const row of RECORDINGS) {
    await openKeys({}, async ({ page, sent }) => {
      await page.waitForSelector('.kc[data-key="dictate"]');
      // A listener of the page's own: it must see nothing while a recording runs.
      await page.evaluate(() => {
        window.__seen = 0;
        document.addEventListener('keydown', () => { window.__seen += 1; });
      });
      await clearCalls(page);
      await page.click('.kc[data-key="dictate"] .kf');
      assert.equal(await page.getAttribute('.kc[data-key="dictate"] .kf', 'class'), 'kf rec', row.name);
      for (const step of row.steps) {
        const [what, label] = Array.isArray(step) && step[0] !== 'ev' ? step : [step, undefined];
        if (Array.isArray(what) && what[0] === 'ev') await dispatch(page, what[1], what[2]);
        else if (Array.isArray(step) && step[0] === 'ev') await dispatch(page, step[1], step[2]);
        else if (what === 'blur') await page.evaluate(() => window.dispatchEvent(new Event('blur')));
        else if (what === 'check') assert.deepEqual(await keyMsgs(sent), STILL, `${row.name}: before the limit`);
        else {
          const [kind, arg] = what.split(/:(.*)/s);
          if (kind === 'clock') await page.clock.runFor(Number(arg));
          else if (kind === 'click') await page.click(arg);
          else await page.keyboard[kind](arg);
        }
        if (label !== undefined) {
          assert.equal(await page.textContent('.kf.rec b'), label, `${row.name}: ${what}`);
        }
      }
      await page.evaluate(() => new Promise((ok) => setTimeout(ok, 0)));
      assert.deepEqual(await keyMsgs(sent), row.want, row.name);
      assert.equal(await page.$$eval('.kf.rec', (e) => e.length), row.rec ? 1 : 0, row.name);
      if (row.rec || row.want.length > 2) {
        assert.equal(await page.evaluate(() => window.__seen), 0, `${row.name}: keys reached other handlers`);
      }
    });
  }
});

test('recording: survives a state, restarts on another card, ends on navigation and on a preset', async () => {
  await openKeys({}, async ({ page, sent, pushState }) => {
    await page.waitForSelector('.kc');
    await clearCalls(page);
    await page.click('.kc[data-key="note"] .kf');
    await page.keyboard.down('ControlLeft');
    await pushState(EN());
    assert.equal(await page.getAttribute('.kc[data-key="note"] .kf', 'class'), 'kf rec');
    assert.equal(await page.textContent('.kf.rec b'), 'Ctrl +');
    await page.keyboard.up('ControlLeft');
    // Another card takes the recording over and restarts the native pause.
    await page.click('.kc[data-key="translate"] .kf');
    assert.deepEqual(await page.$$eval('.kf.rec', (e) => e.map((x) => x.getAttribute('data-value'))), ['translate']);
    // A preset chip ends the recording before its own keySet.
    await page.click('.kc[data-key="translate"] .kp [data-value="Shift+F8"]', { force: true }).catch(() => {});
    assert.deepEqual(await keyMsgs(sent), [['keyCapture', '1'], ['keyCapture', '1']],
      'the presets of a recording card are hidden');
    await page.keyboard.press('Escape');
    await clearCalls(page);
    await page.click('.kc[data-key="proofread"] .kf');
    await page.click('.kc[data-key="fix_word"] .kp [data-value="F12"]');
    assert.deepEqual(await keyMsgs(sent), [['keyCapture', '1'], ['keyCapture', '0'],
      ['keySet', { action: 'fix_word', binding: 'F12', swap: false }]]);
    await clearCalls(page);
    await page.click('.kc[data-key="proofread"] .kf');
    await page.click('.nav [data-nav="general"]');
    assert.deepEqual(await keyMsgs(sent), [['keyCapture', '1'], ['keyCapture', '0']]);
    await page.click('.nav [data-nav="keys"]');
    assert.equal(await page.$$eval('.kf.rec', (e) => e.length), 0);
    // Gone from the page, the old limit sends nothing more.
    await page.clock.runFor(30000);
    assert.deepEqual(await keyMsgs(sent), [['keyCapture', '1'], ['keyCapture', '0']]);
  });
});

// ---- bindings as the keymap reads them ----

// Every code the recorder names through its tables, and the modifier sets tried with them.
const TABLE_CODES = ['CapsLock', 'ScrollLock', 'NumLock', 'Pause', 'ContextMenu', 'Insert', 'Delete', 'Home', 'End',
  'PageUp', 'PageDown', 'PrintScreen', 'Space', 'Enter', 'NumpadEnter', 'Tab', 'Backspace', 'ArrowUp', 'ArrowDown',
  'ArrowLeft', 'ArrowRight',
  ...Array.from({ length: 24 }, (_, i) => `F${i + 1}`),
  ...Array.from({ length: 26 }, (_, i) => `Key${String.fromCharCode(65 + i)}`),
  ...Array.from({ length: 10 }, (_, i) => `Digit${i}`)];
const MOD_SETS = [{}, { ctrlKey: true, altKey: true, shiftKey: true, metaKey: true }];

async function recordAll(page, events) {
  return page.evaluate(async (list) => {
    const out = [];
    const stub = window.__stub;
    for (const ev of list) {
      document.querySelector('.kc[data-key="translate"] .kf').click();
      const before = stub.calls.length;
      for (const [type, init] of ev) window.dispatchEvent(new KeyboardEvent(type, { bubbles: true, cancelable: true, ...init }));
      // Messages leave after the bridge's subscription; the answering state then redraws
      // the card out of recording.
      for (let i = 0; i < 10; i += 1) await Promise.resolve();
      const set = stub.calls.slice(before).filter((c) => c.cmd === 'ui_send').map((c) => JSON.parse(c.args.msg))
        .find((m) => m && m.name === 'keySet');
      out.push(set ? JSON.parse(set.value).binding : null);
    }
    return out;
  }, events);
}

test('bindings: everything the recorder makes parses in the keymap, foreign codes do not; labels match', async (t) => {
  const cli = findCli();
  if (!cli) {
    t.skip('velmora-cli is not built');
    return;
  }
  let made;
  await openKeys({}, async ({ page }) => {
    await page.waitForSelector('.kc');
    const events = [];
    for (const mods of MOD_SETS) for (const code of TABLE_CODES) events.push([['keydown', { code, key: code, ...mods }]]);
    for (const code of ['AltRight', 'ControlRight', 'ShiftRight']) {
      events.push([['keydown', { code }], ['keyup', { code }]]);
      events.push([['keydown', { code: 'ControlLeft', ctrlKey: true }], ['keydown', { code, ctrlKey: true }],
        ['keyup', { code, ctrlKey: true }]]);
    }
    events.push([['keydown', { code: 'Minus', key: '-' }]], [['keydown', { code: 'Numpad1', key: '1' }]]);
    made = await recordAll(page, events);
  });
  assert.deepEqual(made.filter((b) => typeof b !== 'string' || !b), [], 'every recording ends with a binding');
  const foreign = made.slice(-2);
  assert.deepEqual(foreign, ['Minus', 'Numpad1']);
  const parse = (list) => {
    try {
      return execFileSync(cli, ['keys', 'parse', ...list], { encoding: 'utf8' });
    } catch (e) {
      return String(e.stdout);
    }
  };
  const out = parse(made.slice(0, -2));
  const lines = out.trim().split('\n').map((l) => l.split('\t'));
  assert.equal(lines.length, made.length - 2);
  for (const [i, line] of lines.entries()) {
    assert.notEqual(line[1], 'no_binding', made[i]);
    assert.equal(line[1], made[i], 'the recorder writes canonical text');
  }
  for (const line of parse(foreign).trim().split('\n')) assert.match(line, /\tno_binding$/);
  // The fixture's labels are the tool's display texts in both languages.
  const ru = realKeys('ru');
  const en = realKeys('en');
  const all = [];
  for (const [i, a] of en.actions.entries()) {
    for (const [j, p] of a.presets.entries()) all.push([p.binding, p.label, ru.actions[i].presets[j].label]);
  }
  all.push(['Ctrl+Z', en.fixed.undoText, ru.fixed.undoText], ['CapsLock', en.fixed.caps, ru.fixed.caps]);
  const shown = parse(all.map((x) => x[0])).trim().split('\n').map((l) => l.split('\t'));
  for (const [i, [binding, enLabel, ruLabel]] of all.entries()) {
    assert.deepEqual(shown[i].slice(1), [binding, `en: ${enLabel}`, `ru: ${ruLabel}`], binding);
  }
});

// ---- cards by verdict ----

const KB = (page, id) => page.$$eval(`.kc[data-key="${id}"] .kb button`, (bs) => bs.map((b) =>
  [b.getAttribute('data-act'), b.textContent, b.disabled, b.classList.contains('go')]));
const CARDS = [
  {
    name: 'saved', result: KEY_CHECKS.saved, id: 'translate', cls: 'kf ok', label: 'Ctrl + F8', hint: '✓ saved', dim: false,
    buttons: [['keyEdit', 'Change', false, false], ['keyReset', '↺ Default', false, false]], own: true,
  },
  {
    name: 'taken', result: KEY_CHECKS.taken, id: 'translate', cls: 'kf warn', label: 'F8', hint: 'already used by dictation',
    dim: true, buttons: [['keySwap', 'Swap them', false, true], ['keyCancel', 'Cancel', false, false]],
  },
  {
    // No swap is offered when the holder could not take this action's key; the reason says so.
    name: 'taken, no swap', result: KEY_CHECKS.noSwap, id: 'note', cls: 'kf warn', label: 'Caps Lock',
    hint: 'already used by dictation; no swap: dictation cannot take Ctrl + Caps Lock',
    dim: true, buttons: [['keyOther', 'Another', false, false], ['keyCancel', 'Cancel', false, false]],
  },
  {
    name: 'system', result: KEY_CHECKS.system, id: 'translate', cls: 'kf bad', label: 'Ctrl + C', hint: 'copy — it cannot be taken',
    dim: true, buttons: [['keyOther', 'Another', false, false], ['keyCancel', 'Cancel', false, false]],
  },
  {
    name: 'system without a class', result: KEY_CHECKS.systemNoClass, id: 'translate', cls: 'kf bad', label: 'Shift+Escape',
    hint: 'needed for typing — it cannot be taken', dim: true,
  },
  { name: 'letter', result: KEY_CHECKS.letter, id: 'translate', cls: 'kf bad', label: 'Q', hint: 'types a letter — add Ctrl or Alt', dim: true },
  { name: 'single', result: KEY_CHECKS.single, id: 'dictate', cls: 'kf bad', label: 'Ctrl + F8', hint: 'needs one key, without Ctrl or letters', dim: true },
  { name: 'unknown', result: KEY_CHECKS.unknown, id: 'translate', cls: 'kf bad', label: 'Minus', hint: 'the program does not know this key', dim: true },
  { name: 'a problem the page does not know', result: KEY_CHECKS.strange, id: 'translate', cls: 'kf bad', label: 'F3', hint: 'the program does not know this key', dim: true },
];

test('cards: every verdict, one card height, presets keep their place, custom badge', async () => {
  // A custom binding, so the saved card shows the badge; the result belongs to translate.
  const keys = realKeys('en', { translate: 'Ctrl+F11' });
  keys.actions[2].label = 'Ctrl + F8';
  await openKeys({ quiet: true, state: EN({ keys }) }, async ({ page, pushState }) => {
    await page.waitForSelector('.kc');
    const box = (id) => page.$eval(`.kc[data-key="${id}"]`, (c) => {
      const kp = c.querySelector('.kp').getBoundingClientRect();
      return { h: c.getBoundingClientRect().height, kpTop: kp.top - c.getBoundingClientRect().top, kpH: kp.height };
    });
    const plain = await box('translate');
    assert.equal(await page.textContent('.kc[data-key="translate"] .kf small'), 'click to change');
    assert.equal(await page.$$eval('.kc[data-key="translate"] .own', (e) => e.length), 1, 'custom in the plain state');
    for (const row of CARDS) {
      await pushState(EN({ keys: withState(keys, row.result) }));
      const sel = `.kc[data-key="${row.id}"]`;
      assert.equal(await page.getAttribute(`${sel} .kf`, 'class'), row.cls, row.name);
      assert.equal(await page.textContent(`${sel} .kf b`), row.label, row.name);
      assert.equal(await page.textContent(`${sel} .kf small`), row.hint, row.name);
      assert.equal(await page.$eval(`${sel} .kp`, (e) => e.classList.contains('dim')), row.dim, row.name);
      if (row.buttons) assert.deepEqual(await KB(page, row.id), row.buttons, row.name);
      assert.equal(await page.$$eval(`${sel} .own`, (e) => e.length), row.own ? 1 : 0, `${row.name}: custom`);
      assert.deepEqual(await box(row.id), { ...plain, h: plain.h }, `${row.name}: card geometry`);
      assert.equal(await page.$$eval('.kf.ok, .kf.warn, .kf.bad', (e) => e.length), 1, `${row.name}: one card`);
    }
    // Recording: the same size too.
    await pushState(EN({ keys }));
    await page.click('.kc[data-key="translate"] .kf');
    assert.deepEqual(await box('translate'), plain, 'recording');
    assert.equal(await page.$eval('.kc[data-key="translate"] .kp', (e) => getComputedStyle(e).visibility), 'hidden');
    assert.equal(await page.$$eval('.kc[data-key="translate"] .own', (e) => e.length), 0, 'no badge while recording');
  });
});

test('cards: swap, dismiss by Escape, Cancel and navigation; reset and reset-all', async () => {
  const keys = realKeys('en', { proofread: 'Shift+F7' });
  await openKeys({ quiet: true, state: EN({ keys: withState(keys, KEY_CHECKS.taken) }) }, async ({ page, sent, pushState }) => {
    await page.waitForSelector('.kf.warn');
    await clearCalls(page);
    await page.click('.kc[data-key="translate"] [data-act="keySwap"]');
    assert.deepEqual(await keyMsgs(sent), [['keySet', { action: 'translate', binding: 'F8', swap: true }]]);
    await clearCalls(page);
    await page.keyboard.press('Escape');
    await page.click('.kc[data-key="translate"] .kb [data-act="keyCancel"]');
    await page.click('.nav [data-nav="home"]');
    assert.deepEqual(await keyMsgs(sent), [['keyDismiss', ''], ['keyDismiss', ''], ['keyDismiss', '']]);
    await page.click('.nav [data-nav="keys"]');
    // A result shown and a recording started: the result is put away first.
    await clearCalls(page);
    await page.click('.kc[data-key="translate"] .kf');
    assert.deepEqual(await keyMsgs(sent), [['keyDismiss', ''], ['keyCapture', '1']]);
    await page.keyboard.press('Escape');
    await pushState(EN({ keys }));
    await clearCalls(page);
    await page.click('.kc[data-key="proofread"] [data-act="keyReset"]');
    await page.click('.khead .later');
    assert.deepEqual(await keyMsgs(sent), [['keyReset', 'proofread'], ['keyResetAll', '']]);
    // All on their defaults: the link is inert.
    await pushState(EN());
    await clearCalls(page);
    assert.equal(await page.getAttribute('.khead .later', 'class'), 'later off');
    await page.click('.khead .later');
    assert.deepEqual(await keyMsgs(sent), []);
    assert.equal(await page.$$eval('.kb [data-act="keyReset"]:not([disabled])', (e) => e.length), 0);
  });
});

// The native key check and the page together: the voice note asking for the dictation key
// is answered with the holder and no swap, and the card offers only another combination.
test('cards: a swap the native side cannot do is not offered', { skip: !findCli() && 'velmora-cli not built' }, async () => {
  const state = nativeState({ lang: 'en', request: { action: 'note', binding: 'CapsLock' } });
  assert.deepEqual([state.keys.result.problem, state.keys.result.other], ['noswap', 'dictate']);
  await openKeys({ quiet: true, state }, async ({ page, sent }) => {
    await page.waitForSelector('.kf.warn');
    assert.deepEqual(await KB(page, 'note'), [['keyOther', 'Another', false, false], ['keyCancel', 'Cancel', false, false]]);
    assert.equal(await page.textContent('.kc[data-key="note"] .kf small'),
      'already used by dictation; no swap: dictation cannot take Ctrl + Caps Lock');
    await clearCalls(page);
    await page.click('.kc[data-key="note"] [data-act="keyOther"]');
    assert.deepEqual(await keyMsgs(sent), [['keyDismiss', ''], ['keyCapture', '1']]);
  });
});

test('cards: presets, descriptions, narrow chips, the fixed keys and hostile labels', async () => {
  await openKeys({ quiet: true }, async ({ page, pushState }) => {
    await page.waitForSelector('.kc');
    // The current binding is not offered; the rest keep the native order.
    const offered = await page.$$eval('.kc[data-key="fix_word"] .kp button', (bs) => bs.map((b) => b.getAttribute('data-value')));
    assert.deepEqual(offered, ['ScrollLock', 'F12', 'F11', 'F10', 'Insert', 'AppsKey']);
    assert.match(await page.textContent('.kc[data-key="dictate"] .d'), /A short tap is a regular Caps Lock\.$/);
    assert.deepEqual(await page.$$eval('.kconst .r', (rs) => rs.map((r) => r.textContent)),
      ['Backspaceright after a fix — bring the word back', 'Ctrl + Zundo translation and smart fix']);
    // Chips that do not fit are hidden whole; the shown ones are a prefix and end inside the row.
    const fit = () => page.$$eval('.kp', (rows) => rows.map((row) => {
      const edge = row.getBoundingClientRect().right;
      const bs = Array.from(row.querySelectorAll('button'));
      const shown = bs.filter((b) => !b.hidden);
      return {
        prefix: shown.every((b, i) => b === bs[i]),
        inside: shown.every((b) => b.getBoundingClientRect().right <= edge + 0.5),
        hidden: bs.length - shown.length,
        hiddenWidth: bs.filter((b) => b.hidden).every((b) => b.getBoundingClientRect().width === 0),
      };
    }));
    const wide = await fit();
    assert.ok(wide.every((r) => r.prefix && r.inside && r.hiddenWidth));
    assert.ok(wide[0].hidden > 0, 'dictate has more presets than fit');
    await page.setViewportSize({ width: 640, height: 600 });
    await pushState(EN());
    const narrow = await fit();
    assert.ok(narrow.every((r) => r.prefix && r.inside && r.hiddenWidth));
    assert.ok(narrow.reduce((n, r) => n + r.hidden, 0) > wide.reduce((n, r) => n + r.hidden, 0));
    // A long description is cut at its row, the field stays in place.
    await page.evaluate(() => {
      const d = document.querySelector('.kc[data-key="note"] .d');
      d.textContent = 'a very long description '.repeat(20);
    });
    const d = await page.$eval('.kc[data-key="note"]', (c) => {
      const box = c.querySelector('.d').getBoundingClientRect();
      return [box.height, c.querySelector('.d').scrollHeight > box.height, getComputedStyle(c.querySelector('.d')).overflow];
    });
    assert.deepEqual(d, [34, true, 'hidden']);
    // Markup in labels shows as text.
    const keys = realKeys('en');
    keys.actions[0].label = HOSTILE;
    keys.actions[0].presets[1].label = HOSTILE;
    keys.fixed.undoWord = HOSTILE;
    await pushState(EN({ keys: withState(keys, { ...KEY_CHECKS.unknown, label: HOSTILE }) }));
    assert.equal(await page.textContent('.kc[data-key="dictate"] .kf b'), HOSTILE);
    assert.equal(await page.textContent('.kc[data-key="translate"] .kf b'), HOSTILE);
    assert.equal(await page.textContent('.kconst .r .keychipv'), HOSTILE);
    assert.equal(await page.evaluate(() => window.__hostile), undefined);
  });
});

test('cards: no keys in the state, and every shortcut class named', async () => {
  await openKeys({ quiet: true, state: makeState({ lang: 'en', keys: undefined }) }, async ({ page, pushState }) => {
    await page.waitForSelector('.kc');
    assert.deepEqual(await page.$$eval('.kf b', (e) => e.map((x) => x.textContent)), ['', '', '', '', '', '']);
    assert.equal(await page.$$eval('.kp button', (e) => e.length), 0);
    assert.equal(await page.getAttribute('.khead .later', 'class'), 'later off');
    assert.deepEqual(await page.$$eval('.kconst .keychipv', (e) => e.map((x) => x.textContent)), ['', '']);
    const names = [];
    for (const what of SHORTCUT_CLASSES) {
      await pushState(EN({ keys: withState(realKeys('en'), { ...KEY_CHECKS.system, what }) }));
      names.push((await page.textContent('.kc[data-key="translate"] .kf small')).replace(' — it cannot be taken', ''));
    }
    assert.deepEqual(names, ['copy', 'paste', 'cut', 'undo', 'redo', 'select all', 'save', 'window switching',
      'closing a window', 'the Start menu', 'Task Manager', 'the Windows screen', 'the window menu',
      'the Windows key', 'needed for typing']);
  });
});
