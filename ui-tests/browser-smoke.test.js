'use strict';
// Proves the browser setup: the system Chromium loads a page from the local server and
// runs notes-date.js there in a fixed time zone.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const http = require('node:http');
const { useBrowser } = require('./browser');

const env = useBrowser();

test('notes-date.js sets the global NoteDate in a page and parses there', { timeout: 30000 }, async () => {
  const context = await env.browser.newContext({ timezoneId: 'Europe/Berlin' });
  try {
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    const res = await page.goto(env.server.url + '/__test__/notes-date.html');
    assert.equal(res.status(), 200);

    const got = await page.evaluate(() => {
      const text = 'завтра в десять позвонить маме';
      const p = NoteDate.parse(text, new Date(2025, 2, 12, 14, 0));
      const zone = Intl.DateTimeFormat().resolvedOptions().timeZone;
      return {
        noModule: typeof module === 'undefined',
        start: [p.start.getFullYear(), p.start.getMonth() + 1, p.start.getDate(), p.start.getHours(), p.start.getMinutes()],
        allDay: p.allDay,
        title: p.title,
        zone,
        link: NoteDate.calendarUrl(p, text, zone),
      };
    });

    assert.deepEqual(errors, []);
    assert.equal(got.noModule, true);
    assert.deepEqual(got.start, [2025, 3, 13, 10, 0]);
    assert.equal(got.allDay, false);
    assert.equal(got.title, 'Позвонить маме');
    assert.equal(got.zone, 'Europe/Berlin');
    assert.equal(got.link,
      'https://calendar.google.com/calendar/render?action=TEMPLATE' +
      '&text=%D0%9F%D0%BE%D0%B7%D0%B2%D0%BE%D0%BD%D0%B8%D1%82%D1%8C%20%D0%BC%D0%B0%D0%BC%D0%B5' +
      '&details=%D0%B7%D0%B0%D0%B2%D1%82%D1%80%D0%B0%20%D0%B2%20%D0%B4%D0%B5%D1%81%D1%8F%D1%82%D1%8C%20' +
      '%D0%BF%D0%BE%D0%B7%D0%B2%D0%BE%D0%BD%D0%B8%D1%82%D1%8C%20%D0%BC%D0%B0%D0%BC%D0%B5' +
      '&dates=20250313T100000/20250313T103000&ctz=Europe%2FBerlin');
  } finally {
    await context.close();
  }
});

test('the local server serves ui/ and nothing outside it', async () => {
  const ok = await fetch(env.server.url + '/notes-date.js');
  assert.equal(ok.status, 200);
  assert.match(ok.headers.get('content-type'), /^text\/javascript/);
  assert.equal((await fetch(env.server.url + '/no-such-file.js')).status, 404);
  // Raw paths: a client would fold the dot segments away before sending.
  assert.equal(await rawStatus('/../ui-tests/package.json'), 404);
  assert.equal(await rawStatus('/..%2Fui-tests%2Fpackage.json'), 404);
  assert.equal(await rawStatus('/__test__/..%2Fbrowser.js'), 404);
  assert.equal(await rawStatus('/notes-date.js%00'), 404);
});

function rawStatus(rawPath) {
  const { hostname, port } = new URL(env.server.url);
  return new Promise((ok, fail) => {
    http.get({ hostname, port, path: rawPath }, (res) => {
      res.resume();
      ok(res.statusCode);
    }).on('error', fail);
  });
}
