// Reading a user file, and replacing one (through the os layer) so that a crash at any
// moment leaves either the old content or the new one, never a truncated mix: write
// "{name}.tmp-{process}-{serial}" beside it, flush it to the disk, rename it over the file and (where the
// system needs it) sync the folder.
#pragma once

#include <filesystem>
#include <ostream>
#include <optional>
#include <string>
#include <string_view>

namespace vl {

// True when `path` now holds exactly `bytes`. On failure the old file is untouched and
// the temporary file is removed.
bool write_file_durable(const std::filesystem::path& path, std::string_view bytes);

// The whole file's bytes; nullopt when it cannot be opened or read.
std::optional<std::string> read_file_bytes(const std::filesystem::path& path);

// Removes the temporary files an interrupted write of `target` left ("{name}.tmp" and
// "{name}.tmp-*"). Only safe while no other writer of that file can be running: the
// caller holds the file's lock.
void remove_stale_temps(const std::filesystem::path& target);

// Creates a data folder the command-line tools were pointed at, as the program does;
// false, with the reason written to `err` (the folder named as `shown`), when it cannot be made.
bool ensure_folder(const std::filesystem::path& dir, std::string_view shown, std::ostream& err);

// Renames `from` to `to` in one step, replacing a file already called `to`.
bool move_file_replacing(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace vl
