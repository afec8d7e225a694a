'use strict';
// The frame of the settings window and the tray panel in Chromium, against the bridge
// stand-in: the handshake, message handling, redraw, delegated clicks and keys, icons.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { useBrowser } = require('./browser');
const { HOSTILE, makeState, withPage } = require('./harness');

const env = useBrowser();

const open = (opts, body) => withPage(env.browser, env.server, opts, body);
const EN = makeState({ lang: 'en', status: { uptime: '2 h 5 min' } });

async function inject(page, html) {
  await page.evaluate((h) => document.getElementById('app').insertAdjacentHTML('beforeend', h), html);
}
// Fetches a known file and waits until its request is seen.
async function mark(page, requests) {
  const seen = page.waitForRequest((r) => r.url().endsWith('/notes-date.js?mark'));
  await page.evaluate(() => fetch('notes-date.js?mark').then((r) => r.text()));
  await seen;
  while (requests[requests.length - 1] !== '/notes-date.js') await new Promise((ok) => setImmediate(ok));
}
async function clearCalls(page) {
  await page.evaluate(() => { window.__stub.calls.length = 0; });
}
const rawSent = (page) => page.evaluate(() =>
  window.__stub.calls.filter((c) => c.cmd === 'ui_send').map((c) => c.args.msg));

test('handshake: nothing leaves before the subscription, then exactly one ready, answered and drawn', async () => {
  for (const [file, view] of [['index.html', 'window'], ['panel.html', 'panel']]) {
    await open({ file, holdListen: true }, async ({ page }) => {
      await page.evaluate(() => new Promise((ok) => setTimeout(ok, 0)));
      await page.clock.runFor(5000);
      const before = await page.evaluate(() => window.__stub.calls.map((c) => c.type + ':' + (c.cmd || c.event)));
      assert.deepEqual(before, ['listen:ui'], file);
      assert.equal(await page.innerHTML('#app'), '');

      await page.evaluate(() => window.__stub.releaseListen());
      assert.deepEqual(await rawSent(page), [`{"op":"ready","view":"${view}"}`], file);
      // The stand-in answered "ready" with a state at once: it is drawn.
      assert.equal(await page.getAttribute('html', 'data-theme'), 'dark');
      assert.ok((await page.textContent('#app')).includes('Velmora'), file);
    });
  }
});

test('a section or notes before the first state draws nothing; the first state draws that section', async () => {
  await open({ state: null, pendingSection: 'general' }, async ({ page, sent, emit, pushState }) => {
    assert.equal(await page.innerHTML('#app'), '');
    assert.equal(await page.getAttribute('html', 'data-theme'), null);
    await pushState(makeState());
    assert.equal(await page.getAttribute('.nav .on', 'data-nav'), 'general');
    assert.deepEqual(await sent(), [{ op: 'ready', view: 'window' }]);
  });
  await open({ state: null, pendingNote: 'n1', notes: [{ id: 'n1', text: 'x' }] }, async ({ page, sent, pushState }) => {
    assert.equal(await page.innerHTML('#app'), '');
    // "section" notes asks for the list at once.
    assert.deepEqual(await sent(), [{ op: 'ready', view: 'window' }, { op: 'note', do: 'list', id: '', value: '' }]);
    await pushState(makeState());
    assert.equal(await page.getAttribute('.nav .on', 'data-nav'), 'notes');
  });
});

test('payloads: text is parsed, text that does not parse and unknown ops are ignored', async () => {
  await open({ asText: true, state: EN }, async ({ page, emit }) => {
    assert.equal(await page.getAttribute('html', 'lang'), 'en');
    await emit('{not json');
    await emit(JSON.stringify({ op: 'bogus', state: makeState({ lang: 'ru' }) }));
    await emit(JSON.stringify({ op: 'state' }));
    await emit(JSON.stringify({ op: 'section', section: 'nowhere' }));
    assert.equal(await page.getAttribute('html', 'lang'), 'en');
    assert.equal(await page.getAttribute('.nav .on', 'data-nav'), 'home');
    await emit(JSON.stringify({ op: 'state', state: makeState({ lang: 'ru' }) }));
    assert.equal(await page.getAttribute('html', 'lang'), 'ru');
  });
});

test('lang and data-theme follow each state; an unknown language reads Russian', async () => {
  await open({}, async ({ page, pushState }) => {
    const cases = [
      // [lang, theme, lang attribute, data-theme, home entry]
      ['en', 'light', 'en', 'light', 'Kvimo'],
      ['ru', 'dark', 'ru', 'dark', 'Квимо'],
      ['de', 'Light', 'de', 'dark', 'Квимо'],
      ['constructor', 'light', 'constructor', 'light', 'Квимо'],
      ['en', undefined, 'en', 'dark', 'Kvimo'],
    ];
    for (const [lang, theme, langAttr, themeAttr, home] of cases) {
      await pushState(makeState({ lang, theme }));
      assert.equal(await page.getAttribute('html', 'lang'), langAttr, lang);
      assert.equal(await page.getAttribute('html', 'data-theme'), themeAttr, `${lang} ${theme}`);
      assert.equal((await page.textContent('[data-nav="home"]')).trim(), home, lang);
    }
  });
});

test('a page of only Latin text fetches no Cyrillic font file; a Russian one does', async () => {
  for (const [state, cyrillic] of [[EN, false], [makeState(), true]]) {
    await open({ state }, async ({ page, requests }) => {
      await page.evaluate(() => document.fonts.ready.then(() => null));
      const fonts = requests.filter((p) => p.startsWith('/fonts/'));
      assert.ok(fonts.some((p) => /^\/fonts\/Nunito-\d+-latin\.woff2$/.test(p)), fonts.join());
      assert.equal(fonts.some((p) => p.includes('cyrillic')), cyrillic, fonts.join());
    });
  }
});

test('clicks and changes: data-act and data-set send what they name, or nothing', async () => {
  await open({ state: EN, quiet: true }, async ({ page, sent }) => {
    const html = `<div id="t">
      <button id="plain" data-act="openSite">x</button>
      <button id="valued" data-act="addThing" data-value="v 1"><b id="inner">in</b></button>
      <button id="off" data-act="openFolder" disabled>x</button>
      <span id="offspan" data-act="openFolder" disabled>x</span>
      <button id="empty" data-act="">x</button>
      <button id="win" data-act="showWindow">x</button>
      <button id="winv" data-act="showWindow" data-value="keys">x</button>
      <button id="upd" data-act="updateGo" data-value="ignored">x</button>
      <button id="local" data-act="sendEmail" data-value="n1">x</button>
      <input id="cb" type="checkbox" data-set="layout">
      <select id="sel" data-set="voice.mode"><option value="toggle">a</option><option value="push_to_talk">b</option></select>
      <input id="txt" type="text" data-set="skip.add">
      <label><input id="radio" type="radio" name="r" data-set="ui.theme" value="light">r</label>
      <input id="plainbox" type="checkbox">
    </div>`;
    const click = (sel) => (page) => page.evaluate((s) =>
      document.querySelector(s).dispatchEvent(new MouseEvent('click', { bubbles: true })), sel);
    const cases = [
      ['no value', click('#plain'), [{ op: 'action', name: 'openSite', value: '' }]],
      ['value, click on a child', click('#inner'), [{ op: 'action', name: 'addThing', value: 'v 1' }]],
      ['disabled button', click('#off'), []],
      ['disabled element', click('#offspan'), []],
      ['empty name', click('#empty'), []],
      ['showWindow takes the section', click('#win'), [{ op: 'action', name: 'showWindow', value: 'home' }]],
      ['showWindow with a value', click('#winv'), [{ op: 'action', name: 'showWindow', value: 'keys' }]],
      ['updateGo with an empty value', click('#upd'), [{ op: 'action', name: 'updateGo', value: '' }]],
      ['a name the page handles itself', click('#local'), []],
      ['checkbox on', (p) => p.check('#cb'), [{ op: 'set', key: 'layout', value: '1' }]],
      ['checkbox off', (p) => p.uncheck('#cb'), [{ op: 'set', key: 'layout', value: '0' }]],
      ['select', (p) => p.selectOption('#sel', 'push_to_talk'), [{ op: 'set', key: 'voice.mode', value: 'push_to_talk' }]],
      ['text field', (p) => p.fill('#txt', 'a&b').then(() => p.press('#txt', 'Tab')), [{ op: 'set', key: 'skip.add', value: 'a&b' }]],
      ['radio', (p) => p.check('#radio'), [{ op: 'set', key: 'ui.theme', value: 'light' }]],
      ['control without data-set', (p) => p.check('#plainbox'), []],
    ];
    await inject(page, html);
    for (const [name, run, want] of cases) {
      await clearCalls(page);
      await run(page);
      assert.deepEqual(await sent(), want, name);
    }
  });
});

test('data-sure: armed, confirmed within 4 s, re-armed after; a rebuilt button still confirms', async () => {
  await open({ state: EN, quiet: true, pendingSection: 'general' }, async ({ page, sent, pushState }) => {
    const sure = '<button id="del" data-act="noteWipe" data-value="n7" data-sure="1">Delete</button>';
    const wipe = { op: 'action', name: 'noteWipe', value: 'n7' };
    const freshButton = async () => {
      await page.evaluate(() => document.getElementById('del') && document.getElementById('del').remove());
      await inject(page, sure);
    };
    // Page time moves only when the test moves it, however slow the machine.
    await page.clock.pauseAt(await page.evaluate(() => Date.now() + 2000));
    await freshButton();
    await clearCalls(page);
    await page.click('#del');
    assert.equal(await page.textContent('#del'), 'Sure?');
    assert.equal(await page.getAttribute('#del', 'class'), 'sure');
    assert.deepEqual(await sent(), []);
    await page.clock.runFor(3900);
    await page.click('#del');
    assert.deepEqual(await sent(), [wipe]);

    // After 4 s the armed state is gone and the next click only arms again.
    await freshButton();
    await clearCalls(page);
    await page.click('#del');
    await page.clock.runFor(4000);
    assert.equal(await page.$('#del'), null, 'redrawn');
    await freshButton();
    await page.click('#del');
    assert.deepEqual(await sent(), []);
    assert.equal(await page.textContent('#del'), 'Sure?');

    // A state in between rebuilds the page; the same action and value still confirm.
    await pushState(EN);
    await freshButton();
    await page.click('#del');
    assert.deepEqual(await sent(), [wipe]);

    // Another value is another mark: it arms, it does not confirm.
    await freshButton();
    await clearCalls(page);
    await page.click('#del');
    await page.evaluate(() => document.getElementById('del').setAttribute('data-value', 'n8'));
    await page.click('#del');
    assert.deepEqual(await sent(), []);
  });
});

test('navigation: the section changes and notes, account and a key check ask the native side', async () => {
  const result = { action: 'dictate', binding: 'F8', label: 'F8' };
  const cases = [
    ['general', {}, []],
    ['notes', {}, [{ op: 'note', do: 'list', id: '', value: '' }]],
    ['account', {}, [{ op: 'action', name: 'accountRefresh', value: '' }]],
    ['keys', { keys: { result } }, [{ op: 'action', name: 'keyDismiss', value: '' }]],
  ];
  for (const [id, over, want] of cases) {
    await open({ state: makeState(over), quiet: true }, async ({ page, sent }) => {
      await clearCalls(page);
      await page.click(`[data-nav="${id}"]`);
      assert.deepEqual(await sent(), want, id);
      assert.equal(await page.getAttribute('.nav .on', 'data-nav'), id);
      assert.equal((await page.textContent('.topbar')).trim(), 'изменения применяются сразу');
    });
  }
});

test('drop-downs: open down or up, an item sends its setting, outside clicks and Escape close only the list', async () => {
  await open({ file: 'panel.html', state: EN, quiet: true }, async ({ page, sent }) => {
    // Two copies of the frame's drop-down: one at the top, one near the bottom.
    await page.evaluate(() => {
      const dd = document.querySelector('.dd[data-dd="tr.target"]').outerHTML;
      document.getElementById('app').insertAdjacentHTML('beforeend',
        `<div id="top" style="position:fixed;top:4px;left:4px">${dd}</div>` +
        `<div id="low" style="position:fixed;bottom:4px;left:4px">${dd}</div>`);
    });
    const openBoxes = () => page.evaluate(() =>
      Array.from(document.querySelectorAll('.dd.open')).map((b) => `${b.parentElement.id}${b.classList.contains('up') ? ':up' : ''}`));
    await clearCalls(page);

    await page.click('#top .dd-btn');
    assert.deepEqual(await openBoxes(), ['top']);
    await page.click('#low .dd-btn');
    assert.deepEqual(await openBoxes(), ['low:up'], 'one list at a time, upward near the bottom');
    const box = await page.evaluate(() => {
      const b = document.querySelector('#low .dd-btn').getBoundingClientRect();
      const m = document.querySelector('#low .dd-menu').getBoundingClientRect();
      return { gap: b.top - m.bottom, height: m.height };
    });
    assert.equal(box.gap, 4);
    assert.ok(box.height <= 240, String(box.height));
    await page.click('#low .dd-btn');
    assert.deepEqual(await openBoxes(), [], 'its own button closes it');

    await page.click('#top .dd-btn');
    await page.click('#top .dd-item[data-value="de"]');
    assert.deepEqual(await openBoxes(), []);
    assert.deepEqual(await sent(), [{ op: 'set', key: 'tr.target', value: 'de' }]);

    await page.click('#top .dd-btn');
    await page.click('.head .n');
    assert.deepEqual(await openBoxes(), [], 'a click outside closes it');

    await clearCalls(page);
    await page.click('#top .dd-btn');
    await page.keyboard.press('Escape');
    assert.deepEqual(await openBoxes(), []);
    assert.deepEqual(await sent(), [], 'the first Escape closes only the list');
    await page.keyboard.press('Escape');
    assert.deepEqual(await sent(), [{ op: 'close' }]);
    await clearCalls(page);
    await page.evaluate(() => window.dispatchEvent(new Event('blur')));
    assert.deepEqual(await sent(), [{ op: 'close' }], 'losing the focus closes the panel');
  });
  // The settings window is never closed by Escape or blur.
  await open({ state: EN, quiet: true }, async ({ page, sent }) => {
    await clearCalls(page);
    await page.keyboard.press('Escape');
    await page.evaluate(() => window.dispatchEvent(new Event('blur')));
    assert.deepEqual(await sent(), []);
  });
});

test('sharpen: the icon file follows displayed width, screen scale and theme', async () => {
  const cases = [
    // [width px, dpr, theme, file]
    [24, 1.25, 'dark', 'img/icons/quill-30.png'],
    [24, 1.5, 'dark', 'img/icons/quill-36.png'],
    [100, 2, 'dark', 'img/icons/quill-128.png'],
    [0, 1, 'dark', 'img/icons/quill-24.png'],
    [0, 2, 'dark', 'img/icons/quill-48.png'],
    [20, 1, 'dark', 'img/icons/quill-20.png'],
    [32, 1.25, 'dark', 'img/icons/quill-40.png'],
    [64, 1.5, 'dark', 'img/icons/quill-96.png'],
    [24, 1, 'light', 'img/icons/light/quill-24.png'],
    [64, 2, 'light', 'img/icons/light/quill-128.png'],
  ];
  for (const dpr of [...new Set(cases.map((c) => c[1]))]) {
    await open({ dpr, state: EN, quiet: true }, async ({ page, pushState, requests }) => {
      for (const [width, , theme, file] of cases.filter((c) => c[1] === dpr)) {
        await pushState(makeState({ lang: 'en', theme }));
        await inject(page, `<img id="probe" data-icon="quill" src="img/icons/quill-64.png" style="width:${width}px;height:10px">`);
        await page.evaluate(() => new Promise((ok) => queueMicrotask(ok)));
        assert.equal(await page.getAttribute('#probe', 'src'), file, `${width} px at ${dpr}, ${theme}`);
        // Sharpening again with nothing changed asks for nothing new. Requests are reported
        // in order, so once a later fetch is seen, every earlier one has been.
        await mark(page, requests);
        const count = requests.length;
        await page.evaluate(() => window.dispatchEvent(new Event('resize')));
        await mark(page, requests);
        assert.equal(await page.getAttribute('#probe', 'src'), file);
        assert.deepEqual(requests.slice(count, -1), []);
      }
    });
  }
});

test('hostile text from the state shows as text and runs nothing', async () => {
  const state = makeState({
    lang: 'en', ver: HOSTILE, dataHome: HOSTILE, status: { uptime: HOSTILE }, skipApps: [HOSTILE],
    tr: { target: HOSTILE, langs: [[HOSTILE, HOSTILE]] },
    keys: { actions: [{ id: 'dictate', label: HOSTILE, binding: HOSTILE, presets: [], isDefault: true, held: true }] },
    account: { signed: 0 },
  });
  for (const file of ['index.html', 'panel.html']) {
    await open({ file, state }, async ({ page }) => {
      await page.clock.runFor(1000);
      const got = await page.evaluate((h) => ({
        ran: window.__hostile,
        injected: document.querySelectorAll('#app img:not([data-icon]):not(.fig img), #app b:not(.keychipv b)').length,
        shown: document.getElementById('app').textContent.split(h).length - 1,
      }), HOSTILE);
      assert.equal(got.ran, undefined, file);
      assert.equal(got.injected, 0, file);
      assert.ok(got.shown >= 3, `${file}: shown ${got.shown} times`);
    });
  }
});

test('a redraw keeps the scroll positions in the same place and starts at the top elsewhere', async () => {
  const apps = Array.from({ length: 40 }, (_, i) => `app${i}.exe`);
  await open({ state: makeState({ skipApps: apps }), quiet: true, pendingSection: 'correction' }, async ({ page, pushState }) => {
    const scrolls = () => page.evaluate(() => [document.querySelector('.content').scrollTop,
      document.querySelector('[data-scroll="skip"]').scrollTop]);
    await page.evaluate(() => {
      document.querySelector('.content').scrollTop = 120;
      document.querySelector('[data-scroll="skip"]').scrollTop = 50;
    });
    await pushState(makeState({ skipApps: apps, layout: 0 }));
    assert.deepEqual(await scrolls(), [120, 50]);
    assert.equal(await page.isChecked('[data-set="layout"]'), false, 'redrawn');
    await page.click('[data-nav="general"]');
    await page.click('[data-nav="correction"]');
    assert.deepEqual(await scrolls(), [0, 0]);
  });
});

test('the two host pages: same head and scripts, their own body class and view', async () => {
  for (const [file, bodyClass, view] of [['index.html', 'view-window', undefined], ['panel.html', 'view-panel', 'panel']]) {
    await open({ file }, async ({ page }) => {
      const got = await page.evaluate(() => ({
        lang: document.querySelector('html').getAttribute('lang') === null ? null : 'set',
        charset: document.characterSet,
        title: document.title,
        viewport: document.querySelector('meta[name="viewport"]').content,
        sheets: Array.from(document.querySelectorAll('link[rel="stylesheet"]')).map((l) => l.getAttribute('href')),
        scripts: Array.from(document.querySelectorAll('body script[src]')).map((s) => s.getAttribute('src')),
        bodyClass: document.body.className,
        view: window.VL_VIEW,
        beforeApp: document.getElementById('app').previousElementSibling
          ? document.getElementById('app').previousElementSibling.textContent.trim() : null,
      }));
      assert.deepEqual(got, {
        lang: 'set',
        charset: 'UTF-8',
        title: 'Velmora',
        viewport: 'width=device-width, initial-scale=1',
        sheets: ['fonts.css', 'app.css'],
        scripts: ['qrcode.js', 'notes-date.js', 'app.js'],
        bodyClass,
        view,
        beforeApp: view ? "window.VL_VIEW = 'panel';" : null,
      }, file);
    });
    // As served, before any state: the document says Russian.
    const html = await (await fetch(`${env.server.url}/${file}`)).text();
    assert.match(html, /^<!DOCTYPE html>\n<html lang="ru">/, file);
  }
});

test('a redraw refills and focuses a draft field with the caret at its end; the tick repaints the countdown', async () => {
  const login = (over) => makeState({ lang: 'en', login: { step: 'email', email: 'saved@example.com', expiresIn: 65, ...over } });
  await open({ state: login({}), quiet: true }, async ({ page, pushState }) => {
    const field = () => page.evaluate(() => {
      const el = document.getElementById('emailInput');
      return { value: el.value, focused: document.activeElement === el };
    });
    // Without a draft the field shows the address of the sign-in under way.
    assert.deepEqual(await field(), { value: 'saved@example.com', focused: true });
    await page.fill('#emailInput', 'anna@');
    await pushState(login({ expiresIn: 65 }));
    assert.deepEqual(await field(), { value: 'anna@', focused: true });
    // The caret stands at the end (an e-mail field has no selection to read).
    await page.keyboard.type('x');
    assert.equal(await page.inputValue('#emailInput'), 'anna@x');

    await pushState(login({ step: 'whatsapp', link: 'https://wa.me/1?text=a', text: 'a', expiresIn: 65 }));
    assert.equal(await page.textContent('[data-count="expires"]'), '1:05');
    // The tick runs on its own second, so 2 s after the state it has repainted with 63 or
    // 64 s left (rounded up).
    await page.clock.runFor(2000);
    assert.match(await page.textContent('[data-count="expires"]'), /^1:0[34]$/);
    await page.clock.runFor(70000);
    assert.equal(await page.textContent('[data-count="expires"]'), '0:00');
  });
});
