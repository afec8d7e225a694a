// The field operations of the tracker's platform for fields that are not Edit controls:
// the text before the caret through UI Automation, the confirmation that typed text shows
// in the field, whether proofreading can follow the field, and a replacement before the
// caret made with keystrokes. The platform calls these with the engine lock held.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vl-core/src/platform.h"
#include "vl-win/src/runtime.h"
#include "vl-win/src/sys/input.h"

namespace vl::win {

// Waits of the field checks.
inline constexpr std::uint64_t kVerifyStillMs = 600;      // the field stopped changing
inline constexpr std::uint64_t kVerifyPerRecordMs = 8;
inline constexpr std::uint64_t kVerifyRecordsCapMs = 3400;
inline constexpr std::uint64_t kVerifyPollMs = 10;
inline constexpr std::uint64_t kFieldRetryMs = 40;         // between two failed reads
inline constexpr int kReplaceReads = 4;
inline constexpr std::uint64_t kCtrlReleaseMs = 1500;
inline constexpr std::uint64_t kModifierPollMs = 10;

// Up to n characters before the caret of a field that is not an Edit control, for the
// process of its top-level window, every CR removed; nothing when it cannot be read.
std::optional<std::string> uia_field_read_before_caret(WindowHandle top_window, std::size_t n);

// True when `text` (just typed with `records` input records) shows before the caret of
// the tracked field, when the field is an Edit control, or when it cannot be read twice;
// false, logged as "send_unconfirmed", when the field stopped changing without it or
// the budget ran out.
bool uia_verify_sent_text(Runtime& runtime, const FocusedField& field, std::string_view text,
                          std::size_t records);

// Proofreading may work in the tracked field; each refusal (and each typing-only field)
// is logged once per application.
bool uia_proofread_field_mode(Runtime& runtime, const FocusedField& field);

// What the keystroke replacement takes from the platform: the focused window as the
// focus judgement sees it, and the batch of keys that types a text after Backspaces.
struct KeyReplaceCalls {
    std::function<WindowPair()> focused_window;
    std::function<std::vector<sys::KeyInput>(std::size_t backspaces, std::string_view text)> type_text_batch;
};

// replace_before_caret in a field that is not an Edit control: checks through UI
// Automation that `before` stands before the caret, waits for the modifiers, types
// Backspaces for `removed` and then `inserted`, and confirms it. "keys" on success, else
// "mismatch", "unverified", "modifiers", "field", "partial_{sent}_of_{total}" or
// "unconfirmed". Holds input first.
ReplaceResult replace_before_caret_by_keys(Runtime& runtime, const FocusedField& field, std::string_view before,
                                           std::string_view removed, std::string_view inserted,
                                           const KeyReplaceCalls& calls);

}  // namespace vl::win
