'use strict';
// The notes section in Chromium against the bridge stand-in, with the page clock and zone
// fixed: grouping by local day, filters and search, the editor's held-back edits, the
// calendar card, and markup in a note shown as text.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { useBrowser } = require('./browser');
const { HOSTILE, NOTES, NOTES_NOW, NOTES_ZONE, makeState, note, withPage } = require('./harness');

const env = useBrowser();

const EN = (over) => makeState({ lang: 'en', ...over });
const open = (opts, body) => withPage(env.browser, env.server, {
  state: EN(), notes: NOTES, time: NOTES_NOW, timezoneId: NOTES_ZONE, ...opts,
}, async (p) => {
  // Time moves only when a test moves it.
  await p.page.clock.pauseAt(new Date(Date.parse(NOTES_NOW) + 5000));
  await p.page.click('.nav [data-nav="notes"]');
  await p.page.waitForSelector(opts.wait || '.nhead');
  await body(p);
});
const noteOps = async (sent) => (await sent()).filter((m) => m.op === 'note');
const clearCalls = (page) => page.evaluate(() => { window.__stub.calls.length = 0; });
// Each group's heading and the texts of its rows, in order.
const groups = (page) => page.$$eval('#noteList .ngroup', (gs) => gs.map((g) => [
  g.querySelector('.ngh') ? g.querySelector('.ngh').textContent : '',
  ...Array.from(g.querySelectorAll('.nrow')).map((r) => `${r.querySelector('.tx').textContent}|` +
    r.querySelector('.when').textContent),
]));
const pick = (page, sel, name) => page.locator(sel, { hasText: new RegExp(`^${name}$`) }).click();
const filters = (page) => page.$$eval('.nfilter label', (ls) => ls.map((l) => l.textContent));

test('notes: day buckets by local calendar day, pinned apart, times and dates by bucket', async () => {
  await open({}, async ({ page }) => {
    assert.deepEqual(await groups(page), [
      ['Pinned', 'pinned thought|09:00'],
      ['Today', 'call the bank|10:00'],
      ['Yesterday', 'late idea|23:50'],
      ['This week', 'six days ago|5 March'],
      ['Earlier', 'a week ago|5 March'],
    ]);
    assert.equal(await page.textContent('.nrow:has(.npart) .tx'), 'six days ago');
    await page.click('.nrow .tx >> text=late idea');
    assert.equal(await page.textContent('.nmeta'), 'yesterday, 23:50 · by voice · 6 s');
  });
  await open({ state: makeState() }, async ({ page }) => {
    assert.equal(await page.textContent('.ngroup:nth-child(4) .when'), '5 марта');
  });
});

test('notes: filters, archive and search; a label "all" is only a label', async () => {
  await open({}, async ({ page }) => {
    // "errand" is carried by a done note only: no filter for it. "work" and "Work" are one
    // label, named as met first.
    assert.deepEqual(await filters(page), ['All', 'work', 'all', 'Archive']);
    const cases = [
      // filter label, query, expected groups
      ['Archive', '', [['', 'finished bank task|10 March']]],
      ['work', '', [['Today', 'call the bank|10:00'], ['Yesterday', 'late idea|23:50']]],
      ['all', '', [['Earlier', 'a week ago|5 March']]],
      ['All', 'BANK', [['', 'call the bank|10:00', 'finished bank task|10 March']]],
      ['work', 'bank', [['', 'call the bank|10:00']]],
      ['Archive', 'zzz', []],
    ];
    for (const [filter, q, want] of cases) {
      await pick(page, '.nfilter label', filter);
      await page.fill('#noteSearch', q);
      assert.deepEqual(await groups(page), want, `${filter} / ${q}`);
      if (!want.length) assert.equal(await page.textContent('#noteList'), 'Nothing found');
    }
  });
  await open({ notes: [NOTES[1]] }, async ({ page }) => {
    assert.equal(await page.$$eval('.nfilter', (f) => f.length), 0, 'one filter: no group');
  });
  await open({ notes: [], wait: '.nempty' }, async ({ page }) => {
    assert.deepEqual(await page.$$eval('.nhead input, .nhead [data-act]', (e) => e.length), 0);
    assert.equal(await page.textContent('.nempty p'), 'Hold Ctrl + CapsLock and say a thought — the note appears here.');
  });
});

test('notes: a search keystroke redraws only the list, keeping the field, focus and caret', async () => {
  await open({}, async ({ page }) => {
    await page.click('#noteSearch');
    await page.keyboard.type('ban');
    const same = await page.evaluate(() => {
      window.__head = document.querySelector('.nhead');
      return document.activeElement.id;
    });
    await page.keyboard.type('k');
    assert.equal(same, 'noteSearch');
    assert.deepEqual(await page.evaluate(() => [document.querySelector('.nhead') === window.__head,
      document.activeElement.id, document.activeElement.selectionStart]), [true, 'noteSearch', 4]);
  });
});

test('notes: the label choices merge names without regard to case; a new label is added and given', async () => {
  await open({ labels: ['ideas', 'Errand'] }, async ({ page, sent }) => {
    await page.click('.nrow .tx >> text=call the bank');
    assert.deepEqual(await page.$$eval('.nlabels .seg label', (l) => l.map((x) => x.textContent)),
      ['No label', 'Work', 'Home', 'Ideas', 'Errand', 'all']);
    assert.equal(await page.$eval('input[name="noteLabel"]:checked', (i) => i.value), 'Work', 'case aside');
    await clearCalls(page);
    await pick(page, '.nlabels label', 'Home');
    await page.click('[data-act="noteNewLabel"]');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'noteLabelName');
    assert.equal(await page.getAttribute('#noteLabelName', 'maxlength'), '24');
    await page.keyboard.type('  Trip ');
    await page.keyboard.press('Enter');
    await page.click('[data-act="noteNewLabel"]');
    await page.keyboard.type('   ');
    await page.keyboard.press('Enter');
    assert.deepEqual((await noteOps(sent)).map((m) => [m.do, m.id, m.value]), [
      ['label', 'n-today', 'Home'],
      ['labelAdd', '', 'Trip'],
      ['label', 'n-today', 'Trip'],
    ]);
  });
});

test('notes: a new label that differs from a known one only in capitals takes the known spelling', async () => {
  // What is typed, and the label given: a preset, one of the notes file, one of a note,
  // and a new one as typed.
  const cases = [['wORK', 'Work'], ['поездка', 'Поездка'], ['  ERRAND ', 'errand'], ['Поездка2', 'Поездка2']];
  for (const [typed, given] of cases) {
    await open({ labels: ['Поездка'] }, async ({ page, sent }) => {
      await page.click('.nrow .tx >> text=pinned thought');
      await clearCalls(page);
      await page.click('[data-act="noteNewLabel"]');
      await page.keyboard.type(typed);
      await page.keyboard.press('Enter');
      assert.deepEqual((await noteOps(sent)).map((m) => [m.do, m.id, m.value]),
        [['labelAdd', '', given], ['label', 'n-pin', given]], typed);
      assert.equal(await page.$eval('input[name="noteLabel"]:checked', (i) => i.value), given, typed);
      assert.equal(await page.$$eval('input[name="noteLabel"]', (is) => is.filter((i) => i.value.toLowerCase() ===
        i.ownerDocument.querySelector('input[name="noteLabel"]:checked').value.toLowerCase()).length), 1, typed);
    });
  }
  // Notes stored before under two spellings stay together under one filter.
  const split = [note('a', '2025-03-12T09:00:00Z', 'first', { label: 'Работа' }),
    note('b', '2025-03-12T08:00:00Z', 'second', { label: 'работа' }), note('c', '2025-03-12T07:00:00Z', 'third')];
  await open({ notes: split }, async ({ page }) => {
    assert.deepEqual(await filters(page), ['All', 'Работа']);
    await pick(page, '.nfilter label', 'Работа');
    assert.deepEqual(await groups(page), [['Today', 'first|10:00', 'second|09:00']]);
  });
});

test('notes: edits wait 500 ms, go before other actions and on hiding the page, and a deleted note sends none', async () => {
  await open({}, async ({ page, sent }) => {
    const edits = async () => (await noteOps(sent)).filter((m) => m.do === 'edit').map((m) => m.value);
    await page.click('.nrow .tx >> text=call the bank');
    await clearCalls(page);
    await page.click('#noteText');
    await page.keyboard.press('End');
    await page.keyboard.type(' now');
    await page.clock.runFor(499);
    assert.deepEqual(await edits(), []);
    await page.keyboard.type('!');
    await page.clock.runFor(499);
    assert.deepEqual(await edits(), [], 'each key restarts the wait');
    await page.clock.runFor(2);
    assert.deepEqual(await edits(), ['call the bank now!']);

    // Back within the wait: the edit goes first, then the list is drawn.
    await clearCalls(page);
    await page.keyboard.type('?');
    await page.click('[data-act="noteBack"]');
    assert.deepEqual(await edits(), ['call the bank now!?']);
    await page.clock.runFor(1000);
    assert.deepEqual(await edits(), ['call the bank now!?'], 'sent once');

    // Typed, then deleted with the second click: no edit at all.
    await page.click('.nrow .tx >> text=late idea');
    await clearCalls(page);
    await page.click('#noteText');
    await page.keyboard.type('xx');
    await page.click('[data-act="noteDelete"]');
    assert.equal(await page.textContent('[data-act="noteDelete"]'), 'Sure?');
    await page.click('[data-act="noteDelete"]');
    await page.clock.runFor(1000);
    assert.deepEqual((await noteOps(sent)).map((m) => [m.do, m.id]), [['delete', 'n-yday']]);
    assert.equal(await page.$$eval('#noteText', (e) => e.length), 0);

    // An edit pending while the page is hidden goes out at once.
    await page.click('.nrow .tx >> text=six days ago');
    await clearCalls(page);
    await page.click('#noteText');
    await page.keyboard.type('Z');
    await page.evaluate(() => {
      Object.defineProperty(document, 'visibilityState', { value: 'hidden', configurable: true });
      document.dispatchEvent(new Event('visibilitychange'));
    });
    assert.deepEqual(await edits(), ['six days agoZ']);
    await page.keyboard.type('Y');
    await page.evaluate(() => window.dispatchEvent(new Event('pagehide')));
    assert.deepEqual(await edits(), ['six days agoZ', 'six days agoZY']);
  });
});

test('notes: a list arriving while typing keeps the text, focus and caret', async () => {
  await open({}, async ({ page, emit }) => {
    await page.click('.nrow .tx >> text=call the bank');
    await page.click('#noteText');
    await page.keyboard.press('Home');
    await page.keyboard.type('ok ');
    const old = NOTES.map((n) => ({ ...n }));
    await emit({ op: 'notes', notes: old, labels: [], open: '' });
    assert.deepEqual(await page.evaluate(() => {
      const el = document.activeElement;
      return [el.id, el.value, el.selectionStart];
    }), ['noteText', 'ok call the bank', 3]);
  });
});

test('notes: scroll is kept for the same list and note, back at the top when a note opens or closes', async () => {
  const many = Array.from({ length: 40 }, (_, i) => note(`m${i}`, `2025-03-0${1 + (i % 9)}T10:00:00Z`,
    `note ${i} ${'long text '.repeat(i === 0 ? 80 : 1)}`));
  await open({ notes: many, viewport: { width: 860, height: 320 } }, async ({ page, emit }) => {
    const top = () => page.$eval('.content', (c) => c.scrollTop);
    await page.$eval('.content', (c) => { c.scrollTop = 300; });
    await emit({ op: 'notes', notes: many, labels: [], open: '' });
    assert.equal(await top(), 300, 'same list');
    await page.click('.nrow .tx >> text=note 0');
    assert.equal(await top(), 0, 'opened');
    await page.$eval('.content', (c) => { c.scrollTop = 60; });
    await emit({ op: 'notes', notes: many, labels: [], open: '' });
    assert.equal(await top(), 60, 'same note');
    await page.click('[data-act="noteBack"]');
    assert.equal(await top(), 0, 'closed');
  });
});

test('notes: the calendar line follows the typing, the button sends the exact link, Copy asks for no list', async () => {
  const cal = [
    note('c1', '2025-03-12T09:00:00Z', 'tomorrow at 3pm call the bank'),
    note('c2', '2025-03-12T08:00:00Z', 'call the bank'),
    note('c3', '2025-03-12T07:00:00Z', 'buy milk'),
  ];
  await open({ notes: cal }, async ({ page, sent }) => {
    const line = () => page.textContent('#noteCalLine');
    await page.click('.nrow .tx >> text=tomorrow at 3pm call the bank');
    assert.equal(await line(), 'Tomorrow, 13 March, 15:00 · Call the bank');
    assert.equal(await page.textContent('[data-act="noteCalendar"]'), 'Open in Calendar');
    await clearCalls(page);
    await page.click('[data-act="noteCalendar"]');
    const [m] = await noteOps(sent);
    const want = await page.evaluate(() => NoteDate.calendarUrl(NoteDate.parse('tomorrow at 3pm call the bank',
      new Date()), 'tomorrow at 3pm call the bank', 'Europe/Berlin'));
    assert.deepEqual([m.do, m.id, m.value], ['calendar', 'c1', want]);
    assert.match(want, /dates=20250313T150000\/20250313T153000&ctz=Europe%2FBerlin$/);
    assert.equal(await page.textContent('[data-act="noteCalendar"]'), 'Open again');

    await page.click('[data-act="noteBack"]');
    await page.click('.nrow .tx >> text=/^call the bank$/');
    await page.click('#noteText');
    await page.keyboard.press('End');
    await clearCalls(page);
    await page.keyboard.type(' tomorrow at 10');
    assert.equal(await line(), 'Tomorrow, 13 March, 10:00 · Call the bank');
    assert.deepEqual(await noteOps(sent), [], 'nothing sent yet, nothing redrawn');

    await page.click('[data-act="noteBack"]');
    await page.click('.nrow .tx >> text=buy milk');
    assert.equal(await line(), 'No date found, set it in the calendar.');
    await clearCalls(page);
    await page.click('[data-act="noteCalendar"]');
    const [milk] = await noteOps(sent);
    assert.doesNotMatch(milk.value, /dates=/);

    await clearCalls(page);
    await page.click('[data-act="noteCopy"]');
    assert.equal(await page.textContent('[data-act="noteCopy"]'), 'Copied');
    await page.clock.runFor(1399);
    assert.equal(await page.textContent('[data-act="noteCopy"]'), 'Copied');
    await page.clock.runFor(2);
    assert.equal(await page.textContent('[data-act="noteCopy"]'), 'Copy');
    assert.deepEqual((await sent()).map((x) => `${x.op}:${x.do}`), ['note:copy']);
  });
});

test('notes: markup in a note and its label shows as text everywhere and runs nothing', async () => {
  const bad = [note('h1', '2025-03-12T09:00:00Z', `tomorrow at 10 ${HOSTILE}`, { label: HOSTILE, partial: 1 })];
  await open({ notes: bad }, async ({ page }) => {
    assert.equal(await page.textContent('.nrow .tx'), `tomorrow at 10 ${HOSTILE}`);
    assert.equal(await page.textContent('.nrow .nlab'), HOSTILE);
    assert.equal(await page.textContent('.nfilter label:nth-child(2)'), HOSTILE);
    await page.click('.nrow .tx');
    assert.equal(await page.inputValue('#noteText'), `tomorrow at 10 ${HOSTILE}`);
    assert.match(await page.textContent('.nmeta'), /^today, 10:00 · by voice · 6 s$/);
    assert.ok((await page.textContent('#noteCalLine')).includes('<img src=x onerror='));
    await page.click('#noteText');
    await page.keyboard.type('<b onmouseover=x>');
    assert.ok((await page.textContent('#noteCalLine')).includes('<b onmouseover=x>'));
    assert.ok(await page.$$eval('.nlabels label', (ls, h) => ls.some((l) => l.textContent === h), HOSTILE));
    assert.deepEqual(await page.evaluate(() => [window.__hostile, document.querySelectorAll('#app img[src="x"], ' +
      '#app b[onmouseover]').length]), [undefined, 0]);
  });
});

test('notes: a change that was not saved is said above the list until a list comes that was', async () => {
  await open({}, async ({ page, emit }) => {
    assert.equal(await page.$('[data-note-not-saved]'), null);
    const list = NOTES.map((n) => ({ ...n }));
    await emit({ op: 'notes', notes: list, labels: [], open: '', notSaved: 'notes_locked' });
    assert.match(await page.textContent('[data-note-not-saved]'), /The change was not saved/);
    assert.ok(await page.$('#noteList'), 'the stored list is still shown');
    await emit({ op: 'notes', notes: list, labels: [], open: '' });
    assert.equal(await page.$('[data-note-not-saved]'), null);
  });
});

test('notes: a data folder that cannot be written is said with its place on every section', async () => {
  await open({ state: EN({ saveFailed: { folder: 'C:\\Users\\u\\AppData\\Roaming\\Velmora' } }) }, async ({ page }) => {
    assert.equal(await page.textContent('[data-save-failed]'),
      'The data folder cannot be written; changes are not saved: C:\\Users\\u\\AppData\\Roaming\\Velmora');
    await page.click('.nav [data-nav="general"]');
    assert.ok(await page.$('[data-save-failed]'));
  });
});
