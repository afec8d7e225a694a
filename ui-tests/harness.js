'use strict';
// What the page tests of the settings window and the tray panel share: a stand-in for the
// shell's bridge installed before the page's scripts, a complete state document, a guard
// against page errors and missing files, and a hostile text.
const fs = require('node:fs');
const path = require('node:path');
const assert = require('node:assert/strict');
const { UI_DIR, FIXTURES_DIR } = require('./browser');

// Markup with an event handler, an ampersand and both quotes: it must show as text.
const HOSTILE = `<img src=x onerror="window.__hostile=1">&amp; "q" 'a' </div><b>`;

const LANGS = [
  ['en', 'English'], ['ru', 'Русский'], ['ar', 'العربية'], ['uz', 'O‘zbek'], ['tr', 'Türkçe'],
  ['hi', 'हिन्दी'], ['ur', 'اردو'], ['de', 'Deutsch'], ['fr', 'Français'], ['es', 'Español'],
  ['it', 'Italiano'], ['pt', 'Português'], ['zh', '中文'], ['tl', 'Filipino'], ['uk', 'Українська'],
  ['kk', 'Қазақша'],
];

function action(id, binding, label, held, presets) {
  return {
    id, held, binding, label, isDefault: true,
    presets: presets.map(([b, l], i) => ({ binding: b, label: l, isDefault: i === 0 })),
  };
}

// A complete state document with every field the pages read, Russian and dark.
function baseState() {
  return {
    ver: '4.0.40',
    lang: 'ru',
    theme: 'dark',
    startup: 1,
    dataHome: 'C:\\Users\\anna\\AppData\\Roaming\\Velmora',
    personalCount: 12,
    features: { notes: 1, dictation: 1, translate: 1, account: 1, proof: 1, voiceLog: 1, startup: 1, update: 1, store: 0 },
    status: { uptime: '2 ч 5 мин' },
    layout: 1,
    typos: 1,
    capital: 0,
    level: 'medium',
    skipApps: ['keepass.exe', 'mstsc.exe'],
    pro: { enabled: 0 },
    proof: { enabled: 1 },
    voice: { enabled: 1, mode: 'push_to_talk', lang: 'auto', space: 1, sound: 'modern' },
    tr: { enabled: 1, target: 'en', langs: LANGS },
    keys: {
      actions: [
        action('dictate', 'CapsLock', 'CapsLock', true, [['CapsLock', 'CapsLock'], ['F8', 'F8']]),
        action('note', 'Ctrl+CapsLock', 'Ctrl + CapsLock', true, [['Ctrl+CapsLock', 'Ctrl + CapsLock']]),
        action('translate', 'Ctrl+F8', 'Ctrl + F8', false, [['Ctrl+F8', 'Ctrl + F8']]),
        action('proofread', 'Ctrl+F7', 'Ctrl + F7', false, [['Ctrl+F7', 'Ctrl + F7']]),
        action('fix_word', 'Pause', 'Pause', false, [['Pause', 'Pause']]),
        action('toggle_correction', 'Ctrl+Pause', 'Ctrl + Pause', false, [['Ctrl+Pause', 'Ctrl + Pause']]),
      ],
      fixed: { undoWord: 'Backspace', undoText: 'Ctrl + Z', caps: 'CapsLock' },
      result: null,
    },
    update: null,
    login: 0,
    trayPin: '',
    account: { signed: 1, loaded: 1, door: 'email', masked: 'a***@example.com' },
  };
}

const isPlain = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

// Objects merge key by key, anything else replaces; undefined removes the key.
function merge(base, over) {
  const out = { ...base };
  for (const [k, v] of Object.entries(over || {})) {
    if (v === undefined) delete out[k];
    else if (isPlain(v) && isPlain(out[k])) out[k] = merge(out[k], v);
    else out[k] = v;
  }
  return out;
}

function makeState(overrides) {
  return merge(baseState(), overrides);
}

// Runs in the page before its scripts: window.__VL_SHELL__ as the shell injects it, and
// window.__stub for the test. ui_send is answered as the native router does: "ready" gives
// the pending section and note (to the settings window only), then the state; "set",
// "action" and unknown ops the state (through the test's reducer); "note" the notes (none
// for "copy"); "close" and text that is not JSON nothing.
function installStub(cfg) {
  const calls = [];
  const handlers = {};
  const answers = cfg.answers || {};
  const reducer = cfg.reducer ? new Function(`return (${cfg.reducer})`)() : null;
  let release = null;
  const held = cfg.holdListen ? new Promise((ok) => { release = ok; }) : null;
  const later = (fn) => Promise.resolve().then(fn);
  const own = (o, k) => Object.prototype.hasOwnProperty.call(o, k);

  const stub = {
    calls,
    state: cfg.state,
    pendingSection: cfg.pendingSection || '',
    pendingNote: cfg.pendingNote || '',
    notes: cfg.notes || [],
    labels: cfg.labels === undefined ? [] : cfg.labels,
    listening: () => (handlers.ui || []).length,
    releaseListen: () => release && release(),
    emit(event, payload) {
      const out = cfg.asText && typeof payload !== 'string' ? JSON.stringify(payload) : payload;
      // As the shell does: each handler gets the event record.
      for (const h of (handlers[event] || []).slice()) h({ event, payload: out });
    },
    sent: () => calls.filter((c) => c.type === 'invoke' && c.cmd === 'ui_send').map((c) => {
      try { return JSON.parse(c.args.msg); } catch { return c.args.msg; }
    }),
    windowLabel: () => (window.VL_VIEW === 'panel' ? 'panel' : 'settings'),
  };

  function pushState() {
    if (stub.state) later(() => stub.emit('ui', { op: 'state', state: stub.state }));
  }
  function pushNotes(open) {
    if (stub.windowLabel() !== 'settings') return;
    later(() => stub.emit('ui', { op: 'notes', notes: stub.notes, labels: stub.labels, open: open || '' }));
  }
  function route(msg) {
    let m;
    try { m = JSON.parse(msg); } catch { return; }
    const op = m && typeof m.op === 'string' ? m.op : '';
    if (op === 'ready') {
      if (stub.windowLabel() === 'settings') {
        if (stub.pendingSection) {
          const section = stub.pendingSection;
          stub.pendingSection = '';
          later(() => stub.emit('ui', { op: 'section', section }));
        }
        if (stub.pendingNote) {
          const note = stub.pendingNote;
          stub.pendingNote = '';
          later(() => stub.emit('ui', { op: 'section', section: 'notes' }));
          pushNotes(note);
        }
      }
      pushState();
    } else if (cfg.quiet) {
      // Only "ready" is answered: what a test puts into the page stays until it redraws.
    } else if (op === 'note') {
      if (m.do !== 'copy') pushNotes('');
    } else if (op !== 'close') {
      if (reducer) stub.state = reducer(stub.state, m);
      pushState();
    }
  }

  window.__stub = stub;
  window.__VL_SHELL__ = {
    invoke(cmd, args) {
      calls.push({ type: 'invoke', cmd, args: JSON.parse(JSON.stringify(args === undefined ? null : args)) });
      if (own(answers, cmd)) {
        const a = answers[cmd];
        return own(a, 'reject') ? Promise.reject(a.reject) : Promise.resolve(a.value);
      }
      if (cmd === 'ui_send') route(args && args.msg);
      return Promise.resolve(null);
    },
    listen(event, handler) {
      calls.push({ type: 'listen', event });
      const on = () => {
        (handlers[event] = handlers[event] || []).push(handler);
        return () => {
          handlers[event] = (handlers[event] || []).filter((h) => h !== handler);
        };
      };
      return held ? held.then(on) : Promise.resolve(on());
    },
  };
}

// The fonts and the QR generator come from the setup script (they are not kept in the
// tree); before it has run, a 404 for one of them is no fault. Any other 404 is.
const ICON_NAMES = ['abc', 'bust', 'capital', 'carpet', 'check', 'chest', 'coins', 'compass', 'exit', 'folder',
  'gear', 'globe', 'google', 'info', 'keyboard', 'lamp', 'mail', 'note', 'quill', 'whatsapp'];
const ICON_SIZES = [20, 24, 25, 30, 32, 36, 40, 48, 64, 80, 96, 128];
const LATER_ASSET = [
  /^\/fonts\/(Nunito-(400|600|700)|JetBrainsMono-(500|700))-(latin|cyrillic)\.woff2$/,
  /^\/qrcode\.js$/,
];
function laterAsset(pathname) {
  return LATER_ASSET.some((re) => re.test(pathname)) && !fs.existsSync(path.join(UI_DIR, pathname));
}

// ---- what the native services send the pages ----

// Pill notices as the native side finishes them (English texts of its text table): the
// dictation's, the services' and the correction's. Fields a notice lacks are null.
const notice = (kind, text, more = {}) => ({ kind, text, hk: null, action: null, act: null, theme: 'dark', ...more });
const NOTICES = {
  listen: notice('listen', 'Listening', { hk: 'CapsLock' }),
  noteListen: notice('listen', 'Note · listening', { hk: 'Ctrl + CapsLock' }),
  finishing: notice('process', 'Finishing'),
  noteSaving: notice('process', 'Saving the note'),
  pausedField: notice('paused', 'Field changed — result separately'),
  pausedRevision: notice('paused', 'Start revised — result separately'),
  signInDictate: notice('paused', 'Sign in to dictate', { action: 'Sign in', act: 'signin' }),
  signInTranslate: notice('paused', 'Sign in to translate', { action: 'Sign in', act: 'signin' }),
  micFail: notice('error', 'The microphone did not open'),
  noConnection: notice('error', 'No connection to the server'),
  noText: notice('error', 'No text: select it or place the cursor'),
  tooLong: notice('error', 'Over 4000 characters — select a part'),
  fixing: notice('process', 'Fixing'),
  done: notice('done', 'Done'),
  noteDone: notice('done', 'Note created', { action: 'Open', act: 'note:n42' }),
  updateNew: notice('info', 'New version 4.1.0', { action: 'Update', act: 'update' }),
  learned: notice('learned', 'Remembered «ghbdtn»', { action: 'Undo', act: 'forget:ghbdtn' }),
  correctionOn: notice('info', 'Correction on'),
};

// Microphone levels as "pill-level" brings them: root mean square of a piece, 0 to 1, or
// null when it was not finite.
const LEVELS = { silent: 0, quiet: 0.05, loud: 0.2, full: 1, broken: null };

// The updater's record by the moment it is set, with what the home chip, the panel row and
// the about line show for it (English). chip: null or {text, button}; panel: null or
// {text, button}; about: {dot, line, button: null or [action, label], hint}.
const UPDATE_RECORDS = [
  {
    name: 'no check finished yet', update: null, chip: null, panel: null,
    about: { dot: null, line: '', button: ['updateCheck', 'Check for updates'], hint: '' },
  },
  {
    name: 'up to date', update: { state: 'none' }, chip: null, panel: null,
    about: { dot: '', line: 'You have the latest version', button: ['updateCheck', 'Check'], hint: '' },
  },
  {
    name: 'checking', update: { state: 'none', checking: 1 }, chip: null, panel: null,
    about: { dot: '', line: 'You have the latest version', button: ['updateCheck', 'Checking…'], hint: '' },
  },
  {
    name: 'available', update: { state: 'available', latest: '4.1.0', notes: 'faster dictation' },
    chip: { text: 'New version 4.1.0 · Update', button: true },
    panel: { text: 'Update to 4.1.0', button: 'Update' },
    about: { dot: 'p', line: 'Version 4.1.0 is out', button: ['updateGo', 'Update'], hint: 'What is new: faster dictation' },
  },
  {
    name: 'downloading', update: { state: 'downloading', latest: '4.1.0', progress: 42 },
    chip: { text: 'Downloading 42 %', button: false },
    panel: { text: 'Downloading 42 %', button: null },
    about: { dot: 'p', line: 'Downloading 42 %', button: null, hint: '' },
  },
  {
    name: 'installing', update: { state: 'installing', latest: '4.1.0' },
    chip: { text: 'Installing — the app will restart', button: false },
    panel: { text: 'Installing — the app will restart', button: null },
    about: { dot: 'p', line: 'Installing — the app will restart', button: null, hint: '' },
  },
  {
    name: 'download failed', update: { state: 'error', latest: '4.1.0' },
    chip: { text: 'Download failed — no connection to the site · Try again', button: true },
    panel: { text: 'Download failed — no connection to the site', button: 'Try again' },
    about: { dot: 'off', line: 'Download failed — no connection to the site', button: ['updateGo', 'Try again'], hint: '' },
  },
  {
    name: 'installer did not start', update: { state: 'error', latest: '4.1.0', notInstalled: 1 },
    chip: { text: 'The install did not start — the file is already downloaded · Try again', button: true },
    panel: { text: 'The install did not start — the file is already downloaded', button: 'Try again' },
    about: {
      dot: 'off', line: 'The install did not start — the file is already downloaded', button: ['updateGo', 'Try again'], hint: '',
    },
  },
  {
    name: 'check failed', update: { state: 'error', check: 1 }, chip: null, panel: null,
    about: { dot: 'off', line: 'Could not check — no connection to the site', button: ['updateCheck', 'Try again'], hint: '' },
  },
];

// The sign-in record as the pages see it (never with its session), by step.
const LOGIN_VIEWS = {
  start: { step: 'start' },
  whatsappBusy: { step: 'whatsapp', busy: 1 },
  whatsapp: {
    step: 'whatsapp', busy: 0, code: '482913', text: 'Velmora 482913', number: '+1 555 0100',
    link: 'https://wa.me/15550100?text=Velmora%20482913',
  },
  email: { step: 'email' },
  emailBusy: { step: 'email', busy: 1, email: 'anna@example.com' },
  badEmail: { step: 'email', busy: 0, email: 'anna@', error: 'bad_email' },
  code: { step: 'code', email: 'anna@example.com' },
  codeBusy: { step: 'code', email: 'anna@example.com', busy: 1 },
  wrongCode: { step: 'code', email: 'anna@example.com', busy: 0, error: 'wrong_code', attemptsLeft: 2 },
  expired: { step: 'email', email: 'anna@example.com', error: 'session_expired' },
  network: { step: 'whatsapp', busy: 0, error: 'network' },
  done: { step: 'done' },
  pinFailed: { step: 'done', pinFailed: 1 },
};

const FONTS_STANDIN = path.join(FIXTURES_DIR, 'fonts-standin.css');

// A new context and page with the stub, the page clock and the guard. Options: file
// ('index.html'), state (the document the stub answers with; null for none), viewport,
// dpr, holdListen, asText, quiet (answer only "ready"), answers, reducer (a function of (state, msg), run in the page),
// pendingSection, pendingNote, notes, labels, clock (false for real timers), time (the page
// clock's start), timezoneId, shell and
// shellArg (an init script and its argument installed instead of the bridge stub).
async function openPage(browser, server, opts = {}) {
  const file = opts.file || 'index.html';
  const panel = /panel\.html$/.test(file);
  const context = await browser.newContext({
    viewport: opts.viewport || (panel ? { width: 300, height: 440 } : { width: 860, height: 600 }),
    deviceScaleFactor: opts.dpr || 1,
    timezoneId: opts.timezoneId,
  });
  const page = await context.newPage();
  const problems = [];
  const requests = [];
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  page.on('request', (r) => requests.push(new URL(r.url()).pathname));
  page.on('response', (r) => {
    const p = new URL(r.url()).pathname;
    if (r.status() >= 400 && !laterAsset(p)) problems.push(`${r.status()} ${p}`);
  });
  if (!fs.existsSync(path.join(UI_DIR, 'fonts.css'))) {
    await page.route('**/fonts.css', (route) => route.fulfill({
      status: 200, contentType: 'text/css', body: fs.readFileSync(FONTS_STANDIN),
    }));
  }
  if (opts.clock !== false) await page.clock.install({ time: new Date(opts.time || '2026-03-12T10:00:00Z') });
  const state = opts.state === undefined ? makeState() : opts.state;
  // Another stand-in for the shell's global (the pill's, for instance) replaces the bridge's.
  if (opts.shell) await page.addInitScript(opts.shell, opts.shellArg || {});
  else await page.addInitScript(installStub, {
    state,
    holdListen: !!opts.holdListen,
    asText: !!opts.asText,
    quiet: !!opts.quiet,
    answers: opts.answers,
    reducer: opts.reducer ? opts.reducer.toString() : null,
    pendingSection: opts.pendingSection,
    pendingNote: opts.pendingNote,
    notes: opts.notes,
    labels: opts.labels,
  });
  const res = await page.goto(`${server.url}/${file}`);
  assert.equal(res.status(), 200);
  return {
    context,
    page,
    requests,
    sent: () => page.evaluate(() => window.__stub.sent()),
    emit: (payload) => page.evaluate((p) => window.__stub.emit('ui', p), payload),
    pushState: (s) => page.evaluate((st) => window.__stub.emit('ui', { op: 'state', state: st }), s),
    // Fails on any page error or unexpected missing file, then closes the context.
    async close() {
      await context.close();
      assert.deepEqual(problems, [], 'page errors or missing files');
    },
  };
}

// Runs body with a fresh page and always closes it.
async function withPage(browser, server, opts, body) {
  const p = await openPage(browser, server, opts);
  let failed = false;
  try {
    await body(p);
  } catch (e) {
    failed = true;
    throw e;
  } finally {
    if (failed) await p.context.close().catch(() => {});
    else await p.close();
  }
}

// Voice notes around a fixed moment: Wednesday 12 March 2025, 14:00 in Berlin (13:00 UTC).
const NOTES_NOW = '2025-03-12T13:00:00Z';
const NOTES_ZONE = 'Europe/Berlin';
function note(id, created, text, more) {
  return { id, created, text, seconds: 6, partial: 0, pinned: 0, done: 0, label: '', ...more };
}
const NOTES = [
  note('n-today', '2025-03-12T09:00:00Z', 'call the bank', { label: 'work' }),
  note('n-pin', '2025-03-12T08:00:00Z', 'pinned thought', { pinned: 1 }),
  note('n-yday', '2025-03-11T22:50:00Z', 'late idea', { label: 'Work' }),
  note('n-week', '2025-03-05T14:00:00Z', 'six days ago', { partial: 1 }),
  note('n-old', '2025-03-05T12:59:00Z', 'a week ago', { label: 'all' }),
  note('n-done', '2025-03-10T10:00:00Z', 'finished bank task', { done: 1, label: 'errand' }),
];

module.exports = {
  HOSTILE, makeState, merge, openPage, withPage, installStub, laterAsset, ICON_NAMES, ICON_SIZES,
  NOTICES, LEVELS, UPDATE_RECORDS, LOGIN_VIEWS, NOTES, NOTES_NOW, NOTES_ZONE, note,
};

// ---- the keymap as the native side describes it ----

// Display names of the keys that have one, Russian / English (any other key shows as is).
const KEY_DISPLAY = {
  CapsLock: ['Caps Lock', 'Caps Lock'], ScrollLock: ['Scroll Lock', 'Scroll Lock'], NumLock: ['Num Lock', 'Num Lock'],
  Pause: ['Pause', 'Pause'], AppsKey: ['клавиша меню', 'Menu key'], RAlt: ['правый Alt', 'Right Alt'],
  RCtrl: ['правый Ctrl', 'Right Ctrl'], RShift: ['правый Shift', 'Right Shift'], Insert: ['Insert', 'Insert'],
  Delete: ['Delete', 'Delete'], Home: ['Home', 'Home'], End: ['End', 'End'], PgUp: ['Page Up', 'Page Up'],
  PgDn: ['Page Down', 'Page Down'], PrintScreen: ['Print Screen', 'Print Screen'], Space: ['Пробел', 'Space'],
  Enter: ['Enter', 'Enter'], Tab: ['Tab', 'Tab'], Esc: ['Esc', 'Esc'], Backspace: ['Backspace', 'Backspace'],
  Up: ['стрелка вверх', 'Up arrow'], Down: ['стрелка вниз', 'Down arrow'], Left: ['стрелка влево', 'Left arrow'],
  Right: ['стрелка вправо', 'Right arrow'],
};
function keyDisplay(binding, lang) {
  const parts = String(binding).split('+');
  const key = parts.pop();
  const name = Object.prototype.hasOwnProperty.call(KEY_DISPLAY, key) ? KEY_DISPLAY[key][lang === 'en' ? 1 : 0] : key;
  return parts.concat([name]).join(' + ');
}
// The ready-made combinations of each action, the default first.
const KEY_PRESETS = {
  dictate: ['CapsLock', 'F8', 'F7', 'F9', 'F6', 'ScrollLock', 'Pause', 'AppsKey', 'RAlt', 'RCtrl'],
  note: ['Ctrl+CapsLock', 'Shift+CapsLock', 'Ctrl+F8', 'Ctrl+RAlt', 'Ctrl+F9'],
  translate: ['Ctrl+F8', 'Shift+F8', 'Ctrl+Alt+T', 'Ctrl+Shift+F9', 'Ctrl+F9', 'F9', 'F10', 'Shift+Pause'],
  proofread: ['Ctrl+F7', 'Ctrl+F9', 'Ctrl+F10', 'Shift+F7', 'Shift+F9', 'Alt+F7', 'Ctrl+Shift+F7'],
  fix_word: ['Pause', 'ScrollLock', 'F12', 'F11', 'F10', 'Insert', 'AppsKey'],
  toggle_correction: ['Ctrl+Pause', 'Ctrl+ScrollLock', 'Ctrl+F12', 'Ctrl+Shift+Pause'],
};
const HELD_ACTIONS = ['dictate', 'note'];
// The `keys` record of the state: the defaults, or the bindings given by action id.
function realKeys(lang, bindings = {}) {
  const actions = Object.keys(KEY_PRESETS).map((id) => {
    const presets = KEY_PRESETS[id];
    const binding = bindings[id] || presets[0];
    return {
      id, held: HELD_ACTIONS.includes(id), binding, label: keyDisplay(binding, lang), isDefault: binding === presets[0],
      presets: presets.map((b, i) => ({ binding: b, label: keyDisplay(b, lang), isDefault: i === 0 })),
    };
  });
  return {
    actions,
    fixed: { undoWord: 'Backspace', undoText: keyDisplay('Ctrl+Z', lang), caps: keyDisplay('CapsLock', lang) },
    result: null,
  };
}
// Answers of a key change as the native side gives them, by the card state they lead to.
const SHORTCUT_CLASSES = ['copy', 'paste', 'cut', 'undo', 'redo', 'select_all', 'save', 'switch', 'close', 'start',
  'task_manager', 'security', 'window_menu', 'windows', 'typing'];
const KEY_CHECKS = {
  saved: { action: 'translate', binding: 'Shift+F8', label: 'Shift + F8' },
  taken: { action: 'translate', binding: 'F8', label: 'F8', problem: 'taken', other: 'dictate' },
  // The dictation key for the voice note: dictation could not take the note's key back.
  noSwap: { action: 'note', binding: 'CapsLock', label: 'Caps Lock', problem: 'noswap', other: 'dictate', what: 'typing' },
  system: { action: 'translate', binding: 'Ctrl+C', label: 'Ctrl + C', problem: 'system', what: 'copy' },
  systemNoClass: { action: 'translate', binding: 'Shift+Escape', label: 'Shift+Escape', problem: 'system', what: '' },
  letter: { action: 'translate', binding: 'Q', label: 'Q', problem: 'letter' },
  single: { action: 'dictate', binding: 'Ctrl+F8', label: 'Ctrl + F8', problem: 'single' },
  unknown: { action: 'translate', binding: 'Minus', label: 'Minus', problem: 'unknown' },
  strange: { action: 'translate', binding: 'F3', label: 'F3', problem: 'cosmic' },
};

module.exports.KEY_DISPLAY = KEY_DISPLAY;
module.exports.KEY_PRESETS = KEY_PRESETS;
module.exports.keyDisplay = keyDisplay;
module.exports.realKeys = realKeys;
module.exports.KEY_CHECKS = KEY_CHECKS;
module.exports.SHORTCUT_CLASSES = SHORTCUT_CLASSES;
