'use strict';
// The pill page in Chromium against a stand-in for the shell's global: notices, the level
// bars, the portrait's file, the button, the size report; and once against the real page
// server.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { useBrowser, UI_DIR } = require('./browser');
const { HOSTILE, NOTICES, LEVELS, withPage } = require('./harness');
const { startHost, findCli } = require('./page-host');

const env = useBrowser();

// Runs in the page before its script: the shell's global, recording every call.
function pillShell(cfg) {
  const calls = [];
  const handlers = {};
  let release = null;
  const held = cfg.hold ? new Promise((ok) => { release = ok; }) : Promise.resolve();
  window.__pill = {
    calls,
    emit(event, payload) {
      for (const h of handlers[event] || []) h({ event, payload });
    },
    invoked: (cmd) => calls.filter((c) => c.cmd === cmd).map((c) => c.args),
    release: () => release && release(),
  };
  window.__VL_SHELL__ = {
    invoke(cmd, args) {
      calls.push({ cmd, args: args === undefined ? null : JSON.parse(JSON.stringify(args)) });
      return Promise.resolve(null);
    },
    listen(event, handler) {
      calls.push({ listen: event });
      (handlers[event] = handlers[event] || []).push(handler);
      return held.then(() => () => {});
    },
  };
}

async function openPill(opts, body) {
  const pageOpts = {
    file: 'pill.html', shell: pillShell, shellArg: { hold: !!opts.hold }, viewport: { width: 480, height: 60 }, ...opts,
  };
  await withPage(env.browser, env.server, pageOpts, async (p) => {
    const { page } = p;
    // Time moves only when a test moves it: an animation frame comes exactly when asked for.
    if (opts.clock !== false) await page.clock.pauseAt(new Date('2026-03-12T10:00:05Z'));
    const pill = {
      ...p,
      // A notice, then the animation frame in which the size is reported.
      async show(n) {
        await page.evaluate((x) => window.__pill.emit('pill', x), n);
        await page.clock.runFor(20);
      },
      level: (v) => page.evaluate((x) => window.__pill.emit('pill-level', x), v),
      invoked: (cmd) => page.evaluate((c) => window.__pill.invoked(c), cmd),
      clear: () => page.evaluate(() => { window.__pill.calls.length = 0; }),
      bars: () => page.$$eval('#sign .sg i', (is) => is.map((i) => i.style.height)),
      shownBars: () => page.$$eval('#sign .sg i', (is) => is.map((i) => getComputedStyle(i).height)),
    };
    await body(pill);
  });
}

test('loading subscribes to both events, then reports ready; nothing else before a notice', async () => {
  await openPill({}, async ({ page }) => {
    await page.clock.runFor(1000);
    const calls = await page.evaluate(() => window.__pill.calls.map((c) => c.listen || c.cmd));
    assert.deepEqual(calls, ['pill', 'pill-level', 'pill_ready']);
    assert.equal(await page.getAttribute('#pill', 'class'), 'pill');
    assert.equal(await page.textContent('#text'), '');
  });
  // "Ready" promises that notices will arrive: not before both subscriptions hold.
  await openPill({ hold: true }, async ({ page }) => {
    await page.clock.runFor(1000);
    assert.deepEqual(await page.evaluate(() => window.__pill.calls.map((c) => c.listen || c.cmd)), ['pill', 'pill-level']);
    await page.evaluate(() => window.__pill.release());
    assert.deepEqual(await page.evaluate(() => window.__pill.calls.map((c) => c.listen || c.cmd)),
      ['pill', 'pill-level', 'pill_ready']);
  });
});

// sign: [class, children, text] of the kind's sign, or null.
const BARS = ['sg', 5, ''];
const CASES = [
  ['listen with its chip', NOTICES.listen, 'pill listen', BARS, 'CapsLock', null],
  ['voice note listening', NOTICES.noteListen, 'pill listen', BARS, 'Ctrl + CapsLock', null],
  ['finishing', NOTICES.finishing, 'pill process', ['dots', 3, ''], null, null],
  ['paused insertion', NOTICES.pausedField, 'pill paused', BARS, null, null],
  ['sign-in needed', NOTICES.signInDictate, 'pill paused', BARS, null, 'Sign in'],
  ['microphone failure', NOTICES.micFail, 'pill error', ['ex', 0, '!'], null, null],
  ['note created', NOTICES.noteDone, 'pill done', ['cm', 0, '✓'], null, 'Open'],
  ['newer version', NOTICES.updateNew, 'pill info', null, null, 'Update'],
  ['word learned', NOTICES.learned, 'pill learned', null, null, 'Undo'],
  ['correction on', NOTICES.correctionOn, 'pill info', null, null, null],
  ['no kind', { text: 'x' }, 'pill info', null, null, null],
  ['empty kind', { kind: '', text: 'x' }, 'pill info', null, null, null],
  ['unknown kind', { kind: 'odd', text: 'x' }, 'pill odd', null, null, null],
  ['chip and button', { kind: 'info', text: 'x', hk: 'F8', action: 'Go', act: 'a' }, 'pill info', null, 'F8', 'Go'],
  ['empty chip', { kind: 'listen', text: 'x', hk: '' }, 'pill listen', BARS, null, null],
  ['markup in the text', { kind: 'info', text: 'a <b>bold</b> move' }, 'pill info', null, null, null],
];

test('each notice: classes, sign, text, chip and button, replacing the one before', async () => {
  await openPill({}, async (pill) => {
    const { page } = pill;
    for (const [name, n, cls, sign, hk, action] of CASES) {
      await pill.show(n);
      const got = await page.evaluate(() => {
        const s = document.querySelector('#sign > span');
        const hkEl = document.getElementById('hk');
        const act = document.getElementById('act');
        const visible = (el) => !el.hidden && getComputedStyle(el).display !== 'none';
        return {
          cls: document.getElementById('pill').className,
          sign: s ? [s.className, s.children.length, s.textContent] : null,
          signs: document.getElementById('sign').children.length,
          text: document.getElementById('text').textContent,
          bold: document.querySelectorAll('#text *').length,
          hk: visible(hkEl) ? hkEl.textContent : null,
          action: visible(act) ? act.textContent : null,
          order: Array.from(document.getElementById('pill').children).map((c) => c.id || c.className),
        };
      });
      assert.equal(got.cls, cls, name);
      assert.deepEqual(got.sign, sign, name);
      assert.ok(got.signs <= 1, name);
      assert.equal(got.text, n.text, name);
      assert.equal(got.bold, 0, name);
      assert.equal(got.hk, hk, name);
      assert.equal(got.action, action, name);
      assert.deepEqual(got.order, ['p', 'sign', 'text', 'hk', 'act'], name);
    }
  });
});

test('the size report: whole numbers in the next frame, 36 high, the pill plus its margin', async () => {
  await openPill({}, async (pill) => {
    const { page } = pill;
    // The first notice is measured before its font is in; once the font has arrived the
    // size is reported again, measured anew.
    await pill.show({ kind: 'info', text: 'Correction on · Исправление включено', hk: 'Ctrl + Ы', action: 'Go · Да', act: 'x' });
    await page.evaluate(() => document.fonts.ready.then(() => null));
    await page.clock.runFor(20);
    const width = await page.evaluate(() => Math.ceil(document.getElementById('pill').getBoundingClientRect().width + 8));
    const reports = await pill.invoked('pill_size');
    assert.ok(reports.length >= 1);
    assert.deepEqual(reports[reports.length - 1], { width, height: 36 });
    assert.equal(await page.evaluate(() => document.fonts.check('600 12px Nunito', 'Ия')), true);

    for (const n of [NOTICES.correctionOn, NOTICES.learned, NOTICES.listen, { kind: 'info', text: 'Ы'.repeat(37) }]) {
      await pill.clear();
      await page.evaluate((x) => window.__pill.emit('pill', x), n);
      assert.deepEqual(await pill.invoked('pill_size'), [], 'not before the frame');
      await page.clock.runFor(20);
      const rect = await page.evaluate(() => {
        const r = document.getElementById('pill').getBoundingClientRect();
        return { width: r.width, height: r.height };
      });
      const sizes = await pill.invoked('pill_size');
      assert.deepEqual(sizes, [{ width: Math.ceil(rect.width + 8), height: 36 }], n.text);
      assert.ok(Number.isInteger(sizes[0].width));
    }
    // Only the text: portrait and text alone.
    await pill.show(NOTICES.correctionOn);
    const shown = await page.$$eval('#pill > *', (els) => els.filter((e) => e.getBoundingClientRect().width > 0)
      .map((e) => e.id || e.className));
    assert.deepEqual(shown, ['p', 'text']);
    // Two notices in one frame: both reports measure the later one.
    await pill.clear();
    await page.evaluate(([a, b]) => { window.__pill.emit('pill', a); window.__pill.emit('pill', b); },
      [NOTICES.correctionOn, NOTICES.noteDone]);
    await page.clock.runFor(20);
    const [first, second] = await pill.invoked('pill_size');
    assert.deepEqual(first, second);
  });
});

// A path with nothing to break at makes the longest notices.
const LONG_PATH = `C:\\Users\\${'Очень_длинное_имя_пользователя_'.repeat(3)}\\AppData\\Roaming\\Velmora\\settings.json`;
const LONG_NOTICE = { kind: 'error', text: `Не удалось сохранить настройки: ${LONG_PATH}`, hk: 'Ctrl + Caps Lock',
  action: 'Открыть папку', act: 'open', theme: 'dark' };

test('a long notice wraps and never asks for a window wider than its screen', async () => {
  for (const width of [1024, 800]) {
    await openPill({ viewport: { width, height: 60 } }, async (pill) => {
      const { page } = pill;
      assert.equal(await page.evaluate(() => screen.availWidth), width, 'the screen is the test\'s');
      await pill.show(LONG_NOTICE);
      // Measured again once the font is in, as a user's pill is.
      await page.evaluate(() => document.fonts.ready.then(() => null));
      await page.clock.runFor(20);
      const got = await page.evaluate(() => {
        const box = (id) => document.getElementById(id).getBoundingClientRect();
        const p = box('pill');
        const inside = ['text', 'hk', 'act'].filter((id) => {
          const r = box(id);
          return r.left >= p.left - 0.5 && r.right <= p.right + 0.5 && r.top >= p.top - 0.5 && r.bottom <= p.bottom + 0.5;
        });
        const tx = document.getElementById('text');
        return { width: p.width, height: p.height, inside, spills: tx.scrollWidth > tx.clientWidth + 1 };
      });
      const sizes = await pill.invoked('pill_size');
      const size = sizes[sizes.length - 1];
      assert.deepEqual(size, { width: Math.ceil(got.width + 8), height: Math.ceil(got.height + 8) }, `${width}`);
      // The native side keeps 6 pixels free on either side of the window.
      assert.ok(size.width <= width - 12, `${width}: asked for ${size.width}`);
      assert.ok(size.height > 36, `${width}: the text wraps`);
      assert.deepEqual(got.inside, ['text', 'hk', 'act'], `${width}: everything inside the pill`);
      assert.equal(got.spills, false, `${width}: the text stays in its line`);
    });
  }
});

test('the button sends exactly its act, and nothing when the act is empty', async () => {
  await openPill({}, async (pill) => {
    const { page } = pill;
    for (const [n, sent] of [
      [NOTICES.learned, [{ act: 'forget:ghbdtn' }]],
      [NOTICES.noteDone, [{ act: 'note:n42' }]],
      [NOTICES.signInTranslate, [{ act: 'signin' }]],
      [NOTICES.updateNew, [{ act: 'update' }]],
      [{ kind: 'info', text: 'x', action: 'Go', act: '' }, []],
      [{ kind: 'info', text: 'x', action: 'Go' }, []],
    ]) {
      await pill.show(n);
      await pill.clear();
      await page.click('#act');
      assert.deepEqual(await pill.invoked('pill_act'), sent, JSON.stringify(n));
    }
  });
});

test('theme: exactly "light" draws the light tokens, anything else the dark ones', async () => {
  await openPill({}, async (pill) => {
    const { page } = pill;
    for (const [theme, bg, teal] of [
      ['light', 'rgb(246, 249, 248)', 'rgb(20, 146, 165)'],
      ['Light', 'rgb(11, 17, 25)', 'rgb(46, 208, 230)'],
      ['dark', 'rgb(11, 17, 25)', 'rgb(46, 208, 230)'],
      [undefined, 'rgb(11, 17, 25)', 'rgb(46, 208, 230)'],
    ]) {
      await pill.show({ ...NOTICES.listen, theme });
      const got = await page.evaluate(() => [getComputedStyle(document.getElementById('pill')).backgroundColor,
        getComputedStyle(document.querySelector('.sg i')).backgroundColor,
        getComputedStyle(document.body).backgroundColor]);
      assert.deepEqual(got, [bg, teal, 'rgba(0, 0, 0, 0)'], String(theme));
    }
  });
});

const SHAPE = [0.55, 1, 0.75, 0.9, 0.5];
// The heights a bar may take: 3 + round(9 × v × share × r), r in [0.75, 1).
function barRange(level, i) {
  const v = Math.min(1, (level || 0) * 7);
  const base = 9 * v * SHAPE[i];
  return [3 + Math.round(base * 0.75), 3 + Math.round(base * 0.999999)];
}

test('level bars: each bar within its share, null at 3 px, other kinds untouched', async () => {
  // The ranges the rule gives for the two levels the bars are known by.
  assert.deepEqual(barRange(0.05, 1), [5, 6]);
  assert.deepEqual(barRange(0.05, 4), [4, 5]);
  assert.deepEqual(barRange(0.2, 1), [10, 12]);
  assert.deepEqual(barRange(0.2, 4), [6, 7]);
  await openPill({}, async (pill) => {
    const { page } = pill;
    // Before any recording notice a level changes nothing.
    await pill.level(LEVELS.loud);
    assert.equal(await page.innerHTML('#sign'), '');
    assert.deepEqual(await pill.invoked('pill_size'), []);

    await pill.show(NOTICES.listen);
    assert.deepEqual(await pill.shownBars(), ['3px', '3px', '3px', '3px', '3px'], 'a new sign starts at 3 px');
    for (const level of [LEVELS.quiet, LEVELS.loud, LEVELS.full, 0.1]) {
      const seen = SHAPE.map(() => new Set());
      for (let k = 0; k < 150; k++) {
        await pill.level(level);
        (await pill.bars()).forEach((h, i) => seen[i].add(Number.parseInt(h, 10)));
      }
      seen.forEach((set, i) => {
        const [lo, hi] = barRange(level, i);
        for (const h of set) assert.ok(h >= lo && h <= hi, `level ${level} bar ${i + 1}: ${h} not in ${lo}..${hi}`);
        assert.ok(h12(set), `level ${level} bar ${i + 1} stays within 3..12`);
        // The random factor keeps the wave moving wherever the range allows it.
        if (hi > lo) assert.ok(set.size > 1, `level ${level} bar ${i + 1} never moved`);
      });
    }
    for (const silent of [LEVELS.broken, undefined, LEVELS.silent]) {
      await pill.level(LEVELS.loud);
      await pill.level(silent);
      assert.deepEqual(await pill.bars(), ['3px', '3px', '3px', '3px', '3px'], String(silent));
    }
    // A repeated recording notice draws its bars afresh.
    await pill.level(LEVELS.loud);
    await pill.show(NOTICES.listen);
    assert.deepEqual(await pill.bars(), ['', '', '', '', '']);

    // A paused pill keeps its fixed amber heights.
    await pill.show(NOTICES.pausedField);
    for (let k = 0; k < 10; k++) await pill.level(LEVELS.full);
    assert.deepEqual(await pill.bars(), ['', '', '', '', '']);
    assert.deepEqual(await pill.shownBars(), ['6px', '10px', '7px', '9px', '5px']);
    assert.equal(await page.$eval('.sg i', (i) => getComputedStyle(i).backgroundColor), 'rgb(255, 179, 71)');
  });
});
const h12 = (set) => [...set].every((h) => h >= 3 && h <= 12);

test('portrait: the file follows the screen scale; a notice reloads no picture', async () => {
  for (const [dpr, px] of [[1, 20], [1.25, 25], [1.5, 30], [1.75, 36], [2, 40], [2.25, 48], [3, 48]]) {
    await openPill({ dpr }, async (pill) => {
      const { page, requests } = pill;
      await page.clock.runFor(20);
      const want = `img/brand/peek-${px}.png`;
      assert.equal(await page.getAttribute('#pill .p', 'src'), want, `dpr ${dpr}`);
      const before = requests.filter((r) => r.startsWith('/img/')).length;
      for (const n of [NOTICES.listen, NOTICES.updateNew, { ...NOTICES.done, theme: 'light' }]) await pill.show(n);
      assert.equal(await page.getAttribute('#pill .p', 'src'), want);
      assert.equal(requests.filter((r) => r.startsWith('/img/')).length, before, `dpr ${dpr}: no picture fetched again`);
      const box = await page.$eval('#pill .p', (i) => [i.getBoundingClientRect().width, i.getBoundingClientRect().height]);
      assert.deepEqual(box, [20, 20]);
      // Only fonts.css and the portrait: the page carries its own styles and script.
      assert.deepEqual([...new Set(requests.filter((r) => r !== '/pill.html' && !r.startsWith('/fonts/')))].sort(),
        ['/fonts.css', '/img/brand/peek-40.png', `/${want}`].filter((v, i, a) => a.indexOf(v) === i).sort());
    });
  }
});

test('hostile text in the text, the chip and the button shows as text', async () => {
  await openPill({}, async (pill) => {
    const { page } = pill;
    await pill.show({ kind: HOSTILE, text: HOSTILE, hk: HOSTILE, action: HOSTILE, act: HOSTILE });
    const got = await page.evaluate(() => ({
      ran: window.__hostile,
      imgs: document.querySelectorAll('img').length,
      texts: ['text', 'hk', 'act'].map((id) => document.getElementById(id).textContent),
    }));
    assert.equal(got.ran, undefined);
    assert.equal(got.imgs, 1);
    assert.deepEqual(got.texts, [HOSTILE, HOSTILE, HOSTILE]);
    await pill.clear();
    await page.click('#act');
    assert.deepEqual(await pill.invoked('pill_act'), [{ act: HOSTILE }]);
  });
});

const skipHost = findCli() ? false : 'velmora-cli is not built';

test('end to end: served by the page server, a notice drawn, its size reaches the native side',
  { skip: skipHost, timeout: 30000 }, async () => {
    const host = await startHost(UI_DIR);
    const context = await env.browser.newContext({ viewport: { width: 480, height: 60 } });
    try {
      const page = await context.newPage();
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      const res = await page.goto(host.windows.pill.url);
      assert.equal(res.status(), 200);
      await host.waitFor(/^invoke pill pill_ready /);
      host.emit('pill', 'pill', NOTICES.noteDone);
      const line = await host.waitFor(/^invoke pill pill_size /);
      const size = JSON.parse(line.replace(/^invoke pill pill_size /, ''));
      assert.equal(size.height, 36);
      assert.ok(Number.isInteger(size.width) && size.width > 60, line);
      assert.equal(await page.textContent('#text'), NOTICES.noteDone.text);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
      assert.equal(await host.close(), 0);
    }
  });
