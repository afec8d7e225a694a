'use strict';
// The base styles, read back as computed styles from the component sheet in both themes.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { useBrowser } = require('./browser');
const { withPage } = require('./harness');

const env = useBrowser();

const sheet = (theme, body) => withPage(env.browser, env.server,
  { file: `__test__/components.html${theme === undefined ? '' : `?theme=${theme}`}`, state: null }, body);

function styleOf(page, selector, prop, pseudo) {
  return page.evaluate(([s, p, ps]) => {
    const el = document.querySelector(s);
    if (!el) throw new Error(`no ${s}`);
    return getComputedStyle(el, ps || null).getPropertyValue(p);
  }, [selector, prop, pseudo]);
}

const INK = 'rgb(4, 14, 26)';
const WHITE = 'rgb(255, 255, 255)';

test('the light theme amends what it must and keeps the rest', async () => {
  const cases = [
    // [what, selector, property, pseudo, dark, light]
    ['knob of a switch that is on', '#sw-on + i', 'background-color', '::after', INK, WHITE],
    ['chosen segment', '#seg-on + span', 'color', null, INK, WHITE],
    ['chosen drop-down item', '#dd-long .dd-item.on', 'color', null, INK, WHITE],
    ['main button text', '#btn-go', 'color', null, INK, INK],
    ['main button shadow', '#btn-go', 'box-shadow', null,
      'rgb(20, 136, 154) 0px 2px 0px 0px, rgba(46, 208, 230, 0.35) 0px 0px 16px 0px', 'rgba(0, 0, 0, 0.15) 0px 1px 0px 0px'],
    ['armed button text', '#btn-sure', 'color', null, 'rgb(255, 179, 71)', 'rgb(31, 31, 29)'],
    ['status dot off', '#dot-off', 'background-color', null, 'rgb(255, 179, 71)', 'rgb(255, 179, 71)'],
    ['field border', '#inp', 'border-top-color', null, 'rgba(255, 255, 255, 0.12)', 'rgba(255, 255, 255, 0.12)'],
    ['card shadow', '#card', 'box-shadow', null, 'none', 'rgba(31, 31, 29, 0.06) 0px 1px 2px 0px'],
    ['update chip border', '#u3', 'border-top-color', null, 'rgba(46, 208, 230, 0.45)', 'rgba(0, 0, 0, 0.1)'],
    ['panel scan lines', '#pan', 'background-image', null, /repeating-linear-gradient/, 'none'],
    ['window scan lines', '#win', 'background-image', null, /repeating-linear-gradient/, 'none'],
    ['page ground', 'body', 'background-color', null, 'rgb(7, 11, 17)', 'rgb(241, 241, 238)'],
    ['colour scheme', 'html', 'color-scheme', null, 'dark', 'light'],
  ];
  for (const theme of ['dark', 'light']) {
    await sheet(theme, async ({ page }) => {
      for (const [what, sel, prop, pseudo, dark, light] of cases) {
        const want = theme === 'dark' ? dark : light;
        const got = await styleOf(page, sel, prop, pseudo);
        if (want instanceof RegExp) assert.match(got, want, `${theme}: ${what}`);
        else assert.equal(got, want, `${theme}: ${what}`);
      }
      await page.focus('#inp-focus');
      assert.equal(await styleOf(page, '#inp-focus', 'border-top-color'), 'rgba(46, 208, 230, 0.6)', `${theme}: focus`);
    });
  }
});

test('only "light" selects the light theme', async () => {
  await sheet(undefined, async ({ page }) => {
    for (const [attr, ground] of [[null, 'rgb(7, 11, 17)'], ['dark', 'rgb(7, 11, 17)'], ['Light', 'rgb(7, 11, 17)'],
      ['', 'rgb(7, 11, 17)'], ['light ', 'rgb(7, 11, 17)'], ['light', 'rgb(241, 241, 238)']]) {
      await page.evaluate((a) => {
        if (a === null) document.documentElement.removeAttribute('data-theme');
        else document.documentElement.setAttribute('data-theme', a);
      }, attr);
      assert.equal(await styleOf(page, 'body', 'background-color'), ground, String(attr));
    }
  });
});

test('geometry: switches, a long menu, a long panel row, the chips bar', async () => {
  await sheet('dark', async ({ page }) => {
    const box = (sel, pseudo) => page.evaluate(([s, ps]) => {
      const st = getComputedStyle(document.querySelector(s), ps || null);
      return [st.width, st.height, st.left].join(' ');
    }, [sel, pseudo]);
    assert.equal(await box('#sw-on + i'), '46px 26px 0px');
    assert.equal(await box('#sw-on + i', '::after'), '20px 20px 23px');
    assert.equal(await box('#sw-off + i', '::after'), '20px 20px 3px');
    assert.equal(await box('#psw-on + i', '::after'), '16px 16px 21px');
    assert.equal(await styleOf(page, '#sw-dis + i', 'opacity'), '0.45');

    const menu = await page.evaluate(() => {
      const m = document.querySelector('#dd-long .dd-menu');
      const b = document.querySelector('#dd-long .dd-btn').getBoundingClientRect();
      return { h: m.offsetHeight, scroll: m.scrollHeight > m.clientHeight, gap: m.getBoundingClientRect().top - b.bottom };
    });
    assert.ok(menu.h <= 240 && menu.h > 200, String(menu.h));
    assert.equal(menu.scroll, true);
    assert.equal(menu.gap, 4);
    const up = await page.evaluate(() => document.querySelector('#dd-up .dd-btn').getBoundingClientRect().top -
      document.querySelector('#dd-up .dd-menu').getBoundingClientRect().bottom);
    assert.equal(up, 4, 'an upward menu sits 4 above its button');

    const row = await page.evaluate(() => {
      const tx = document.querySelector('#row-long .tx');
      const st = getComputedStyle(tx);
      return { cut: tx.scrollWidth > tx.clientWidth, overflow: st.textOverflow, wrap: st.whiteSpace,
        lines: Math.round(tx.getBoundingClientRect().height / parseFloat(st.lineHeight || '18')),
        pan: document.getElementById('pan').offsetWidth };
    });
    assert.deepEqual({ ...row, lines: row.lines <= 1 }, { cut: true, overflow: 'ellipsis', wrap: 'nowrap', lines: true, pan: 300 });

    const lefts = await page.evaluate(() => ['home-plain', 'home-upd'].map((id) => {
      const bar = document.querySelector(`#${id} .chipsbar`).getBoundingClientRect();
      return Array.from(document.querySelectorAll(`#${id} .chipsbar .chip`)).map((c) => {
        const r = c.getBoundingClientRect();
        return [Math.round(r.left - bar.left), Math.round(bar.right - r.right)];
      });
    }));
    // Without the update chip: one chip at each end. With it: two together at the left,
    // the update chip at the right end.
    assert.equal(lefts[0][0][0], 0);
    assert.equal(lefts[0][1][1], 0);
    assert.equal(lefts[1][0][0], 0);
    assert.ok(lefts[1][1][0] < 120, JSON.stringify(lefts[1]));
    assert.equal(lefts[1][2][1], 0);

    assert.equal(await styleOf(page, '#btn-dis', 'opacity'), '0.55');
    assert.equal(await styleOf(page, '#btn-dis', 'cursor'), 'default');
    assert.equal(await styleOf(page, '#btn-plain', 'cursor'), 'pointer');
  });
});
