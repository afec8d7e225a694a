#include "vl-app/src/notes_list.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

#ifdef _WIN32
#include <windows.h>
#include <shlobj.h>
#endif

namespace vl {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kCrLf = "\r\n";

const std::string* text_member(const Json& note, const char* name) {
    if (!note.is_object()) return nullptr;
    const auto it = note.find(name);
    return it != note.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

bool write_whole_file(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return !out.fail();
}

}  // namespace

std::optional<fs::path> documents_folder() {
#ifdef _WIN32
    // FOLDERID_Documents: follows a Documents folder the user or a policy moved.
    static const GUID kDocuments = {0xfdd39ad0, 0x238f, 0x46af, {0xad, 0xb4, 0x6c, 0x85, 0x48, 0x03, 0x69, 0xc7}};
    PWSTR known = nullptr;
    if (SHGetKnownFolderPath(kDocuments, 0, nullptr, &known) == S_OK && known) {
        fs::path p(known);
        CoTaskMemFree(known);
        return p;
    }
    if (known) CoTaskMemFree(known);
    if (const wchar_t* profile = _wgetenv(L"USERPROFILE"); profile && *profile) return fs::path(profile) / L"Documents";
    return std::nullopt;
#else
    if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home) / "Documents";
    return std::nullopt;
#endif
}

std::string format_note(const Json& note) {
    std::string out;
    if (const std::string* created = text_member(note, "created")) {
        std::string_view c = *created;
        while (!c.empty() && c.back() == 'Z') c.remove_suffix(1);
        for (char ch : c) out += ch == 'T' ? ' ' : ch;
    }
    if (const std::string* label = text_member(note, "label"); label && !label->empty()) {
        out += " \u00B7 ";
        out += *label;
    }
    if (note.is_object()) {
        const auto done = note.find("done");
        if (done != note.end() && done->is_number() && *done == 1) out += " \u00B7 \u2713";
    }
    out += kCrLf;
    if (const std::string* text = text_member(note, "text")) out += *text;
    out += kCrLf;
    out += kCrLf;
    return out;
}

std::vector<const Json*> notes_newest_first(const Json& notes) {
    std::vector<const Json*> order;
    if (!notes.is_array()) return order;
    for (const Json& n : notes) order.push_back(&n);
    std::stable_sort(order.begin(), order.end(), [](const Json* a, const Json* b) {
        const std::string* ca = text_member(*a, "created");
        const std::string* cb = text_member(*b, "created");
        if (ca && cb) return *ca > *cb;
        return ca && !cb;
    });
    return order;
}

std::string export_text(const NotesFile& doc) {
    std::string out = "\xEF\xBB\xBF";
    if (doc.is_object()) {
        if (const auto notes = doc.find("notes"); notes != doc.end()) {
            for (const Json* n : notes_newest_first(*notes)) out += format_note(*n);
        }
    }
    return out;
}

std::string export_file_name(std::chrono::system_clock::time_point now) {
    return "Velmora notes " + utc_text(now).substr(0, 10) + ".txt";
}

std::optional<fs::path> export_notes(const NotesPage& page) {
    const std::string bytes = export_text(load_notes(page.data_dir, page.store));
    const std::optional<fs::path> folder = page.documents ? page.documents() : documents_folder();
    if (folder) {
        const fs::path file = *folder / export_file_name(page.store.time());
        if (write_whole_file(file, bytes)) {
            if (page.reveal_in_explorer) page.reveal_in_explorer(page.real_data_path ? page.real_data_path(file) : file);
            return file;
        }
    }
    page.store.log(page.data_dir, "notes_export_failed");
    return std::nullopt;
}

bool calendar_link_accepted(std::string_view link, std::string_view calendar_host) {
    const std::string prefix = "https://" + std::string(calendar_host) + "/";
    if (calendar_host.empty() || link.substr(0, prefix.size()) != prefix) return false;
    // Percent-encoded links hold no controls or spaces; one that does is not ours.
    return std::none_of(link.begin(), link.end(), [](char c) { return static_cast<unsigned char>(c) < 0x21; });
}

void push_notes(const NotesPage& page, std::optional<std::string_view> open_id,
                std::optional<std::string_view> not_saved) {
    NotesRead read = read_notes(page.data_dir, page.store);
    NotesFile& doc = read.doc;
    Json message = Json::object();
    message["labels"] = std::move(doc["labels"]);
    message["notes"] = std::move(doc["notes"]);
    message["op"] = "notes";
    message["open"] = std::string(open_id.value_or(""));
    // A file that is there but cannot be read is not an empty list: the page says so.
    if (!read.readable) message["unreadable"] = 1;
    // The list shows what is stored; the page says the change it asked for is not in it.
    if (not_saved) message["notSaved"] = std::string(*not_saved);
    if (page.emit) page.emit("settings", "ui", message);
}

void handle_note_message(const NotesPage& page, std::string_view do_, std::string_view id, std::string_view value) {
    if (do_ == "calendar") {
        if (!calendar_link_accepted(value, page.calendar_host)) {
            page.store.log(page.data_dir, "notes_calendar_refused");
        } else {
            const std::optional<std::string> failure =
                page.shell_open ? page.shell_open(value) : std::optional<std::string>("shell_unavailable");
            if (failure) {
                page.store.log(page.data_dir, "notes_calendar_open_failed");
            } else {
                // Marked only once the link really opened; an error of the mark is not logged.
                note_action(page.data_dir, "calendar", id, "", page.store);
            }
        }
        push_notes(page, std::nullopt);
        return;
    }
    if (do_ == "export") {
        export_notes(page);
        push_notes(page, std::nullopt);
        return;
    }
    if (do_ == "list") {
        push_notes(page, std::nullopt);
        return;
    }
    if (do_ == "copy") {
        const NotesFile doc = load_notes(page.data_dir, page.store);
        for (const Json& n : doc.at("notes")) {
            const std::string* nid = text_member(n, "id");
            if (!nid || *nid != id) continue;
            if (const std::string* text = text_member(n, "text"); text && page.set_clipboard_text) {
                page.set_clipboard_text(*text);
            }
            break;
        }
        return;
    }
    if (const auto error = note_action(page.data_dir, do_, id, value, page.store)) {
        // The store has already logged a refusal to touch an unreadable file.
        if (*error != "notes_unreadable") page.store.log(page.data_dir, *error);
        if (*error == "notes_save_failed" || *error == "notes_locked" || *error == "notes_unreadable") {
            // The list as stored, read without waiting again for a lock just refused.
            NotesPage reading = page;
            reading.store.lock_wait = std::chrono::milliseconds(0);
            push_notes(reading, std::nullopt, *error);
            if (page.save_failed && *error != "notes_unreadable") page.save_failed(*error);
            return;
        }
    }
    push_notes(page, std::nullopt);
}

}  // namespace vl
