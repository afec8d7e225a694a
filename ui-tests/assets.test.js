'use strict';
// The pages' pictures and fonts in the browser: both tones of every icon are one
// drawing; the icon sheet (every icon at the page sizes, the brand pictures and
// figures) renders from ui/ at screen scales 1 and 2, its screenshots landing in
// build/icon-sheet/; fonts.css fetches the font files a text needs and no others.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { useBrowser, UI_DIR } = require('./browser');

const SHOTS = path.resolve(__dirname, '..', 'build', 'icon-sheet');
const env = useBrowser();

test('the dark and light file of every icon and size have the same shape', { timeout: 60000 }, async () => {
  const dark = fs.readdirSync(path.join(UI_DIR, 'img', 'icons')).filter((f) => f.endsWith('.png'));
  const light = fs.readdirSync(path.join(UI_DIR, 'img', 'icons', 'light'));
  assert.equal(dark.length, 240);
  assert.deepEqual([...light].sort(), [...dark].sort());

  const page = await env.browser.newPage();
  try {
    await page.goto(env.server.url + '/__test__/icon-sheet.html');
    const worst = await page.evaluate(async (files) => {
      const alpha = async (src) => {
        const img = new Image();
        img.src = src;
        await img.decode();
        const c = new OffscreenCanvas(img.naturalWidth, img.naturalHeight);
        const g = c.getContext('2d');
        g.drawImage(img, 0, 0);
        const px = g.getImageData(0, 0, c.width, c.height).data;
        return { w: c.width, h: c.height, a: px.filter((_, i) => i % 4 === 3) };
      };
      const out = [];
      for (const f of files) {
        const [d, l] = await Promise.all([alpha('/img/icons/' + f), alpha('/img/icons/light/' + f)]);
        let max = 0;
        let sum = 0;
        for (let i = 0; i < d.a.length; i++) {
          const diff = Math.abs(d.a[i] - l.a[i]);
          max = Math.max(max, diff);
          sum += diff;
        }
        out.push({ f, same: d.w === l.w && d.h === l.h, max, mean: sum / d.a.length, ink: d.a.some((v) => v > 200) });
      }
      return out;
    }, dark);
    for (const r of worst) {
      assert.ok(r.same, `${r.f}: the tones differ in size`);
      assert.ok(r.ink, `${r.f}: nearly empty`);
      assert.ok(r.max <= 8 && r.mean <= 1, `${r.f}: alpha differs by up to ${r.max} (mean ${r.mean})`);
    }
  } finally {
    await page.close();
  }
});

for (const scale of [1, 2]) {
  test(`the icon sheet renders every picture at screen scale ${scale}`, { timeout: 60000 }, async () => {
    const context = await env.browser.newContext({ deviceScaleFactor: scale, viewport: { width: 760, height: 900 } });
    try {
      const page = await context.newPage();
      const missing = [];
      page.on('response', (r) => { if (r.status() !== 200) missing.push(r.url()); });
      await page.goto(env.server.url + '/__test__/icon-sheet.html');
      await page.evaluate(() => Promise.all([...document.images].map((i) => i.decode())));
      const broken = await page.evaluate(() => [...document.images].filter((i) => !i.naturalWidth).map((i) => i.src));
      assert.deepEqual(missing, []);
      assert.deepEqual(broken, []);
      // Every icon file is shown at exactly its own pixel size at this scale.
      const scaled = await page.evaluate((s) => [...document.querySelectorAll('.row img')]
        .filter((i) => i.naturalWidth < 128 && i.naturalWidth !== Math.round(i.width * s))
        .map((i) => `${i.src} at ${i.width}`), scale);
      assert.deepEqual(scaled, []);
      fs.mkdirSync(SHOTS, { recursive: true });
      await page.screenshot({ path: path.join(SHOTS, `icon-sheet-dpr${scale}.png`), fullPage: true });
    } finally {
      await context.close();
    }
  });
}

test('fonts.css fetches only the subsets and faces a text uses', { timeout: 30000 }, async () => {
  const fetchedFor = async (html) => {
    const page = await env.browser.newPage();
    try {
      const fonts = [];
      page.on('response', (r) => {
        if (r.url().endsWith('.woff2')) fonts.push(`${r.status()} ${new URL(r.url()).pathname}`);
      });
      await page.goto(env.server.url + '/__test__/fonts.html');
      await page.evaluate(async (body) => {
        document.body.innerHTML = body;
        await document.fonts.ready;
      }, html);
      const loaded = await page.evaluate(() => [...document.fonts].filter((f) => f.status === 'loaded')
        .map((f) => `${f.family.replace(/["']/g, '')} ${f.weight}`));
      return { fonts: fonts.sort(), loaded: [...new Set(loaded)].sort() };
    } finally {
      await page.close();
    }
  };

  const latin = await fetchedFor('<p class="text">Hello</p><p class="mono">Ctrl+F8</p>');
  assert.deepEqual(latin.fonts, ['200 /fonts/JetBrainsMono-500-latin.woff2', '200 /fonts/Nunito-400-latin.woff2']);
  assert.deepEqual(latin.loaded, ['JetBrains Mono 500', 'Nunito 400']);

  const mixed = await fetchedFor('<p class="semi">Привет</p><p class="bold">Bold</p><p class="monobold">Ф</p>');
  assert.deepEqual(mixed.fonts, [
    '200 /fonts/JetBrainsMono-700-cyrillic.woff2',
    '200 /fonts/Nunito-600-cyrillic.woff2',
    '200 /fonts/Nunito-700-latin.woff2',
  ]);
});
