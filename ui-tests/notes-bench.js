#!/usr/bin/env node
'use strict';
// Benchmark of the notes section with 1000 notes (not a test): the full redraw when a list
// arrives, and the list redraw of one search keystroke, each timed from the event to the end
// of the style and layout it causes. Prints median, 95th percentile and maximum in ms.
// Targets: full redraw median under 50 ms, search keystroke median under 16 ms.
//
//   node notes-bench.js [--runs N]
const { launch, serve } = require('./browser');
const { NOTES_NOW, NOTES_ZONE, makeState, note, openPage } = require('./harness');

const WORDS = ['call', 'bank', 'milk', 'idea', 'meeting', 'tomorrow', 'report', 'доклад', 'позвонить', 'купить'];
function notesOf(n) {
  const base = Date.parse(NOTES_NOW);
  return Array.from({ length: n }, (_, i) => note(`n${i}`, new Date(base - i * 3600 * 1000 * 7).toISOString()
    .replace(/\.\d+Z$/, 'Z'), Array.from({ length: 8 + (i % 9) }, (_, k) => WORDS[(i * 7 + k * 3) % WORDS.length]).join(' '),
  { label: i % 5 === 0 ? ['work', 'home', 'ideas'][i % 3] : '', pinned: i % 97 === 0 ? 1 : 0, done: i % 11 === 0 ? 1 : 0 }));
}

const stats = (xs) => {
  const s = xs.slice().sort((a, b) => a - b);
  const at = (q) => s[Math.min(s.length - 1, Math.floor(q * s.length))];
  return `median ${at(0.5).toFixed(2)}  p95 ${at(0.95).toFixed(2)}  max ${s[s.length - 1].toFixed(2)}`;
};

async function main() {
  const argv = process.argv.slice(2);
  const runs = argv[0] === '--runs' ? Number(argv[1]) : 60;
  const server = await serve();
  const browser = await launch();
  try {
    const list = notesOf(1000);
    const p = await openPage(browser, server, {
      state: makeState({ lang: 'en' }), notes: list, clock: false, quiet: false, timezoneId: NOTES_ZONE,
    });
    const { page } = p;
    await page.click('[data-nav="notes"]');
    await page.waitForSelector('.nrow');
    const full = await page.evaluate(async ({ runs, list }) => {
      const out = [];
      for (let i = 0; i < runs; i++) {
        await new Promise((ok) => requestAnimationFrame(() => ok()));
        const t0 = performance.now();
        window.__stub.emit('ui', { op: 'notes', notes: list, labels: [], open: '' });
        void document.getElementById('app').offsetHeight;
        out.push(performance.now() - t0);
      }
      return out;
    }, { runs, list });
    const search = await page.evaluate(async (runs) => {
      const out = [];
      const el = document.getElementById('noteSearch');
      el.focus();
      for (let i = 0; i < runs; i++) {
        await new Promise((ok) => requestAnimationFrame(() => ok()));
        el.value = i % 2 ? 'ba' : 'ban';
        const t0 = performance.now();
        el.dispatchEvent(new InputEvent('input', { bubbles: true }));
        const t1 = performance.now();
        void document.getElementById('app').offsetHeight;
        out.push(performance.now() - t0);
        out.handler = (out.handler || []).concat(t1 - t0);
      }
      out.splice(0, 0); // keep the array
      window.__handler = out.handler;
      el.value = '';
      el.dispatchEvent(new InputEvent('input', { bubbles: true }));
      return { all: out, handler: window.__handler };
    }, runs);
    const rows = await page.$$eval('.nrow', (r) => r.length);
    console.log(`notes: 1000 notes, ${rows} rows drawn, ${runs} runs each`);
    console.log(`full redraw (list arrives):   ${stats(full)}`);
    console.log(`search keystroke (list only): ${stats(search.all)}`);
    console.log(`  of which the handler:       ${stats(search.handler)}`);
    await p.context.close();
  } finally {
    await browser.close();
    await server.close();
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
