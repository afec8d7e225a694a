// What the process needs before and around the shell: the data folder, the fault
// handler that logs a fault's place, the dictionary folder, the current action label,
// the exit policy and the thread with a large stack that builds the context.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "vl-shell/src/shell.h"

namespace vl::app {

inline constexpr const char* kAppIdentifier = "systems.dunmore.velmora";

// An environment lookup, values as UTF-8: the process's own (read as UTF-16 on
// Windows, so a name outside the system code page survives), or a table in tests.
using Env = std::function<std::optional<std::string>(const char* name)>;
std::optional<std::string> process_env(const char* name);

// The user's application-data folders, as UTF-8.
enum class UserFolder : std::uint8_t { roaming_app_data, local_app_data };
using UserFolders = std::function<std::optional<std::string>(UserFolder)>;
// The system's known folder on Windows (SHGetKnownFolderPath); nothing elsewhere.
std::optional<std::string> system_folder(UserFolder folder);

// VELMORA_HOME as it stands, else the roaming application-data folder (the known folder,
// then APPDATA) with "Velmora", else the relative "Velmora".
std::filesystem::path resolve_data_dir(const Env& env, const UserFolders& folders);
std::filesystem::path resolve_data_dir(const Env& env);  // no known folders
// Where the web views keep their profile: the local application-data folder (the known
// folder, then LOCALAPPDATA) with "Velmora", else the data folder; a browser cache has
// no place in a roaming profile.
std::filesystem::path web_view_data_dir(const Env& env, const UserFolders& folders,
                                        const std::filesystem::path& data_dir);

// VL_DATA as it stands; else "data" beside the executable when it holds ru_words.txt;
// else the fallback. The program's fallback is the build tree's dictionary folder only
// natively; on Windows it is the folder beside the executable, so that a missing folder
// is told (missing_dictionary_file) rather than taken from the build machine.
std::filesystem::path dictionary_dir(const Env& env, const std::filesystem::path& exe_dir,
                                     const std::filesystem::path& fallback);
std::filesystem::path dictionary_dir();
std::filesystem::path executable_dir();

// The first dictionary file the engine needs that cannot be read (missing, empty or not
// openable) in `dir`, by name; nothing when all are there.
std::optional<std::string> missing_dictionary_file(const std::filesystem::path& dir);

// Appends one time-stamped line to correction.log in `data_dir` (64 KiB cap, the old
// file kept as correction.log.1): the runtime's log writer.
void append_correction_line(const std::filesystem::path& data_dir, std::string_view text);

// From here on every internal fault, on any thread, writes "panic FILE:LINE" to
// correction.log of `data_dir` and ends the process with 101.
void install_panic_log(const std::filesystem::path& data_dir);

// The label of the user action the main thread handles now (for the watchdog).
void set_action_label(std::string_view label);
std::string action_label();

// The exit policy: a request with a code flushes (through the callback, when the
// application is registered) and proceeds; one without a code is refused, so the
// program stays in the tray when its last window closes.
void handle_run_event(shell::RunEvent& event, const std::function<void()>& flush_word_stats);

// Runs `body` on a new thread with a stack of `bytes` and waits for it; a thread that
// cannot be made is a fault ("unable to create thread with 8MiB stack").
void run_with_stack(std::size_t bytes, std::function<void()> body);

}  // namespace vl::app
