#include "vl-app/src/notes_tool.h"

#include <cstdlib>
#include <filesystem>

#include "vl-app/src/durable_write.h"
#include "vl-app/src/startup.h"
#include "vl-win/src/sys/os.h"

namespace vl {

namespace {

constexpr const char* kUsage = "usage: velmora-cli notes --home DIR list | add TEXT | do DO ID [VALUE] | export\n";

}  // namespace

int run_notes_tool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, NotesPage page) {
    std::vector<std::string> rest;
    std::string home;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--home" && i + 1 < args.size()) {
            home = args[++i];
        } else if (args[i].rfind("--home=", 0) == 0) {
            home = args[i].substr(7);
        } else {
            rest.push_back(args[i]);
        }
    }
    if (home.empty()) {
        if (auto env = app::process_env("VELMORA_HOME")) home = *env;
    }
    if (home.empty() || rest.empty()) {
        err << kUsage;
        return 2;
    }
    page.data_dir = sys::path_from_utf8(home);
    const std::string& cmd = rest[0];
    if (!ensure_folder(page.data_dir, home, err)) return 1;

    if (cmd == "list" && rest.size() == 1) {
        out << compact_json(load_notes(page.data_dir, page.store)) << "\n";
        return 0;
    }
    if (cmd == "add" && rest.size() == 2) {
        const auto id = add_voice_note(page.data_dir, rest[1], 0, false, page.store);
        if (!id) {
            err << "error: the note was not stored\n";
            return 1;
        }
        out << *id << "\n";
        out.flush();
        return 0;
    }
    if (cmd == "do" && (rest.size() == 3 || rest.size() == 4)) {
        const auto error = note_action(page.data_dir, rest[1], rest[2], rest.size() == 4 ? rest[3] : "", page.store);
        if (error) {
            err << "error: " << *error << "\n";
            return 1;
        }
        out << "ok\n";
        return 0;
    }
    if (cmd == "export" && rest.size() == 1) {
        const auto file = export_notes(page);
        if (!file) {
            err << "error: notes_export_failed\n";
            return 1;
        }
        out << file->string() << "\n";
        return 0;
    }
    err << kUsage;
    return 2;
}

}  // namespace vl
