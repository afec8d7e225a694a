'use strict';
// The sign-in views in Chromium against the bridge stand-in: each step as the state draws it,
// the code cells, the countdowns on the page clock, the QR code read back by a decoder, the
// ready step's tray block, and outside text shown as text.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { useBrowser } = require('./browser');
const { HOSTILE, LOGIN_VIEWS, makeState, withPage } = require('./harness');

const env = useBrowser();

const EN = (login, over) => makeState({ lang: 'en', login, ...over });
// Only "ready" is answered, so what a test pushes stays; time moves only when a test moves it.
const open = (opts, body) => withPage(env.browser, env.server, { quiet: true, ...opts }, async (p) => {
  await p.page.clock.pauseAt(new Date('2026-03-12T10:00:05Z'));
  await p.page.waitForSelector('.frame');
  // Drawn again at the paused moment, so the countdowns start from it.
  if (opts.state) await p.pushState(opts.state);
  await body(p);
});
const clearCalls = (page) => page.evaluate(() => { window.__stub.calls.length = 0; });
const actions = async (sent) => (await sent()).filter((m) => m.op === 'action').map((m) => [m.name, m.value]);
const paste = (page, value) => page.$eval('#codeInput', (el, v) => {
  el.focus();
  const data = new DataTransfer();
  data.setData('text', v);
  el.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
}, value);

test('sign-in: each step draws its own card', async () => {
  const cases = [
    ['start', LOGIN_VIEWS.start, '.stagec .ttl', 'At your service.'],
    ['whatsapp', LOGIN_VIEWS.whatsapp, '.dh', 'Sign in with WhatsApp'],
    ['email', LOGIN_VIEWS.email, '.dh', 'Sign in with e-mail'],
    ['code', LOGIN_VIEWS.code, '.lead', 'Sent to anna@example.com. Nothing there? Check spam.'],
    ['done', LOGIN_VIEWS.done, '.dh', 'Velmora is running.'],
    ['unknown step', { step: 'elsewhere' }, '.stagec .ttl', 'At your service.'],
  ];
  await open({ state: EN(LOGIN_VIEWS.start) }, async ({ page, pushState }) => {
    for (const [name, login, sel, want] of cases) {
      await pushState(EN(login));
      assert.equal(await page.textContent(sel), want, name);
      assert.equal(await page.$('.aside'), null, name);
    }
    await pushState(EN(LOGIN_VIEWS.start));
    assert.deepEqual(await page.$$eval('.doors .btn', (b) => b.map((x) => [x.dataset.value, x.textContent])),
      [['whatsapp', 'WhatsApp'], ['email', 'E-mail']]);
    assert.equal(await page.$eval('.lng input:checked', (i) => i.value), 'en');
    assert.equal(await page.$('.back'), null, 'no back link at the start');
  });
});

test('sign-in: a very long address with nothing to break at wraps inside the code card', async () => {
  const email = `${'a'.repeat(112)}@example.com`;
  assert.equal(email.length, 124);
  for (const lang of ['en', 'ru']) {
    await open({ state: makeState({ lang, login: { step: 'code', email } }) }, async ({ page }) => {
      await page.waitForSelector('#codeInput');
      const got = await page.evaluate((address) => {
        const card = document.querySelector('.dcard').getBoundingClientRect();
        const lead = document.querySelector('.dcard .lead');
        const r = lead.getBoundingClientRect();
        return {
          inside: r.left >= card.left - 0.5 && r.right <= card.right + 0.5,
          spills: lead.scrollWidth > lead.clientWidth + 1,
          page: document.documentElement.scrollWidth <= document.documentElement.clientWidth,
          whole: lead.textContent.includes(address),
        };
      }, email);
      assert.deepEqual(got, { inside: true, spills: false, page: true, whole: true }, lang);
    });
  }
});

test('sign-in: pasted and typed digits fill the cells; the sixth sends the code once', async () => {
  await open({ state: EN(LOGIN_VIEWS.code) }, async ({ page, sent }) => {
    const cells = () => page.$$eval('.cell', (c) => c.map((x) => x.textContent).join(''));
    assert.equal(await page.evaluate(() => document.activeElement.id), 'codeInput');
    await clearCalls(page);
    await paste(page, '12-34 56');
    assert.equal(await page.inputValue('#codeInput'), '123456');
    assert.equal(await cells(), '123456');
    await page.keyboard.type('7');
    assert.equal(await page.inputValue('#codeInput'), '123456');
    assert.deepEqual(await actions(sent), [['loginCode', '123456']]);
    await page.keyboard.press('Backspace');
    await page.keyboard.type('9');
    assert.deepEqual(await actions(sent), [['loginCode', '123456'], ['loginCode', '123459']]);
  });
});

test('sign-in: a wrong code empties the cells on every state; error texts by code', async () => {
  const cases = [
    [{ error: 'wrong_code', attemptsLeft: 2 }, 'Wrong code. Attempts left: 2.'],
    [{ error: 'wrong_code' }, 'Wrong code. Attempts left: {n}.'],
    [{ error: 'constructor' }, 'No connection to the server. Try again in a minute.'],
    [{ error: HOSTILE }, 'No connection to the server. Try again in a minute.'],
    [{ error: 'mail_failed' }, 'The e-mail did not go out. Try again or sign in with WhatsApp.'],
  ];
  await open({ state: EN(LOGIN_VIEWS.code) }, async ({ page, pushState }) => {
    for (const [over, want] of cases) {
      await page.fill('#codeInput', '12');
      await pushState(EN({ ...LOGIN_VIEWS.code, busy: 0, ...over }));
      assert.equal(await page.textContent('.derr'), want, JSON.stringify(over));
      const emptied = over.error === 'wrong_code';
      assert.equal(await page.inputValue('#codeInput'), emptied ? '' : '12', JSON.stringify(over));
    }
  });
});

test('sign-in: the resend countdown becomes the link at its deadline; the code expiry stops at 0:00', async () => {
  await open({ state: EN({ ...LOGIN_VIEWS.code, resendIn: 45 }) }, async ({ page, pushState }) => {
    const box = () => page.textContent('#resendBox');
    assert.equal(await box(), 'Send again in 0:45');
    await page.clock.runFor(10000);
    assert.match(await box(), /^Send again in 0:3[56]$/);
    await page.clock.runFor(36000);
    assert.equal(await box(), 'Send again');
    assert.equal(await page.getAttribute('#resendBox a', 'data-act'), 'loginResend');
    await pushState(EN({ ...LOGIN_VIEWS.code, resendIn: 30 }));
    assert.equal(await box(), 'Send again in 0:30');
  });
  await open({ state: EN({ ...LOGIN_VIEWS.whatsapp, expiresIn: 600 }) }, async ({ page }) => {
    const left = () => page.textContent('[data-count="expires"]');
    assert.equal(await left(), '10:00');
    await page.clock.runFor(61000);
    assert.match(await left(), /^8:5[89]$/);
    await page.clock.runFor(600000);
    assert.equal(await left(), '0:00');
  });
});

test('sign-in: before the code arrives the WhatsApp step waits with nothing to use', async () => {
  await open({ state: EN(LOGIN_VIEWS.whatsappBusy) }, async ({ page }) => {
    assert.equal(await page.$eval('.qr', (q) => q.children.length), 0);
    assert.equal(await page.textContent('.codev'), '…');
    assert.deepEqual(await page.$$eval('[data-act="loginOpenWa"], [data-act="loginCopy"]', (b) => b.map((x) => x.disabled)),
      [true, true]);
    assert.equal(await page.textContent('.waitrow'), 'Preparing the code…');
    assert.equal(await page.$('[data-count="expires"]'), null);
  });
});

test('sign-in: the QR code reads back as the link, Cyrillic included; Copy sends and says so', async () => {
  const links = [
    LOGIN_VIEWS.whatsapp.link,
    'https://wa.me/15550100?text=Вход Velmora 482913',
  ];
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vl-qr-'));
  try {
    for (const link of links) {
      await open({ state: EN({ ...LOGIN_VIEWS.whatsapp, link }), dpr: 2 }, async ({ page }) => {
        assert.equal(await page.getAttribute('.qr svg', 'aria-label'), 'QR');
        const file = path.join(dir, 'qr.png');
        await page.locator('.qr').screenshot({ path: file });
        const got = execFileSync('zbarimg', ['--raw', '-q', file], { encoding: 'utf8' }).replace(/\n$/, '');
        assert.equal(got, link);
      });
    }
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
  await open({ state: EN(LOGIN_VIEWS.whatsapp) }, async ({ page, sent }) => {
    assert.equal(await page.textContent('.codev'), 'Velmora 482913');
    assert.equal(await page.textContent('.col .hint'), 'Send it to +1 555 0100.');
    await clearCalls(page);
    await page.click('[data-act="loginCopy"]');
    assert.deepEqual(await actions(sent), [['loginCopy', '']]);
    assert.equal(await page.textContent('[data-act="loginCopy"]'), 'Copied');
    await page.clock.runFor(1401);
    assert.equal(await page.textContent('[data-act="loginCopy"]'), 'Copy');
  });
});

test('sign-in: the address goes trimmed, Enter while busy sends nothing, back refills the typed draft', async () => {
  await open({ state: EN(LOGIN_VIEWS.email) }, async ({ page, sent, pushState }) => {
    await clearCalls(page);
    await page.click('[data-act="sendEmail"]');
    assert.deepEqual(await actions(sent), [], 'an empty address');
    await page.fill('#emailInput', '  anna@example.com ');
    await page.keyboard.press('Enter');
    assert.deepEqual(await actions(sent), [['loginEmail', 'anna@example.com']]);
    await pushState(EN(LOGIN_VIEWS.emailBusy));
    assert.equal(await page.isDisabled('[data-act="sendEmail"]'), true);
    await page.focus('#emailInput');
    await page.keyboard.press('Enter');
    assert.deepEqual(await actions(sent), [['loginEmail', 'anna@example.com']], 'Enter while busy');
    // The address field trims its own value; what was typed still wins over the record's.
    await pushState(EN({ ...LOGIN_VIEWS.email, error: 'bad_email' }));
    await page.fill('#emailInput', 'anna@exampl');
    await pushState(EN(LOGIN_VIEWS.code));
    await pushState(EN({ ...LOGIN_VIEWS.email, email: 'anna@example.com' }));
    assert.equal(await page.inputValue('#emailInput'), 'anna@exampl');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'emailInput');
  });
});

test('sign-in: the ready step keeps the try field while it stays, the startup row only in store installs', async () => {
  await open({ state: EN(LOGIN_VIEWS.done) }, async ({ page, pushState }) => {
    assert.deepEqual(await page.$$eval('.kgrid .kr', (r) => r.map((x) => x.textContent)), [
      'CapsLockDictate into a field', 'Ctrl + F8Translate', 'Ctrl + CapsLockVoice note', 'Ctrl + F7Smart fix',
      'PauseFix a word', 'Ctrl + PauseCorrection on/off',
    ]);
    await pushState(EN(LOGIN_VIEWS.done, { keys: { actions: [] } }));
    assert.equal(await page.$$eval('.kgrid .kr', (r) => r.length), 0, 'no rows without labels');
    await pushState(EN(LOGIN_VIEWS.done));
    await page.fill('#tryField', 'ghbdtn ');
    await pushState(EN(LOGIN_VIEWS.pinFailed, { trayPin: 'manual' }));
    assert.equal(await page.inputValue('#tryField'), 'ghbdtn ');
    await pushState(EN(LOGIN_VIEWS.start));
    await pushState(EN(LOGIN_VIEWS.done));
    assert.equal(await page.inputValue('#tryField'), '');
    const cases = [
      [{ store: 1, startup: 1 }, 1],
      [{ store: 0, startup: 1 }, 0],
      [{ store: 1, startup: 0 }, 0],
    ];
    for (const [features, rows] of cases) {
      await pushState(EN(LOGIN_VIEWS.done, { features }));
      assert.equal(await page.$$eval('.dcard [data-set="startup"]', (s) => s.length), rows, JSON.stringify(features));
    }
  });
});

test('sign-in: the tray block by the tray state, and what it sends', async () => {
  const cases = [
    ['shown', '.live .okline', 'Icon by the clock', null, false],
    ['hidden', '.live [data-act="trayPin"]', 'Always show the icon', 'trayPin', false],
    ['manual', '.live [data-act="trayPinSettings"]', 'Open Windows settings', 'trayPinSettings', true],
    ['', '.live [data-act="trayPinSettings"]', 'Open Windows settings', 'trayPinSettings', true],
  ];
  await open({ state: EN(LOGIN_VIEWS.done) }, async ({ page, sent, pushState }) => {
    for (const [pin, sel, label, name, manual] of cases) {
      await pushState(EN(LOGIN_VIEWS.done, { trayPin: pin }));
      assert.equal(await page.textContent(sel), label, pin);
      assert.equal(await page.$$eval('.live .tx small', (s) => s.length), manual ? 1 : 0, pin);
      await clearCalls(page);
      await page.click(sel);
      assert.deepEqual(await actions(sent), name ? [[name, '']] : [], pin);
    }
    assert.match(await page.textContent('.tbar .clock'), /^10:0012\/03\/2026$/);
    assert.equal(await page.getAttribute('.tbar .slot img', 'srcset'), 'img/brand/keycap-16.png 1x, ' +
      'img/brand/keycap-20.png 1.25x, img/brand/keycap-24.png 1.5x, img/brand/keycap-32.png 2x');
  });
});

test('sign-in: outside texts show as text and run nothing', async () => {
  const cases = [
    ['email', { step: 'code', email: HOSTILE }, '.lead', `Sent to ${HOSTILE}. Nothing there? Check spam.`],
    ['number', { ...LOGIN_VIEWS.whatsapp, number: HOSTILE }, '.col .hint', `Send it to ${HOSTILE}.`],
    ['text', { ...LOGIN_VIEWS.whatsapp, text: HOSTILE }, '.codev', HOSTILE],
    ['attempts', { step: 'code', error: 'wrong_code', attemptsLeft: HOSTILE }, '.derr', `Wrong code. Attempts left: ${HOSTILE}.`],
  ];
  await open({ state: EN(LOGIN_VIEWS.start) }, async ({ page, pushState }) => {
    for (const [name, login, sel, want] of cases) {
      await pushState(EN(login));
      assert.equal(await page.textContent(sel), want, name);
    }
    await pushState(EN({ step: 'email', email: HOSTILE }));
    assert.equal(await page.inputValue('#emailInput'), HOSTILE);
    assert.deepEqual(await page.evaluate(() => [window.__hostile, document.querySelectorAll('#app img[src="x"]').length]),
      [undefined, 0]);
  });
});
