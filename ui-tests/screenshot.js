#!/usr/bin/env node
'use strict';
// Screenshots of the pages for looking at them (not a test): each page at screen scales 1
// and 2, in both themes and, for the settings window and the panel, in Russian and English.
//
//   node screenshot.js [--out DIR] [--fonts DIR] [--section ID] [index.html] [panel.html] [components]
//
// The pictures go to build/screenshots unless --out says otherwise. --fonts serves the font
// files from DIR at fonts/ (for a tree without them); --section opens the settings window on
// that section. Without page names, all three are taken.
const fs = require('node:fs');
const path = require('node:path');
const { launch, serve, UI_DIR, FIXTURES_DIR } = require('./browser');
const { makeState, openPage } = require('./harness');

function parse(argv) {
  const o = { out: path.join(__dirname, '..', 'build', 'screenshots'), fonts: null, section: '', pages: [] };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    if (a === '--out') o.out = path.resolve(argv[++i]);
    else if (a === '--fonts') o.fonts = path.resolve(argv[++i]);
    else if (a === '--section') o.section = argv[++i];
    else o.pages.push(a);
  }
  if (!o.pages.length) o.pages = ['index.html', 'panel.html', 'components'];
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
      const sheet = name === 'components';
      for (const lang of sheet ? [''] : ['ru', 'en']) {
        for (const theme of ['dark', 'light']) {
          for (const dpr of [1, 2]) {
            const file = sheet ? `__test__/components.html?theme=${theme}` : name;
            const state = makeState({ lang, theme, status: { uptime: lang === 'en' ? '2 h 5 min' : '2 ч 5 мин' } });
            const p = await openPage(browser, server, {
              file, dpr, clock: false, state: sheet ? null : state, pendingSection: o.section,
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
            const base = sheet ? 'components' : `${name.replace('.html', '')}${o.section ? '-' + o.section : ''}-${lang}`;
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

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
