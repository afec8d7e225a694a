// The notes section of the settings page: the notes list sent to the page, the export of
// all notes to a text file in the user's Documents folder, the calendar link, and the
// branch of the page-message router that handles {"op":"note"} messages.
//
// Everything runs on the shell's command thread; changes go through the notes store and
// its lock. The window, shell and clipboard operations are handed in, so the router (and
// tests) decide what they reach.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vl-app/src/notes_store.h"
#include "vl-net/src/net.h"

namespace vl {

struct NotesPage {
    std::filesystem::path data_dir;
    NotesServices store;
    // Emits `payload` as the event `event` to the window labelled `window`; a window that
    // does not exist drops it. Unset: nothing is sent.
    std::function<void(std::string_view window, std::string_view event, const Json& payload)> emit;
    // Opens an address in the default browser: nullopt on success, else "shell_{}".
    // Unset: every open fails with "shell_unavailable".
    std::function<std::optional<std::string>(std::string_view target)> shell_open;
    // Opens an Explorer window with the file selected; returns at once. Unset: nothing.
    std::function<void(const std::filesystem::path& file)> reveal_in_explorer;
    // The path the user sees for a file of the program (packaged installs redirect the
    // data folder). Unset: the path itself.
    std::function<std::filesystem::path(const std::filesystem::path&)> real_data_path;
    // Puts the text on the clipboard. Unset: nothing.
    std::function<bool(std::string_view text)> set_clipboard_text;
    // The folder the export goes to; nullopt when there is none. Unset: documents_folder.
    std::function<std::optional<std::filesystem::path>()> documents;
    // Called when a change could not be saved ("notes_save_failed", "notes_locked"), after
    // the page was told. Unset: nothing.
    std::function<void(std::string_view error)> save_failed;
    // The calendar service a calendar link must point at.
    std::string calendar_host = Endpoints::production().calendar_host;
};

// The user's Documents folder: the system's known folder on Windows (else the folder
// "Documents" under USERPROFILE); elsewhere "Documents" under HOME. Nullopt when neither
// can be found.
std::optional<std::filesystem::path> documents_folder();

// The note branch of the router, for {"op":"note","do":..,"id":..,"value":..}: "list",
// "copy", "export" and "calendar" are handled here, every other do goes to note_action.
// Ends by sending the notes list, except for "copy".
void handle_note_message(const NotesPage& page, std::string_view do_, std::string_view id, std::string_view value);

// Sends {"labels","notes","op":"notes","open"} as the event "ui" to the window "settings";
// with "notSaved" (the error code) when the change just asked for was not saved.
void push_notes(const NotesPage& page, std::optional<std::string_view> open_id,
                std::optional<std::string_view> not_saved = std::nullopt);

// One block of the export: heading line, text line, empty line, each ending in CR LF.
std::string format_note(const Json& note);

// The export order: notes with a text "created", greatest first, then the others in their
// stored order; equal "created" keep their stored order.
std::vector<const Json*> notes_newest_first(const Json& notes);

// The export file's content: the UTF-8 byte-order mark, then every block.
std::string export_text(const NotesFile& doc);

// "Velmora notes YYYY-MM-DD.txt" of the UTC date.
std::string export_file_name(std::chrono::system_clock::time_point now);

// Writes the export into the Documents folder; its path, or nullopt (logged as
// "notes_export_failed"). The folder is not created.
std::optional<std::filesystem::path> export_notes(const NotesPage& page);

// Whether a calendar link may be opened: it begins with "https://", the calendar host
// and "/", and holds no character below U+0021.
bool calendar_link_accepted(std::string_view link, std::string_view calendar_host);

}  // namespace vl
