#include "vl-app/src/text_table.h"

namespace vl {

const TextRow TEXT_TABLE[kTextTableRows] = {
    {"tray.settings", "Настройки…", "Settings…"},
    {"tray.dictation", "Диктовка", "Dictation"},
    {"tray.translate", "Перевод → {}", "Translate → {}"},
    {"tray.translateLang", "Язык перевода", "Translation language"},
    {"tray.proofread", "Умная правка", "Smart fix"},
    {"tray.correction", "Исправление набора", "Typing correction"},
    {"tray.personal", "Личный словарь…", "Personal dictionary…"},
    {"tray.exit", "Выход", "Exit"},
    {"tray.tip", "Velmora", "Velmora"},
    {"pill.learned", "Запомнил «{}»", "Remembered «{}»"},
    {"pill.undo", "Отменить", "Undo"},
    {"pill.forgot", "Убрал «{}» из словаря", "Removed «{}» from the dictionary"},
    {"pill.on", "Исправление включено", "Correction on"},
    {"pill.off", "Исправление выключено", "Correction off"},
    {"pill.listen", "Слушаю", "Listening"},
    {"pill.noteListen", "Заметка · слушаю", "Note · listening"},
    {"pill.finishing", "Завершаю", "Finishing"},
    {"pill.noteSaving", "Сохраняю заметку", "Saving the note"},
    {"pill.done", "Готово", "Done"},
    {"pill.empty", "Речь не распознана", "No speech recognised"},
    {"pill.resultApart", "Итог открыт отдельно", "Result opened separately"},
    {"pill.pausedField", "Поле изменилось — итог отдельно", "Field changed — result separately"},
    {"pill.pausedRevision", "Начало уточнено — итог отдельно", "Start revised — result separately"},
    {"pill.error", "Ошибка диктовки", "Dictation error"},
    {"pill.micFail", "Микрофон не открылся", "The microphone did not open"},
    {"pill.signInDictate", "Войдите, чтобы диктовать", "Sign in to dictate"},
    {"pill.unlinked", "Устройство отвязано", "Device unlinked"},
    {"pill.alreadyLive", "Диктовка уже идёт на другом устройстве", "Dictation is running on another device"},
    {"pill.noConnection", "Нет связи с сервером", "No connection to the server"},
    {"pill.keyRejected", "Ключ не принят", "Key rejected"},
    {"pill.saveFailed", "Не удаётся записать в папку данных, изменения не сохраняются: {}",
     "The data folder cannot be written; changes are not saved: {}"},
    {"pill.noteDone", "Заметка создана", "Note created"},
    {"pill.noteEmpty", "Ничего не расслышал, заметки нет", "Nothing heard, no note"},
    {"pill.notePartial", "Сохранил не всё: нет связи", "Saved in part: no connection"},
    {"pill.noteFailed", "Не удалось записать заметку", "Could not write the note"},
    {"pill.noteOpen", "Открыть", "Open"},
    {"pill.signin", "Войти", "Sign in"},
    {"pill.updateNew", "Новая версия {}", "New version {}"},
    {"pill.updateGo", "Обновить", "Update"},
    {"result.voiceTitle", "Результат диктовки", "Dictation result"},
    {"result.voiceLead", "Итог отличается от того, что в поле. Проверьте:", "The final text differs from the field. Check it:"},
    {"pill.signInTranslate", "Войдите, чтобы переводить", "Sign in to translate"},
    {"pill.clipboardBusy", "Буфер обмена занят другой программой, попробуйте ещё раз",
     "The clipboard is busy in another program, try again"},
    {"pill.noText", "Нет текста: выделите или поставьте курсор", "No text: select it or place the cursor"},
    {"pill.tooLong", "Длиннее 4000 знаков — выделите часть", "Over 4000 characters — select a part"},
    {"pill.proof", "Правлю", "Fixing"},
    {"pill.proofSame", "Здесь всё правильно", "All good here"},
    {"pill.same", "Уже на {}", "Already in {}"},
    {"pill.dictationLive", "Идёт диктовка — сначала завершите её", "Dictation is on — finish it first"},
    {"pill.answerRefused", "В ответе скрытые знаки — не вставил", "The answer holds hidden characters — not inserted"},
    {"pill.answerOnClipboard", "Программа занята — ответ в буфере обмена, вставьте его сами",
     "The program is busy — the answer is on the clipboard, paste it yourself"},
    {"tr.msg0", "Нет связи с сервером", "No connection to the server"},
    {"tr.msg401", "Ключ не принят", "Key rejected"},
    {"tr.msg429", "Сервис занят, повторите через минуту", "Service busy, retry in a minute"},
    {"tr.msg413", "Пусто или длиннее 4000 знаков", "Empty or over 4000 characters"},
    {"tr.msg502", "Переводчик недоступен", "Translator unavailable"},
    {"tr.msgX", "Перевод не удался (код {})", "Translation failed (code {})"},
    {"tr.whyWindow", "Окно сменилось", "The window changed"},
    {"tr.whyControl", "Поле сменилось", "The field changed"},
    {"tr.whyPointer", "Во время перевода был клик", "There was a click during translation"},
    {"tr.whyKey", "Во время перевода нажата клавиша", "A key was pressed during translation"},
    {"result.trTitle", "Перевод", "Translation"},
    {"result.proofTitle", "Умная правка", "Smart fix"},
    {"result.trLead", "{}, результат не вставлен. Скопируйте его:", "{}, the result was not inserted. Copy it:"},
    {"result.copy", "Копировать", "Copy"},
    {"result.copied", "Скопировано", "Copied"},
    {"result.close", "Закрыть", "Close"},
    {"unit.h", "ч", "h"},
    {"unit.min", "мин", "min"},
};

std::string_view lookup_text(std::string_view lang, std::string_view key) noexcept {
    for (const TextRow& row : TEXT_TABLE) {
        if (row.key == key) return lang == "en" ? row.en : row.ru;
    }
    return {};
}

std::string fill_text(std::string_view text, std::string_view value) {
    std::string out;
    out.reserve(text.size() + value.size());
    for (;;) {
        const std::size_t at = text.find("{}");
        out.append(text.substr(0, at));
        if (at == std::string_view::npos) break;
        out.append(value);
        text.remove_prefix(at + 2);
    }
    return out;
}

}  // namespace vl
