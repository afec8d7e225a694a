#include "vl-app/src/notes_store.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <system_error>
#include <thread>

#include "vl-app/src/durable_write.h"
#include "vl-app/src/file_lock.h"
#include "vl-core/src/text.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace vl {

namespace fs = std::filesystem;
using SysClock = std::chrono::system_clock;

void NotesServices::log(const fs::path& data_dir, std::string_view code) const {
    if (log_correction) log_correction(data_dir, code);
}

bool NotesServices::write(const fs::path& path, std::string_view bytes) const {
    return write_file ? write_file(path, bytes) : write_file_durable(path, bytes);
}

SysClock::time_point NotesServices::time() const { return now ? now() : SysClock::now(); }

namespace {

// Around every load-change-save, and around plain loads too, since a load may set a
// broken file aside. The mutex orders this process's threads; the file lock orders the
// processes on one folder (the program, the page console, the command-line tool).
std::timed_mutex g_notes_lock;

// Both locks, the folder's taken only after this process's own.
struct NotesHold : OrderedLock {
    // The code a change that could not have the lock fails with, also logged: a lock held
    // elsewhere is "notes_locked", a lock file that cannot be had "notes_save_failed".
    std::string refusal() const { return failure == LockFailure::busy ? "notes_locked" : "notes_save_failed"; }
};

NotesHold hold_notes(const fs::path& data_dir, std::chrono::milliseconds wait) {
    return NotesHold{lock_in_order(g_notes_lock, data_dir / kNotesFile, wait)};
}

constexpr std::string_view kBom = "\xEF\xBB\xBF";

enum class ReadOutcome { ok, missing, unreadable };

ReadOutcome read_notes_bytes(const fs::path& path, std::string& bytes) {
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    if (fs::symlink_status(path, ec).type() == fs::file_type::not_found) return ReadOutcome::missing;
    if (st.type() != fs::file_type::regular) return ReadOutcome::unreadable;
    std::ifstream in(path, std::ios::binary);
    if (!in) return ReadOutcome::unreadable;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) return ReadOutcome::unreadable;
    return ReadOutcome::ok;
}

bool is_valid_utf8(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        if (decode_utf8(text, pos) == kReplacementChar && text.substr(start, pos - start) != "\xEF\xBF\xBD") return false;
    }
    return true;
}

// Renames without replacing anything. On Windows another process (an editor, a virus
// scanner) may hold the file for a moment: try again briefly.
bool rename_keeping_target(const fs::path& from, const fs::path& to) {
#ifdef _WIN32
    for (int attempt = 0;; ++attempt) {
        if (MoveFileExW(from.c_str(), to.c_str(), 0)) return true;
        const DWORD err = GetLastError();
        const bool held = err == ERROR_SHARING_VIOLATION || err == ERROR_ACCESS_DENIED || err == ERROR_LOCK_VIOLATION;
        if (!held || attempt >= 10) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
#else
    std::error_code ec;
    if (fs::symlink_status(to, ec).type() != fs::file_type::not_found) return false;
    return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

// "notes.json.broken-YYYYMMDDTHHMMSSZ"; a second file set aside within the same second
// gets "-2", "-3", ... so that no earlier one is replaced.
bool set_aside(const fs::path& data_dir, const NotesServices& services, fs::path* moved_to = nullptr) {
    std::string stamp;
    for (char c : utc_text(services.time())) {
        if (c != '-' && c != ':') stamp += c;
    }
    const fs::path from = data_dir / kNotesFile;
    const std::string base = std::string(kNotesBrokenPrefix) + stamp;
    for (int n = 1; n <= 20; ++n) {
        const std::string name = n == 1 ? base : base + "-" + std::to_string(n);
        std::error_code ec;
        if (fs::symlink_status(data_dir / name, ec).type() != fs::file_type::not_found) continue;
        if (!rename_keeping_target(from, data_dir / name)) return false;
        if (moved_to) *moved_to = data_dir / name;
        return true;
    }
    return false;
}

struct Loaded {
    NotesFile doc;
    // False when the file on disk was never read and is still there: nothing may be
    // saved over it.
    bool writable = true;
    fs::path set_aside_as;  // where a broken file went
};

// The load of the store; the caller holds the notes lock.
Loaded load_locked(const fs::path& data_dir, const NotesServices& services, bool may_set_aside = true) {
    Loaded out{empty_notes_file(), true, {}};
    std::string bytes;
    switch (read_notes_bytes(data_dir / kNotesFile, bytes)) {
        case ReadOutcome::missing: return out;
        case ReadOutcome::unreadable: out.writable = false; return out;
        case ReadOutcome::ok: break;
    }
    std::string_view text = bytes;
    while (text.substr(0, kBom.size()) == kBom) text.remove_prefix(kBom.size());
    if (is_valid_utf8(text)) {
        Json doc = Json::parse(text, nullptr, /*allow_exceptions=*/false);
        if (doc.is_object()) {
            const auto notes = doc.find("notes");
            if (notes != doc.end() && notes->is_array()) {
                const auto labels = doc.find("labels");
                if (labels == doc.end() || !labels->is_array()) doc["labels"] = Json::array();
                out.doc = std::move(doc);
                return out;
            }
        }
    }
    if (may_set_aside && set_aside(data_dir, services, &out.set_aside_as)) {
        services.log(data_dir, "notes_file_broken");
    } else {
        out.writable = false;
    }
    return out;
}

bool save_locked(const fs::path& data_dir, const NotesFile& doc, const NotesServices& services) {
    // No other writer runs now: what a killed one left is stale.
    remove_stale_temps(data_dir / kNotesFile);
    if (services.write(data_dir / kNotesFile, compact_json(doc))) return true;
    remove_stale_temps(data_dir / kNotesFile);
    services.log(data_dir, "notes_save_failed");
    return false;
}

// 0 when the member holds a whole number of 1 or more, else 1.
void toggle(Json& note, const char* member) {
    const auto it = note.find(member);
    bool on = false;
    if (it != note.end()) {
        if (it->is_number_unsigned()) on = it->get<std::uint64_t>() >= 1;
        else if (it->is_number_integer()) on = it->get<std::int64_t>() >= 1;
        else if (it->is_number_float()) {
            const double v = it->get<double>();
            on = std::isfinite(v) && v >= 1 && std::floor(v) == v;
        }
    }
    note[member] = on ? 0 : 1;
}

std::string keep_ascii_alnum(std::string_view text) {
    std::string out;
    for (char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out += c;
    }
    return out;
}

std::string controls_to_spaces_trimmed(std::string_view text, bool with_del) {
    std::string spaced;
    spaced.reserve(text.size());
    for (char32_t c : code_points(text)) {
        append_utf8(spaced, c < 0x21 || (with_del && c == 0x7F) ? U' ' : c);
    }
    return std::string(trim_white_space(spaced));
}

}  // namespace

NotesFile empty_notes_file() { return Json{{"labels", Json::array()}, {"notes", Json::array()}, {"v", 1}}; }

NotesFile load_notes(const fs::path& data_dir, const NotesServices& services) {
    return read_notes(data_dir, services).doc;
}

NotesRead read_notes(const fs::path& data_dir, const NotesServices& services) {
    NotesHold hold = hold_notes(data_dir, services.lock_wait);
    // Without the folder's lock another process may be mid-change: read, but set nothing
    // aside.
    Loaded loaded = load_locked(data_dir, services, /*may_set_aside=*/hold.file.has_value());
    return NotesRead{std::move(loaded.doc), loaded.writable, std::move(loaded.set_aside_as)};
}

bool save_notes(const fs::path& data_dir, const NotesFile& doc, const NotesServices& services) {
    NotesHold hold = hold_notes(data_dir, services.lock_wait);
    if (!hold.file) {
        services.log(data_dir, hold.refusal());
        return false;
    }
    return save_locked(data_dir, doc, services);
}

std::optional<std::string> add_voice_note(const fs::path& data_dir, std::string_view text, long long seconds,
                                          bool partial, const NotesServices& services) {
    NotesHold hold = hold_notes(data_dir, services.lock_wait);
    if (!hold.file) {
        services.log(data_dir, hold.refusal());
        return std::nullopt;
    }
    Loaded loaded = load_locked(data_dir, services);
    if (!loaded.writable) {
        services.log(data_dir, "notes_unreadable");
        return std::nullopt;
    }
    const std::string created = utc_text(services.time());
    std::string id = note_id(created, services.time());
    Json note = {{"created", created}, {"done", 0},          {"id", id},
                 {"label", ""},        {"partial", partial ? 1 : 0}, {"pinned", 0},
                 {"seconds", seconds}, {"source", "voice"},  {"text", std::string(text)}};
    loaded.doc["notes"].push_back(std::move(note));
    if (!save_locked(data_dir, loaded.doc, services)) return std::nullopt;
    return id;
}

std::optional<std::string> note_action(const fs::path& data_dir, std::string_view do_, std::string_view id,
                                       std::string_view value, const NotesServices& services) {
    NotesHold hold = hold_notes(data_dir, services.lock_wait);
    if (!hold.file) {
        services.log(data_dir, hold.refusal());
        return hold.refusal();
    }
    Loaded loaded = load_locked(data_dir, services);
    if (!loaded.writable) {
        services.log(data_dir, "notes_unreadable");
        return "notes_unreadable";
    }
    Json& doc = loaded.doc;
    if (do_ == "labelAdd") {
        const std::string label = clean_label(value);
        Json& labels = doc["labels"];
        if (!labels.is_array()) return "notes_shape";
        if (!label.empty()) {
            const std::string folded = to_lower(label);
            bool present = false;
            for (const Json& l : labels) {
                if (l.is_string() && to_lower(l.get_ref<const std::string&>()) == folded) present = true;
            }
            if (!present) labels.push_back(label);
        }
    } else {
        Json& notes = doc["notes"];
        if (!notes.is_array()) return "notes_shape";
        std::size_t index = 0;
        for (; index < notes.size(); ++index) {
            const Json& n = notes[index];
            if (!n.is_object()) continue;
            const auto nid = n.find("id");
            if (nid != n.end() && nid->is_string() && nid->get_ref<const std::string&>() == id) break;
        }
        if (index == notes.size()) return "note_missing";
        Json& note = notes[index];
        if (do_ == "pin") toggle(note, "pinned");
        else if (do_ == "done") toggle(note, "done");
        else if (do_ == "edit") note["text"] = std::string(value);
        else if (do_ == "label") note["label"] = clean_label(value);
        else if (do_ == "delete") notes.erase(index);
        else if (do_ == "calendar") note["calendar"] = 1;
        else return "note_unknown_" + keep_ascii_alnum(do_);
    }
    if (!save_locked(data_dir, doc, services)) return "notes_save_failed";
    return std::nullopt;
}

std::string clean_label(std::string_view text) {
    std::string label = controls_to_spaces_trimmed(text, false);
    label.resize(utf8_offset(label, 24));
    return label;
}

std::string flatten_text(std::string_view text) { return controls_to_spaces_trimmed(text, true); }

std::string utc_text(SysClock::time_point t) {
    using namespace std::chrono;
    const auto secs = floor<seconds>(t);
    const auto day = floor<days>(secs);
    const year_month_day ymd{day};
    const hh_mm_ss hms{secs - day};
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                  static_cast<int>(hms.seconds().count()));
    return buf;
}

std::string note_id(std::string_view created, SysClock::time_point precise) {
    using namespace std::chrono;
    std::string id = "n";
    for (char c : created) {
        if (c >= '0' && c <= '9') id += c;
    }
    std::uint64_t sub = 0;
    const auto since = precise.time_since_epoch();
    if (since.count() >= 0) {
        const auto ns = duration_cast<nanoseconds>(since - floor<seconds>(since)).count();
        // The system clock of Windows counts in 100 ns steps; the same form everywhere.
        sub = (static_cast<std::uint64_t>(ns) / 100 * 100) & 0xFFFFF;
    }
    char buf[16];
    std::snprintf(buf, sizeof buf, "%05llu", static_cast<unsigned long long>(sub));
    return id + buf;
}

}  // namespace vl
