// The "notes" subcommand of velmora-cli, kept here so that tests run it in process:
//   notes --home DIR list | add TEXT | do DO ID [VALUE] | export
// It works on the notes file of the data folder alone, through the same store (and lock)
// as the application.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "vl-app/src/notes_list.h"

namespace vl {

// 0 on success, 1 when the store refused or failed, 2 for a usage error. `page` brings
// the services; its data folder is taken from --home (else VELMORA_HOME).
int run_notes_tool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, NotesPage page);

}  // namespace vl
