// Shared helpers of the notes tests: a fixed clock, services that record their log lines
// and writes, and a page whose window, shell and clipboard calls are recorded.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "vl-app/src/durable_write.h"
#include "vl-app/src/notes_list.h"
#include "vl-app/tests/settings_fixture.h"

namespace vl::test {

// 2026-12-15T08:30:00Z plus `ns` nanoseconds.
inline std::chrono::system_clock::time_point at_dec15(long long ns = 0) {
    using namespace std::chrono;
    return sys_days{year{2026} / 12 / 15} + hours{8} + minutes{30} + nanoseconds{ns};
}

struct NotesRecorder {
    std::mutex lock;
    std::vector<std::string> logged;
    int writes = 0;
    bool fail_writes = false;
    std::chrono::system_clock::time_point now = at_dec15(123456700);

    NotesServices services() {
        NotesServices s;
        s.log_correction = [this](const std::filesystem::path&, std::string_view code) {
            std::lock_guard l(lock);
            logged.emplace_back(code);
        };
        s.write_file = [this](const std::filesystem::path& path, std::string_view bytes) {
            {
                std::lock_guard l(lock);
                ++writes;
                if (fail_writes) return false;
            }
            return write_file_durable(path, bytes);
        };
        s.now = [this] { return now; };
        return s;
    }
};

struct Emitted {
    std::string window, event;
    Json payload;
};

struct PageRecorder {
    NotesRecorder store;
    std::vector<Emitted> emitted;
    std::vector<std::string> opened;
    std::vector<std::filesystem::path> revealed;
    std::vector<std::string> clipboard;
    std::optional<std::string> open_failure;
    std::optional<std::filesystem::path> documents;

    NotesPage page(const std::filesystem::path& data_dir) {
        NotesPage p;
        p.data_dir = data_dir;
        p.store = store.services();
        p.emit = [this](std::string_view w, std::string_view e, const Json& j) {
            emitted.push_back({std::string(w), std::string(e), j});
        };
        p.shell_open = [this](std::string_view target) {
            opened.emplace_back(target);
            return open_failure;
        };
        p.reveal_in_explorer = [this](const std::filesystem::path& f) { revealed.push_back(f); };
        p.real_data_path = [](const std::filesystem::path& f) { return f; };
        p.set_clipboard_text = [this](std::string_view t) {
            clipboard.emplace_back(t);
            return true;
        };
        p.documents = [this] { return documents; };
        p.calendar_host = "calendar.example.com";
        return p;
    }
};

inline Json notes_json(const std::filesystem::path& dir) {
    return Json::parse(read_bytes(dir / std::string(kNotesFile)));
}

// The names of the files set aside in the folder.
inline std::vector<std::string> broken_files(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name.rfind(std::string(kNotesBrokenPrefix), 0) == 0) names.push_back(name);
    }
    return names;
}

}  // namespace vl::test
