#include "vl-app/src/reset_notice.h"

#include <algorithm>

#include "vl-win/src/sys/os.h"

namespace vl {

namespace fs = std::filesystem;

ResetReport reset_report(const fs::path& data_dir, const LoadedSettings& settings, const NotesRead& notes) {
    ResetReport r;
    const auto took = [&](std::string_view step) {
        return std::find(settings.steps.begin(), settings.steps.end(), step) != settings.steps.end();
    };
    if (took("moved_aside")) {
        r.settings_kept = data_dir / kSettingsBadFile;
    } else if (took("move_failed")) {
        r.settings_kept = data_dir / kSettingsFile;
    }
    if (!notes.set_aside_as.empty()) {
        r.notes_kept = notes.set_aside_as;
    } else if (!notes.readable) {
        r.notes_kept = data_dir / kNotesFile;
        r.notes_unreadable = true;
    }
    return r;
}

std::string reset_notice_text(const ResetReport& report, std::string_view lang) {
    const bool ru = lang == "ru";
    std::string text;
    if (!report.settings_kept.empty()) {
        text += ru ? "Настройки не прочитались и сброшены, прежний файл сохранён: "
                   : "The settings could not be read and were reset; the old file is kept: ";
        text += sys::path_to_utf8(report.settings_kept);
    }
    if (!report.notes_kept.empty()) {
        if (!text.empty()) text += " · ";
        if (report.notes_unreadable) {
            text += ru ? "Заметки не читаются, файл оставлен как есть: " : "The notes cannot be read; the file is left as it is: ";
        } else {
            text += ru ? "Файл заметок не прочитался, он сохранён: " : "The notes file could not be read; it is kept: ";
        }
        text += sys::path_to_utf8(report.notes_kept);
    }
    return text;
}

Json reset_state(const ResetReport& report) {
    return Json{{"settings", report.settings_kept.empty() ? std::string() : sys::path_to_utf8(report.settings_kept)},
                {"notes", report.notes_kept.empty() ? std::string() : sys::path_to_utf8(report.notes_kept)},
                {"notesUnreadable", report.notes_unreadable ? 1 : 0}};
}

}  // namespace vl
