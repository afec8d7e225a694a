#!/usr/bin/env node
'use strict';
// Screenshots of the notes section, the sign-in steps and the account section (not a test),
// at screen scales 1 and 2, in both themes, in Russian and English, drawn from the page
// console's state document.
//
//   node screenshot-views.js [--out DIR] [--only NAME]
const fs = require('node:fs');
const path = require('node:path');
const { launch, serve } = require('./browser');
const { LOGIN_VIEWS, NOTES, NOTES_NOW, NOTES_ZONE, openPage } = require('./harness');
const { pictureState } = require('./native-state');

const NOTE_TEXT = 'tomorrow at 3pm call the bank about the card';
const SCENES = [
  ['notes-empty', { notes: [] }, async (page) => { await page.click('[data-nav="notes"]'); await page.waitForSelector('.nempty'); }],
  ['notes-grouped', {}, async (page) => { await page.click('[data-nav="notes"]'); await page.waitForSelector('.nrow'); }],
  ['notes-filtered', {}, async (page) => {
    await page.click('[data-nav="notes"]');
    await page.locator('.nfilter label').nth(1).click();
  }],
  ['notes-open', { notes: [{ ...NOTES[0], text: NOTE_TEXT, label: 'work', partial: 1 }, ...NOTES.slice(1)] }, async (page) => {
    await page.click('[data-nav="notes"]');
    await page.locator('.nrow .tx').filter({ hasText: NOTE_TEXT }).click();
  }],
  ['signin-start', { login: LOGIN_VIEWS.start }],
  ['signin-whatsapp-busy', { login: LOGIN_VIEWS.whatsappBusy }],
  ['signin-whatsapp', { login: { ...LOGIN_VIEWS.whatsapp, expiresIn: 600 } }],
  ['signin-email', { login: LOGIN_VIEWS.badEmail }],
  ['signin-code-error', { login: { ...LOGIN_VIEWS.wrongCode, resendIn: 45 } }, async (page) => {
    await page.keyboard.type('12');
  }],
  ['signin-done-shown', { login: LOGIN_VIEWS.done, trayPin: 'shown' }],
  ['signin-done-hidden', { login: LOGIN_VIEWS.done, trayPin: 'hidden', features: { store: 1 } }],
  ['signin-done-manual', { login: LOGIN_VIEWS.pinFailed, trayPin: 'manual' }],
  ['account-out', { account: { signed: 0 } }, async (page) => { await page.click('[data-nav="account"]'); }],
  ['account-loading', { account: { signed: 1, loaded: 0 } }, async (page) => { await page.click('[data-nav="account"]'); }],
  ['account-loaded', {}, async (page) => { await page.click('[data-nav="account"]'); }],
];

async function main() {
  const argv = process.argv.slice(2);
  let out = path.join(__dirname, '..', 'build', 'screenshots');
  let only = '';
  for (let i = 0; i < argv.length; i++) {
    if (argv[i] === '--out') out = path.resolve(argv[++i]);
    else if (argv[i] === '--only') only = argv[++i];
  }
  fs.mkdirSync(out, { recursive: true });
  const server = await serve();
  const browser = await launch();
  try {
    for (const [name, over, steps] of SCENES) {
      if (only && !name.startsWith(only)) continue;
      for (const lang of ['ru', 'en']) {
        for (const theme of ['dark', 'light']) {
          for (const dpr of [1, 2]) {
            const { notes, ...rest } = over;
            const state = pictureState({ lang, theme, ...rest });
            const p = await openPage(browser, server, {
              dpr, state, notes: notes || NOTES, time: NOTES_NOW, timezoneId: NOTES_ZONE,
            });
            const { page } = p;
            await page.clock.pauseAt(new Date(Date.parse(NOTES_NOW) + 2000));
            await page.waitForSelector('.win, .frame');
            if (steps) await steps(page);
            await page.evaluate(() => document.fonts.ready.then(() => null));
            const file = path.join(out, `${name}-${lang}-${theme}@${dpr}x.png`);
            await page.screenshot({ path: file, animations: 'disabled' });
            console.log(file);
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
