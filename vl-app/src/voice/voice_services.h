// What dictation needs from the rest of the program: the focused field, typing, the
// Caps Lock tap, sounds, the activity bit, the pill, the result window, the notes
// store, the account, the protected key and the settings. The application fills them
// in from its runtime and shell; tests and the command-line tool use the stand-in of
// sim_voice_services.h. Every member is called on the voice loop thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "vl-app/src/settings.h"
#include "vl-win/src/sys/types.h"

namespace vl {

// One pill notice as dictation shows it.
struct VoicePill {
    std::string kind;                 // "info", "listen", "paused", "process", "done", "error"
    std::string text;                 // already looked up in the text table
    std::optional<std::string> hk;    // hotkey chip
    std::optional<std::string> action;  // button label
    std::optional<std::string> act;     // what the button sends back
    std::uint32_t duration_ms = 0;    // 0: until the next notice

    bool operator==(const VoicePill&) const = default;
};

// The foreground window and the focused control of its thread (or the foreground
// window itself); both 0 when nothing is in the foreground.
struct FocusPair {
    sys::Hwnd target = 0;
    sys::Hwnd focus = 0;
    bool operator==(const FocusPair&) const = default;
};

struct VoiceServices {
    // The field side.
    std::function<FocusPair()> capture_focus;
    // Types UTF-8 text into the focused control: nullopt on success, else an error text
    // ("send_partial_{}_of_{}").
    std::function<std::optional<std::string>(std::string_view text)> insert_text;
    // The character before the caret is known and is not a space, tab, CR or LF.
    std::function<bool()> needs_leading_space;
    // One key-down and key-up under the program's own marker; true when both went in.
    std::function<bool(std::uint16_t vk)> tap_key;
    // Plays a wave file asynchronously; a missing file plays nothing.
    std::function<void(const std::filesystem::path& file)> play_sound;
    // %WINDIR%\Media\{name}.
    std::function<std::filesystem::path(std::string_view name)> system_sound_path;
    // The dictionary folder, which holds "snd_{}.wav".
    std::function<std::filesystem::path()> dictionary_dir;
    // Bit operations on the runtime's activity word (atomic OR and AND only).
    std::function<void(std::uint32_t bits)> activity_set;
    std::function<void(std::uint32_t bits)> activity_clear;

    // The shell side.
    std::function<void(const VoicePill& pill)> show_pill;
    // "pill-level" to the window "pill": the number, or null (nullopt).
    std::function<void(std::optional<double> level)> emit_pill_level;
    std::function<void(const std::string& title, const std::string& lead, const std::string& text)> show_result;

    // The application side.
    std::function<Settings()> settings_snapshot;
    // The clear key of a stored protected one; nullopt when it cannot be read back.
    std::function<std::optional<std::string>(std::string_view stored)> unprotect_secret;
    // Clears the stored device key when it still is `stored` (and saves the settings);
    // true when it cleared it.
    std::function<bool(std::string_view stored)> reject_device_key;
    // The new note's id, or nullopt when the notes file could not be used or saved.
    std::function<std::optional<std::string>(std::string_view text, long long seconds, bool partial)> add_voice_note;
    // Asks the account worker to fetch the account again ("accountRefresh").
    std::function<void()> account_refresh;
    // One line of voice.log.
    std::function<void(std::string_view text)> log;
};

}  // namespace vl
