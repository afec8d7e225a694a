'use strict';
// Date recognition of notes and the calendar link, in a fixed time zone and at fixed
// "now" moments, so that the results never depend on the day or place of the run.
process.env.TZ = 'Europe/Berlin';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { Worker } = require('node:worker_threads');
const NoteDate = require('../ui/notes-date.js');

const ZONE = 'Europe/Berlin';
const BASE = 'https://calendar.google.com/calendar/render?';

const WED = new Date(2025, 2, 12, 14, 0); // Wednesday 12 March 2025, 14:00
const SUN = new Date(2025, 2, 16, 10, 0); // Sunday 16 March 2025, 10:00
const JAN31 = new Date(2025, 0, 31, 9, 0);
const LEAP_BEFORE = new Date(2024, 1, 28, 10, 0);
const LEAP_AFTER = new Date(2024, 2, 1, 10, 0);
const DST_FRI = new Date(2025, 2, 28, 14, 0); // clocks go forward on Sunday 30 March
const DST_SAT = new Date(2025, 2, 29, 14, 0);

// [text, now, expected start ("YYYY-MM-DD HH:MM", or "YYYY-MM-DD" for a whole day, or null), title]
const CASES = [
  // Russian: relative spans
  ['завтра в десять позвонить маме', WED, '2025-03-13 10:00', 'Позвонить маме'],
  ['в пятницу в 15:30 встреча', WED, '2025-03-14 15:30', 'Встреча'],
  ['через два часа забрать посылку', WED, '2025-03-12 16:00', 'Забрать посылку'],
  ['через 3 дня в 10 созвон', WED, '2025-03-15 10:00', 'Созвон'],
  ['через 2 часа в 10 созвон', WED, '2025-03-12 16:00', 'В 10 созвон'],
  ['через две недели отпуск', WED, '2025-03-26', 'Отпуск'],
  ['через сорок пять минут выйти', WED, '2025-03-12 14:45', 'Выйти'],
  ['через полчаса чай', WED, '2025-03-12 14:30', 'Чай'],
  ['через пол часа чай', WED, '2025-03-12 14:30', 'Чай'],
  ['через час обед', WED, '2025-03-12 15:00', 'Обед'],
  ['через неделю отчёт', WED, '2025-03-19', 'Отчёт'],
  ['через месяц', JAN31, '2025-03-03', 'Через месяц'],
  // Counts beyond the dates a Date can hold are no dates
  ['через 1000000000 дней', WED, null, 'Через 1000000000 дней'],
  ['через 9999999 месяцев', WED, null, 'Через 9999999 месяцев'],
  ['in 99999999999999 minutes', WED, null, 'In 99999999999999 minutes'],
  // Russian: times of day
  ['Позвонить маме в 10', WED, null, 'Позвонить маме в 10'],
  ['в 10 позвонить маме', WED, '2025-03-13 10:00', 'Позвонить маме'],
  ['в 3 созвон', WED, '2025-03-12 15:00', 'Созвон'],
  ['в 7 пробежка', WED, '2025-03-13 07:00', 'Пробежка'],
  ['в 5:30 встать', WED, '2025-03-12 17:30', 'Встать'],
  ['в 10.30 созвон', WED, '2025-03-13 10:30', 'Созвон'],
  ['в 12.03 созвон', WED, '2025-03-13 12:03', 'Созвон'],
  ['к 9 утра на работу', WED, '2025-03-13 09:00', 'На работу'],
  ['в 12 ночи', WED, '2025-03-13 00:00', 'В 12 ночи'],
  ['в два часа дня', WED, '2025-03-13 14:00', 'В два часа дня'],
  ['напомни мне купить хлеб в 7 вечера', WED, '2025-03-12 19:00', 'Купить хлеб'],
  ['сегодня в 8', WED, '2025-03-12 20:00', 'Сегодня в 8'],
  ['сегодня в 12', WED, '2025-03-13 00:00', 'Сегодня в 12'],
  ['сегодня в 9 утра', WED, '2025-03-12 09:00', 'Сегодня в 9 утра'],
  ['послезавтра в 9 вечера кино', WED, '2025-03-14 21:00', 'Кино'],
  ['в 10 30 позвонить', WED, '2025-03-13 10:30', 'Позвонить'],
  ['— завтра в 9 — созвон —', WED, '2025-03-13 09:00', 'Созвон'],
  ['в полдень обед', WED, '2025-03-13 12:00', 'Обед'],
  ['завтра в полдень обед', WED, '2025-03-13 12:00', 'Обед'],
  ['сегодня к полуночи', WED, '2025-03-12', 'К полуночи'],
  ['завтра в полночь', WED, '2025-03-13 00:00', 'Завтра в полночь'],
  // Russian: counts and impossible times are no times
  ['в 3 раза больше', WED, null, 'В 3 раза больше'],
  ['в 10 минут', WED, null, 'В 10 минут'],
  ['в 3 раза быстрее, в 10 созвон', WED, null, 'В 3 раза быстрее, в 10 созвон'],
  ['в 10 30 рублей', WED, null, 'В 10 30 рублей'],
  ['в 25:00', WED, null, 'В 25:00'],
  ['к двум', WED, null, 'К двум'],
  ['в половине пятого', WED, null, 'В половине пятого'],
  // Russian: days
  ['Завтра утром пробежка', WED, '2025-03-13', 'Утром пробежка'],
  ['в пятницу', WED, '2025-03-14', 'В пятницу'],
  ['в следующую пятницу', WED, '2025-03-21', 'В следующую пятницу'],
  ['в среду', WED, '2025-03-19', 'В среду'],
  ['в следующую среду', WED, '2025-03-19', 'В следующую среду'],
  ['во вторник сдать', WED, '2025-03-18', 'Сдать'],
  ['в следующий понедельник', SUN, '2025-03-17', 'В следующий понедельник'],
  ['в воскресенье', SUN, '2025-03-23', 'В воскресенье'],
  ['5 марта день рождения', WED, '2026-03-05', 'День рождения'],
  ['15 марта день рождения', WED, '2025-03-15', 'День рождения'],
  ['1 мая 2027 года переезд', WED, '2027-05-01', 'Переезд'],
  ['29 февраля', WED, null, '29 февраля'],
  ['31 апреля', WED, null, '31 апреля'],
  ['31 апреля или 5 мая', WED, null, '31 апреля или 5 мая'],
  ['29 февраля', LEAP_BEFORE, '2024-02-29', '29 февраля'],
  ['29 февраля', LEAP_AFTER, null, '29 февраля'],
  // Numeric dates, day first
  ['созвон 12.05', WED, '2025-05-12', 'Созвон'],
  ['1.04 сдать отчёт', WED, '2025-04-01', 'Сдать отчёт'],
  ['3/4', WED, '2025-04-03', '3/4'],
  ['12.03.2025 отчёт', WED, '2025-03-12', 'Отчёт'],
  ['1.3 отчёт', WED, '2026-03-01', 'Отчёт'],
  ['31.4 отчёт', WED, null, '31.4 отчёт'],
  ['5.13 отчёт', WED, null, '5.13 отчёт'],
  ['1.04.26 сдать', WED, '2026-04-01', 'Сдать'],
  // English
  ['tomorrow at 3pm call the bank', WED, '2025-03-13 15:00', 'Call the bank'],
  ['remind me to call the bank at 5', WED, null, 'Call the bank at 5'],
  ['at 7', WED, '2025-03-13 07:00', 'At 7'],
  ['at 7 pm', WED, '2025-03-12 19:00', 'At 7 pm'],
  ['at 5 p.m. call', WED, '2025-03-12 17:00', 'Call'],
  ['at three thirty call', WED, '2025-03-12 15:30', 'Call'],
  ['at ten forty-five call', WED, '2025-03-13 10:45', 'Call'],
  ['call at three', WED, null, 'Call at three'],
  ['5pm call', WED, '2025-03-12 17:00', 'Call'],
  ['at noon', WED, '2025-03-13 12:00', 'At noon'],
  ['tomorrow at noon lunch', WED, '2025-03-13 12:00', 'Lunch'],
  ['at midnight', WED, '2025-03-13 00:00', 'At midnight'],
  ['today at 9', WED, '2025-03-12 21:00', 'Today at 9'],
  ['in half an hour tea', WED, '2025-03-12 14:30', 'Tea'],
  ['in an hour', WED, '2025-03-12 15:00', 'In an hour'],
  ['in 20 minutes leave', WED, '2025-03-12 14:20', 'Leave'],
  ['in three days', WED, '2025-03-15', 'In three days'],
  ['in two weeks holiday', WED, '2025-03-26', 'Holiday'],
  ['next friday lunch', WED, '2025-03-21', 'Lunch'],
  ['on monday', WED, '2025-03-17', 'On monday'],
  ['next sunday', WED, '2025-03-23', 'Next sunday'],
  ['next monday', SUN, '2025-03-17', 'Next monday'],
  ['March 15, 2026 conference', WED, '2026-03-15', 'Conference'],
  ['Mar 5 dentist', WED, '2026-03-05', 'Dentist'],
  ['15 March birthday', WED, '2025-03-15', 'Birthday'],
  ['3rd of April report', WED, '2025-04-03', 'Report'],
  ['sept 1 school', WED, '2025-09-01', 'School'],
  ['the day after tomorrow at 10:30', WED, '2025-03-14 10:30', 'The day after tomorrow at 10:30'],
  ['buy milk', WED, null, 'Buy milk'],
  // Wall-clock arithmetic across the change to summer time
  ['через 3 дня в 10 созвон', DST_FRI, '2025-03-31 10:00', 'Созвон'],
  ['через неделю', DST_FRI, '2025-04-04', 'Через неделю'],
  ['завтра в 9', DST_SAT, '2025-03-30 09:00', 'Завтра в 9'],
];

const pad = (n) => String(n).padStart(2, '0');

function show(start, allDay) {
  if (!start) return null;
  const day = `${start.getFullYear()}-${pad(start.getMonth() + 1)}-${pad(start.getDate())}`;
  return allDay ? day : `${day} ${pad(start.getHours())}:${pad(start.getMinutes())}`;
}

function query(link) {
  assert.ok(link.startsWith(BASE), link);
  return new URLSearchParams(link.slice(BASE.length));
}

test('the zone of the tests is in force', () => {
  assert.equal(new Date(2025, 2, 12).getTimezoneOffset(), -60);
  assert.equal(new Date(2025, 3, 1).getTimezoneOffset(), -120);
});

test('dates, times and titles of notes, and the dates of their links', async (t) => {
  for (const [text, now, want, title] of CASES) {
    const label = `${JSON.stringify(text)} at ${now.toISOString()}`;
    await t.test(label, () => check(text, now, want, title, label));
  }
});

function check(text, now, want, title, label) {
  const p = NoteDate.parse(text, now);
  assert.equal(show(p.start, p.allDay), want, label);
  assert.equal(p.allDay, want !== null && want.length === 10, label);
  if (p.start) assert.equal(p.start.getSeconds() + p.start.getMilliseconds(), 0, label);
  assert.equal(p.title, title, label);

  const q = query(NoteDate.calendarUrl(p, text, ZONE));
  assert.equal(q.get('text'), title, label);
  assert.equal(q.get('details'), text, label);
  assert.equal(q.get('ctz'), ZONE, label);
  if (want === null) {
    assert.equal(q.has('dates'), false, label);
  } else {
    const first = want.replace(/[-:]/g, '').replace(' ', 'T') + (want.length === 10 ? '' : '00');
    assert.ok(q.get('dates').startsWith(first + '/'), `${label}: ${q.get('dates')}`);
  }
}

test('the link of a timed note: fields in order, half an hour long, zone encoded', () => {
  const text = 'tomorrow at 3pm call the bank';
  assert.equal(NoteDate.calendarUrl(NoteDate.parse(text, WED), text, 'Europe/Berlin'),
    BASE + 'action=TEMPLATE&text=Call%20the%20bank&details=tomorrow%20at%203pm%20call%20the%20bank' +
    '&dates=20250313T150000/20250313T153000&ctz=Europe%2FBerlin');
});

test('the link of a whole day spans to the next day; a half hour may run past midnight', () => {
  const text = '15 March birthday';
  assert.equal(NoteDate.calendarUrl(NoteDate.parse(text, WED), text, ''),
    BASE + 'action=TEMPLATE&text=Birthday&details=15%20March%20birthday&dates=20250315/20250316');

  const late = 'завтра в 23:45 поезд';
  assert.equal(query(NoteDate.calendarUrl(NoteDate.parse(late, WED), late, '')).get('dates'),
    '20250313T234500/20250314T001500');

  const endOfMonth = '31 марта отчёт';
  assert.equal(query(NoteDate.calendarUrl(NoteDate.parse(endOfMonth, WED), endOfMonth, '')).get('dates'),
    '20250331/20250401');
});

test('a note without a date still gives a link, without dates, and without a zone when none is given', () => {
  assert.equal(NoteDate.calendarUrl(NoteDate.parse('buy milk', WED), 'buy milk', ''),
    BASE + 'action=TEMPLATE&text=Buy%20milk&details=buy%20milk');
  assert.equal(NoteDate.calendarUrl(NoteDate.parse('buy milk', WED), 'buy milk', 'America/New_York'),
    BASE + 'action=TEMPLATE&text=Buy%20milk&details=buy%20milk&ctz=America%2FNew_York');
});

test('encoding keeps only the unreserved marks and writes upper-case hex', () => {
  const text = "a/b:c?d&e=f #g+h (i)!*~'_-.";
  const link = NoteDate.calendarUrl(NoteDate.parse(text, WED), text, '');
  assert.equal(link.split('&details=')[1],
    "a%2Fb%3Ac%3Fd%26e%3Df%20%23g%2Bh%20(i)!*~'_-.");
  const ru = 'Ёлка';
  assert.equal(NoteDate.calendarUrl(NoteDate.parse(ru, WED), ru, '').split('&details=')[1], '%D0%81%D0%BB%D0%BA%D0%B0');
});

test('long notes: details cut to 500 characters with an ellipsis, titles to 100', () => {
  const exact = 'x'.repeat(500);
  assert.equal(query(NoteDate.calendarUrl(NoteDate.parse(exact, WED), exact, '')).get('details'), exact);

  const long = 'x'.repeat(501);
  const link = NoteDate.calendarUrl(NoteDate.parse(long, WED), long, '');
  assert.ok(link.includes('&details=' + 'x'.repeat(500) + '%E2%80%A6'), link.slice(0, 80));
  assert.equal(NoteDate.parse(long, WED).title, 'X' + 'x'.repeat(99));

  // Characters outside the basic plane are never cut in half.
  const emoji = '😀'.repeat(501);
  const p = NoteDate.parse(emoji, WED);
  assert.equal(Array.from(p.title).length, 100);
  assert.equal(p.title, '😀'.repeat(100));
  const details = query(NoteDate.calendarUrl(p, emoji, '')).get('details');
  assert.equal(details, '😀'.repeat(500) + '…');
});

// Tidying a title must stay linear in the length of the note: the date line is recomputed
// at every keystroke. The parse runs in a worker so that a stall fails the test instead of
// holding it; the limit only tells a stall apart, it measures nothing.
function titleInWorker(text, ms) {
  return new Promise((ok, fail) => {
    const worker = new Worker(
      "const { parentPort, workerData: w } = require('node:worker_threads');" +
      'parentPort.postMessage(require(w.module).parse(w.text, new Date(w.now)).title);',
      { eval: true, workerData: { module: require.resolve('../ui/notes-date.js'), text, now: WED.getTime() } });
    const timer = setTimeout(() => {
      worker.terminate();
      fail(new Error(`no title within ${ms} ms`));
    }, ms);
    worker.once('message', (title) => {
      clearTimeout(timer);
      worker.terminate();
      ok(title);
    });
    worker.once('error', (e) => {
      clearTimeout(timer);
      fail(e);
    });
  });
}

test('a long run of marks inside a note is tidied in one pass', async () => {
  assert.equal(await titleInWorker('a' + '-'.repeat(300000) + 'b', 10000), 'A' + '-'.repeat(99));
  assert.equal(await titleInWorker('x' + ', '.repeat(150000) + '!', 10000), 'X' + ','.repeat(99));
  assert.equal(await titleInWorker('завтра купить хлеб' + ' —,'.repeat(100000), 10000), 'Купить хлеб');
});

test('text that is not well-formed still gives a link', () => {
  const broken = 'звонок \uD83D завтра';
  const p = NoteDate.parse(broken, WED);
  assert.equal(show(p.start, p.allDay), '2025-03-13');
  const link = NoteDate.calendarUrl(p, broken, '');
  assert.ok(link.includes('%EF%BF%BD'), link);
});

test('any value is taken as text; the title keeps the note\'s own letters', () => {
  assert.deepEqual(NoteDate.parse(null, WED), { start: null, allDay: false, title: '' });
  assert.equal(NoteDate.parse(42, WED).title, '42');
  assert.equal(NoteDate.parse('ЗАВТРА позвонить Ёжику', WED).title, 'Позвонить Ёжику');
  assert.equal(NoteDate.parse('Встреча ЗАВТРА в 10, потом обед!', WED).title, 'Встреча, потом обед!');
  // A letter whose lower case is longer must not shift the positions of what was found.
  assert.equal(NoteDate.parse('İstanbul завтра рейс', WED).title, 'İstanbul рейс');
});

test('the module exports its object and sets no global', () => {
  assert.deepEqual(Object.keys(NoteDate).sort(), ['calendarUrl', 'parse']);
  assert.equal(globalThis.NoteDate, undefined);
});
