'use strict';
// The settings window in Chromium against the bridge stand-in: the frame around the
// sections, the update notices, the home and the correction sections.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { useBrowser, UI_DIR } = require('./browser');
const { HOSTILE, UPDATE_RECORDS, LOGIN_VIEWS, makeState, withPage } = require('./harness');
const { startHost, findCli } = require('./page-host');

const env = useBrowser();

const open = (opts, body) => withPage(env.browser, env.server, opts, body);
const EN = (over) => makeState({ lang: 'en', status: { uptime: '2 h 5 min' }, ...over });
const clearCalls = (page) => page.evaluate(() => { window.__stub.calls.length = 0; });
const texts = (page, sel) => page.$$eval(sel, (els) => els.map((e) => e.textContent));

// ---- frame ----

test('frame: side column, top bar per section, every section opens on its heading', async () => {
  await open({ state: EN() }, async ({ page }) => {
    assert.deepEqual(await texts(page, '.nav button'),
      ['Kvimo', 'Notes', 'General', 'Keys', 'Correction', 'Dictation', 'Translate', 'Account']);
    assert.equal(await page.textContent('.aside .ver'), 'v4.0.40');
    assert.equal(await page.textContent('.brand .name'), 'Velmora');
    assert.equal(await page.$$eval('.rain text', (t) => t.length), 6);
    assert.equal(await page.getAttribute('.fig > img', 'alt'), 'Velmora');
    assert.equal(await page.getAttribute('.nav .on', 'data-nav'), 'home');
    assert.equal(await page.textContent('.topbar'), '');
    for (const id of ['general', 'keys', 'dictation', 'translate', 'correction', 'home']) {
      await page.click(`.nav [data-nav="${id}"]`);
      assert.equal(await page.getAttribute('.nav .on', 'data-nav'), id);
      assert.equal(await page.textContent('.topbar'), id === 'home' ? '' : 'changes apply immediately', id);
      if (['general', 'keys', 'dictation', 'translate'].includes(id)) {
        const got = await page.$eval('.content', (c) => [c.querySelector('h1').textContent,
          c.querySelectorAll('h1 .cur').length, c.querySelector('.lead').textContent.length > 0]);
        assert.deepEqual(got.slice(0, 2), [`${await page.textContent(`.nav [data-nav="${id}"]`)}_`, 1], id);
        assert.equal(got[2], true, id);
      }
    }
  });
  await open({ state: makeState() }, async ({ page }) => {
    assert.equal(await page.textContent('.nav [data-nav="home"]'), 'Квимо');
    await page.click('.nav [data-nav="correction"]');
    assert.equal(await page.textContent('.topbar'), 'изменения применяются сразу');
  });
});

test('frame: the notes entry asks for the list, the account entry for a refresh', async () => {
  await open({ state: EN() }, async ({ page, sent }) => {
    for (const [id, msg] of [['notes', { op: 'note', do: 'list', id: '', value: '' }],
      ['account', { op: 'action', name: 'accountRefresh', value: '' }]]) {
      await clearCalls(page);
      await page.click(`.nav [data-nav="${id}"]`);
      assert.deepEqual(await sent(), [msg], id);
    }
    await clearCalls(page);
    await page.click('.nav [data-nav="general"]');
    assert.deepEqual(await sent(), []);
  });
});

test('frame: a sign-in record covers any section, and login 0 brings the section back', async () => {
  await open({ state: EN(), quiet: true }, async ({ page, pushState }) => {
    for (const id of ['home', 'correction', 'keys']) {
      await page.click(`.nav [data-nav="${id}"]`);
      for (const view of [LOGIN_VIEWS.start, LOGIN_VIEWS.code, LOGIN_VIEWS.wrongCode]) {
        await pushState(EN({ login: view }));
        assert.equal(await page.$('.aside'), null, id);
        assert.equal(await page.$('.frame .fig2') !== null, true, id);
      }
      await pushState(EN({ login: 0 }));
      assert.equal(await page.getAttribute('.nav .on', 'data-nav'), id);
    }
  });
});

// ---- update notices ----

test('update notices: the home chip and the panel row for each of the updater\'s records', async () => {
  for (const r of UPDATE_RECORDS) {
    await open({ state: EN({ update: r.update }) }, async ({ page, sent }) => {
      const chip = await page.$eval('.chipsbar', (bar) => {
        const c = bar.querySelector('.chip.upd');
        return c && { text: c.textContent, button: c.tagName === 'BUTTON', act: c.getAttribute('data-act'),
          dot: c.querySelector('.dot').className };
      });
      if (!r.chip) {
        assert.equal(chip, null, r.name);
      } else {
        assert.equal(chip.text, r.chip.text, r.name);
        assert.equal(chip.button, r.chip.button, r.name);
        assert.equal(chip.act, r.chip.button ? 'updateGo' : null, r.name);
        assert.equal(chip.dot, r.update.state === 'error' ? 'dot off' : (r.chip.button ? 'dot' : 'dot p'), r.name);
        await clearCalls(page);
        await page.click('.chip.upd');
        assert.deepEqual(await sent(), r.chip.button ? [{ op: 'action', name: 'updateGo', value: '' }] : [], r.name);
      }
    });
    await open({ file: 'panel.html', state: EN({ update: r.update }) }, async ({ page }) => {
      const row = await page.evaluate(() => {
        const el = document.querySelector('.r.mr:not(.clk)');
        if (!el) return null;
        const b = el.querySelector('button');
        return { text: el.querySelector('.tx').textContent, button: b && b.textContent, act: b && b.getAttribute('data-act') };
      });
      if (!r.panel) assert.equal(row, null, r.name);
      else assert.deepEqual(row, { ...r.panel, act: r.panel.button ? 'updateGo' : null }, r.name);
    });
  }
});

// ---- home ----

function actions(over) {
  const base = makeState().keys.actions;
  return base.map((a) => (over[a.id] === undefined ? a : over[a.id])).filter(Boolean);
}
const bind = (binding, label) => ({ binding, label });

test('home: the key map by the dictation binding, missing actions and missing keys', async () => {
  const withDictate = (b) => actions({ dictate: { ...makeState().keys.actions[0], ...b } });
  const cases = [
    ['CapsLock dictates', { actions: withDictate(bind('CapsLock', 'CapsLock')) }, 3,
      ['CapsLock', 'Ctrl + CapsLock', 'CapsLock', 'Ctrl + F8', 'Ctrl + F7', 'Pause', 'Ctrl + Pause', 'Backspace', 'Ctrl + Z']],
    ['Ctrl+CapsLock dictates', { actions: withDictate(bind('Ctrl+CapsLock', 'Ctrl + CapsLock')) }, 2,
      ['Ctrl + CapsLock', 'Ctrl + CapsLock', 'Ctrl + F8', 'Ctrl + F7', 'Pause', 'Ctrl + Pause', 'Backspace', 'Ctrl + Z']],
    ['F8 dictates', { actions: withDictate(bind('F8', 'F8')) }, 2,
      ['F8', 'Ctrl + CapsLock', 'Ctrl + F8', 'Ctrl + F7', 'Pause', 'Ctrl + Pause', 'Backspace', 'Ctrl + Z']],
    ['translate missing', { actions: actions({ translate: null }) }, 3,
      ['CapsLock', 'Ctrl + CapsLock', 'CapsLock', '', 'Ctrl + F7', 'Pause', 'Ctrl + Pause', 'Backspace', 'Ctrl + Z']],
    ['no keys', undefined, 2, ['', '', '', '', '', '', '', '']],
  ];
  for (const [name, keys, voiceRows, chips] of cases) {
    const state = EN({ keys: undefined });
    if (keys) state.keys = { ...makeState().keys, ...keys };
    await open({ state }, async ({ page }) => {
      assert.equal(await page.$$eval('.kgroup:first-child .krow', (r) => r.length), voiceRows, name);
      assert.deepEqual(await texts(page, '.kmap .keychipv b'), chips, name);
      assert.equal(await page.$$eval('.kmap button.keychipv[data-nav="keys"]', (b) => b.length), 6, name);
      assert.equal(await page.$$eval('.kmap span.keychipv.sysk', (b) => b.length), voiceRows === 3 ? 3 : 2, name);
      if (voiceRows === 3) {
        assert.equal(await page.textContent('.kgroup:first-child .krow:nth-of-type(3) .kl'), 'Regular CapsLocktap', name);
      }
      assert.deepEqual(await texts(page, '.kgroup .ct'), ['Voice', 'Text', 'Correction and undo'], name);
      assert.equal(await page.textContent('.kfoot .later'), 'Change keys →');
      assert.deepEqual(await texts(page, '.chipsbar .chip'), ['running 2 h 5 min', 'dictionaries ready']);
      assert.equal(await page.textContent('.status .st'), 'ready');
      const empty = await page.$$eval('.kmap button.keychipv', (bs) => bs.findIndex((b) => b.textContent === ''));
      if (empty >= 0) {
        await page.click(`.kmap button.keychipv >> nth=${empty}`);
        assert.equal(await page.getAttribute('.nav .on', 'data-nav'), 'keys', `${name}: an empty chip opens keys`);
      }
    });
  }
  // Without keys the fixed places in the texts are empty.
  await open({ state: EN({ keys: undefined }), pendingSection: 'correction' }, async ({ page }) => {
    const hints = await texts(page, '.opt small');
    assert.equal(hints[0], 'ghbdtn → привет.  puts it back.');
    assert.ok(hints.every((h) => !/\{(back|undo|caps)\}/.test(h)), hints.join(' | '));
  });
});

test('home: the chips and the link open keys, dismissing a key check; the fixed chips do nothing', async () => {
  const result = { id: 'translate', kind: 'saved' };
  for (const sel of ['.kmap button.keychipv >> nth=0', '.kmap button.keychipv >> nth=5', '.kfoot .later']) {
    await open({ state: EN({ keys: { result } }), quiet: true }, async ({ page, sent }) => {
      await clearCalls(page);
      await page.click(sel);
      assert.equal(await page.getAttribute('.nav .on', 'data-nav'), 'keys', sel);
      assert.deepEqual(await sent(), [{ op: 'action', name: 'keyDismiss', value: '' }], sel);
    });
  }
  await open({ state: EN() }, async ({ page, sent }) => {
    await clearCalls(page);
    for (let i = 0; i < 3; i++) await page.click(`.kmap .sysk >> nth=${i}`);
    assert.equal(await page.getAttribute('.nav .on', 'data-nav'), 'home');
    assert.deepEqual(await sent(), []);
  });
});

test('home: the status chips take both ends, or stand left of the update chip', async () => {
  const boxes = (page) => page.$$eval('.chipsbar > *', (els) => {
    const bar = els[0].parentElement.getBoundingClientRect();
    return els.map((e) => {
      const r = e.getBoundingClientRect();
      return { left: Math.round(r.left - bar.left), right: Math.round(bar.right - r.right) };
    });
  });
  await open({ state: EN() }, async ({ page }) => {
    const [a, b] = await boxes(page);
    assert.equal(a.left, 0);
    assert.equal(b.right, 0);
  });
  await open({ state: EN({ update: UPDATE_RECORDS[3].update }) }, async ({ page }) => {
    const [a, b, u] = await boxes(page);
    assert.equal(a.left, 0);
    assert.ok(b.right > u.right, JSON.stringify([a, b, u]));
    assert.equal(u.right, 0);
    const gap = await page.$$eval('.chipsbar > *', (els) =>
      Math.round(els[1].getBoundingClientRect().left - els[0].getBoundingClientRect().right));
    assert.equal(gap, 8, 'the two status chips stand together');
  });
});

test('home: the backdrop is one inline picture with its filter, gradients and four blobs', async () => {
  for (const theme of ['dark', 'light']) {
    await open({ state: EN({ theme }) }, async ({ page }) => {
      const got = await page.$eval('.home svg.wave', (svg) => ({
        box: svg.getAttribute('viewBox'),
        ratio: svg.getAttribute('preserveAspectRatio'),
        hidden: svg.getAttribute('aria-hidden'),
        blobs: Array.from(svg.querySelectorAll('.blobs > g.b')).map((g) => g.getAttribute('class')),
        grads: svg.querySelectorAll('radialGradient').length,
        glow: getComputedStyle(svg.querySelector('.blobs')).opacity,
        c1: getComputedStyle(svg.closest('.home')).getPropertyValue('--c1').trim(),
        anim: getComputedStyle(svg.querySelector('.b2')).animationName,
        height: Math.round(svg.getBoundingClientRect().height / svg.closest('.home').getBoundingClientRect().height * 100),
      }));
      assert.deepEqual(got, {
        box: '0 0 860 600', ratio: 'xMidYMid slice', hidden: 'true', blobs: ['b b1', 'b b2', 'b b3', 'b b4'], grads: 4,
        glow: theme === 'light' ? '0.5' : '0.6', c1: theme === 'light' ? '#1492a5' : '#2ed0e6', anim: 'drift2', height: 64,
      });
    });
  }
});

// ---- correction ----

const openCorrection = (opts, body) => open({ pendingSection: 'correction', ...opts }, body);

test('correction: switches, depth and keys send their settings; an unknown depth draws medium', async () => {
  const MEDIUM = 'One or two slips in a word. Right for most people.';
  for (const [level, on, hint] of [
    ['light', 'light', 'Obvious typos only.'], ['medium', 'medium', MEDIUM], ['', 'medium', MEDIUM],
    ['deep', 'medium', MEDIUM], ['constructor', 'medium', MEDIUM], [undefined, 'medium', MEDIUM],
  ]) {
    await openCorrection({ state: EN({ level }) }, async ({ page }) => {
      assert.deepEqual(await page.$$eval('input[name="level"]:checked', (is) => is.map((i) => i.value)), [on], String(level));
      assert.equal(await page.textContent('.seg + .hint'), hint, String(level));
    });
  }
  await openCorrection({ state: EN() }, async ({ page, sent }) => {
    await clearCalls(page);
    // A click anywhere on a row toggles its switch.
    await page.click('.opt >> nth=3');
    await page.click('.opt >> nth=4');
    await page.click('.seg label >> nth=2');
    const got = await sent();
    assert.deepEqual(got.slice(-3), [
      { op: 'set', key: 'pro.enabled', value: '1' },
      { op: 'set', key: 'proof.enabled', value: '0' },
      { op: 'set', key: 'correction.level', value: 'max' },
    ]);
    assert.deepEqual(await page.$$eval('.opt input', (is) => is.map((i) => i.getAttribute('data-set'))),
      ['layout', 'typos', 'capital', 'pro.enabled', 'proof.enabled']);
    await clearCalls(page);
    await page.click('.opt >> nth=0');
    await page.click('.opt >> nth=2');
    assert.deepEqual(await sent(), [{ op: 'set', key: 'layout', value: '0' }, { op: 'set', key: 'capital', value: '1' }]);
    // The key chips: smart fix, fix a word, correction on/off; and the link.
    assert.deepEqual(await texts(page, '.rowline .keychipv b'), ['Ctrl + F7', 'Pause', 'Ctrl + Pause']);
    assert.equal(await page.$$eval('.rowline .later[data-nav="keys"]', (l) => l.length), 1);
  });
});

test('correction: the skip list: mark, remove, a state clears the mark, the picker in the interface language', async () => {
  const apps = ['keepass.exe', 'mstsc.exe', 'cmd.exe'];
  for (const lang of ['en', 'ru']) {
    await openCorrection({ state: EN({ lang, skipApps: apps }), quiet: true }, async ({ page, sent, pushState }) => {
      await clearCalls(page);
      await page.click('[data-act="skipRemove"]');
      assert.deepEqual(await sent(), [], 'nothing marked');
      await page.click('#skiplist [data-skip="mstsc.exe"]');
      await page.click('#skiplist [data-skip="cmd.exe"]');
      assert.deepEqual(await page.$$eval('#skiplist .on', (e) => e.map((x) => x.textContent)), ['cmd.exe']);
      await page.click('[data-act="skipRemove"]');
      assert.deepEqual(await sent(), [{ op: 'set', key: 'skip.remove', value: 'cmd.exe' }]);

      await page.click('#skiplist [data-skip="keepass.exe"]');
      await pushState(EN({ lang, skipApps: apps }));
      await clearCalls(page);
      await page.click('[data-act="skipRemove"]');
      assert.deepEqual(await sent(), [], 'a state cleared the mark');

      await page.click('[data-act="skipAdd"]');
      const [msg] = await sent();
      assert.equal(msg.name, 'skipBrowse');
      assert.deepEqual(JSON.parse(msg.value), lang === 'en' ? { title: 'Program where not to fix', kind: 'Programs' } :
        { title: 'Программа, в которой не исправлять', kind: 'Программы' });
    });
  }
  await openCorrection({ state: EN({ skipApps: [] }) }, async ({ page, sent }) => {
    assert.equal(await page.$$eval('#skiplist > *', (e) => e.length), 0);
    await clearCalls(page);
    await page.click('[data-act="skipRemove"]');
    assert.deepEqual(await sent(), []);
  });
});

test('correction: adding a word: one word, blank, length, added or known by the next count', async () => {
  // The stand-in answers "addWord" with a count that grows only for a new word.
  const reducer = (state, m) => {
    if (m.op !== 'action' || m.name !== 'addWord') return state;
    const known = (window.__known = window.__known || ['hello']);
    const w = m.value.toLowerCase();
    if (known.includes(w)) return state;
    known.push(w);
    return { ...state, personalCount: state.personalCount + 1 };
  };
  await openCorrection({ state: EN(), reducer }, async ({ page, sent }) => {
    const note = () => page.$eval('.wordnote', (e) => e.textContent).catch(() => null);
    await page.click('[data-act="addWord"]');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'wordInput');
    assert.equal(await page.getAttribute('#wordInput', 'maxlength'), '40');
    await page.keyboard.type('x'.repeat(50));
    assert.equal((await page.inputValue('#wordInput')).length, 40);
    await page.fill('#wordInput', 'two words');
    await clearCalls(page);
    await page.press('#wordInput', 'Enter');
    assert.equal(await note(), 'One word, no spaces');
    assert.equal(await page.inputValue('#wordInput'), 'two words');
    assert.deepEqual(await sent(), []);

    // Known in another case: reported known, the count unchanged.
    await page.fill('#wordInput', '  Hello ');
    await page.click('[data-act="addWordSave"]');
    assert.deepEqual(await sent(), [{ op: 'action', name: 'addWord', value: 'Hello' }]);
    assert.equal(await note(), '“Hello” is already in the dictionary');
    assert.equal(await page.$('#wordInput'), null, 'the form closed');

    await page.click('[data-act="addWord"]');
    assert.equal(await note(), null, 'opening the form clears the note');
    await page.fill('#wordInput', 'Velmora');
    await page.press('#wordInput', 'Enter');
    assert.equal(await note(), 'Remembered “Velmora”');
    assert.ok((await page.textContent('.grid2 .card:nth-child(2)')).includes('13'));

    // A blank closes the form, sends nothing and leaves the note.
    await page.click('[data-act="addWord"]');
    await page.fill('#wordInput', 'zzz');
    await page.press('#wordInput', 'Escape');
    assert.equal(await page.$('#wordInput'), null);
    await page.click('[data-act="addWord"]');
    await page.fill('#wordInput', '   ');
    await clearCalls(page);
    await page.click('[data-act="addWordSave"]');
    assert.equal(await page.$('#wordInput'), null);
    assert.deepEqual(await sent(), []);
    await page.click('[data-act="addWord"]');
    await page.click('[data-act="addWordCancel"]');
    assert.equal(await page.$('#wordInput'), null);
    await page.click('[data-act="openDictionary"]');
    assert.deepEqual((await sent()).slice(-1), [{ op: 'action', name: 'openDictionary', value: '' }]);
  });
});

test('correction: a redraw refills and focuses the word draft and keeps the scroll positions; a section change resets them', async () => {
  const apps = Array.from({ length: 30 }, (_, i) => `app${i}.exe`);
  await openCorrection({ state: EN({ skipApps: apps }), quiet: true }, async ({ page, pushState }) => {
    await page.click('[data-act="addWord"]');
    await page.type('#wordInput', 'draft');
    await page.evaluate(() => {
      document.querySelector('.content').scrollTop = 90;
      document.getElementById('skiplist').scrollTop = 40;
    });
    await pushState(EN({ skipApps: apps, layout: 0 }));
    const got = await page.evaluate(() => {
      const i = document.getElementById('wordInput');
      return [i.value, document.activeElement === i, i.selectionStart, document.querySelector('.content').scrollTop,
        document.getElementById('skiplist').scrollTop];
    });
    assert.deepEqual(got, ['draft', true, 5, 90, 40]);
    await page.click('.nav [data-nav="general"]');
    await page.click('.nav [data-nav="correction"]');
    const after = await page.evaluate(() => [document.getElementById('wordInput').value,
      document.querySelector('.content').scrollTop, document.getElementById('skiplist').scrollTop]);
    assert.deepEqual(after, ['draft', 0, 0], 'the form and its draft survive a section change');
  });
});

test('hostile text in update, uptime, key labels and skipped programs shows as text', async () => {
  const label = { label: HOSTILE };
  const keys = makeState().keys;
  const state = EN({
    status: { uptime: HOSTILE },
    update: { state: 'available', latest: HOSTILE, notes: HOSTILE },
    skipApps: [HOSTILE],
    keys: { ...keys, actions: keys.actions.map((a) => ({ ...a, ...label })), fixed: { caps: HOSTILE, undoWord: HOSTILE, undoText: HOSTILE } },
  });
  for (const section of ['home', 'correction']) {
    await open({ state, pendingSection: section }, async ({ page }) => {
      const got = await page.evaluate((h) => ({
        ran: window.__hostile,
        injected: document.querySelectorAll('#app img:not([data-icon]):not(.fig img), #app b:not(.keychipv b)').length,
        shown: document.getElementById('app').textContent.split(h).length - 1,
      }), HOSTILE);
      assert.equal(got.ran, undefined, section);
      assert.equal(got.injected, 0, section);
      assert.ok(got.shown >= (section === 'home' ? 11 : 6), `${section}: shown ${got.shown} times`);
      if (section === 'correction') {
        assert.equal(await page.getAttribute('#skiplist > div', 'data-skip'), HOSTILE);
        await page.click('#skiplist > div');
        await page.click('[data-act="skipRemove"]');
      }
    });
  }
});

const skipHost = findCli() ? false : 'velmora-cli is not built';

test('end to end: the settings window from the page server draws a state it is sent',
  { skip: skipHost, timeout: 30000 }, async () => {
    const host = await startHost(UI_DIR);
    const context = await env.browser.newContext({ viewport: { width: 860, height: 600 } });
    try {
      const page = await context.newPage();
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      await page.goto(host.windows.settings.url);
      await host.waitFor(/^invoke settings ui_send .*ready/);
      host.emit('settings', 'ui', { op: 'state', state: EN() });
      await page.waitForSelector('.nav .on');
      assert.equal(await page.textContent('.nav .on'), 'Kvimo');
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
      assert.equal(await host.close(), 0);
    }
  });

test('a redraw of the same view starts every icon on its sharp file: no picture is swapped', async () => {
  for (const [section, dpr] of [['correction', 1], ['home', 2], ['correction', 1.5]]) {
    await open({ state: EN(), quiet: true, pendingSection: section, dpr }, async ({ page, pushState }) => {
      await pushState(EN({ layout: 0 }));
      await page.evaluate(() => {
        window.__swaps = [];
        new MutationObserver((ms) => { window.__swaps.push(...ms.map((m) => `${m.oldValue} > ${m.target.getAttribute('src')}`)); })
          .observe(document.getElementById('app'), { attributes: true, attributeFilter: ['src'], attributeOldValue: true, subtree: true });
      });
      await pushState(EN({ layout: 1 }));
      await page.evaluate(() => new Promise((ok) => setTimeout(ok, 0)));
      await page.clock.runFor(10);
      assert.deepEqual(await page.evaluate(() => window.__swaps), [], `${section} @${dpr}`);
      const wrong = await page.$$eval('#app img[data-icon]', (imgs) => imgs.filter((i) => {
        const px = Number(/-(\d+)\.png$/.exec(i.getAttribute('src'))[1]);
        return px < i.getBoundingClientRect().width * devicePixelRatio - 0.5;
      }).length);
      assert.equal(wrong, 0);
    });
  }
});
