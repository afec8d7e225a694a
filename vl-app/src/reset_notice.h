// What the user is told when a start could not use a file of theirs: the settings file
// was set aside (defaults in use), or the notes file was set aside or cannot be read.
// Told once, plainly, with the place of the kept copy: a notice at start and a line on
// the settings page.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "vl-app/src/notes_store.h"
#include "vl-app/src/settings_file.h"

namespace vl {

struct ResetReport {
    // The settings in use are the defaults; the unusable file is kept here (moved aside,
    // or left in place when the move failed). Empty: the settings were read.
    std::filesystem::path settings_kept;
    // The notes file was set aside at this start (kept here), or cannot be read and is
    // left in place (then `notes_unreadable`). Empty: the notes were read.
    std::filesystem::path notes_kept;
    bool notes_unreadable = false;

    bool empty() const { return settings_kept.empty() && notes_kept.empty(); }
};

ResetReport reset_report(const std::filesystem::path& data_dir, const LoadedSettings& settings,
                         const NotesRead& notes);

// The notice in the interface language ("ru", else English); empty when nothing was reset.
std::string reset_notice_text(const ResetReport& report, std::string_view lang);

// The page's part: {"settings": path or "", "notes": path or "", "notesUnreadable": 0|1}.
Json reset_state(const ResetReport& report);

}  // namespace vl
