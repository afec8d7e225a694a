// velmora-cli notes: list, add, change and export the notes of a data folder, through the
// application's notes store. correction.log lines are appended plainly, without the
// application's size cap.
#include <chrono>
#include <ctime>
#include <fstream>
#include <iostream>

#include "cli.h"
#include "vl-app/src/notes_tool.h"

namespace {

void append_log_line(const std::filesystem::path& dir, std::string_view code) {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    std::ofstream log(dir / "correction.log", std::ios::binary | std::ios::app);
    log << stamp << ' ' << code << "\r\n";
}

int notes_command(const vl::cli::Args& args) {
    vl::NotesPage page;
    page.store.log_correction = append_log_line;
    return vl::run_notes_tool(args, std::cout, std::cerr, page);
}

}  // namespace

VL_CLI_COMMAND("notes", "notes --home DIR list | add TEXT | do DO ID [VALUE] | export  (the notes file of a data folder)",
               notes_command);
