// Small stateless system services: opening a path or link with its program and showing a
// file in Explorer, the package identity of a packaged install and where its data really
// lies, sounds, and a minidump of the own process. None logs; each answers its caller.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "vl-win/src/outcome.h"

namespace vl::win {

// Opens a path or URL (UTF-8) with its default program: success or "shell_{code}".
Outcome shell_open(std::string_view target);
// Shows the file selected in its folder, on a short thread of its own; returns at once.
void reveal_in_explorer(const std::filesystem::path& path);
// The body of that thread: a file that cannot be found opens its folder instead.
void reveal_file(const std::filesystem::path& path);
// True when the program runs with a package identity.
bool package_family_name();
// Where a packaged install really keeps a file below APPDATA (below LOCALAPPDATA
// "Packages\{family}\LocalCache\Roaming") when it is there; otherwise the path itself.
std::filesystem::path real_data_path(const std::filesystem::path& path);
// Starts playing the sound file asynchronously, never the default beep; false for a
// missing file or a failed start.
bool play_sound(const std::filesystem::path& path);
// The file of the Windows media folder (WINDIR\Media\name).
std::filesystem::path system_sound_path(std::string_view name);
// A minidump of the own process: the file error's text, or the dump's HRESULT as eight
// lower-case hexadecimal digits.
Outcome write_minidump(const std::filesystem::path& path);

}  // namespace vl::win
