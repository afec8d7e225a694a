// The script of the settings window (index.html) and the tray panel (panel.html).
// The page holds no settings: it draws the state document the native side sends on the
// event "ui" and sends every change at once through the command ui_send; the native side
// answers with a new state, which is drawn whole.
(function () {
  'use strict';

  const own = (o, k) => o != null && typeof o === 'object' && Object.prototype.hasOwnProperty.call(o, k);

  // ---- page state ----

  const VIEW = typeof window.VL_VIEW === 'string' && window.VL_VIEW ? window.VL_VIEW : 'window';
  const app = document.getElementById('app');
  let S = null;
  let section = 'home';
  let shown = '';
  let sureKey = null;
  let sureTimer = 0;
  // sign-in
  let codeDigits = '';
  let emailDraft = '';
  let tryDraft = '';
  let lastStep = '';
  let resendAt = 0;
  let expiresAt = 0;
  // personal dictionary: the add-a-word field
  let wordAdding = false;
  let wordDraft = '';
  let wordWait = null; // {word, count}: a word sent for adding and personalCount at that moment
  let wordNote = '';
  // notes
  let notes = null;
  let noteLabels = [];
  let noteFilter = 'all';
  let noteQuery = '';
  let noteOpen = null;
  let noteDraft = null; // {id, text}: an edit not sent yet
  let noteTimer = 0;
  let noteNaming = false;
  let notesUnreadable = false; // the notes file is there but cannot be read
  let noteNotSaved = false; // the last change asked for did not reach the disk
  // a hotkey being recorded
  let capture = null;
  let captureTimer = 0;

  const SECTIONS = ['home', 'notes', 'general', 'keys', 'correction', 'dictation', 'translate', 'account'];

  // ---- bridge ----

  // Every message waits for the subscription to "ui", so the answer to "ready" cannot be
  // missed; messages leave in the order they were sent.
  const BRIDGE = (function () {
    let subscribed = Promise.resolve();
    const shell = () => window.__VL_SHELL__;
    return {
      postMessage(text) {
        const go = () => shell().invoke('ui_send', { msg: text });
        // The answer comes as an event; a refused call has nothing to tell the page.
        subscribed.then(go, go).catch(() => {});
      },
      addEventListener(kind, handler) {
        // The shell hands each handler the event record {event, payload}.
        subscribed = Promise.resolve(shell().listen('ui', (e) => handler({ data: e && e.payload })));
        subscribed.catch(() => {});
      },
    };
  })();

  function send(msg) {
    BRIDGE.postMessage(JSON.stringify(msg));
  }
  const text = (v) => (v === null || v === undefined ? '' : String(v));
  function set(key, value) {
    send({ op: 'set', key, value: String(value) });
  }
  function act(name, value) {
    send({ op: 'action', name, value: text(value) });
  }
  function noteSend(what, id, value) {
    send({ op: 'note', do: what, id: id || '', value: text(value) });
  }

  // ---- texts: the pages' own, a Russian and an English record of one tree in one order ----

  const I18N = {
    ru: {
      tag: 'диктовка · перевод · раскладка',
      applied: 'изменения применяются сразу',
      nav: {
        home: 'Квимо',
        notes: 'Заметки',
        general: 'Общее',
        keys: 'Клавиши',
        correction: 'Исправление',
        dictation: 'Диктовка',
        translate: 'Перевод',
        account: 'Аккаунт',
      },
      update: {
        store: 'Обновления приходят из Microsoft Store',
        chip: 'Новая версия {v}',
        go: 'Обновить',
        panel: 'Обновить до {v}',
        loading: 'Скачиваю {p} %',
        installing: 'Ставлю — программа перезапустится',
        failed: 'Не скачалось — нет связи с сайтом',
        notInstalled: 'Установка не началась — файл уже скачан',
        checkFailed: 'Не удалось проверить — нет связи с сайтом',
        retry: 'Ещё раз',
        latest: 'Установлена последняя версия',
        available: 'Есть версия {v}',
        check: 'Проверить',
        checkNow: 'Проверить обновления',
        checking: 'Проверяю…',
        news: 'Что нового: {n}',
      },
      home: {
        idle: 'готов к работе',
        uptime: 'работает {t}',
        dictsReady: 'словари готовы',
      },
      keys: {
        voice: 'Голос',
        text: 'Текст',
        undo: 'Исправление и отмена',
        dictate: 'Диктовка в поле',
        note: 'Заметка голосом',
        caps: 'Обычный {caps}',
        translate: 'Перевод',
        proof: 'Умная правка',
        fix: 'Исправить слово',
        undoWord: 'Вернуть слово',
        undoText: 'Вернуть перевод и правку',
        auto: 'Исправление вкл/выкл',
        hold: 'удерживать',
        press: 'нажать',
        tap: 'коротко',
        now: 'сразу',
        title: 'Клавиши',
        lead: 'Щёлкните по комбинации и нажмите новую.',
        change: 'нажмите, чтобы сменить',
        edit: 'Изменить',
        reset: '↺ По умолчанию',
        or: 'или:',
        own: 'своя',
        captureHint: 'нажмите клавиши · Esc — отмена',
        resetAll: 'Вернуть все по умолчанию',
        always: 'Всегда работают',
        alwaysBack: 'сразу после правки — вернуть слово как было',
        alwaysUndo: 'вернуть перевод и умную правку',
        goChange: 'Сменить клавиши →',
        desc: {
          dictate: 'Говорите — текст появится в поле.',
          caps: 'Коротко — обычный {caps}.',
          note: 'Мысль уходит в заметки, а не в поле.',
          translate: 'Выделите текст и нажмите — он заменится переводом.',
          proof: 'Выделенное или всё поле: падежи, запятые, опечатки.',
          fix: 'Слово перед курсором — в другую раскладку.',
          auto: 'Включить или выключить исправление набора.',
        },
        gen: {
          dictate: 'диктовки',
          note: 'заметки',
          translate: 'перевода',
          proof: 'умной правки',
          fix: 'исправления слова',
          auto: 'выключателя исправления',
        },
        check: {
          saved: '✓ сохранено',
          taken: 'уже у {other}',
          noswap: 'уже у {other}; обмен невозможен: для {other} не годится {mine}',
          swap: 'Поменять местами',
          other: 'Другая',
          system: '{what} — её нельзя забрать',
          letter: 'печатает букву — добавьте Ctrl или Alt',
          single: 'нужна одна клавиша, без Ctrl и букв',
          unknown: 'такую клавишу программа не знает',
        },
        sys: {
          copy: 'копирование',
          paste: 'вставка',
          cut: 'вырезание',
          undo: 'отмена действия',
          redo: 'повтор действия',
          select_all: 'выделить всё',
          save: 'сохранение',
          switch: 'переключение окон',
          close: 'закрытие окна',
          start: 'меню «Пуск»',
          task_manager: 'диспетчер задач',
          security: 'экран Windows',
          window_menu: 'меню окна',
          windows: 'клавиша Windows',
          typing: 'нужна для набора',
        },
      },
      notes: {
        title: 'Заметки',
        lead: 'Хранятся только на этом компьютере.',
        export: 'Сохранить в файл',
        search: 'Поиск',
        all: 'Все',
        archive: 'Архив',
        pinned: 'Закреплено',
        today: 'Сегодня',
        yesterday: 'Вчера',
        week: 'На этой неделе',
        older: 'Раньше',
        empty: 'Пока пусто',
        emptyHint: 'Зажмите {key} и скажите мысль — заметка появится здесь.',
        none: 'Ничего не нашлось',
        back: 'Заметки',
        noLabel: 'Без метки',
        newLabel: '+ Новая',
        newLabelHolder: 'Название метки',
        pin: '☆ Закрепить',
        unpin: '★ Закреплено',
        done: 'Готово',
        restore: 'Вернуть',
        copy: 'Копировать',
        copied: 'Скопировано',
        del: 'Удалить',
        voice: 'голосом',
        secs: '{n} сек',
        todayShort: 'сегодня',
        yesterdayShort: 'вчера',
        partial: 'Связь оборвалась, записано не всё.',
        presets: ['Работа', 'Дом', 'Идеи'],
        cal: 'В Google Календарь',
        calOpen: 'Открыть в календаре',
        calAgain: 'Открыть ещё раз',
        calHint: 'Откроется готовое событие, останется нажать «Сохранить».',
        calNoDate: 'Дату не нашёл, укажете её в календаре.',
        allDay: 'весь день',
        tomorrow: 'Завтра',
        doneAria: 'Готово, убрать в архив',
        restoreAria: 'Вернуть из архива',
        pinAria: 'Закрепить',
      },
      general: {
        title: 'Общее',
        lead: 'Язык, тема, запуск и данные.',
        lang: 'Язык интерфейса',
        theme: 'Тема',
        dark: 'Тёмная',
        light: 'Светлая',
        startup: 'Запускать вместе с Windows',
        data: 'Данные',
        dataText: 'Настройки, личный словарь и журналы — в папке',
        openFolder: 'Открыть папку',
        dataHint: 'Только на этом компьютере. В журналах — коды событий, без вашего текста.',
        about: 'Диктовка, перевод и исправление набора в любом окне Windows.',
        site: 'Сайт',
        voiceLog: 'Журнал диктовки',
      },
      correction: {
        level: 'Глубина исправления',
        light: 'Лёгкий',
        medium: 'Средний',
        max: 'Максимальный',
        lightHint: 'Только явные опечатки.',
        mediumHint: 'Одна-две ошибки в слове. Подходит большинству.',
        maxHint: 'Смелее, и короткие слова тоже. Незнакомое слово может замениться — {back} вернёт его.',
        pro: 'Режим «Про»',
        proHint: 'Модель правит падежи, окончания и запятые в законченных предложениях. Предложение уходит на сервер, {undo} вернёт как было.',
        smartEnabled: 'Умная правка по клавише',
        smartHint: 'Падежи, окончания, запятые и любые опечатки — по клавише.',
        smartHow: 'Выделенное или всё поле уходит на сервер по нажатию. {undo} вернёт как было.',
        key: 'Клавиша',
        title: 'Исправление',
        lead: 'Раскладка, опечатки и заглавные — на лету, пока вы печатаете.',
        layout: 'Исправлять раскладку',
        layoutHint: 'ghbdtn → привет. {back} вернёт как было.',
        typos: 'Исправлять опечатки — русский и английский',
        typosHint: '{back} сразу после правки вернёт слово и запомнит его.',
        capital: 'Заглавная в начале предложения',
        skip: 'Где не исправлять',
        skipAdd: 'Добавить окно…',
        skipRemove: 'Убрать',
        skipPickTitle: 'Программа, в которой не исправлять',
        skipPickKind: 'Программы',
        skipHint: 'Пароли и окна администратора не исправляются никогда.',
        dict: 'Личный словарь',
        dictCount: '{n} слов не исправляются',
        dictHint: 'Отменили правку клавишей {back} — слово запоминается.',
        openDict: 'Открыть словарь',
        addWord: 'Добавить слово…',
        addWordPrompt: 'Слово, которое не нужно исправлять',
        addWordSave: 'Добавить',
        addWordOne: 'Одно слово, без пробелов',
        wordAdded: 'Запомнил «{w}»',
        wordKnown: '«{w}» уже в словаре',
      },
      dictation: {
        title: 'Диктовка',
        lead: 'Нажмите клавишу и говорите — текст появляется по мере речи.',
        enabled: 'Диктовка включена',
        enabledHint: 'Текст появляется в том поле, где началась запись.',
        key: 'Клавиша',
        mode: 'Режим',
        ptt: 'Держу, пока говорю',
        toggle: 'Нажал — старт, ещё раз — стоп',
        capsHint: '{caps}: коротко — регистр, удержание — запись.',
        lang: 'Язык речи',
        ru: 'Русский',
        en: 'English',
        auto: 'Определять сам',
        sound: 'Звук',
        soundModern: 'Мягкий сигнал',
        soundWindows: 'Windows Speech',
        soundClick: 'Щелчок',
        soundNone: 'Без звука',
        space: 'Пробел перед текстом',
        how: 'Если что-то пошло не так',
        howText: 'Нажали клавишу или ушли в другое окно во время записи — запись продолжается, итог откроется отдельным окном.',
        state: 'Состояние',
        keyOk: 'клавиша {k} назначена',
        details: 'Подробнее…',
      },
      translate: {
        title: 'Перевод',
        lead: 'Выделите текст и нажмите клавишу — он заменится переводом.',
        enabled: 'Перевод по клавише включён',
        enabledHint: 'Язык оригинала определяется сам.',
        key: 'Клавиша',
        target: 'Переводить на',
        steps: 'Три шага',
        s1: 'Выделите текст. Ничего не выделено — возьмётся всё поле.',
        s2: 'Нажмите клавишу — через секунду-две текст заменится переводом.',
        s3: 'Не то — {undo} вернёт оригинал.',
        limit: 'До 4000 знаков за раз.',
        log: 'В журнале только коды событий, без текста.',
        openLog: 'Открыть журнал',
      },
      account: {
        title: 'Аккаунт',
      },
      panel: {
        settings: 'Настройки',
        layout: 'Раскладка',
        typos: 'Опечатки',
        capital: 'Заглавная',
        voice: 'Диктовка',
        tr: 'Перевод',
      },
      door: {
        welcome: 'К вашим услугам.',
        email: 'Почта',
        noLogin: 'Без входа работают раскладка, опечатки и заглавные.',
        later: 'Войти позже',
        legalA: 'Продолжая, вы принимаете',
        terms: 'условия',
        and: 'и',
        privacy: 'политику конфиденциальности',
        other: 'Другой способ',
        waTitle: 'Вход через WhatsApp',
        waLead: 'Наведите камеру телефона на код и нажмите «Отправить» в WhatsApp.',
        waHere: 'На этом компьютере',
        waOpen: 'Открыть WhatsApp',
        waManual: 'Или код вручную',
        copy: 'Копировать',
        copied: 'Скопировано',
        waSend: 'Отправьте его на номер {n}.',
        waWait: 'Жду ваше сообщение',
        waExpires: 'код действует',
        waBusy: 'Готовлю код…',
        mailTitle: 'Вход по почте',
        mailLead: 'Пришлём шесть цифр. Пароль не нужен.',
        mailLabel: 'Адрес почты',
        mailSend: 'Прислать код',
        otherMail: 'Другая почта',
        codeTitle: 'Введите код из письма',
        codeLead: 'Отправили на {e}. Нет письма — загляните в «Спам».',
        codeAuto: 'Шестая цифра отправит код сама.',
        resendIn: 'Прислать ещё раз через',
        resend: 'Прислать ещё раз',
        doneTitle: 'Velmora работает.',
        readyLead: 'Раскладку и опечатки он уже правит. Ваши клавиши:',
        liveTitle: 'Я живу у часов.',
        liveText: 'Щелчок по значку — панель, правая кнопка — меню.',
        trayLang: 'РУС',
        pinBtn: 'Показывать значок всегда',
        pinOk: 'Значок у часов',
        pinOpen: 'Открыть параметры Windows',
        pinManual: 'Включите Velmora в списке значков панели задач.',
        tryPh: 'Попробуйте здесь: наберите «ghbdtn» и пробел или удерживайте {k} и скажите фразу.',
        doneHint: 'Сменить клавиши можно в разделе «Клавиши».',
        startupHint: 'Чтобы помощник был под рукой сразу после включения компьютера.',
        start: 'Начать',
        err: {
          network: 'Нет связи с сервером. Попробуйте через минуту.',
          wrong_code: 'Неверный код. Осталось попыток: {n}.',
          too_many_attempts: 'Слишком много попыток. Запросите новый код чуть позже.',
          open_failed: 'Не открылось. Отсканируйте QR-код телефоном или отправьте текст вручную.',
          session_expired: 'Код устарел. Запросите новый.',
          bad_email: 'Проверьте адрес почты.',
          mail_failed: 'Письмо не отправилось. Попробуйте ещё раз или войдите через WhatsApp.',
        },
      },
      acc: {
        byDoor: {
          whatsapp: 'Вход через WhatsApp',
          email: 'Вход по почте',
          google: 'Вход через Google',
        },
        exit: 'Выйти',
        sure: 'Точно?',
        outLead: 'Вход нужен для диктовки и перевода.',
        signIn: 'Вход',
        noLogin: 'Работает без входа',
        noLoginText: 'Исправление раскладки, опечатки и заглавная буква.',
        loading: 'Загружаю…',
      },
      common: {
        cancel: 'Отмена',
      },
    },
    en: {
      tag: 'dictation · translation · layout',
      applied: 'changes apply immediately',
      nav: {
        home: 'Kvimo',
        notes: 'Notes',
        general: 'General',
        keys: 'Keys',
        correction: 'Correction',
        dictation: 'Dictation',
        translate: 'Translate',
        account: 'Account',
      },
      update: {
        store: 'Updates come from the Microsoft Store',
        chip: 'New version {v}',
        go: 'Update',
        panel: 'Update to {v}',
        loading: 'Downloading {p} %',
        installing: 'Installing — the app will restart',
        failed: 'Download failed — no connection to the site',
        notInstalled: 'The install did not start — the file is already downloaded',
        checkFailed: 'Could not check — no connection to the site',
        retry: 'Try again',
        latest: 'You have the latest version',
        available: 'Version {v} is out',
        check: 'Check',
        checkNow: 'Check for updates',
        checking: 'Checking…',
        news: 'What is new: {n}',
      },
      home: {
        idle: 'ready',
        uptime: 'running {t}',
        dictsReady: 'dictionaries ready',
      },
      keys: {
        voice: 'Voice',
        text: 'Text',
        undo: 'Correction and undo',
        dictate: 'Dictate into a field',
        note: 'Voice note',
        caps: 'Regular {caps}',
        translate: 'Translate',
        proof: 'Smart fix',
        fix: 'Fix a word',
        undoWord: 'Bring a word back',
        undoText: 'Undo translation or fix',
        auto: 'Correction on/off',
        hold: 'hold',
        press: 'press',
        tap: 'tap',
        now: 'right after',
        title: 'Keys',
        lead: 'Click a combination and press a new one.',
        change: 'click to change',
        edit: 'Change',
        reset: '↺ Default',
        or: 'or:',
        own: 'custom',
        captureHint: 'press the keys · Esc to cancel',
        resetAll: 'Reset all to defaults',
        always: 'Always available',
        alwaysBack: 'right after a fix — bring the word back',
        alwaysUndo: 'undo translation and smart fix',
        goChange: 'Change keys →',
        desc: {
          dictate: 'Speak — the text appears in the field.',
          caps: 'A short tap is a regular {caps}.',
          note: 'The thought goes to notes, not to the field.',
          translate: 'Select text and press — it is replaced with the translation.',
          proof: 'The selection or the whole field: cases, commas, typos.',
          fix: 'The word before the cursor — to the other layout.',
          auto: 'Turn typing correction on or off.',
        },
        gen: {
          dictate: 'dictation',
          note: 'the voice note',
          translate: 'translation',
          proof: 'smart fix',
          fix: 'word fix',
          auto: 'the correction switch',
        },
        check: {
          saved: '✓ saved',
          taken: 'already used by {other}',
          noswap: 'already used by {other}; no swap: {other} cannot take {mine}',
          swap: 'Swap them',
          other: 'Another',
          system: '{what} — it cannot be taken',
          letter: 'types a letter — add Ctrl or Alt',
          single: 'needs one key, without Ctrl or letters',
          unknown: 'the program does not know this key',
        },
        sys: {
          copy: 'copy',
          paste: 'paste',
          cut: 'cut',
          undo: 'undo',
          redo: 'redo',
          select_all: 'select all',
          save: 'save',
          switch: 'window switching',
          close: 'closing a window',
          start: 'the Start menu',
          task_manager: 'Task Manager',
          security: 'the Windows screen',
          window_menu: 'the window menu',
          windows: 'the Windows key',
          typing: 'needed for typing',
        },
      },
      notes: {
        title: 'Notes',
        lead: 'Stored only on this computer.',
        export: 'Save to a file',
        search: 'Search',
        all: 'All',
        archive: 'Archive',
        pinned: 'Pinned',
        today: 'Today',
        yesterday: 'Yesterday',
        week: 'This week',
        older: 'Earlier',
        empty: 'Nothing yet',
        emptyHint: 'Hold {key} and say a thought — the note appears here.',
        none: 'Nothing found',
        back: 'Notes',
        noLabel: 'No label',
        newLabel: '+ New',
        newLabelHolder: 'Label name',
        pin: '☆ Pin',
        unpin: '★ Pinned',
        done: 'Done',
        restore: 'Restore',
        copy: 'Copy',
        copied: 'Copied',
        del: 'Delete',
        voice: 'by voice',
        secs: '{n} s',
        todayShort: 'today',
        yesterdayShort: 'yesterday',
        partial: 'The connection dropped, part of this is missing.',
        presets: ['Work', 'Home', 'Ideas'],
        cal: 'To Google Calendar',
        calOpen: 'Open in Calendar',
        calAgain: 'Open again',
        calHint: 'A ready event opens, just press Save.',
        calNoDate: 'No date found, set it in the calendar.',
        allDay: 'all day',
        tomorrow: 'Tomorrow',
        doneAria: 'Done, move to archive',
        restoreAria: 'Restore from archive',
        pinAria: 'Pin',
      },
      general: {
        title: 'General',
        lead: 'Language, theme, startup and data.',
        lang: 'Interface language',
        theme: 'Theme',
        dark: 'Dark',
        light: 'Light',
        startup: 'Start with Windows',
        data: 'Data',
        dataText: 'Settings, personal dictionary and logs live in',
        openFolder: 'Open folder',
        dataHint: 'Only on this computer. Logs hold event codes, not your text.',
        about: 'Dictation, translation and typing fixes in any Windows window.',
        site: 'Website',
        voiceLog: 'Dictation log',
      },
      correction: {
        level: 'Correction depth',
        light: 'Light',
        medium: 'Medium',
        max: 'Maximum',
        lightHint: 'Obvious typos only.',
        mediumHint: 'One or two slips in a word. Right for most people.',
        maxHint: 'Bolder, short words too. An unknown word may be replaced — {back} brings it back.',
        pro: 'Pro mode',
        proHint: 'A model fixes cases, endings and commas in finished sentences. The sentence goes to the server; {undo} brings it back.',
        smartEnabled: 'Smart fix by a key',
        smartHint: 'Cases, endings, commas and any typos — on a key.',
        smartHow: 'The selection or the whole field goes to the server when you press. {undo} brings it back.',
        key: 'Key',
        title: 'Correction',
        lead: 'Layout, typos and capitals — fixed as you type.',
        layout: 'Fix keyboard layout',
        layoutHint: 'ghbdtn → привет. {back} puts it back.',
        typos: 'Fix typos — Russian and English',
        typosHint: '{back} right after a fix brings the word back and remembers it.',
        capital: 'Capital letter at sentence start',
        skip: 'Where not to fix',
        skipAdd: 'Add window…',
        skipRemove: 'Remove',
        skipPickTitle: 'Program where not to fix',
        skipPickKind: 'Programs',
        skipHint: 'Password fields and admin windows are never fixed.',
        dict: 'Personal dictionary',
        dictCount: '{n} words are never fixed',
        dictHint: 'Undo a fix with {back} and the word is remembered.',
        openDict: 'Open dictionary',
        addWord: 'Add word…',
        addWordPrompt: 'A word that must not be fixed',
        addWordSave: 'Add',
        addWordOne: 'One word, no spaces',
        wordAdded: 'Remembered “{w}”',
        wordKnown: '“{w}” is already in the dictionary',
      },
      dictation: {
        title: 'Dictation',
        lead: 'Press the key and speak — text appears as you talk.',
        enabled: 'Dictation enabled',
        enabledHint: 'Text appears in the field where recording started.',
        key: 'Key',
        mode: 'Mode',
        ptt: 'Hold while speaking',
        toggle: 'Press — start, press — stop',
        capsHint: '{caps}: a tap toggles caps, holding records.',
        lang: 'Speech language',
        ru: 'Russian',
        en: 'English',
        auto: 'Detect',
        sound: 'Sound',
        soundModern: 'Soft chime',
        soundWindows: 'Windows Speech',
        soundClick: 'Click',
        soundNone: 'Silent',
        space: 'Space before text',
        how: 'If something goes wrong',
        howText: 'Pressed a key or switched windows while recording — recording goes on, the result opens in its own window.',
        state: 'Status',
        keyOk: 'key {k} registered',
        details: 'Details…',
      },
      translate: {
        title: 'Translate',
        lead: 'Select text and press the key — it is replaced with the translation.',
        enabled: 'Translate by key enabled',
        enabledHint: 'The source language is detected.',
        key: 'Key',
        target: 'Translate to',
        steps: 'Three steps',
        s1: 'Select text. Nothing selected — the whole field is taken.',
        s2: 'Press the key — in a second or two the text is replaced.',
        s3: 'Not right — {undo} brings the original back.',
        limit: 'Up to 4000 characters at once.',
        log: 'The log holds event codes only, no text.',
        openLog: 'Open log',
      },
      account: {
        title: 'Account',
      },
      panel: {
        settings: 'Settings',
        layout: 'Layout',
        typos: 'Typos',
        capital: 'Capital',
        voice: 'Dictation',
        tr: 'Translate',
      },
      door: {
        welcome: 'At your service.',
        email: 'E-mail',
        noLogin: 'Without signing in: layout, typos and capitals.',
        later: 'Sign in later',
        legalA: 'By continuing you accept the',
        terms: 'terms',
        and: 'and the',
        privacy: 'privacy policy',
        other: 'Another way',
        waTitle: 'Sign in with WhatsApp',
        waLead: 'Point your phone camera at the code and tap Send in WhatsApp.',
        waHere: 'On this computer',
        waOpen: 'Open WhatsApp',
        waManual: 'Or the code by hand',
        copy: 'Copy',
        copied: 'Copied',
        waSend: 'Send it to {n}.',
        waWait: 'Waiting for your message',
        waExpires: 'code works for',
        waBusy: 'Preparing the code…',
        mailTitle: 'Sign in with e-mail',
        mailLead: 'We will send six digits. No password needed.',
        mailLabel: 'E-mail address',
        mailSend: 'Send the code',
        otherMail: 'Another address',
        codeTitle: 'Enter the code from the e-mail',
        codeLead: 'Sent to {e}. Nothing there? Check spam.',
        codeAuto: 'The sixth digit sends the code by itself.',
        resendIn: 'Send again in',
        resend: 'Send again',
        doneTitle: 'Velmora is running.',
        readyLead: 'It already fixes layout and typos. Your keys:',
        liveTitle: 'I live by the clock.',
        liveText: 'Click the icon for the panel, right-click for the menu.',
        trayLang: 'ENG',
        pinBtn: 'Always show the icon',
        pinOk: 'Icon by the clock',
        pinOpen: 'Open Windows settings',
        pinManual: 'Turn Velmora on in the taskbar icons list.',
        tryPh: 'Try it here: type “ghbdtn” and a space, or hold {k} and say a phrase.',
        doneHint: 'Keys can be changed in the Keys section.',
        startupHint: 'So the helper is ready as soon as the computer starts.',
        start: 'Start',
        err: {
          network: 'No connection to the server. Try again in a minute.',
          wrong_code: 'Wrong code. Attempts left: {n}.',
          too_many_attempts: 'Too many attempts. Ask for a new code a little later.',
          open_failed: 'Could not open it. Scan the QR code with your phone or send the text by hand.',
          session_expired: 'The code has expired. Ask for a new one.',
          bad_email: 'Please check the address.',
          mail_failed: 'The e-mail did not go out. Try again or sign in with WhatsApp.',
        },
      },
      acc: {
        byDoor: {
          whatsapp: 'Signed in with WhatsApp',
          email: 'Signed in with e-mail',
          google: 'Signed in with Google',
        },
        exit: 'Sign out',
        sure: 'Sure?',
        outLead: 'Sign in to use dictation and translation.',
        signIn: 'Sign in',
        noLogin: 'Works without signing in',
        noLoginText: 'Layout fixing, typos and capital letters.',
        loading: 'Loading…',
      },
      common: {
        cancel: 'Cancel',
      },
    },
  };

  // ---- texts ----

  function L() {
    const lang = S && S.lang;
    return typeof lang === 'string' && own(I18N, lang) ? I18N[lang] : I18N.ru;
  }

  // Own properties only: a key made from outside text ("door.err.constructor") must come
  // out as a missing key, never as something inherited.
  function t(path, vars) {
    let node = L();
    for (const name of String(path).split('.')) {
      if (!own(node, name)) return String(path);
      node = node[name];
    }
    if (typeof node !== 'string') return node;
    const fixed = (S && S.keys && S.keys.fixed) || {};
    return node.replace(/\{(\w+)\}/g, (whole, name) => {
      if (own(vars, name) && vars[name] !== undefined && vars[name] !== null) return String(vars[name]);
      if (name === 'back') return text(own(fixed, 'undoWord') ? fixed.undoWord : '');
      if (name === 'undo') return text(own(fixed, 'undoText') ? fixed.undoText : '');
      if (name === 'caps') return text(own(fixed, 'caps') ? fixed.caps : '');
      return whole;
    });
  }

  function has(feature) {
    if (!S || !S.features || typeof S.features !== 'object') return true;
    return own(S.features, feature) && !!S.features[feature];
  }

  const ESC = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };
  function esc(v) {
    return text(v).replace(/[&<>"']/g, (c) => ESC[c]);
  }

  // ---- hotkeys: labels and bindings come only from the state ----

  const KEY_TEXT = {
    dictate: 'dictate', note: 'note', translate: 'translate',
    proofread: 'proof', fix_word: 'fix', toggle_correction: 'auto',
  };
  function keyOf(id) {
    const list = S && S.keys && Array.isArray(S.keys.actions) ? S.keys.actions : [];
    return list.find((a) => a && a.id === id) ||
      { id, label: '', binding: '', presets: [], isDefault: true, held: false };
  }
  const keyLabel = (id) => text(keyOf(id).label);
  function fixedKey(k) {
    const fixed = S && S.keys && S.keys.fixed;
    return own(fixed, k) ? text(fixed[k]) : '';
  }
  const keyPart = (id) => (own(KEY_TEXT, id) ? KEY_TEXT[id] : String(id));
  const keyName = (id) => t('keys.' + keyPart(id));
  const keyGen = (id) => t('keys.gen.' + keyPart(id));
  function trLangName(code) {
    const langs = S && S.tr && Array.isArray(S.tr.langs) ? S.tr.langs : [];
    const pair = langs.find((p) => Array.isArray(p) && p[0] === code);
    return pair ? pair[1] : code;
  }

  // ---- icons ----

  const ICON_PX = [20, 24, 25, 30, 32, 36, 40, 48, 64, 80, 96, 128];
  // A redraw starts each icon on the file picked for its place the last time (the n-th icon
  // of a name), so an unchanged view swaps no pictures; sharpen still checks every one.
  const iconPick = new Map();
  const iconCount = new Map();
  function icon(name) {
    const n = iconCount.get(name) || 0;
    iconCount.set(name, n + 1);
    const src = iconPick.get(`${name}#${n}`) || `img/icons/${name}-64.png`;
    return `src="${esc(src)}" data-icon="${esc(name)}"`;
  }
  // Picks each icon's file by its displayed size times the screen scale, so no picture is
  // scaled down; reads every size first, then writes, to lay the page out once.
  function sharpen(root) {
    const imgs = Array.from(root.querySelectorAll('img[data-icon]'));
    const dpr = window.devicePixelRatio || 1;
    const tone = document.documentElement.getAttribute('data-theme') === 'light' ? 'light/' : '';
    const wanted = imgs.map((img) => {
      const width = img.getBoundingClientRect().width || 24;
      const need = width * dpr;
      const size = ICON_PX.find((px) => px >= need - 0.5) || 128;
      return `img/icons/${tone}${img.getAttribute('data-icon')}-${size}.png`;
    });
    const seen = new Map();
    imgs.forEach((img, i) => {
      if (img.getAttribute('src') !== wanted[i]) img.setAttribute('src', wanted[i]);
      const name = img.getAttribute('data-icon');
      const n = seen.get(name) || 0;
      seen.set(name, n + 1);
      iconPick.set(`${name}#${n}`, wanted[i]);
    });
  }

  // ---- widgets ----

  function sw(key, on, disabled) {
    return `<span class="sw"><input type="checkbox" data-set="${esc(key)}"${on ? ' checked' : ''}` +
      `${disabled ? ' disabled' : ''}><i></i></span>`;
  }
  function opt(iconName, title, hint, key, on, disabled) {
    return `<label class="opt"><img ${icon(iconName)} alt=""><span class="t"><strong>${esc(title)}</strong>` +
      `${hint ? `<small>${esc(hint)}</small>` : ''}</span>${sw(key, on, disabled)}</label>`;
  }
  const CHEVRON = '<svg viewBox="0 0 12 12" aria-hidden="true"><path d="M2.5 4.5 L6 8 L9.5 4.5" fill="none" ' +
    'stroke="currentColor" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"/></svg>';
  function dd(key, list, current, cls) {
    const entries = Array.isArray(list) ? list.filter(Array.isArray) : [];
    const hit = entries.find((e) => e[0] === current);
    const items = entries.map((e) => `<div class="dd-item${e[0] === current ? ' on' : ''}" role="option" ` +
      `data-value="${esc(e[0])}">${esc(e[1])}</div>`).join('');
    return `<div class="dd${cls ? ' ' + esc(cls) : ''}" data-dd="${esc(key)}"><button type="button" class="dd-btn" ` +
      `aria-haspopup="listbox" aria-expanded="false">` +
      `<span class="dd-val">${esc(hit ? hit[1] : current)}</span>${CHEVRON}</button>` +
      `<div class="dd-menu" role="listbox">${items}</div></div>`;
  }

  // ---- what the views add ----
  // The sections, the sign-in views and the keys recorder fill these in; until then the
  // frame's calls into them do nothing.

  function noteFlush() {
    clearTimeout(noteTimer);
    noteTimer = 0;
    if (noteDraft) {
      const d = noteDraft;
      noteDraft = null;
      noteSend('edit', d.id, d.text);
    }
  }
  // Page-side handlers of clicks by data-act name: (element, value) => void.
  const LOCAL = {
    showWindow: (el, value) => act('showWindow', value || section),
    updateGo: () => act('updateGo', ''),
    updateCheck: () => act('updateCheck', ''),
    skipAdd: () => act('skipBrowse', JSON.stringify({
      title: t('correction.skipPickTitle'), kind: t('correction.skipPickKind'),
    })),
    skipRemove: () => {
      const marked = app.querySelector('#skiplist [data-skip].on');
      if (marked) set('skip.remove', marked.getAttribute('data-skip'));
    },
    addWord: () => {
      wordAdding = true;
      wordDraft = '';
      wordNote = '';
      render();
    },
    addWordSave: () => wordCommit(wordDraft),
    addWordCancel: () => {
      wordAdding = false;
      render();
    },
  };
  // Handlers that take an event before the frame does; each returns true when it did.
  function onChangeFirst(e) { // notes filter and label radio buttons
    return notesChange(e);
  }
  // Enter and Escape in a text field, by the field's id: (event) => true when handled.
  const KEY_FIELDS = {
    wordInput(e) {
      e.preventDefault();
      if (e.key === 'Enter') {
        wordCommit(e.target.value);
      } else {
        wordAdding = false;
        render();
      }
      return true;
    },
  };
  function onKeyFirst(e) {
    const id = e.target && e.target.id;
    return !!id && own(KEY_FIELDS, id) && KEY_FIELDS[id](e);
  }
  // The mark in the skipped-programs list lives in the markup only: the next redraw drops it.
  function onClickList(e) {
    const row = e.target.closest('[data-skip]');
    const list = row && row.closest('#skiplist');
    if (!list || !app.contains(list)) return;
    for (const other of list.querySelectorAll('[data-skip].on')) other.classList.remove('on');
    row.classList.add('on');
  }

  // m:ss, as the sign-in countdowns show it.
  function clock(s) {
    const n = Math.max(0, Math.floor(s));
    return `${Math.floor(n / 60)}:${String(n % 60).padStart(2, '0')}`;
  }

  // ---- views ----

  const NAV_ICON = {
    home: 'bust', notes: 'note', general: 'compass', keys: 'keyboard',
    correction: 'quill', dictation: 'lamp', translate: 'carpet', account: 'chest',
  };
  const on01 = (v) => !!v;
  const sub = (o, k) => (o && typeof o === 'object' ? o[k] : undefined);

  function heading(title, lead) {
    return `<div><h1>${esc(title)}<span class="cur">_</span></h1><p class="lead">${esc(lead)}</p></div>`;
  }

  // The error line of the sign-in: a code without a text of its own reads as a network fault.
  function loginError() {
    const code = S.login && S.login.error;
    if (!code) return '';
    const key = 'door.err.' + code;
    const msg = t(key, { n: S.login.attemptsLeft });
    return `<p class="derr">${esc(msg === key ? t('door.err.network') : msg)}</p>`;
  }

  // ---- sign-in views ----

  const loginObj = () => (S && S.login && typeof S.login === 'object' ? S.login : {});

  function figure() {
    return `<div class="fig2"><div class="gb" aria-hidden="true"><img src="img/genie.png" alt=""></div>` +
      `<img class="main" src="img/genie.png" alt="Velmora"><div class="kg"></div></div>`;
  }

  function doorShell(back, inner, cls) {
    const link = back ? `<a class="back" data-act="loginBack">← ${esc(back)}</a>` : '';
    return `<div class="frame${cls ? ' ' + esc(cls) : ''}"><div class="calm"></div><div class="dstage">${figure()}` +
      `<div class="dcard">${link}${inner}</div></div></div>`;
  }

  function doorBtn(door, iconName, label, go) {
    return `<button type="button" class="btn door${go ? ' go' : ''}" data-act="loginDoor" data-value="${esc(door)}">` +
      `<img ${icon(iconName)} alt="">${esc(label)}</button>`;
  }
  function doors() {
    return doorBtn('whatsapp', 'whatsapp', 'WhatsApp', true) + doorBtn('email', 'mail', t('door.email'), false);
  }

  // Byte mode over the UTF-8 form of the text: a link with any non-ASCII character must
  // still encode that very link.
  function qrSvg(value) {
    const lib = window.qrcode;
    if (typeof lib !== 'function') return '';
    if (lib.stringToBytesFuncs && lib.stringToBytesFuncs['UTF-8']) lib.stringToBytes = lib.stringToBytesFuncs['UTF-8'];
    const qr = lib(0, 'M');
    qr.addData(text(value), 'Byte');
    qr.make();
    const n = qr.getModuleCount();
    let d = '';
    for (let y = 0; y < n; y++) {
      for (let x = 0; x < n; x++) if (qr.isDark(y, x)) d += `M${x} ${y}h1v1h-1z`;
    }
    return `<svg viewBox="0 0 ${n} ${n}" shape-rendering="crispEdges" role="img" aria-label="QR" ` +
      `xmlns="http://www.w3.org/2000/svg"><path d="${d}" fill="#0a0e14"/></svg>`;
  }

  function resendLabel() {
    const left = resendAt - Date.now();
    if (left > 0) {
      return `<span>${esc(t('door.resendIn'))} <span data-count="resend">${clock(Math.ceil(left / 1000))}</span></span>`;
    }
    return `<a data-act="loginResend">${esc(t('door.resend'))}</a>`;
  }

  function paintCells() {
    const input = document.getElementById('codeInput');
    const cells = app.querySelectorAll('.cells .cell');
    const at = Math.min(codeDigits.length, cells.length - 1);
    cells.forEach((c, i) => {
      c.textContent = codeDigits[i] || '';
      c.classList.toggle('cur', !!input && !input.disabled && i === at);
    });
  }

  // Digits only, at most six; the sixth sends the code, once for the same six.
  function codeTyped(el) {
    const digits = text(el.value).replace(/\D/g, '').slice(0, 6);
    if (el.value !== digits) el.value = digits;
    const before = codeDigits;
    codeDigits = digits;
    paintCells();
    if (digits.length === 6 && digits !== before) act('loginCode', digits);
  }
  // A pasted "12-34 56" is eight characters: the field's length limit would cut its digits.
  function onPaste(e) {
    const el = e.target;
    if (!el || el.id !== 'codeInput' || !e.clipboardData) return;
    e.preventDefault();
    const v = text(el.value);
    const start = el.selectionStart === null ? v.length : el.selectionStart;
    const end = el.selectionEnd === null ? v.length : el.selectionEnd;
    el.value = v.slice(0, start) + e.clipboardData.getData('text') + v.slice(end);
    codeTyped(el);
  }

  function startStep() {
    const lang = (v, label) => `<label><input type="radio" name="lang" data-set="ui.lang" value="${v}"` +
      `${S.lang === v ? ' checked' : ''}><span>${label}</span></label>`;
    return `<div class="frame"><div class="home scene">${wave()}</div>` +
      `<div class="lng"><div class="seg mini">${lang('ru', 'Русский')}${lang('en', 'English')}</div></div>` +
      `<div class="stagec">${figure()}<div class="ttl">${esc(t('door.welcome'))}</div>` +
      `<div class="doors">${doors()}</div>${loginError()}` +
      `<p class="small">${esc(t('door.noLogin'))} <a class="later" data-act="loginLater">${esc(t('door.later'))}</a></p>` +
      `<p class="small">${esc(t('door.legalA'))} <a data-act="openTerms">${esc(t('door.terms'))}</a> ` +
      `${esc(t('door.and'))} <a data-act="openPrivacy">${esc(t('door.privacy'))}</a>.</p></div></div>`;
  }

  function whatsappStep() {
    const l = loginObj();
    const ready = !!text(l.link);
    const off = ready ? '' : ' disabled';
    const wait = ready ?
      `<span>${esc(t('door.waWait'))}</span><span class="r">${esc(t('door.waExpires'))} ` +
        `<span data-count="expires">${clock(Number(l.expiresIn) || 0)}</span></span>` :
      `<span>${esc(t('door.waBusy'))}</span>`;
    return doorShell(t('door.other'),
      `<h2 class="dh">${esc(t('door.waTitle'))}</h2><p class="lead">${esc(t('door.waLead'))}</p>${loginError()}` +
      `<div class="two"><div class="qr">${ready ? qrSvg(l.link) : ''}</div><div class="col">` +
      `<span class="ct">${esc(t('door.waHere'))}</span>` +
      `<button type="button" class="btn go" data-act="loginOpenWa"${off}><img ${icon('whatsapp')} alt="">` +
      `${esc(t('door.waOpen'))}</button><span class="ct">${esc(t('door.waManual'))}</span>` +
      `<div class="codeline"><span class="codev">${esc(text(l.text) || '…')}</span>` +
      `<button type="button" class="btn sm" data-act="loginCopy"${off}>${esc(t('door.copy'))}</button></div>` +
      `<p class="hint">${esc(t('door.waSend', { n: text(l.number) }))}</p></div></div>` +
      `<div class="waitrow"><span class="dot p"></span>${wait}</div>`);
  }

  function emailStep() {
    const l = loginObj();
    return doorShell(t('door.other'),
      `<h2 class="dh">${esc(t('door.mailTitle'))}</h2><p class="lead">${esc(t('door.mailLead'))}</p>${loginError()}` +
      `<label class="flabel">${esc(t('door.mailLabel'))}<input class="inp wide" id="emailInput" type="email" ` +
      `autocomplete="email" spellcheck="false" placeholder="name@example.com"></label>` +
      `<button type="button" class="btn go big" data-act="sendEmail"${l.busy ? ' disabled' : ''}>` +
      `<img ${icon('mail')} alt="">${esc(t('door.mailSend'))}</button>`);
  }

  function codeStep() {
    const l = loginObj();
    const cells = '<div class="cell"></div>'.repeat(6);
    return doorShell(t('door.otherMail'),
      `<h2 class="dh">${esc(t('door.codeTitle'))}</h2>` +
      `<p class="lead">${esc(t('door.codeLead', { e: text(l.email) }))}</p>${loginError()}` +
      `<div class="cellbox"><div class="cells">${cells}</div><input id="codeInput" class="cellinput" ` +
      `inputmode="numeric" maxlength="6" autocomplete="one-time-code" aria-label="code"${l.busy ? ' disabled' : ''}>` +
      `</div><div class="linkrow"><span>${esc(t('door.codeAuto'))}</span><span id="resendBox">${resendLabel()}</span></div>`);
  }

  function liveBlock() {
    const pin = text(S.trayPin);
    const locale = S.lang === 'en' ? 'en-GB' : 'ru-RU';
    const now = new Date();
    const time = now.toLocaleTimeString(locale, { hour: '2-digit', minute: '2-digit', hour12: false });
    const day = now.toLocaleDateString(locale);
    const manual = pin !== 'shown' && pin !== 'hidden';
    let control;
    if (pin === 'shown') {
      control = `<span class="okline"><img ${icon('check')} alt="">${esc(t('door.pinOk'))}</span>`;
    } else if (pin === 'hidden') {
      control = `<button type="button" class="btn go sm" data-act="trayPin">${esc(t('door.pinBtn'))}</button>`;
    } else {
      control = `<button type="button" class="btn sm" data-act="trayPinSettings">${esc(t('door.pinOpen'))}</button>`;
    }
    const cap = (px) => `img/brand/keycap-${px}.png`;
    return `<div class="live"><p class="tx"><b>${esc(t('door.liveTitle'))}</b> ${esc(t('door.liveText'))}` +
      `${manual ? `<small>${esc(t('door.pinManual'))}</small>` : ''}</p><div class="row"><span class="tbar">` +
      `<svg class="chev" viewBox="0 0 12 12" aria-hidden="true"><path d="M2.5 7.5 L6 4 L9.5 7.5" fill="none" ` +
      `stroke="currentColor" stroke-width="1.6" stroke-linecap="round"/></svg>` +
      `<span class="slot"><img src="${cap(16)}" srcset="${cap(16)} 1x, ${cap(20)} 1.25x, ${cap(24)} 1.5x, ` +
      `${cap(32)} 2x" width="16" height="16" alt=""></span><span>${esc(t('door.trayLang'))}</span>` +
      `<span class="clock"><span>${esc(time)}</span><span>${esc(day)}</span></span></span>${control}</div></div>`;
  }

  const DONE_KEYS = ['dictate', 'translate', 'note', 'proofread', 'fix_word', 'toggle_correction'];
  function doneStep() {
    const rows = DONE_KEYS.filter((id) => keyLabel(id)).map((id) => `<div class="kr"><span class="keychipv" ` +
      `title="${esc(keyLabel(id))}"><b>${keyText(keyLabel(id))}</b></span><span>${esc(keyName(id))}</span></div>`).join('');
    const startup = has('store') && has('startup') ?
      opt('keyboard', t('general.startup'), t('door.startupHint'), 'startup', on01(S.startup), false) : '';
    return doorShell('',
      `<h2 class="dh">${esc(t('door.doneTitle'))}</h2><p class="lead">${esc(t('door.readyLead'))}</p>` +
      `<div class="kgrid">${rows}</div><textarea id="tryField" class="tryf" spellcheck="false" ` +
      `placeholder="${esc(t('door.tryPh', { k: keyLabel('dictate') }))}"></textarea>${startup}${liveBlock()}` +
      `<div class="endrow"><span class="hint">${esc(t('door.doneHint'))}</span>` +
      `<button type="button" class="btn go big" data-act="loginFinish"><img ${icon('check')} alt="">` +
      `${esc(t('door.start'))}</button></div>`, 'wel');
  }

  const STEP_VIEW = { start: startStep, whatsapp: whatsappStep, email: emailStep, code: codeStep, done: doneStep };
  function doorView() {
    const step = text(loginObj().step);
    return (own(STEP_VIEW, step) ? STEP_VIEW[step] : startStep)();
  }

  Object.assign(LOCAL, {
    sendEmail: () => {
      const el = document.getElementById('emailInput');
      if (!el) return;
      emailDraft = el.value;
      const address = el.value.trim();
      if (address) act('loginEmail', address);
    },
    loginCopy: (el) => {
      act('loginCopy', '');
      const before = el.textContent;
      el.textContent = t('door.copied');
      setTimeout(() => {
        if (el.isConnected) el.textContent = before;
      }, 1400);
    },
    loginDoorFrom: (el, value) => {
      act('loginBegin', '');
      act('loginDoor', value);
    },
  });
  // Enter does what the button does, and like the disabled button nothing while busy: a
  // second mail would make the code of the first one wrong.
  KEY_FIELDS.emailInput = (e) => {
    if (e.key !== 'Enter') return false;
    e.preventDefault();
    if (!loginObj().busy) LOCAL.sendEmail();
    return true;
  };

  // ---- update notices ----

  function upd() {
    return S.update && typeof S.update === 'object' ? S.update : { state: 'none' };
  }
  function updateWord(u) {
    if (u.state === 'downloading') return t('update.loading', { p: u.progress === undefined ? 0 : u.progress });
    if (u.state === 'installing') return t('update.installing');
    if (u.state === 'error') {
      if (u.check) return t('update.checkFailed');
      return t(u.notInstalled ? 'update.notInstalled' : 'update.failed');
    }
    return t('update.chip', { v: u.latest });
  }
  const updBusy = (u) => u.state === 'downloading' || u.state === 'installing';
  const updShown = (u) => u.state !== 'none' && !!text(u.latest);

  function updateChip() {
    const u = upd();
    if (!updShown(u)) return '';
    if (updBusy(u)) {
      return `<span class="chip upd"><span class="dot p"></span>${esc(updateWord(u))}</span>`;
    }
    const tail = t(u.state === 'error' ? 'update.retry' : 'update.go');
    return `<button type="button" class="chip upd" data-act="updateGo"><span class="dot${u.state === 'error' ? ' off' : ''}">` +
      `</span>${esc(updateWord(u))} · ${esc(tail)}</button>`;
  }

  function panelUpdate() {
    const u = upd();
    if (!updShown(u)) return '';
    const busy = updBusy(u);
    const word = busy || u.state === 'error' ? updateWord(u) : t('update.panel', { v: u.latest });
    const button = busy ? '' : `<button type="button" class="btn sm go" data-act="updateGo">` +
      `${esc(t(u.state === 'error' ? 'update.retry' : 'update.go'))}</button>`;
    return `<div class="r mr"><img ${icon('globe')} alt=""><span class="tx">${esc(word)}</span>${button}</div>`;
  }

  function aboutUpdate() {
    if (!has('update')) return `<span class="hint">${esc(t('update.store'))}</span>`;
    const btn = (cls, name, label) => `<button type="button" class="btn sm${cls}" data-act="${name}">${esc(t(label))}</button>`;
    if (!S.update || typeof S.update !== 'object') {
      return `<div class="updline">${btn('', 'updateCheck', 'update.checkNow')}</div>`;
    }
    const u = upd();
    let line;
    let button = '';
    let dot = ' p';
    if (u.state === 'none') {
      line = t('update.latest');
      dot = '';
      button = btn('', 'updateCheck', u.checking ? 'update.checking' : 'update.check');
    } else if (u.state === 'available') {
      line = t('update.available', { v: u.latest });
      button = btn(' go', 'updateGo', 'update.go');
    } else {
      line = updateWord(u);
      if (u.state === 'error') {
        dot = ' off';
        button = u.check ? btn('', 'updateCheck', 'update.retry') : btn(' go', 'updateGo', 'update.retry');
      }
    }
    const news = u.state === 'available' && text(u.notes) ?
      `<span class="hint">${esc(t('update.news', { n: u.notes }))}</span>` : '';
    return `<div class="updline"><span class="dot${dot}"></span><span>${esc(line)}</span>${button}</div>${news}`;
  }

  // ---- shared pieces of the sections ----

  // A combination's display label, breakable only between its parts: a chip too narrow for
  // it takes a second line, and the key name always stays whole on one.
  function keyText(label) {
    const parts = text(label).split(' + ');
    return parts.map((p, i) => `<span class="kpt">${esc(p)}${i < parts.length - 1 ? ' +' : ''}</span>`).join(' ');
  }
  // A hotkey as shown outside the keys section: its label in a chip that opens that section.
  function keyChip(id) {
    const label = keyLabel(id);
    return `<button type="button" class="keychipv" data-nav="keys" title="${esc(label)}"><b>${keyText(label)}</b></button>`;
  }
  function keysLink() {
    return `<a class="later" data-nav="keys">${esc(t('keys.goChange'))}</a>`;
  }
  // A key that always works: shown, never a button.
  const sysChip = (k) => `<span class="keychipv sysk" title="${esc(fixedKey(k))}"><b>${keyText(fixedKey(k))}</b></span>`;

  // The animated backdrop: four soft blobs, wobbled by noise and blurred. Its colours and
  // pace come from the enclosing element's tokens.
  const BLOBS = [[430, 300, 200, 140], [530, 260, 140, 160], [330, 330, 170, 120], [450, 360, 120, 100]];
  function wave() {
    const grads = BLOBS.map((b, i) => `<radialGradient id="g${i + 1}"><stop offset="0" style="stop-color:var(--c${i + 1})"/>` +
      `<stop offset="1" style="stop-color:var(--c${i + 1});stop-opacity:0"/></radialGradient>`).join('');
    const blobs = BLOBS.map(([cx, cy, rx, ry], i) => `<g class="b b${i + 1}"><ellipse cx="${cx}" cy="${cy}" ` +
      `rx="${rx}" ry="${ry}" fill="url(#g${i + 1})"/></g>`).join('');
    return `<svg class="wave" viewBox="0 0 860 600" preserveAspectRatio="xMidYMid slice" aria-hidden="true"><defs>` +
      `<filter id="wobble" x="-40%" y="-40%" width="180%" height="180%" color-interpolation-filters="sRGB">` +
      `<feTurbulence type="fractalNoise" baseFrequency="0.006 0.009" numOctaves="2" seed="7">` +
      `<animate attributeName="baseFrequency" values="0.006 0.009;0.009 0.006;0.006 0.009" dur="14s" ` +
      `repeatCount="indefinite"/></feTurbulence>` +
      `<feDisplacementMap in="SourceGraphic" scale="90" xChannelSelector="R" yChannelSelector="G"/>` +
      `<feGaussianBlur stdDeviation="26"/></filter>${grads}</defs>` +
      `<g class="blobs" filter="url(#wobble)">${blobs}</g></svg>`;
  }

  // ---- home ----

  function homeView() {
    const row = (label, chip, hint) => `<div class="krow"><span class="kl">${esc(t(label))}` +
      `${hint ? `<span class="kh2">${esc(t(hint))}</span>` : ''}</span><span class="kv">${chip}</span></div>`;
    const group = (title, rows) => `<div class="kgroup"><span class="ct">${esc(t(title))}</span>${rows.join('')}</div>`;
    const capsDictates = keyOf('dictate').binding === 'CapsLock';
    const voice = [
      row('keys.dictate', keyChip('dictate'), 'keys.hold'),
      row('keys.note', keyChip('note'), 'keys.hold'),
    ];
    if (capsDictates) voice.push(row('keys.caps', sysChip('caps'), 'keys.tap'));
    const chips = `<span class="chip"><span class="dot"></span>${esc(t('home.uptime', { t: text(sub(S.status, 'uptime')) }))}</span>` +
      `<span class="chip"><span class="dot"></span>${esc(t('home.dictsReady'))}</span>${updateChip()}`;
    return `<div class="home km">${wave()}<div class="chipsbar">${chips}</div>` +
      `<div class="kdock"><div class="status"><span class="st">${esc(t('home.idle'))}</span></div>` +
      `<div class="kmap">` +
      group('keys.voice', voice) +
      group('keys.text', [
        row('keys.translate', keyChip('translate')),
        row('keys.proof', keyChip('proofread')),
        row('keys.fix', keyChip('fix_word')),
      ]) +
      group('keys.undo', [
        row('keys.auto', keyChip('toggle_correction')),
        row('keys.undoWord', sysChip('undoWord'), 'keys.now'),
        row('keys.undoText', sysChip('undoText')),
      ]) +
      `<div class="kfoot">${keysLink()}</div></div></div></div>`;
  }

  // ---- correction ----

  const LEVELS = ['light', 'medium', 'max'];
  // The engine counts every depth but "light" and "max" as medium, and so does the page.
  const levelOf = (v) => (LEVELS.includes(v) ? v : 'medium');

  function wordCommit(value) {
    const word = text(value).trim();
    if (!word) {
      wordAdding = false;
    } else if (/\s/.test(word)) {
      wordDraft = text(value);
      wordNote = t('correction.addWordOne');
    } else {
      wordAdding = false;
      wordWait = { word, count: Number(S.personalCount) || 0 };
      act('addWord', word);
    }
    render();
  }

  function correctionView() {
    const level = levelOf(S.level);
    const seg = LEVELS.map((v) => `<label><input type="radio" name="level" data-set="correction.level" value="${v}"` +
      `${v === level ? ' checked' : ''}><span>${esc(t('correction.' + v))}</span></label>`).join('');
    const skip = (Array.isArray(S.skipApps) ? S.skipApps : []).map((a) =>
      `<div data-skip="${esc(a)}">${esc(a)}</div>`).join('');
    // Built in place, after the rows above it: icons are numbered in the order they are made.
    const form = () => (wordAdding ?
      `<div class="addword"><input class="inp" id="wordInput" type="text" maxlength="40" spellcheck="false" ` +
        `autocomplete="off" placeholder="${esc(t('correction.addWordPrompt'))}" ` +
        `aria-label="${esc(t('correction.addWordPrompt'))}"><div class="actions">` +
        `<button type="button" class="btn go" data-act="addWordSave">${esc(t('correction.addWordSave'))}</button>` +
        `<button type="button" class="btn" data-act="addWordCancel">${esc(t('common.cancel'))}</button></div></div>` :
      `<div class="actions"><button type="button" class="btn" data-act="openDictionary"><img ${icon('folder')} alt="">` +
        `${esc(t('correction.openDict'))}</button><button type="button" class="btn" data-act="addWord">` +
        `<img ${icon('quill')} alt="">${esc(t('correction.addWord'))}</button></div>`);
    return [
      heading(t('correction.title'), t('correction.lead')),
      opt('keyboard', t('correction.layout'), t('correction.layoutHint'), 'layout', on01(S.layout), false),
      opt('abc', t('correction.typos'), t('correction.typosHint'), 'typos', on01(S.typos), false),
      opt('capital', t('correction.capital'), '', 'capital', on01(S.capital), false),
      `<div class="card"><div class="ct">${esc(t('correction.level'))}</div><div class="seg">${seg}</div>` +
        `<p class="hint">${esc(t('correction.' + level + 'Hint'))}</p></div>`,
      opt('check', t('correction.pro'), t('correction.proHint'), 'pro.enabled', on01(sub(S.pro, 'enabled')), false),
      opt('quill', t('correction.smartEnabled'), t('correction.smartHint'), 'proof.enabled',
        on01(sub(S.proof, 'enabled')), false),
      `<div class="rowline"><span class="kin"><span>${esc(t('correction.key'))}</span>${keyChip('proofread')}</span>` +
        `<span class="hint">${esc(t('correction.smartHow'))}</span></div>`,
      `<div class="rowline"><span class="kin"><span>${esc(t('keys.fix'))}</span>${keyChip('fix_word')}</span>` +
        `<span class="kin"><span>${esc(t('keys.auto'))}</span>${keyChip('toggle_correction')}</span>${keysLink()}</div>`,
      `<div class="grid2"><div class="card"><div class="ct">${esc(t('correction.skip'))}</div>` +
        `<div class="list" id="skiplist" data-scroll="skip">${skip}</div><div class="actions">` +
        `<button type="button" class="btn" data-act="skipAdd"><img ${icon('keyboard')} alt="">${esc(t('correction.skipAdd'))}</button>` +
        `<button type="button" class="btn" data-act="skipRemove">${esc(t('correction.skipRemove'))}</button></div>` +
        `<p class="hint">${esc(t('correction.skipHint'))}</p></div>` +
        `<div class="card"><div class="ct">${esc(t('correction.dict'))}</div>` +
        `<span>${esc(t('correction.dictCount', { n: S.personalCount }))}</span>` +
        `<p class="hint">${esc(t('correction.dictHint'))}</p>` +
        `${wordNote ? `<p class="wordnote">${esc(wordNote)}</p>` : ''}${form()}</div></div>`,
    ].join('');
  }

  // ---- notes ----

  const ZONE = (() => {
    try { return Intl.DateTimeFormat().resolvedOptions().timeZone || ''; } catch { return ''; }
  })();
  // Filters and label names live apart: a label called "all" is still a label.
  const LABEL_FILTER = 'label:';
  const noteText = (n) => text(n && n.text);
  const noteLabel = (n) => text(n && n.label);
  const noteTime = (n) => new Date(text(n && n.created));
  const valid = (d) => !Number.isNaN(d.getTime());

  function noteById(id) {
    return (notes || []).find((n) => n && n.id === id) || null;
  }
  function sameDay(a, b) {
    return a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();
  }
  function dayBefore(d, n) {
    return new Date(d.getFullYear(), d.getMonth(), d.getDate() - n, d.getHours(), d.getMinutes());
  }
  function noteBucket(note, now) {
    const d = noteTime(note);
    if (!valid(d)) return 'older';
    now = now || new Date();
    if (sameDay(d, now)) return 'today';
    if (sameDay(d, dayBefore(now, 1))) return 'yesterday';
    return now - d < 7 * 86400000 ? 'week' : 'older';
  }
  const two = (v) => String(v).padStart(2, '0');
  function noteClock(d) {
    return valid(d) ? `${two(d.getHours())}:${two(d.getMinutes())}` : '';
  }
  // One formatter per language: building one per call costs more than the whole row.
  const dateFormats = new Map();
  function noteDate(d) {
    if (!valid(d)) return '';
    const locale = S.lang === 'en' ? 'en-GB' : 'ru-RU';
    if (!dateFormats.has(locale)) {
      dateFormats.set(locale, new Intl.DateTimeFormat(locale, { day: 'numeric', month: 'long' }));
    }
    return dateFormats.get(locale).format(d);
  }
  function noteWhen(note, bucket) {
    const b = bucket || noteBucket(note);
    const d = noteTime(note);
    return b === 'today' || b === 'yesterday' ? noteClock(d) : noteDate(d);
  }
  function noteMeta(note) {
    const b = noteBucket(note);
    const d = noteTime(note);
    const day = b === 'today' ? t('notes.todayShort') : b === 'yesterday' ? t('notes.yesterdayShort') : noteDate(d);
    return `${day}, ${noteClock(d)} · ${t('notes.voice')} · ${t('notes.secs', { n: Number(note.seconds) || 0 })}`;
  }

  // The texts every row shares, looked up once per list.
  function rowTexts() {
    return { restore: esc(t('notes.restoreAria')), done: esc(t('notes.doneAria')), pin: esc(t('notes.pinAria')) };
  }
  function noteRow(n, bucket, texts) {
    const id = esc(n.id);
    const tx = texts || rowTexts();
    return `<div class="nrow"><button type="button" class="ndone${n.done ? ' on' : ''}" data-act="noteDone" ` +
      `data-value="${id}" aria-label="${n.done ? tx.restore : tx.done}"></button>` +
      `<button type="button" class="tx" data-act="noteOpen" data-value="${id}">${esc(noteText(n))}</button>` +
      `${n.partial ? '<span class="npart">!</span>' : ''}` +
      `${noteLabel(n) ? `<span class="nlab">${esc(noteLabel(n))}</span>` : ''}` +
      `<span class="when">${esc(noteWhen(n, bucket))}</span>` +
      `<button type="button" class="npin${n.pinned ? ' on' : ''}" data-act="notePin" data-value="${id}" ` +
      `aria-label="${tx.pin}">${n.pinned ? '★' : '☆'}</button></div>`;
  }

  function notesListHtml() {
    const q = noteQuery.trim().toLowerCase();
    const archive = noteFilter === '__archive';
    const label = noteFilter.startsWith(LABEL_FILTER) ? noteFilter.slice(LABEL_FILTER.length) : null;
    const shown = (notes || []).filter((n) => {
      if (!n || typeof n !== 'object') return false;
      const hit = !q || noteText(n).toLowerCase().includes(q);
      if (q && noteFilter === 'all') return hit;
      if (!!n.done !== archive) return false;
      if (label !== null && noteLabel(n).toLowerCase() !== label.toLowerCase()) return false;
      return hit;
    });
    shown.sort((a, b) => {
      const x = text(a.created);
      const y = text(b.created);
      return x < y ? 1 : x > y ? -1 : 0;
    });
    if (!shown.length) return `<p class="hint">${esc(t('notes.none'))}</p>`;
    const now = new Date();
    const texts = rowTexts();
    const bucketOf = new Map(shown.map((n) => [n, noteBucket(n, now)]));
    const group = (title, list) => (list.length ? `<div class="ngroup">` +
      `${title ? `<div class="ngh">${esc(title)}</div>` : ''}` +
      `${list.map((n) => noteRow(n, bucketOf.get(n), texts)).join('')}` +
      `</div>` : '');
    if (archive || q) return group('', shown);
    const buckets = { today: [], yesterday: [], week: [], older: [] };
    for (const n of shown) if (!n.pinned) buckets[bucketOf.get(n)].push(n);
    return group(t('notes.pinned'), shown.filter((n) => n.pinned)) +
      ['today', 'yesterday', 'week', 'older'].map((b) => group(t('notes.' + b), buckets[b])).join('');
  }

  function noteFilters() {
    // Labels that differ only in capitals are one filter, in the form met first.
    const list = [['all', t('notes.all')]];
    const seen = new Set();
    for (const n of notes) {
      const l = noteLabel(n);
      if (!n || n.done || !l || seen.has(l.toLowerCase())) continue;
      seen.add(l.toLowerCase());
      list.push([LABEL_FILTER + l, l]);
    }
    if (notes.some((n) => n && n.done)) list.push(['__archive', t('notes.archive')]);
    return list;
  }

  function noteCalLine(note) {
    const now = new Date();
    const p = NoteDate.parse(noteText(note), now);
    if (!p.start) return t('notes.calNoDate');
    const s = new Date(p.start);
    const tomorrow = dayBefore(now, -1);
    const lead = sameDay(s, now) ? t('notes.today') + ', ' : sameDay(s, tomorrow) ? t('notes.tomorrow') + ', ' : '';
    return `${lead}${noteDate(s)}, ${p.allDay ? t('notes.allDay') : noteClock(s)} · ${p.title}`;
  }

  function noteLabelChoices(note) {
    const presets = t('notes.presets');
    const names = [].concat(Array.isArray(presets) ? presets : [], noteLabels, (notes || []).map(noteLabel),
      [noteLabel(note)]);
    const out = [];
    const seen = new Set();
    for (const raw of names) {
      const name = text(raw);
      const key = name.toLowerCase();
      if (!name || seen.has(key)) continue;
      seen.add(key);
      out.push(name);
    }
    return out;
  }

  function noteDetail(n) {
    const id = esc(n.id);
    const mine = noteLabel(n).toLowerCase();
    const choice = (value, label) => `<label><input type="radio" name="noteLabel" value="${esc(value)}"` +
      `${value.toLowerCase() === mine ? ' checked' : ''}><span>${esc(label)}</span></label>`;
    const labels = choice('', t('notes.noLabel')) + noteLabelChoices(n).map((l) => choice(l, l)).join('');
    const naming = noteNaming ?
      `<input id="noteLabelName" class="inp nnew" type="text" maxlength="24" spellcheck="false" ` +
        `placeholder="${esc(t('notes.newLabelHolder'))}" aria-label="${esc(t('notes.newLabelHolder'))}">` :
      `<a class="newlab" data-act="noteNewLabel">${esc(t('notes.newLabel'))}</a>`;
    const btn = (name, label, sure) => `<button type="button" class="btn sm" data-act="${name}" data-value="${id}"` +
      `${sure ? ' data-sure="1"' : ''}>${esc(label)}</button>`;
    return `<div class="ntop"><a class="back" data-act="noteBack">← ${esc(t('notes.back'))}</a>` +
      `<span class="nmeta">${esc(noteMeta(n))}</span></div>` +
      `${n.partial ? `<p class="derr">${esc(t('notes.partial'))}</p>` : ''}` +
      `<textarea id="noteText" class="ntext" spellcheck="false">${esc(noteText(n))}</textarea>` +
      `<div class="nlabels"><div class="seg">${labels}</div>${naming}</div>` +
      `<div class="actions">${btn('notePin', t(n.pinned ? 'notes.unpin' : 'notes.pin'))}` +
      `${btn('noteDone', t(n.done ? 'notes.restore' : 'notes.done'))}${btn('noteCopy', t('notes.copy'))}` +
      `${btn('noteDelete', t('notes.del'), true)}</div>` +
      `<div class="card"><div class="ct"><img ${icon('google')} alt="">${esc(t('notes.cal'))}</div>` +
      `<div class="ncalr"><div><p class="ncalt" id="noteCalLine">${esc(noteCalLine(n))}</p>` +
      `<p class="hint">${esc(t('notes.calHint'))}</p></div>` +
      `<button type="button" class="btn go" data-act="noteCalendar" data-value="${id}"><img ${icon('google')} alt="">` +
      `${esc(t(n.calendar ? 'notes.calAgain' : 'notes.calOpen'))}</button></div></div>`;
  }

  // A file of the user's this start could not use: said plainly, with where it is kept.
  const RESET_TEXT = {
    ru: {
      settings: 'Настройки не прочитались и сброшены. Прежний файл сохранён: {p}',
      notes: 'Файл заметок не прочитался. Он сохранён: {p}',
      unreadable: 'Заметки сейчас не читаются, файл оставлен как есть: {p}',
      saveFailed: 'Не удаётся записать в папку данных, изменения не сохраняются: {p}',
      notSaved: 'Изменение не сохранено: папка данных сейчас недоступна для записи.',
    },
    en: {
      settings: 'The settings could not be read and were reset. The old file is kept: {p}',
      notes: 'The notes file could not be read. It is kept: {p}',
      unreadable: 'The notes cannot be read now; the file is left as it is: {p}',
      saveFailed: 'The data folder cannot be written; changes are not saved: {p}',
      notSaved: 'The change was not saved: the data folder cannot be written now.',
    },
  };
  function resetText(key, path) {
    const table = S && S.lang === 'ru' ? RESET_TEXT.ru : RESET_TEXT.en;
    return table[key].replace('{p}', path);
  }
  function resetLine() {
    const failed = S && S.saveFailed && typeof S.saveFailed === 'object' ? S.saveFailed : null;
    const told = failed ? `<p class="derr" data-save-failed>${esc(resetText('saveFailed', text(failed.folder)))}</p>` : '';
    const r = S && S.resets && typeof S.resets === 'object' ? S.resets : null;
    if (!r) return told;
    const lines = [];
    if (text(r.settings)) lines.push(resetText('settings', text(r.settings)));
    if (text(r.notes) && !on01(r.notesUnreadable)) lines.push(resetText('notes', text(r.notes)));
    return told + lines.map((l) => `<p class="derr" data-reset>${esc(l)}</p>`).join('');
  }

  function notesView() {
    const body = notesBody();
    return body && noteNotSaved ? `<p class="derr" data-note-not-saved>${esc(resetText('notSaved', ''))}</p>` + body : body;
  }

  function notesBody() {
    if (notes === null) return '';
    if (notesUnreadable) {
      const home = text(S && S.dataHome);
      const sep = home.includes('\\') ? '\\' : '/';
      const where = S && S.resets && text(S.resets.notes) ? text(S.resets.notes) :
        home ? home + sep + 'notes.json' : 'notes.json';
      return `<div class="nhead"><div><h1>${esc(t('notes.title'))}<span class="cur">_</span></h1></div></div>` +
        `<p class="derr" data-notes-unreadable>${esc(resetText('unreadable', where))}</p>`;
    }
    if (noteOpen !== null) {
      const n = noteById(noteOpen);
      if (n) return noteDetail(n);
      noteOpen = null;
    }
    const any = notes.length > 0;
    const head = `<div class="nhead"><div><h1>${esc(t('notes.title'))}<span class="cur">_</span></h1>` +
      `<p class="lead">${esc(t('notes.lead'))}${any ? ` <a class="later" data-act="noteExport">` +
        `${esc(t('notes.export'))}</a>` : ''}</p></div>` +
      `${any ? `<input id="noteSearch" class="inp nsearch" type="search" placeholder="${esc(t('notes.search'))}" ` +
        `aria-label="${esc(t('notes.search'))}" value="${esc(noteQuery)}">` : ''}</div>`;
    if (!any) {
      return head + `<div class="nempty"><img ${icon('lamp')} alt=""><b>${esc(t('notes.empty'))}</b>` +
        `<p>${esc(t('notes.emptyHint', { key: keyLabel('note') }))}</p></div>`;
    }
    const filters = noteFilters();
    const chosen = filters.find((f) => f[0].toLowerCase() === noteFilter.toLowerCase());
    noteFilter = chosen ? chosen[0] : 'all';
    const seg = filters.length > 1 ? `<div class="seg nfilter">${filters.map(([v, label]) =>
      `<label><input type="radio" name="noteFilter" value="${esc(v)}"${v === noteFilter ? ' checked' : ''}>` +
      `<span>${esc(label)}</span></label>`).join('')}</div>` : '';
    return head + seg + `<div class="nlist" id="noteList">${notesListHtml()}</div>`;
  }

  function noteTyped(el) {
    const n = noteById(noteOpen);
    if (!n) return;
    n.text = el.value;
    noteDraft = { id: n.id, text: el.value };
    clearTimeout(noteTimer);
    noteTimer = setTimeout(noteFlush, 500);
    const line = document.getElementById('noteCalLine');
    if (line) line.textContent = noteCalLine(n);
  }
  function noteSearched(el) {
    noteQuery = el.value;
    const list = document.getElementById('noteList');
    if (list) list.innerHTML = notesListHtml();
  }
  function noteLabelCommit(value) {
    const typed = text(value).trim();
    noteNaming = false;
    // A label that exists already, whatever its capitals, is taken as it is spelt there.
    const n0 = noteById(noteOpen);
    const same = typed && (n0 ? noteLabelChoices(n0) : []).find((l) => l.toLowerCase() === typed.toLowerCase());
    const name = same || typed;
    if (name) {
      noteSend('labelAdd', '', name);
      const n = noteById(noteOpen);
      if (n) {
        n.label = name;
        noteSend('label', n.id, name);
      }
    }
    render();
  }
  function notesChange(e) {
    const el = e.target;
    if (!el || el.type !== 'radio') return false;
    if (el.name === 'noteFilter') {
      noteFilter = el.value;
      render();
      return true;
    }
    if (el.name === 'noteLabel') {
      const n = noteById(noteOpen);
      if (n) {
        noteFlush();
        n.label = el.value;
        noteSend('label', n.id, el.value);
      }
      return true;
    }
    return false;
  }

  Object.assign(LOCAL, {
    noteOpen: (el, id) => {
      noteFlush();
      noteOpen = id;
      noteNaming = false;
      render();
    },
    noteBack: () => {
      noteFlush();
      noteOpen = null;
      noteNaming = false;
      render();
    },
    notePin: (el, id) => {
      noteFlush();
      noteSend('pin', id);
    },
    noteDone: (el, id) => {
      noteFlush();
      if (noteOpen !== null) {
        noteOpen = null;
        noteNaming = false;
        render();
      }
      noteSend('done', id);
    },
    noteDelete: (el, id) => {
      // The edit of a note about to go is dropped, never sent after it.
      clearTimeout(noteTimer);
      noteTimer = 0;
      noteDraft = null;
      noteOpen = null;
      noteNaming = false;
      render();
      noteSend('delete', id);
    },
    noteExport: () => {
      noteFlush();
      noteSend('export');
    },
    noteCopy: (el, id) => {
      noteFlush();
      noteSend('copy', id);
      const before = el.textContent;
      el.textContent = t('notes.copied');
      setTimeout(() => {
        if (el.isConnected) el.textContent = before;
      }, 1400);
    },
    noteCalendar: (el, id) => {
      noteFlush();
      const n = noteById(id);
      if (!n) return;
      const now = new Date();
      noteSend('calendar', n.id, NoteDate.calendarUrl(NoteDate.parse(noteText(n), now), noteText(n), ZONE));
      n.calendar = 1;
      render();
    },
    noteNewLabel: () => {
      noteNaming = true;
      render();
    },
  });
  KEY_FIELDS.noteLabelName = (e) => {
    e.preventDefault();
    if (e.key === 'Enter') {
      noteLabelCommit(e.target.value);
    } else {
      noteNaming = false;
      render();
    }
    return true;
  };

  // ---- account ----

  function accountView() {
    const a = S.account && typeof S.account === 'object' ? S.account : {};
    const head = (lead, extra) => `<div class="acchead"><div><h1>${esc(t('account.title'))}<span class="cur">_</span>` +
      `</h1><p class="lead">${esc(lead)}</p></div>${extra || ''}</div>`;
    if (!a.signed) {
      return head(t('acc.outLead')) +
        `<div class="card"><div class="ct"><img ${icon('chest')} alt="">${esc(t('acc.signIn'))}</div>` +
        `<div class="actions"><button type="button" class="btn door go" data-act="loginDoorFrom" data-value="whatsapp">` +
        `<img ${icon('whatsapp')} alt="">WhatsApp</button><button type="button" class="btn door" ` +
        `data-act="loginDoorFrom" data-value="email"><img ${icon('mail')} alt="">${esc(t('door.email'))}</button>` +
        `</div></div><div class="card"><div class="ct"><img ${icon('keyboard')} alt="">${esc(t('acc.noLogin'))}</div>` +
        `<p class="hint plain">${esc(t('acc.noLoginText'))}</p></div>`;
    }
    let lead = t('acc.loading');
    if (a.loaded) {
      // A record without a known door shows the contact alone, never a text key.
      const key = 'acc.byDoor.' + text(a.door);
      const by = a.door ? t(key) : key;
      lead = typeof by === 'string' && by !== key ? `${by} · ${text(a.masked)}` : text(a.masked);
    }
    return head(lead, `<button type="button" class="btn" data-act="accountLogout" data-sure="1">` +
      `<img ${icon('exit')} alt="">${esc(t('acc.exit'))}</button>`);
  }
  // ---- dictation, translation and general sections ----

  function radios(name, key, list, current) {
    return `<div class="seg">${list.map(([value, label]) => `<label><input type="radio" name="${esc(name)}" ` +
      `data-set="${esc(key)}" value="${esc(value)}"${value === current ? ' checked' : ''}>` +
      `<span>${esc(label)}</span></label>`).join('')}</div>`;
  }

  function dictationView() {
    const v = S.voice || {};
    const mode = v.mode === 'toggle' ? 'toggle' : 'push_to_talk';
    const list = (keys) => keys.map(([value, key]) => [value, t(key)]);
    return [
      heading(t('dictation.title'), t('dictation.lead')),
      opt('lamp', t('dictation.enabled'), t('dictation.enabledHint'), 'voice.enabled', on01(v.enabled), false),
      `<div class="rowline"><span class="kin"><span>${esc(t('dictation.key'))}</span>${keyChip('dictate')}</span>` +
        `<span class="modes"><span>${esc(t('dictation.mode'))}</span>` +
        radios('vmode', 'voice.mode', [['push_to_talk', t('dictation.ptt')], ['toggle', t('dictation.toggle')]], mode) +
        `</span></div>`,
      keyOf('dictate').binding === 'CapsLock' ? `<p class="hint capshint">${esc(t('dictation.capsHint'))}</p>` : '',
      `<div class="rowline"><label><span>${esc(t('dictation.lang'))}</span>` +
        dd('voice.lang', list([['ru', 'dictation.ru'], ['en', 'dictation.en'], ['auto', 'dictation.auto']]), v.lang) +
        `</label><label><span>${esc(t('dictation.sound'))}</span>` +
        dd('voice.sound', list([['modern', 'dictation.soundModern'], ['windows', 'dictation.soundWindows'],
          ['click', 'dictation.soundClick'], ['none', 'dictation.soundNone']]), v.sound) +
        `</label><label class="push"><span class="sm13">${esc(t('dictation.space'))}</span>` +
        `${sw('voice.space', on01(v.space), false)}</label></div>`,
      `<div class="card"><div class="ct">${esc(t('dictation.how'))}</div>` +
        `<p class="hint plain">${esc(t('dictation.howText'))}</p></div>`,
      `<div class="card"><div class="ct">${esc(t('dictation.state'))}</div><div class="chips">` +
        `<span class="chip"><span class="dot"></span>${esc(t('dictation.keyOk', { k: keyLabel('dictate') }))}</span></div>` +
        `<div class="actions"><button type="button" class="btn" data-act="voiceDetails"><img ${icon('info')} alt="">` +
        `${esc(t('dictation.details'))}</button></div></div>`,
    ].join('');
  }

  function translateView() {
    const tr = S.tr || {};
    return [
      heading(t('translate.title'), t('translate.lead')),
      opt('carpet', t('translate.enabled'), t('translate.enabledHint'), 'tr.enabled', on01(tr.enabled), false),
      `<div class="rowline"><span class="kin"><span>${esc(t('translate.key'))}</span>${keyChip('translate')}</span>` +
        `<label><span>${esc(t('translate.target'))}</span>${dd('tr.target', tr.langs, tr.target)}</label></div>`,
      `<div class="card"><div class="ct">${esc(t('translate.steps'))}</div>` +
        [1, 2, 3].map((n) => `<div class="step"><span class="num">${n}</span><span>${esc(t('translate.s' + n))}</span></div>`).join('') +
        `<p class="hint">${esc(t('translate.limit'))}</p></div>`,
      `<div class="card row"><span class="grow sm13">${esc(t('translate.log'))}</span>` +
        `<button type="button" class="btn" data-act="openTranslateLog"><img ${icon('folder')} alt="">` +
        `${esc(t('translate.openLog'))}</button></div>`,
    ].join('');
  }

  function generalView() {
    const langCard = `<div class="card"><span class="ct">${esc(t('general.lang'))}</span>` +
      radios('lang', 'ui.lang', [['ru', 'Русский'], ['en', 'English']], text(S.lang)) +
      `<span class="ct gap4">${esc(t('general.theme'))}</span>` +
      radios('theme', 'ui.theme', [['dark', t('general.dark')], ['light', t('general.light')]],
        S.theme === 'light' ? 'light' : 'dark') + `</div>`;
    const startup = has('startup') ? opt('keyboard', t('general.startup'), '', 'startup', on01(S.startup), false) : '';
    return [
      heading(t('general.title'), t('general.lead')),
      `<div class="grid2">${langCard}${startup}</div>`,
      `<div class="card"><span class="ct">${esc(t('general.data'))}</span><div class="rowline flush">` +
        `<span class="datatx">${esc(t('general.dataText'))} <span class="kbd">${esc(S.dataHome)}</span></span>` +
        `<button type="button" class="btn" data-act="openFolder"><img ${icon('folder')} alt="">` +
        `${esc(t('general.openFolder'))}</button></div><p class="hint">${esc(t('general.dataHint'))}</p></div>`,
      `<div class="card row about"><img ${icon('bust')} alt="" class="aboutpic"><div class="aboutcol">` +
        `<span class="ct">Velmora ${esc(S.ver)}</span>${aboutUpdate()}<span class="hint">${esc(t('general.about'))}</span></div>` +
        `<div class="actions stack"><button type="button" class="btn" data-act="openSite"><img ${icon('globe')} alt="">` +
        `${esc(t('general.site'))}</button><button type="button" class="btn" data-act="openVoiceLog">` +
        `<img ${icon('folder')} alt="">${esc(t('general.voiceLog'))}</button></div></div>`,
    ].join('');
  }

  // ---- keys section ----
  // The page records a combination and shows the native verdict; it never judges one itself.

  const KEY_ORDER = ['dictate', 'note', 'translate', 'proofread', 'fix_word', 'toggle_correction'];
  const RIGHT_MODS = { AltRight: 'alt', ControlRight: 'ctrl', ShiftRight: 'shift' };
  const LEFT_MODS = ['ControlLeft', 'ShiftLeft', 'AltLeft', 'MetaLeft', 'MetaRight'];
  const KEY_NAMES = { Cancel: 'Pause', Pause: 'Pause', ScrollLock: 'ScrollLock', CapsLock: 'CapsLock', ContextMenu: 'AppsKey' };
  const CODE_KEYS = {
    CapsLock: 'CapsLock', ScrollLock: 'ScrollLock', NumLock: 'NumLock', Pause: 'Pause', ContextMenu: 'AppsKey',
    AltRight: 'RAlt', ControlRight: 'RCtrl', ShiftRight: 'RShift', Insert: 'Insert', Delete: 'Delete',
    Home: 'Home', End: 'End', PageUp: 'PgUp', PageDown: 'PgDn', PrintScreen: 'PrintScreen', Space: 'Space',
    Enter: 'Enter', NumpadEnter: 'Enter', Tab: 'Tab', Backspace: 'Backspace', ArrowUp: 'Up', ArrowDown: 'Down',
    ArrowLeft: 'Left', ArrowRight: 'Right',
  };
  const MOD_NAMES = [['ctrl', 'Ctrl'], ['alt', 'Alt'], ['shift', 'Shift'], ['win', 'Win']];
  const CAPTURE_MS = 25000;

  const keyResult = () => (S && S.keys && S.keys.result && typeof S.keys.result === 'object' ? S.keys.result : null);
  const keyActions = () => KEY_ORDER.map(keyOf);

  function modsOf(e) {
    return { ctrl: !!e.ctrlKey, alt: !!e.altKey, shift: !!e.shiftKey, win: !!e.metaKey };
  }
  function codeKey(e) {
    const key = text(e.key);
    const code = text(e.code);
    if (key === 'Cancel') return 'Pause';
    if (own(CODE_KEYS, code)) return CODE_KEYS[code];
    if (/^Key[A-Z]$/.test(code)) return code.slice(3);
    if (/^Digit[0-9]$/.test(code)) return code.slice(5);
    if (/^F[0-9]{1,2}$/.test(code)) return code;
    if (own(KEY_NAMES, key)) return KEY_NAMES[key];
    return code || key;
  }
  function bindingOf(mods, key) {
    return MOD_NAMES.filter(([m]) => mods[m]).map(([, n]) => n).concat([key]).join('+');
  }
  function captureText() {
    if (!capture) return '';
    return MOD_NAMES.filter(([m]) => capture.mods[m]).map(([, n]) => n + ' + ').join('').trim();
  }
  function paintCapture() {
    const b = app.querySelector('.kf.rec b');
    if (b) b.innerHTML = `${esc(captureText())}<i class="caret"></i>`;
  }

  function captureStart(id) {
    capture = { action: id, mods: { ctrl: false, alt: false, shift: false, win: false }, right: '' };
    if (keyResult()) act('keyDismiss');
    act('keyCapture', '1');
    clearTimeout(captureTimer);
    captureTimer = setTimeout(() => {
      captureTimer = 0;
      if (capture) captureEnd('');
    }, CAPTURE_MS);
    render();
  }
  function captureEnd(binding) {
    const id = capture ? capture.action : '';
    capture = null;
    clearTimeout(captureTimer);
    captureTimer = 0;
    act('keyCapture', '0');
    if (binding && id) act('keySet', JSON.stringify({ action: id, binding, swap: false }));
    else render();
  }

  // Capture phase on the window: while recording, no other handler of the page sees a key.
  function onCaptureDown(e) {
    if (!capture) {
      if (e.key === 'Escape' && VIEW !== 'panel' && keyResult() && !app.querySelector('.dd.open')) act('keyDismiss');
      return;
    }
    e.preventDefault();
    e.stopPropagation();
    e.stopImmediatePropagation();
    const mods = modsOf(e);
    const code = text(e.code);
    if (e.key === 'Escape' && !mods.ctrl && !mods.alt && !mods.shift && !mods.win) {
      captureEnd('');
    } else if (LEFT_MODS.includes(code) || own(RIGHT_MODS, code)) {
      capture.right = own(RIGHT_MODS, code) ? code : '';
      capture.mods = mods;
      paintCapture();
    } else {
      captureEnd(bindingOf(mods, codeKey(e)));
    }
  }
  function onCaptureUp(e) {
    if (!capture) return;
    e.preventDefault();
    e.stopPropagation();
    e.stopImmediatePropagation();
    const mods = modsOf(e);
    const code = text(e.code);
    if (capture.right && code === capture.right) {
      mods[RIGHT_MODS[code]] = false;
      captureEnd(bindingOf(mods, CODE_KEYS[code]));
      return;
    }
    capture.mods = mods;
    paintCapture();
  }

  function keyBtn(name, textKey, id, cls) {
    return `<button type="button" class="btn sm${cls ? ' ' + esc(cls) : ''}" data-act="${esc(name)}" ` +
      `data-value="${esc(id)}"${cls === 'off' ? ' disabled' : ''}>${esc(t(textKey))}</button>`;
  }

  function keyCard(id) {
    const a = keyOf(id);
    const presets = Array.isArray(a.presets) ? a.presets.filter((p) => p && typeof p === 'object') : [];
    const res = keyResult();
    const r = res && res.action === id ? res : null;
    const known = presets.some((p) => p.binding === a.binding);
    let state = '';
    let label = esc(a.label);
    let hint = t('keys.change');
    let dim = false;
    let left = keyBtn('keyEdit', 'keys.edit', id, '');
    let right = keyBtn('keyReset', 'keys.reset', id, a.isDefault ? 'off' : '');
    if (capture && capture.action === id) {
      state = 'rec';
      label = `${esc(captureText())}<i class="caret"></i>`;
      hint = t('keys.captureHint');
      dim = true;
      left = keyBtn('keyCancel', 'common.cancel', id, '');
      right = keyBtn('keyReset', 'keys.reset', id, 'off');
    } else if (r && !r.problem) {
      state = 'ok';
      hint = t('keys.check.saved');
    } else if (r) {
      label = esc(r.label);
      dim = true;
      right = keyBtn('keyCancel', 'common.cancel', id, '');
      if (r.problem === 'taken') {
        state = 'warn';
        hint = t('keys.check.taken', { other: keyGen(r.other) });
        left = keyBtn('keySwap', 'keys.check.swap', id, 'go');
      } else if (r.problem === 'noswap') {
        // The holder could not take this action's combination: only another one will do.
        state = 'warn';
        hint = t('keys.check.noswap', { other: keyGen(r.other), mine: a.label });
        left = keyBtn('keyOther', 'keys.check.other', id, '');
      } else {
        state = 'bad';
        left = keyBtn('keyOther', 'keys.check.other', id, '');
        if (r.problem === 'system') {
          hint = t('keys.check.system', { what: t(r.what ? 'keys.sys.' + r.what : 'keys.sys.typing') });
        } else if (r.problem === 'letter' || r.problem === 'single') {
          hint = t('keys.check.' + r.problem);
        } else {
          hint = t('keys.check.unknown');
        }
      }
    }
    // A class name that is no text key reads as "typing".
    if (state === 'bad' && r.problem === 'system' && r.what && hint.indexOf('keys.sys.') >= 0) {
      hint = t('keys.check.system', { what: t('keys.sys.typing') });
    }
    const own_ = !known && (state === '' || state === 'ok') ?
      `<span class="own">${esc(t('keys.own'))}</span>` : '';
    let desc = t('keys.desc.' + keyPart(id));
    if (id === 'dictate' && a.binding === 'CapsLock') desc += ' ' + t('keys.desc.caps', { caps: fixedKey('caps') });
    const chips = presets.filter((p) => p.binding !== a.binding).map((p) => `<button type="button" ` +
      `data-act="keyPreset" data-id="${esc(id)}" data-value="${esc(p.binding)}">${esc(p.label)}</button>`).join('');
    return `<div class="kc" data-key="${esc(id)}"><div class="h"><b>${esc(keyName(id))}</b>` +
      `<span>${esc(t(a.held ? 'keys.hold' : 'keys.press'))}</span></div><div class="d">${esc(desc)}</div>` +
      `<button type="button" class="kf${state ? ' ' + state : ''}" data-act="${state === 'rec' ? 'keyCancel' : 'keyEdit'}" ` +
      `data-value="${esc(id)}"><b class="fit"${state === 'rec' ? '' : ` title="${label}"`}>${label}</b>` +
      `<small class="fit" title="${esc(hint)}">${esc(hint)}</small>${own_}</button>` +
      `<div class="kp${dim ? ' dim' : ''}"><span>${esc(t('keys.or'))}</span>${chips}</div>` +
      `<div class="kb">${left}${right}</div></div>`;
  }

  function keysView() {
    const changed = keyActions().some((a) => !a.isDefault);
    const reset = `<a class="later${changed ? '' : ' off'}" data-act="${changed ? 'keyResetAll' : ''}">` +
      `${esc(t('keys.resetAll'))}</a>`;
    const chip = (k) => `<span class="keychipv">${esc(fixedKey(k))}</span>`;
    return `<div class="khead">${heading(t('keys.title'), t('keys.lead'))}${reset}</div>` +
      `<div class="kgrid2">${KEY_ORDER.map(keyCard).join('')}</div>` +
      `<div class="kconst"><div class="ct">${esc(t('keys.always'))}</div>` +
      `<div class="r">${chip('undoWord')}<span>${esc(t('keys.alwaysBack'))}</span></div>` +
      `<div class="r">${chip('undoText')}<span>${esc(t('keys.alwaysUndo'))}</span></div></div>`;
  }

  // Combinations and the reasons that name them are never cut: a text marked `fit` that
  // overflows its box is set smaller until it fits, down to FIT_MIN_PX.
  const FIT_MIN_PX = 9;
  function fitText(root) {
    const els = Array.from(root.querySelectorAll('.fit'));
    for (const el of els) el.style.fontSize = '';
    const over = (el) => el.scrollWidth > el.clientWidth + 0.5 || el.scrollHeight > el.clientHeight + 0.5;
    const cut = els.filter((el) => el.clientWidth > 0 && over(el));
    for (const el of cut) {
      let px = parseFloat(getComputedStyle(el).fontSize) || 12;
      // The first guess by width is close for one line; smaller steps settle the rest.
      px = Math.max(FIT_MIN_PX, Math.floor(px * Math.min(1, el.clientWidth / el.scrollWidth) * 2) / 2);
      el.style.fontSize = `${px}px`;
      while (px > FIT_MIN_PX && over(el)) {
        px = Math.max(FIT_MIN_PX, px - 0.5);
        el.style.fontSize = `${px}px`;
      }
    }
  }

  // Shows, in order, only the offered chips that fit whole. Reads every edge before it
  // hides anything, so each row is laid out once.
  function fitChips() {
    const rows = Array.from(app.querySelectorAll('.kp'));
    if (!rows.length) return;
    const all = rows.map((row) => Array.from(row.querySelectorAll('button')));
    for (const chips of all) for (const c of chips) c.hidden = false;
    const cut = rows.map((row, i) => {
      const edge = row.getBoundingClientRect().right;
      return all[i].filter((c) => c.getBoundingClientRect().right > edge + 0.5);
    });
    for (const chips of cut) for (const c of chips) c.hidden = true;
  }

  Object.assign(LOCAL, {
    keyEdit: (el, id) => captureStart(text(id)),
    keyOther: (el, id) => captureStart(text(id)),
    keyCancel: () => {
      if (capture) captureEnd('');
      else act('keyDismiss');
    },
    keySwap: () => {
      const r = keyResult();
      if (r) act('keySet', JSON.stringify({ action: text(r.action), binding: text(r.binding), swap: true }));
    },
    keyPreset: (el, binding) => {
      if (capture) captureEnd('');
      act('keySet', JSON.stringify({ action: text(el.getAttribute('data-id')), binding: text(binding), swap: false }));
    },
  });
  window.addEventListener('keydown', onCaptureDown, true);
  window.addEventListener('keyup', onCaptureUp, true);
  window.addEventListener('blur', () => {
    if (capture) captureEnd('');
  });

  // ---- the settings window ----

  // A section not drawn yet: its heading block only.
  function pendingView(id) {
    const lead = t(id + '.lead');
    return heading(t(id + '.title'), lead === id + '.lead' ? '' : lead);
  }
  // Section id -> the function that draws its content; the others draw their heading.
  const SECTION_VIEW = {
    home: homeView,
    correction: correctionView,
    notes: notesView,
    account: accountView,
    keys: keysView,
    dictation: dictationView,
    translate: translateView,
    general: generalView,
  };

  const RAIN = [
    [14, -20, '.14', '01ﾊﾐﾋ10ｰｳｼ01ﾅﾓﾆ1ｻﾜ0ﾂｵﾘ'],
    [46, 120, '.08', 'ｱﾎﾃ0ﾏｹ1ﾒｴｶ01ｷﾑﾕ0ﾗｾﾈ1'],
    [200, -60, '.12', '1ｽﾀﾇ0ﾍ01ﾊﾐﾋ10ｰｳｼ01ﾅﾓﾆ1ｻﾜ'],
    [222, 200, '.07', '0ﾂｵﾘｱﾎﾃ0ﾏｹ1ﾒｴｶ01ｷ'],
    [80, 420, '.09', 'ﾋ10ｰｳｼ01ﾅﾓﾆ1ｻﾜ0'],
    [170, 380, '.1', 'ﾂｵﾘｱﾎﾃ0ﾏｹ1ﾒｴｶ01ｷﾑﾕ'],
  ];
  const RAIN_SVG = `<svg class="rain" viewBox="0 0 236 600" aria-hidden="true">` +
    RAIN.map(([x, y, o, s]) => `<text x="${x}" y="${y}" opacity="${o}">${s}</text>`).join('') + `</svg>`;
  const MASCOT = `<div class="mascot"><div class="keyglow"></div><div class="fig">` +
    `<div class="glowbox" aria-hidden="true"><img src="img/genie.png" alt=""></div>` +
    `<img src="img/genie.png" alt="Velmora"></div></div>`;

  function windowView() {
    if (S.login && typeof S.login === 'object') return doorView();
    const nav = SECTIONS.map((id) => `<button type="button"${id === section ? ' class="on"' : ''} data-nav="${id}">` +
      `<img ${icon(NAV_ICON[id])} alt=""${id === 'home' ? ' class="round"' : ''}>${esc(t('nav.' + id))}</button>`).join('');
    const content = own(SECTION_VIEW, section) ? SECTION_VIEW[section]() : pendingView(section);
    return `<div class="win"><aside class="aside">${RAIN_SVG}<div class="brand">${MASCOT}` +
      `<p class="name">Velmora</p><p class="tag">${esc(t('tag'))}</p></div><nav class="nav">${nav}</nav>` +
      `<p class="ver">v${esc(S.ver)}</p></aside>` +
      `<section class="main"><div class="topbar">${section === 'home' ? '' : esc(t('applied'))}</div>` +
      `<div class="content">${resetLine()}${content}</div></section></div>`;
  }

  function panelView() {
    const voice = S.voice || {};
    const tr = S.tr || {};
    const row = (iconName, label, key, isOn, extra) => `<label class="r"><img ${icon(iconName)} alt="">` +
      `<span class="tx">${esc(t(label))}</span>${extra || ''}${sw(key, on01(isOn), false)}</label>`;
    const signed = S.account && on01(S.account.signed);
    return `<div class="pan"><div class="head"><img ${icon('bust')} alt=""><div><span class="n">Velmora</span>` +
      `<span class="u">${esc(t('home.uptime', { t: sub(S.status, 'uptime') }))}</span></div></div>` +
      row('keyboard', 'panel.layout', 'layout', S.layout) +
      row('abc', 'panel.typos', 'typos', S.typos) +
      row('capital', 'panel.capital', 'capital', S.capital) +
      row('lamp', 'panel.voice', 'voice.enabled', voice.enabled, `<span class="k">${keyText(keyLabel('dictate'))}</span>`) +
      row('carpet', 'panel.tr', 'tr.enabled', tr.enabled, dd('tr.target', tr.langs, tr.target, 'small')) +
      (signed ? '' : `<div class="r mr clk" data-act="loginBegin"><img ${icon('chest')} alt="">` +
        `<span class="tx">${esc(t('acc.signIn'))}</span><span class="k">›</span></div>`) +
      panelUpdate() +
      `<div class="foot"><button type="button" class="btn" data-act="showWindow"><img ${icon('gear')} alt="">` +
      `${esc(t('panel.settings'))}</button><span class="v">v${esc(S.ver)}</span></div></div>`;
  }

  // ---- redraw ----

  const DRAFTS = [
    ['wordInput', () => wordDraft],
    ['noteLabelName', null],
    ['codeInput', () => codeDigits],
    ['emailInput', () => emailDraft || text(S.login && S.login.email)],
    ['tryField', () => tryDraft],
  ];

  function render() {
    if (!S) return;
    const root = document.documentElement;
    root.setAttribute('lang', text(S.lang));
    root.setAttribute('data-theme', S.theme === 'light' ? 'light' : 'dark');

    const login = S.login && typeof S.login === 'object' ? S.login : null;
    const step = login ? text(login.step) : '';
    if (step !== lastStep) {
      lastStep = step;
      codeDigits = '';
      if (step !== 'done') tryDraft = '';
    }
    if (login && typeof login.resendIn === 'number') resendAt = Date.now() + login.resendIn * 1000;
    if (login && typeof login.expiresIn === 'number') expiresAt = Date.now() + login.expiresIn * 1000;

    const focused = document.activeElement;
    let keep = null;
    if (focused && (focused.id === 'noteSearch' || focused.id === 'noteText')) {
      keep = { id: focused.id, start: focused.selectionStart, end: focused.selectionEnd };
    }
    const mark = keep ? null : focusMark(focused);

    const here = `${VIEW}:${S.login ? 'door' : section}:${noteOpen || ''}`;
    const scrolls = {};
    let contentTop = null;
    if (here === shown) {
      const content = app.querySelector('.content');
      if (content) contentTop = content.scrollTop;
      for (const el of app.querySelectorAll('[data-scroll]')) scrolls[el.getAttribute('data-scroll')] = el.scrollTop;
    }

    iconCount.clear();
    app.innerHTML = VIEW === 'panel' ? panelView() : windowView();
    fitChips();
    fitText(app);
    reachable(app);

    if (mark) focusBack(mark);
    if (keep) {
      const el = document.getElementById(keep.id);
      if (el) {
        el.focus({ preventScroll: true });
        try { el.setSelectionRange(keep.start, keep.end); } catch { /* not a text field */ }
      }
    }
    for (const [id, draft] of DRAFTS) {
      const el = document.getElementById(id);
      if (!el) continue;
      if (draft) el.value = draft();
      if (id === 'codeInput') paintCells();
      el.focus({ preventScroll: true });
      if (draft && id !== 'codeInput') {
        try { el.setSelectionRange(el.value.length, el.value.length); } catch { /* not a text field */ }
      }
    }

    // New elements start at the top: only positions away from it are put back, so an
    // unscrolled page is not laid out twice.
    if (contentTop) {
      const content = app.querySelector('.content');
      if (content) content.scrollTop = contentTop;
    }
    for (const el of app.querySelectorAll('[data-scroll]')) {
      const name = el.getAttribute('data-scroll');
      if (own(scrolls, name) && scrolls[name]) el.scrollTop = scrolls[name];
    }
    shown = here;
  }

  // ---- keyboard use ----

  // Links and rows that act on a click are reached with Tab like buttons.
  function reachable(root) {
    for (const el of root.querySelectorAll('a[data-act], a[data-nav], div[data-act], [data-skip]')) {
      if (el.getAttribute('data-act') === '') continue;
      el.tabIndex = 0;
      if (!el.hasAttribute('role')) el.setAttribute('role', 'button');
    }
  }
  // The control that has the focus, told by what a redraw keeps: its id, its setting, its
  // drop-down, its key card, its section or its action, and its place among its likes.
  function focusMark(el) {
    if (!el || el === document.body || !app.contains(el)) return null;
    const q = (v) => `"${CSS.escape(v)}"`;
    const card = el.closest('.kc[data-key]');
    const box = el.closest('.dd[data-dd]');
    let sel = '';
    if (el.id) sel = `#${CSS.escape(el.id)}`;
    else if (box) sel = `.dd[data-dd=${q(box.getAttribute('data-dd'))}] .dd-btn`;
    else if (card && el.classList.contains('kf')) sel = `.kc[data-key=${q(card.getAttribute('data-key'))}] .kf`;
    else if (card && el.closest('.kb')) sel = `.kc[data-key=${q(card.getAttribute('data-key'))}] .kb > button`;
    else if (el.hasAttribute('data-set')) {
      sel = `[data-set=${q(el.getAttribute('data-set'))}]` + (el.type === 'radio' ? `[value=${q(el.value)}]` : '');
    } else if (el.type === 'radio' && el.name) sel = `input[name=${q(el.name)}][value=${q(el.value)}]`;
    else if (el.hasAttribute('data-nav')) sel = `[data-nav=${q(el.getAttribute('data-nav'))}]`;
    else if (el.hasAttribute('data-act')) {
      sel = `[data-act=${q(el.getAttribute('data-act'))}]` +
        (el.hasAttribute('data-value') ? `[data-value=${q(el.getAttribute('data-value'))}]` : '');
    } else return null;
    return { sel, at: Math.max(0, Array.from(app.querySelectorAll(sel)).indexOf(el)) };
  }
  function focusBack(mark) {
    const all = app.querySelectorAll(mark.sel);
    const el = all[mark.at] || all[0];
    if (el && !el.disabled) el.focus({ preventScroll: true });
  }

  // A drop-down from the keyboard: Enter, Space or an arrow opens it, the arrows, Home and
  // End move through it, Enter or Space chooses, Escape and Tab close it. The focus stays
  // on its button.
  function ddItems(box) {
    return Array.from(box.querySelectorAll('.dd-item'));
  }
  function ddOpen(box) {
    const btn = box.querySelector('.dd-btn');
    closeMenus();
    box.classList.add('open');
    if (btn) btn.setAttribute('aria-expanded', 'true');
    const menu = box.querySelector('.dd-menu');
    if (btn && menu && btn.getBoundingClientRect().bottom + menu.offsetHeight + 8 > window.innerHeight) {
      box.classList.add('up');
    }
  }
  function ddMark(box, i) {
    const items = ddItems(box);
    items.forEach((it, k) => it.classList.toggle('cur', k === i));
    if (items[i]) items[i].scrollIntoView({ block: 'nearest' });
  }
  function onDropKey(e) {
    const btn = e.target && e.target.closest && e.target.closest('.dd-btn');
    const box = btn && btn.closest('.dd');
    if (!box || !app.contains(box)) return false;
    const items = ddItems(box);
    const open = box.classList.contains('open');
    const cur = items.findIndex((it) => it.classList.contains('cur'));
    const chosen = items.findIndex((it) => it.classList.contains('on'));
    const k = e.key;
    if (!open) {
      if (!['Enter', ' ', 'ArrowDown', 'ArrowUp'].includes(k)) return false;
      e.preventDefault();
      ddOpen(box);
      ddMark(box, chosen >= 0 ? chosen : 0);
      return true;
    }
    if (k === 'Tab') {
      closeMenus();
      return false;
    }
    if (k === 'Escape') {
      e.preventDefault();
      closeMenus();
      return true;
    }
    const last = items.length - 1;
    const step = { ArrowDown: Math.min(last, cur + 1), ArrowUp: Math.max(0, cur - 1), Home: 0, End: last };
    if (own(step, k)) {
      e.preventDefault();
      ddMark(box, cur < 0 ? Math.max(0, chosen) : step[k]);
      return true;
    }
    if (k === 'Enter' || k === ' ') {
      e.preventDefault();
      const item = items[cur];
      closeMenus();
      if (item) set(box.getAttribute('data-dd'), text(item.getAttribute('data-value')));
      return true;
    }
    return false;
  }

  // ---- messages from the native side ----

  function onMessage(m) {
    if (!m || typeof m !== 'object') return;
    if (m.op === 'state') {
      if (!m.state || typeof m.state !== 'object') return;
      S = m.state;
      if (S.login && S.login.error === 'wrong_code') codeDigits = '';
      if (wordWait) {
        const added = Number(S.personalCount) > wordWait.count;
        wordNote = t(added ? 'correction.wordAdded' : 'correction.wordKnown', { w: wordWait.word });
        wordWait = null;
      }
      render();
    } else if (m.op === 'section') {
      noteFlush();
      // Only the eight sections exist; anything else keeps the current one.
      if (SECTIONS.includes(m.section)) section = m.section;
      if (section === 'notes') {
        noteOpen = null;
        noteSend('list');
      }
      render();
    } else if (m.op === 'notes') {
      notes = Array.isArray(m.notes) ? m.notes : [];
      noteLabels = Array.isArray(m.labels) ? m.labels : [];
      notesUnreadable = !!m.unreadable;
      noteNotSaved = !!m.notSaved && !m.unreadable;
      if (noteDraft) {
        const n = notes.find((x) => x && x.id === noteDraft.id);
        if (n) n.text = noteDraft.text;
      }
      if (m.open) {
        noteOpen = String(m.open);
        section = 'notes';
      }
      if (section === 'notes') render();
    }
  }

  // ---- delegated handlers ----

  function closeMenus() {
    for (const box of app.querySelectorAll('.dd.open')) {
      box.classList.remove('open', 'up');
      const btn = box.querySelector('.dd-btn');
      if (btn) btn.setAttribute('aria-expanded', 'false');
      for (const it of box.querySelectorAll('.dd-item.cur')) it.classList.remove('cur');
    }
  }

  function onNavAct(e) {
    const nav = e.target.closest('[data-nav]');
    if (nav && app.contains(nav)) {
      noteFlush();
      noteOpen = null;
      noteNaming = false;
      section = nav.getAttribute('data-nav');
      if (capture) captureEnd('');
      if (S && S.keys && S.keys.result) act('keyDismiss');
      if (section === 'notes') noteSend('list');
      if (section === 'account') act('accountRefresh');
      render();
      return;
    }
    const el = e.target.closest('[data-act]');
    if (!el || !app.contains(el) || el.disabled || el.hasAttribute('disabled')) return;
    const name = el.getAttribute('data-act');
    if (!name) return;
    const value = el.getAttribute('data-value');
    if (el.getAttribute('data-sure') === '1') {
      const mark = `${name}:${value || ''}`;
      clearTimeout(sureTimer);
      sureTimer = 0;
      if (mark !== sureKey) {
        sureKey = mark;
        el.textContent = t('acc.sure');
        el.classList.add('sure');
        sureTimer = setTimeout(() => {
          sureKey = null;
          sureTimer = 0;
          render();
        }, 4000);
        return;
      }
      sureKey = null;
    }
    if (own(LOCAL, name)) LOCAL[name](el, value);
    else act(name, value);
  }

  function onDropDown(e) {
    const btn = e.target.closest('.dd-btn');
    const box = btn && btn.closest('.dd');
    if (box && app.contains(box)) {
      if (box.classList.contains('open')) closeMenus();
      else ddOpen(box);
      return;
    }
    const item = e.target.closest('.dd-item');
    const owner = item && item.closest('.dd');
    if (owner && app.contains(owner)) {
      closeMenus();
      set(owner.getAttribute('data-dd'), text(item.getAttribute('data-value')));
      return;
    }
    if (!e.target.closest('.dd')) closeMenus();
  }

  function onChange(e) {
    if (onChangeFirst(e)) return;
    const el = e.target;
    if (!el || !el.hasAttribute || !el.hasAttribute('data-set')) return;
    const key = el.getAttribute('data-set');
    set(key, el.type === 'checkbox' ? (el.checked ? '1' : '0') : el.value);
  }

  function onInput(e) {
    const el = e.target;
    if (el.id === 'emailInput') emailDraft = el.value;
    else if (el.id === 'tryField') tryDraft = el.value;
    else if (el.id === 'wordInput') wordDraft = el.value;
    else if (el.id === 'noteText') noteTyped(el);
    else if (el.id === 'noteSearch') noteSearched(el);
    else if (el.id === 'codeInput') codeTyped(el);
  }

  // Listened at the document: in the panel nothing may have the focus, and Escape must
  // still hide it.
  function onKeyDown(e) {
    if (onDropKey(e)) return;
    if (e.key === 'Tab') closeMenus();
    // Links and rows made reachable act on Enter and Space, as buttons do.
    const el = e.target;
    if ((e.key === 'Enter' || e.key === ' ') && el && el.getAttribute && el.getAttribute('role') === 'button' &&
        el.tabIndex === 0 && app.contains(el) && !/^(BUTTON|INPUT|TEXTAREA|SELECT)$/.test(el.tagName)) {
      e.preventDefault();
      el.click();
      return;
    }
    if (e.key !== 'Escape' && e.key !== 'Enter') return;
    if (onKeyFirst(e)) return;
    if (e.key !== 'Escape') return;
    if (app.querySelector('.dd.open')) {
      closeMenus();
      return;
    }
    if (VIEW === 'panel') send({ op: 'close' });
  }

  // The one-second tick: the sign-in countdowns and nothing else.
  function tick() {
    const now = Date.now();
    const expires = app.querySelector('[data-count="expires"]');
    if (expires) expires.textContent = clock(Math.ceil(Math.max(0, expiresAt - now) / 1000));
    const box = document.getElementById('resendBox');
    if (box) {
      const counter = box.querySelector('[data-count="resend"]');
      if (resendAt > now) {
        if (counter) counter.textContent = clock(Math.ceil((resendAt - now) / 1000));
        else box.innerHTML = resendLabel();
      } else if (counter) {
        box.innerHTML = resendLabel();
      }
      reachable(box);
    }
  }

  // ---- start ----

  new MutationObserver(() => sharpen(app)).observe(app, { childList: true, subtree: true });
  window.addEventListener('resize', () => sharpen(app));
  setInterval(tick, 1000);
  app.addEventListener('click', (e) => {
    onNavAct(e);
    onClickList(e);
    onDropDown(e);
  });
  app.addEventListener('change', onChange);
  app.addEventListener('input', onInput);
  app.addEventListener('paste', onPaste);
  document.addEventListener('keydown', onKeyDown);
  // Closing the window right after typing must not lose the last words.
  window.addEventListener('pagehide', noteFlush);
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden') noteFlush();
  });
  window.addEventListener('blur', () => {
    if (VIEW === 'panel') send({ op: 'close' });
  });

  BRIDGE.addEventListener('message', (ev) => {
    let m = ev.data;
    if (typeof m === 'string') {
      try {
        m = JSON.parse(m);
      } catch {
        return;
      }
    }
    onMessage(m);
  });
  send({ op: 'ready', view: VIEW });

})();
