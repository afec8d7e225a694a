#!/usr/bin/env node
'use strict';
// Redraw benchmark of the settings window and the tray panel (not a test): from a "state"
// event to the next frame, per view, with a state that changes a switch each time.
// Prints, in milliseconds, the median, 95th percentile and maximum of: the handler alone
// (markup and DOM), then with the icon sizing, style and layout, and the time until the
// frame has been drawn: each state arrives at the start of a frame, and the figure ends once
// that frame's style, layout and paint are done. Target: median under 16 ms at 860 × 600.
//
//   node redraw-bench.js [--runs N] [--section ID] [--fonts DIR]
const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');
const { chromium } = require('playwright-core');
const { serve, findChromium, UI_DIR, FIXTURES_DIR } = require('./browser');
const { makeState, openPage } = require('./harness');

function parse(argv) {
  const o = { runs: 200, section: '', fonts: null };
  for (let i = 0; i < argv.length; i++) {
    if (argv[i] === '--runs') o.runs = Number(argv[++i]);
    else if (argv[i] === '--section') o.section = argv[++i];
    else if (argv[i] === '--fonts') o.fonts = argv[++i];
  }
  return o;
}

// A plain square RGBA PNG of the given size: stands in for icon files this tree lacks, so
// the browser lays out and paints real pictures rather than broken-image marks.
function squarePng(px) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (buf) => {
    let c = 0xffffffff;
    for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const len = Buffer.alloc(4);
    len.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
    const sum = Buffer.alloc(4);
    sum.writeUInt32BE(crc(body));
    return Buffer.concat([len, body, sum]);
  };
  const head = Buffer.alloc(13);
  head.writeUInt32BE(px, 0);
  head.writeUInt32BE(px, 4);
  head.set([8, 6, 0, 0, 0], 8);
  const row = Buffer.concat([Buffer.from([0]), Buffer.alloc(px * 4, 0x80)]);
  const raw = Buffer.concat(Array.from({ length: px }, () => row));
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', head),
    chunk('IDAT', zlib.deflateSync(raw)), chunk('IEND', Buffer.alloc(0))]);
}

function stats(xs) {
  const s = [...xs].sort((a, b) => a - b);
  const at = (q) => s[Math.min(s.length - 1, Math.floor(q * s.length))];
  return `median ${at(0.5).toFixed(2)}  p95 ${at(0.95).toFixed(2)}  max ${s[s.length - 1].toFixed(2)}`;
}

async function main() {
  const o = parse(process.argv.slice(2));
  const mounts = { '/': UI_DIR, '/__test__/': FIXTURES_DIR };
  if (o.fonts) mounts['/fonts/'] = o.fonts;
  const server = await serve(mounts);
  const browser = await chromium.launch({
    executablePath: findChromium(),
    headless: true,
    chromiumSandbox: !(typeof process.getuid === 'function' && process.getuid() === 0),
    args: ['--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update',
      '--disable-sync'],
  });
  try {
    for (const [file, viewport] of [['index.html', { width: 860, height: 600 }], ['panel.html', { width: 300, height: 440 }]]) {
      const states = [makeState({ layout: 1 }), makeState({ layout: 0 })];
      const p = await openPage(browser, server, { file, viewport, clock: false, state: states[0], pendingSection: o.section });
      await p.page.route('**/img/**', (route) => {
        const name = new URL(route.request().url()).pathname;
        if (fs.existsSync(path.join(UI_DIR, name))) return route.continue();
        const px = Number((name.match(/-(\d+)\.png$/) || [])[1]) || 64;
        return route.fulfill({ status: 200, contentType: 'image/png', body: squarePng(px) });
      });
      await p.page.reload();
      const got = await p.page.evaluate(async ([runs, st]) => {
        const nextFrame = () => new Promise((ok) => requestAnimationFrame(() => {
          const ch = new MessageChannel();
          ch.port1.onmessage = () => ok();
          ch.port2.postMessage(0);
        }));
        const out = { handler: [], layout: [], frame: [] };
        for (let i = 0; i < 20; i++) {
          window.__stub.emit('ui', { op: 'state', state: st[i % 2] });
          await nextFrame();
        }
        // Each state arrives at the start of a frame; the message posted then runs once that
        // frame's style, layout and paint are done.
        for (let i = 0; i < runs; i++) {
          await nextFrame();
          await new Promise((done) => requestAnimationFrame(async () => {
            const t0 = performance.now();
            window.__stub.emit('ui', { op: 'state', state: st[i % 2] });
            const t1 = performance.now();
            // The icon sizing runs as a microtask after the change; then style and layout.
            await Promise.resolve();
            void document.getElementById('app').getBoundingClientRect().height;
            const t2 = performance.now();
            const ch = new MessageChannel();
            ch.port1.onmessage = () => {
              out.handler.push(t1 - t0);
              out.layout.push(t2 - t0);
              out.frame.push(performance.now() - t0);
              done();
            };
            ch.port2.postMessage(0);
          }));
        }
        return out;
      }, [o.runs, states]);
      console.log(`${file} ${viewport.width}x${viewport.height}${o.section ? ' ' + o.section : ''}, ${o.runs} redraws`);
      console.log(`  handler            ${stats(got.handler)}`);
      console.log(`  + icons and layout ${stats(got.layout)}`);
      console.log(`  to the next frame  ${stats(got.frame)}`);
      await p.context.close();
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
