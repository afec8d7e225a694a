#!/usr/bin/env node
'use strict';
// Screenshots of the pages for looking at them (not a test): each page at screen scales 1
// and 2, in both themes and, for the settings window and the panel, in Russian and English.
//
//   node screenshot.js [--out DIR] [--fonts DIR] [--section ID] [--update] [index.html] [panel.html]
//                      [pill.html] [components]
//
// The pictures go to build/screenshots unless --out says otherwise. --fonts serves the font
// files from DIR at fonts/ (for a tree without them); --section opens the settings window on
// that section; --update gives the state a newer version. pill.html shows the pill in every
// kind over a dark and a light backdrop. Without page names, all four are taken. The pages
// draw the state document of the page console (velmora-cli ui), as a user's program sends it.
const fs = require('node:fs');
const path = require('node:path');
const { launch, serve, UI_DIR, FIXTURES_DIR } = require('./browser');
const { NOTICES, openPage } = require('./harness');
const { pictureState } = require('./native-state');

function parse(argv) {
  const o = { out: path.join(__dirname, '..', 'build', 'screenshots'), fonts: null, section: '', update: false, pages: [] };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    if (a === '--out') o.out = path.resolve(argv[++i]);
    else if (a === '--fonts') o.fonts = path.resolve(argv[++i]);
    else if (a === '--section') o.section = argv[++i];
    else if (a === '--update') o.update = true;
    else o.pages.push(a);
  }
  if (!o.pages.length) o.pages = ['index.html', 'panel.html', 'pill.html', 'components'];
  return o;
}

async function main() {
  const o = parse(process.argv.slice(2));
  fs.mkdirSync(o.out, { recursive: true });
  const mounts = { '/': UI_DIR, '/__test__/': FIXTURES_DIR };
  if (o.fonts) mounts['/fonts/'] = o.fonts;
  const server = await serve(mounts);
  const browser = await launch();
  try {
    for (const name of o.pages) {
      if (name === 'pill.html') {
        await pills(browser, server, o);
        continue;
      }
      const sheet = name === 'components';
      for (const lang of sheet ? [''] : ['ru', 'en']) {
        for (const theme of ['dark', 'light']) {
          for (const dpr of [1, 2]) {
            const file = sheet ? `__test__/components.html?theme=${theme}` : name;
            const state = sheet ? null : pictureState({ lang, theme, status: { uptime: lang === 'en' ? '2 h 5 min' : '2 ч 5 мин' } });
            if (o.update && state) state.update = { state: 'available', latest: '4.1.0', notes: '' };
            const p = await openPage(browser, server, {
              file, dpr, clock: false, state, pendingSection: o.section,
              viewport: sheet ? { width: 860, height: 600 } : undefined,
            });
            const { page } = p;
            await page.evaluate(() => document.fonts.ready.then(() => null));
            if (sheet) {
              // The whole sheet: as tall as its content.
              const h = await page.evaluate(() => document.querySelector('.sheet').scrollHeight);
              await page.setViewportSize({ width: 860, height: h });
              await page.evaluate(() => document.fonts.ready.then(() => null));
              // One field shows its focus border.
              await page.focus('#inp-focus');
            }
            const base = sheet ? 'components' :
              `${name.replace('.html', '')}${o.section ? '-' + o.section : ''}${o.update ? '-update' : ''}-${lang}`;
            const out = path.join(o.out, `${base}-${theme}@${dpr}x.png`);
            await page.screenshot({ path: out });
            const fonts = await page.evaluate(() => Array.from(document.fonts)
              .filter((f) => f.status === 'loaded').map((f) => `${f.family} ${f.weight}`));
            console.log(`${out}${fonts.length ? `  fonts: ${[...new Set(fonts)].join(', ')}` : '  fonts: none loaded'}`);
            await p.context.close();
          }
        }
      }
    }
  } finally {
    await browser.close();
    await server.close();
  }
}

// Every notice in a pill page of its own, in one theme, over both backdrops.
async function pills(browser, server, o) {
  const list = Object.values(NOTICES).concat([{ kind: 'info', text: 'Исправление включено · Ctrl + Pause', hk: 'Ctrl + Pause' }]);
  for (const theme of ['dark', 'light']) {
    for (const dpr of [1, 2]) {
      const p = await openPage(browser, server, {
        file: `__test__/pill-sheet.html?n=${list.length}`, dpr, clock: false, state: null,
        shell: pillShell, viewport: { width: 900, height: list.length * 38 + 24 },
      });
      const { page } = p;
      await page.waitForFunction((n) => document.querySelectorAll('iframe').length === 2 * n &&
        Array.from(document.querySelectorAll('iframe')).every((f) => f.contentWindow.__pillReady), list.length);
      const frames = page.frames().filter((f) => f !== page.mainFrame());
      for (const [i, f] of frames.entries()) {
        await f.evaluate((n) => window.__pillEmit('pill', n), { ...list[i % list.length], theme });
      }
      for (const f of frames) {
        await f.evaluate(() => document.fonts.ready.then(() => new Promise((ok) => requestAnimationFrame(() => ok()))));
      }
      // A listening pill with a voice in it.
      for (const [i, f] of frames.entries()) {
        if (list[i % list.length].kind === 'listen') await f.evaluate(() => window.__pillEmit('pill-level', 0.08));
      }
      await page.waitForTimeout(300);
      const out = path.join(o.out, `pill-${theme}@${dpr}x.png`);
      await page.screenshot({ path: out });
      console.log(out);
      await p.context.close();
    }
  }
}

// The shell's global in every pill frame, answering nothing.
function pillShell() {
  const handlers = {};
  window.__pillEmit = (event, payload) => (handlers[event] || []).forEach((h) => h({ event, payload }));
  window.__VL_SHELL__ = {
    invoke(cmd) {
      if (cmd === 'pill_ready') window.__pillReady = true;
      return Promise.resolve(null);
    },
    listen(event, handler) {
      (handlers[event] = handlers[event] || []).push(handler);
      return Promise.resolve(() => {});
    },
  };
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
