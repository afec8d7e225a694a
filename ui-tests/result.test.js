'use strict';
// The result window: what it draws from result_data, copying, closing, and answers that
// come back out of order.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { useBrowser } = require('./browser');
const { HOSTILE, openPage } = require('./harness');

const env = useBrowser();

const WORDS = {
  title: 'Translation',
  lead: 'The window changed, the result was not inserted. Copy it:',
  text: 'First line\nSecond line\n\n  indented third',
  theme: 'dark',
  copy: 'Copy',
  copied: 'Copied',
  close: 'Close',
};

// The shell's global as the result window sees it. result_data answers window.__words at
// once, or, with hold, waits until the test calls window.__answer(i, words).
function resultShell(cfg) {
  const calls = [];
  const pending = [];
  let handler = null;
  let release = null;
  const listening = cfg.holdListen ? new Promise((ok) => { release = ok; }) : Promise.resolve();
  window.__words = cfg.words;
  window.__calls = calls;
  window.__pending = () => pending.length;
  window.__answer = (i, w) => pending[i](w);
  window.__emit = () => { if (handler) handler({ event: 'result', payload: null }); };
  window.__release = () => release && release();
  window.__VL_SHELL__ = {
    invoke(cmd) {
      calls.push(cmd);
      if (cmd === 'result_data') {
        if (cfg.fail) return Promise.reject(new Error('refused'));
        if (cfg.hold) return new Promise((ok) => pending.push(ok));
        return Promise.resolve(JSON.parse(JSON.stringify(window.__words)));
      }
      return Promise.resolve(null);
    },
    listen(event, h) {
      calls.push(`listen:${event}`);
      return listening.then(() => {
        handler = h;
        return () => { handler = null; };
      });
    },
  };
}

async function openResult(opts, body) {
  const p = await openPage(env.browser, env.server, {
    file: 'result.html', viewport: { width: 540, height: 300 }, shell: resultShell,
    shellArg: { words: WORDS, ...opts },
  });
  if (opts.grant) await p.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: env.server.url });
  try {
    await body(p);
  } finally {
    await p.close();
  }
}
const drawn = (page) => page.evaluate(() => ({
  title: document.title, lead: document.getElementById('lead').textContent, text: document.getElementById('text').value,
  copy: document.getElementById('copy').textContent, close: document.getElementById('close').textContent,
  theme: document.documentElement.getAttribute('data-theme'),
}));
const idle = (page) => page.evaluate(() => new Promise((ok) => setTimeout(ok, 0)));

test('result: draws the answer as text, the theme by exact "light", closes by button and Escape', async () => {
  await openResult({ words: { ...WORDS, title: HOSTILE, lead: HOSTILE } }, async ({ page }) => {
    await page.waitForFunction(() => document.getElementById('copy').textContent === 'Copy');
    assert.deepEqual(await drawn(page), { title: HOSTILE, lead: HOSTILE, text: WORDS.text, copy: 'Copy', close: 'Close', theme: 'dark' });
    assert.equal(await page.evaluate(() => window.__hostile), undefined);
    assert.equal(await page.$eval('#text', (t) => t.readOnly && t.spellcheck === false), true);
    for (const [theme, want] of [['light', 'light'], ['Light', 'dark'], ['', 'dark'], ['dark', 'dark']]) {
      await page.evaluate((th) => { window.__words = { ...window.__words, theme: th }; window.__emit(); }, theme);
      await idle(page);
      assert.equal((await drawn(page)).theme, want, theme);
    }
    assert.equal(await page.$eval('html', (h) => getComputedStyle(h).colorScheme), 'dark');
    await page.evaluate(() => { window.__calls.length = 0; });
    await page.click('#close');
    await page.click('#text');
    await page.keyboard.press('Escape');
    assert.deepEqual(await page.evaluate(() => window.__calls), ['result_close', 'result_close']);
  });
});

test('result: the first fetch waits for the subscription; a refused fetch leaves the page', async () => {
  await openResult({ holdListen: true }, async ({ page }) => {
    await idle(page);
    assert.deepEqual(await page.evaluate(() => window.__calls), ['listen:result']);
    await page.evaluate(() => window.__release());
    await page.waitForFunction(() => document.getElementById('text').value !== '');
    assert.deepEqual(await page.evaluate(() => window.__calls), ['listen:result', 'result_data']);
  });
  await openResult({ fail: true }, async ({ page }) => {
    await idle(page);
    assert.deepEqual(await drawn(page), { title: 'Velmora', lead: '', text: '', copy: '', close: '', theme: null });
  });
});

test('result: copy puts the whole text on the clipboard, "Copied" for 1.4 s', async () => {
  await openResult({ grant: true }, async ({ page }) => {
    await page.waitForFunction(() => document.getElementById('copy').textContent === 'Copy');
    // From here page time moves only when the test moves it: the two timers' order is the
    // point, and a slow machine must not let the first one end early.
    await page.clock.pauseAt(await page.evaluate(() => Date.now() + 2000));
    await page.click('#copy');
    assert.equal(await page.textContent('#copy'), 'Copied');
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), WORDS.text);
    await page.clock.runFor(1000);
    assert.equal(await page.textContent('#copy'), 'Copied');
    // A new result while "Copied" shows: the label comes back as the new answer's.
    await page.evaluate(() => { window.__words = { ...window.__words, text: 'new', copy: 'Копировать', copied: 'Скопировано' }; window.__emit(); });
    await page.clock.runFor(0);
    assert.equal(await page.textContent('#copy'), 'Копировать', 'drawn from the new answer');
    await page.click('#copy');
    assert.equal(await page.textContent('#copy'), 'Скопировано');
    // The first click's timer ends first, with the label of the answer held now.
    await page.clock.runFor(500);
    assert.equal(await page.textContent('#copy'), 'Копировать');
  });
});

test('result: a failed clipboard call falls back to the copy command', async () => {
  await openResult({}, async ({ page }) => {
    await page.waitForFunction(() => document.getElementById('copy').textContent === 'Copy');
    await page.evaluate(() => {
      window.__copied = [];
      navigator.clipboard.writeText = () => Promise.reject(new Error('denied'));
      const real = document.execCommand.bind(document);
      document.execCommand = (cmd, ...rest) => {
        const t = document.getElementById('text');
        window.__copied.push([cmd, t.value.slice(t.selectionStart, t.selectionEnd)]);
        return real(cmd, ...rest);
      };
    });
    await page.click('#copy');
    await idle(page);
    assert.deepEqual(await page.evaluate(() => window.__copied), [['copy', WORDS.text]]);
    assert.equal(await page.textContent('#copy'), 'Copied');
    await page.clock.runFor(1400);
    assert.equal(await page.textContent('#copy'), 'Copy');
  });
});

test('result: of two fetches, the older answer arriving last is not drawn', async () => {
  await openResult({ hold: true }, async ({ page }) => {
    await page.waitForFunction(() => window.__pending() === 1, null, { timeout: 3000 });
    await page.evaluate(() => window.__emit());
    assert.equal(await page.evaluate(() => window.__pending()), 2);
    await page.evaluate(() => window.__answer(1, { title: 'Smart fix', lead: 'newer', text: 'B', copy: 'Copy', close: 'Close' }));
    await idle(page);
    await page.evaluate(() => window.__answer(0, { title: 'Translation', lead: 'older', text: 'A', copy: 'Copy', close: 'Close' }));
    await idle(page);
    const d = await drawn(page);
    assert.deepEqual([d.title, d.lead, d.text], ['Smart fix', 'newer', 'B']);
  });
});
