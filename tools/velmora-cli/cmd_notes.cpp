// velmora-cli notes: list, add, change and export the notes of a data folder, through the
// application's notes store. correction.log lines go
// through the runtime's capped log.
#include <iostream>

#include "cli.h"
#include "vl-win/src/logs.h"
#include "vl-app/src/notes_tool.h"

namespace {

int notes_command(const vl::cli::Args& args) {
    vl::NotesPage page;
    page.store.log_correction = vl::win::log_correction_to;
    return vl::run_notes_tool(args, std::cout, std::cerr, page);
}

}  // namespace

VL_CLI_COMMAND("notes", "notes --home DIR list | add TEXT | do DO ID [VALUE] | export  (the notes file of a data folder)",
               notes_command);
