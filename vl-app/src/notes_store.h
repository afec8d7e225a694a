// The notes store: "notes.json" in the data folder, read and written whole by every
// operation; nothing is kept in memory between calls.
//
// The document is handled as a generic JSON tree, so members this program does not know
// survive a load-change-save cycle. It is written compactly with the keys of every object
// in ascending byte order.
//
// Every load-change-save sequence runs under one process-wide notes lock: the page's
// changes (command thread) and voice notes (voice thread) must never overlap, or one of
// them is lost. Between processes on one folder, a file lock ("notes.json.lock") does the
// same; a change that cannot have it within its wait fails with "notes_locked", and one
// whose lock file can neither be opened nor made anew (a folder that cannot be written)
// with "notes_save_failed". A file that exists but cannot be read is never written over:
// changes are refused with "notes_unreadable" until it can be read again.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "vl-net/src/net.h"

namespace vl {

inline constexpr std::string_view kNotesFile = "notes.json";
inline constexpr std::string_view kNotesBrokenPrefix = "notes.json.broken-";

using NotesClock = std::function<std::chrono::system_clock::time_point()>;

// What the store needs from the layers below; tests and tools hand in their own.
struct NotesServices {
    // Appends one "correction.log" line with `code` in the data folder. Unset: nothing logged.
    std::function<void(const std::filesystem::path& data_dir, std::string_view code)> log_correction;
    // Replaces a file durably; true when it now holds the bytes. Unset: write_file_durable.
    std::function<bool(const std::filesystem::path& path, std::string_view bytes)> write_file;
    // The system clock at full precision. Unset: std::chrono::system_clock.
    NotesClock now;
    // How long a change waits for another process holding "notes.json.lock" (the
    // program's main thread uses a short bound and tells the page instead).
    std::chrono::milliseconds lock_wait{3000};

    void log(const std::filesystem::path& data_dir, std::string_view code) const;
    bool write(const std::filesystem::path& path, std::string_view bytes) const;
    std::chrono::system_clock::time_point time() const;
};

// The document of "notes.json": a JSON object with "labels" (array of texts), "notes"
// (array of note objects) and "v" (1 in a new document).
using NotesFile = Json;

// {"labels":[],"notes":[],"v":1}
NotesFile empty_notes_file();

// The document in the folder. Never fails: a missing file, one that cannot be read and
// one that is set aside give the empty document. Content that is not UTF-8, not JSON or
// not an object with a "notes" array is renamed to "notes.json.broken-" and a stamp, and
// "notes_file_broken" is logged.
NotesFile load_notes(const std::filesystem::path& data_dir, const NotesServices& services = {});

// The document and whether it could be read: `readable` is false while a file that is
// there cannot be read (a folder, locked, or broken and not movable aside); the page
// then says so instead of showing an empty list.
struct NotesRead {
    NotesFile doc;
    bool readable = true;
    std::filesystem::path set_aside_as;  // set only when this read moved a broken file aside
};
NotesRead read_notes(const std::filesystem::path& data_dir, const NotesServices& services = {});

// Writes the document as it is; true when "notes.json" now holds it. On failure the old
// file stays and "notes_save_failed" is logged. Changes go through add_voice_note and
// note_action, which refuse to save over a file they could not read.
bool save_notes(const std::filesystem::path& data_dir, const NotesFile& doc, const NotesServices& services = {});

// A new voice note appended to the file; its id, or nullopt when it was not stored.
std::optional<std::string> add_voice_note(const std::filesystem::path& data_dir, std::string_view text,
                                          long long seconds, bool partial, const NotesServices& services = {});

// One change asked for by the settings page ("pin", "done", "edit", "label", "delete",
// "calendar", "labelAdd"). Nullopt on success, else an error code: "notes_shape",
// "note_missing", "note_unknown_{}", "notes_save_failed", "notes_unreadable",
// "notes_locked".
std::optional<std::string> note_action(const std::filesystem::path& data_dir, std::string_view do_,
                                       std::string_view id, std::string_view value,
                                       const NotesServices& services = {});

// Characters below U+0021 become spaces, white space is trimmed at both ends, and the
// first 24 characters remain.
std::string clean_label(std::string_view text);

// Characters below U+0021 and U+007F become spaces; white space is trimmed at both ends.
std::string flatten_text(std::string_view text);

// "YYYY-MM-DDTHH:MM:SSZ" of a time, in UTC.
std::string utc_text(std::chrono::system_clock::time_point t);

// "n", the 14 digits of `created`, then the low 20 bits of the nanoseconds (in 100 ns
// steps) within the second of `precise`, at least five digits.
std::string note_id(std::string_view created, std::chrono::system_clock::time_point precise);

}  // namespace vl
