// Finds a date and a time of day in the text of a note (Russian and English)
// and builds the calendar's new-event link from it. Pure computation: the
// caller passes the current time, and every date is in local time.
(function (root) {
  'use strict';

  // ---- word tables (lower case, "е" in place of "ё") ----

  const RU_HOURS = {
    'час': 1, 'часу': 1, 'один': 1, 'одного': 1,
    'два': 2, 'двух': 2, 'три': 3, 'трех': 3, 'четыре': 4, 'четырех': 4,
    'пять': 5, 'пяти': 5, 'шесть': 6, 'шести': 6, 'семь': 7, 'семи': 7,
    'восемь': 8, 'восьми': 8, 'девять': 9, 'девяти': 9, 'десять': 10, 'десяти': 10,
    'одиннадцать': 11, 'одиннадцати': 11, 'двенадцать': 12, 'двенадцати': 12,
    'тринадцать': 13, 'тринадцати': 13, 'четырнадцать': 14, 'четырнадцати': 14,
    'пятнадцать': 15, 'пятнадцати': 15, 'шестнадцать': 16, 'шестнадцати': 16,
    'семнадцать': 17, 'семнадцати': 17, 'восемнадцать': 18, 'восемнадцати': 18,
    'девятнадцать': 19, 'девятнадцати': 19, 'двадцать': 20, 'двадцати': 20,
    'двадцать один': 21, 'двадцать два': 22, 'двадцать три': 23,
  };

  const RU_MINUTES = {
    'пять': 5, 'десять': 10, 'пятнадцать': 15, 'двадцать': 20, 'двадцать пять': 25,
    'тридцать': 30, 'тридцать пять': 35, 'сорок': 40, 'сорок пять': 45,
    'пятьдесят': 50, 'пятьдесят пять': 55,
  };

  const RU_COUNT = Object.assign({ 'одну': 1, 'две': 2 }, RU_MINUTES, {
    'один': 1, 'два': 2, 'три': 3, 'четыре': 4, 'шесть': 6, 'семь': 7, 'восемь': 8, 'девять': 9,
  });

  const RU_MONTHS = ['января', 'февраля', 'марта', 'апреля', 'мая', 'июня', 'июля',
    'августа', 'сентября', 'октября', 'ноября', 'декабря'];

  // Accusative weekdays, Sunday first (getDay() numbering).
  const RU_DAYS = ['воскресенье', 'понедельник', 'вторник', 'среду', 'четверг', 'пятницу', 'субботу'];

  const RU_PART = { 'утра': 'am', 'дня': 'pm', 'вечера': 'pm', 'ночи': 'night' };

  const EN_NUM = {
    'one': 1, 'two': 2, 'three': 3, 'four': 4, 'five': 5, 'six': 6, 'seven': 7,
    'eight': 8, 'nine': 9, 'ten': 10, 'eleven': 11, 'twelve': 12,
  };
  const EN_MIN = { 'fifteen': 15, 'thirty': 30, 'forty five': 45, 'forty-five': 45 };

  const EN_MONTH = 'jan(?:uary)?|feb(?:ruary)?|mar(?:ch)?|apr(?:il)?|may|june?|july?|aug(?:ust)?|' +
    'sep(?:t(?:ember)?)?|oct(?:ober)?|nov(?:ember)?|dec(?:ember)?';
  const EN_MONTHS = ['jan', 'feb', 'mar', 'apr', 'may', 'jun', 'jul', 'aug', 'sep', 'oct', 'nov', 'dec'];
  const EN_DAYS = ['sun', 'mon', 'tue', 'wed', 'thu', 'fri', 'sat'];

  // Counted nouns: "в 3 раза", "в 5 домах" are counts, not times.
  const NOT_TIME = ['раз', 'этап', 'штук', 'дом', 'магазин', 'комнат', 'метр', 'месяц', 'год', 'лет',
    'класс', 'минут', 'секунд', 'недел', 'дн', 'ден', 'человек', 'пункт', 'пик', 'случа', 'кв',
    'тонн', 'рубл', 'дирхам', 'доллар', 'ряд', 'слой', 'цвет'];

  // ---- pattern helpers ----

  // Not preceded / not followed by a letter or a digit.
  const B = '(?<![\\p{L}0-9])';
  const E = '(?![\\p{L}0-9])';

  // Alternation of table words, longer first, a space inside a word matching any white space.
  function alt(words) {
    return words.slice().sort((a, b) => b.length - a.length)
      .map((w) => w.replace(/ /g, '\\s+')).join('|');
  }

  function word(m) {
    return m.replace(/\s+/g, ' ');
  }

  function re(body) {
    return new RegExp(B + '(?:' + body + ')' + E, 'u');
  }

  const HOURS_ALT = alt(Object.keys(RU_HOURS));
  const MINUTES_ALT = alt(Object.keys(RU_MINUTES));
  const COUNT_ALT = alt(Object.keys(RU_COUNT));
  const PART_ALT = alt(Object.keys(RU_PART));
  const EN_NUM_ALT = alt(Object.keys(EN_NUM));
  const EN_MIN_ALT = alt(Object.keys(EN_MIN));
  const HOUR_WORD = '(?:часов|часа|час)';

  const P = {
    ruIn: re('через\\s+(?:(полчаса|пол\\s+часа)|(час|день|неделю|месяц)|(\\d+|' + COUNT_ALT + ')\\s+' +
      '(минут[уы]?|час(?:а|ов)?|дн(?:я|ей)|день|недел[юиь]|месяц(?:а|ев)?))'),
    enIn: re('in\\s+(?:(half\\s+an\\s+hour)|(a|an|\\d+|' + EN_NUM_ALT + ')\\s+' +
      '(minutes?|mins?|hours?|days?|weeks?))'),
    ruDay: re('(послезавтра|завтра|сегодня)'),
    enDay: re('(?:the\\s+)?(day\\s+after\\s+tomorrow|tomorrow|today)'),
    ruWeekday: re('(?:в|во)\\s+(?:(следующ\\p{L}*)\\s+)?(' + alt(RU_DAYS) + ')'),
    enWeekday: re('(on|next)\\s+(mon|tue|wed|thu|fri|sat|sun)\\p{L}*'),
    ruDayMonth: re('(\\d{1,2})\\s+(' + alt(RU_MONTHS) + ')(?:\\s+(\\d{4}))?(?:\\s+года)?'),
    enDayMonth: re('(?:on\\s+)?(\\d{1,2})(?:st|nd|rd|th)?\\s+(?:of\\s+)?(' + EN_MONTH + ')(?:\\s+(\\d{4}))?'),
    enMonthDay: re('(?:on\\s+)?(' + EN_MONTH + ')\\s+(\\d{1,2})(?:st|nd|rd|th)?(?:,?\\s+(\\d{4}))?'),
    ruNoon: re('(?:в|к)\\s+(полдень|полночь)'),
    enNoon: re('at\\s+(noon|midnight)'),
    ruDigits: re('(?:в|к)\\s+(\\d{1,2})(?:[:.](\\d{2}))?(?:\\s*' + HOUR_WORD + ')?(?:\\s+(\\d{2}))?' +
      '(?:\\s*(' + PART_ALT + '))?'),
    ruWords: re('(?:в|к)\\s+(' + HOURS_ALT + ')(?:\\s+(' + MINUTES_ALT + '))?(?:\\s+' + HOUR_WORD + ')?' +
      '(?:\\s+(' + PART_ALT + '))?'),
    enAt: re('at\\s+(\\d{1,2})(?::(\\d{2}))?\\s*(?:([ap])\\.?m\\.?)?'),
    enAmPm: re('(\\d{1,2})(?::(\\d{2}))?\\s*(am|pm)'),
    enAtWords: re('at\\s+(' + EN_NUM_ALT + ')(?:\\s+(' + EN_MIN_ALT + '))?'),
    numeric: re('(\\d{1,2})[./](\\d{1,2})(?:[./](\\d{2,4}))?'),
  };

  const NOT_TIME_RE = new RegExp('^\\s*(?:' + NOT_TIME.join('|') + ')', 'u');

  // ---- date helpers (local wall-clock arithmetic, safe across daylight-saving changes) ----

  function dayOf(d) {
    return new Date(d.getFullYear(), d.getMonth(), d.getDate());
  }

  function addDays(d, n) {
    return new Date(d.getFullYear(), d.getMonth(), d.getDate() + n,
      d.getHours(), d.getMinutes(), d.getSeconds(), d.getMilliseconds());
  }

  function sameDay(a, b) {
    return a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();
  }

  function count(s) {
    if (/^\d+$/.test(s)) return parseInt(s, 10);
    const w = word(s);
    if (Object.prototype.hasOwnProperty.call(RU_COUNT, w)) return RU_COUNT[w];
    if (Object.prototype.hasOwnProperty.call(EN_NUM, w)) return EN_NUM[w];
    return 1;
  }

  // 12-hour speech to a 24-hour clock; "в три" without a day part means 15:00.
  function clockHour(hour, part) {
    if (part === 'pm') return hour < 12 ? hour + 12 : hour;
    if (part === 'am' || part === 'night') return hour === 12 ? 0 : hour;
    return hour >= 1 && hour <= 6 ? hour + 12 : hour;
  }

  // Weekdays 0 = Sunday … 6 = Saturday; the same weekday means a week ahead.
  function nextWeekday(now, target, isNext) {
    const today = now.getDay();
    let diff = (target - today + 7) % 7;
    if (diff === 0) diff = 7;
    // "next friday" said early in the week skips this week's Friday.
    if (isNext && (today + 6) % 7 + diff <= 6) diff += 7;
    return addDays(dayOf(now), diff);
  }

  // Month 0 to 11; null for a day the month lacks.
  function dayMonth(now, day, month, year) {
    if (!(day >= 1 && day <= 31) || !(month >= 0 && month <= 11)) return null;
    const given = year !== undefined && year !== null;
    const y = given ? (year < 100 ? year + 2000 : year) : now.getFullYear();
    const build = (yy) => {
      const d = new Date(yy, month, day);
      return d.getMonth() === month ? d : null;
    };
    let d = build(y);
    if (!d) return null;
    if (!given && d < dayOf(now)) {
      // A day that next year lacks (29 February) gives no date rather than 1 March.
      d = build(y + 1);
    }
    return d;
  }

  // ---- title ----

  // A trailing "!" or "?" stays. Cut by a scan from the end: a pattern anchored only at the
  // end would be retried from every character of a long run inside the text.
  const TRAILING_MARK = /[,.;:\-–—\s]/u;
  function trimTrailingMarks(s) {
    let end = s.length;
    while (end > 0 && TRAILING_MARK.test(s[end - 1])) end--;
    return s.slice(0, end);
  }

  function cleanTitle(text, spans) {
    let out = '';
    let at = 0;
    for (const [s, e] of spans.slice().sort((a, b) => a[0] - b[0])) {
      out += text.slice(at, s) + ' ';
      at = e;
    }
    out += text.slice(at);
    out = out.replace(/\s+/gu, ' ').replace(/\s+([,.!?;:])/gu, '$1').trim();
    out = trimTrailingMarks(out.replace(/^[,.;:!?\-–—\s]+/u, ''));
    out = out.replace(/^(напомни(ть)?(\s+мне)?|remind\s+me(\s+to)?)\s+/iu, '');
    if (!out) out = text.trim();
    const chars = Array.from(out);
    if (chars.length) chars[0] = chars[0].toUpperCase();
    return Array.from(chars.join('')).slice(0, 100).join('');
  }

  // Lower case character by character, so that positions stay those of the text.
  function working(text) {
    let out = '';
    for (const c of text) {
      const l = c.toLowerCase();
      out += l.length === c.length ? l : c;
    }
    return out.replace(/ё/g, 'е');
  }

  // ---- parse ----

  function parse(text, now) {
    const src = text === null || text === undefined ? '' : String(text);
    now = new Date(now);
    const today = dayOf(now);
    let work = working(src);
    const spans = [];
    let date = null;
    let exact = null;
    let time = null;

    // First match only; a handler returning false rejects it and nothing changes.
    function take(pattern, handler) {
      const m = pattern.exec(work);
      if (!m || handler(m) === false) return false;
      const end = m.index + m[0].length;
      spans.push([m.index, end]);
      work = work.slice(0, m.index) + ' '.repeat(m[0].length) + work.slice(end);
      return true;
    }

    // False when the count runs past the dates a Date can hold ("через 1000000000 дней").
    function unit(u, n) {
      let d;
      let precise = true;
      if (u.startsWith('минут') || u.startsWith('min')) d = new Date(now.getTime() + n * 60000);
      else if (u.startsWith('час') || u.startsWith('hour')) d = new Date(now.getTime() + n * 3600000);
      else {
        precise = false;
        if (u.startsWith('нед') || u.startsWith('week')) d = addDays(today, 7 * n);
        else if (u.startsWith('месяц')) d = new Date(today.getFullYear(), today.getMonth() + n, today.getDate());
        else d = addDays(today, n);
      }
      if (Number.isNaN(d.getTime())) return false;
      if (precise) exact = d;
      else date = d;
      return true;
    }

    const opensPhrase = (m) => /^\s*$/u.test(work.slice(0, m.index));
    const allowed = (m, strong) => strong || date !== null || opensPhrase(m);
    const countFollows = (m) => NOT_TIME_RE.test(work.slice(m.index + m[0].length));

    function setTime(hour, minutes, part) {
      if (hour > 23 || minutes > 59) return false;
      time = { hour: clockHour(hour, part), minutes, part };
      return true;
    }

    // Relative spans.
    take(P.ruIn, (m) => {
      if (m[1]) return unit('минут', 30);
      if (m[2]) return unit(m[2], 1);
      return unit(m[4], count(m[3]));
    }) ||
    take(P.enIn, (m) => {
      if (m[1]) return unit('min', 30);
      return unit(m[3], count(m[2]));
    });

    // The day.
    if (!date && !exact) {
      const rel = { 'послезавтра': 2, 'завтра': 1, 'сегодня': 0 };
      take(P.ruDay, (m) => { date = addDays(today, rel[m[1]]); }) ||
      take(P.enDay, (m) => {
        const w = word(m[1]);
        date = addDays(today, w === 'tomorrow' ? 1 : w === 'today' ? 0 : 2);
      }) ||
      take(P.ruWeekday, (m) => { date = nextWeekday(now, RU_DAYS.indexOf(m[2]), !!m[1]); }) ||
      take(P.enWeekday, (m) => { date = nextWeekday(now, EN_DAYS.indexOf(m[2]), m[1] === 'next'); }) ||
      take(P.ruDayMonth, (m) => {
        const d = dayMonth(now, +m[1], RU_MONTHS.indexOf(m[2]), m[3] ? +m[3] : null);
        if (!d) return false;
        date = d;
      }) ||
      take(P.enDayMonth, (m) => {
        const d = dayMonth(now, +m[1], EN_MONTHS.indexOf(m[2].slice(0, 3)), m[3] ? +m[3] : null);
        if (!d) return false;
        date = d;
      }) ||
      take(P.enMonthDay, (m) => {
        const d = dayMonth(now, +m[2], EN_MONTHS.indexOf(m[1].slice(0, 3)), m[3] ? +m[3] : null);
        if (!d) return false;
        date = d;
      });
    }

    // The time of day. Noon is 12 pm (12 am would be midnight); both count as having a day part.
    if (!exact) {
      take(P.ruNoon, (m) => (m[1] === 'полдень' ? setTime(12, 0, 'pm') : setTime(0, 0, 'am'))) ||
      take(P.enNoon, (m) => (m[1] === 'noon' ? setTime(12, 0, 'pm') : setTime(0, 0, 'am'))) ||
      take(P.ruDigits, (m) => {
        const strong = m[2] !== undefined || m[4] !== undefined;
        if (!strong && countFollows(m)) return false;
        if (!allowed(m, strong)) return false;
        const minutes = m[2] !== undefined ? +m[2] : m[3] !== undefined ? +m[3] : 0;
        return setTime(+m[1], minutes, m[4] !== undefined ? RU_PART[m[4]] : null);
      }) ||
      take(P.ruWords, (m) => {
        const strong = m[3] !== undefined;
        if (!strong && countFollows(m)) return false;
        if (!allowed(m, strong)) return false;
        const minutes = m[2] !== undefined ? RU_MINUTES[word(m[2])] : 0;
        return setTime(RU_HOURS[word(m[1])], minutes, strong ? RU_PART[m[3]] : null);
      }) ||
      take(P.enAt, (m) => {
        const strong = m[2] !== undefined || m[3] !== undefined;
        if (!allowed(m, strong)) return false;
        const part = m[3] === undefined ? null : m[3] === 'p' ? 'pm' : 'am';
        return setTime(+m[1], m[2] !== undefined ? +m[2] : 0, part);
      }) ||
      take(P.enAmPm, (m) => setTime(+m[1], m[2] !== undefined ? +m[2] : 0, m[3])) ||
      take(P.enAtWords, (m) => {
        if (!allowed(m, false)) return false;
        return setTime(EN_NUM[m[1]], m[2] !== undefined ? EN_MIN[word(m[2])] : 0, null);
      });
    }

    // A numeric date, day first ("3/4" is 3 April).
    if (!date && !exact) {
      take(P.numeric, (m) => {
        const d = dayMonth(now, +m[1], +m[2] - 1, m[3] ? +m[3] : null);
        if (!d) return false;
        date = d;
      });
    }

    let start = null;
    let allDay = false;
    if (exact) {
      start = exact;
    } else if (time) {
      const base = date || today;
      start = new Date(base.getFullYear(), base.getMonth(), base.getDate(), time.hour, time.minutes, 0, 0);
      if (!date) {
        // "в 10 позвонить" said in the evening means tomorrow.
        if (start <= now) start = addDays(start, 1);
      } else if (sameDay(date, now) && time.part === null && start <= now && time.hour <= 12) {
        // "сегодня в 8" said in the evening means 20:00.
        start = new Date(start.getFullYear(), start.getMonth(), start.getDate(), start.getHours() + 12,
          start.getMinutes(), 0, 0);
      }
    } else if (date) {
      start = date;
      allDay = true;
    }

    return { start, allDay, title: cleanTitle(src, spans) };
  }

  // ---- calendar link ----

  const CALENDAR = 'https://calendar.google.com/calendar/render';

  // Lone surrogate halves would make encodeURIComponent throw.
  function wellFormed(s) {
    return s.replace(/[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g, '\uFFFD');
  }

  function enc(s) {
    return encodeURIComponent(wellFormed(String(s)));
  }

  const pad = (n, w) => String(n).padStart(w, '0');
  const ymd = (d) => pad(d.getFullYear(), 4) + pad(d.getMonth() + 1, 2) + pad(d.getDate(), 2);
  const stamp = (d) => ymd(d) + 'T' + pad(d.getHours(), 2) + pad(d.getMinutes(), 2) + '00';

  function calendarUrl(parsed, noteText, timeZone) {
    const p = parsed || {};
    const text = noteText === null || noteText === undefined ? '' : String(noteText);
    const chars = Array.from(text);
    const details = chars.length > 500 ? chars.slice(0, 500).join('') + '…' : text;
    const q = ['action=TEMPLATE', 'text=' + enc(p.title || ''), 'details=' + enc(details)];
    if (p.start) {
      const s = new Date(p.start);
      q.push('dates=' + (p.allDay
        ? ymd(s) + '/' + ymd(addDays(s, 1))
        : stamp(s) + '/' + stamp(new Date(s.getTime() + 30 * 60000))));
    }
    if (timeZone) q.push('ctz=' + enc(timeZone));
    return CALENDAR + '?' + q.join('&');
  }

  const NoteDate = { parse, calendarUrl };

  if (typeof module !== 'undefined' && module.exports) module.exports = NoteDate;
  else root.NoteDate = NoteDate;
})(typeof globalThis !== 'undefined' ? globalThis : this);
