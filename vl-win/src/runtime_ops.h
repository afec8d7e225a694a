// What the application changes on the running Runtime and asks of it: hotkeys, skipped
// programs, correction options, Pro mode, the pause, the personal dictionary, and a text
// typed into the focused field with the tracker told about it. Each call is short and
// starts no thread.
//
// Calls that wait for the engine lock, and so for the event the engine thread is
// handling (the keyboard hook's decisions take it too): add_word, forget_word,
// set_pro_mode, set_correction_options, note_inserted_text (and insert_text through it),
// needs_leading_space. personal_word_count does not: it reads a count kept beside the
// word set.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "vl-core/src/engine.h"
#include "vl-core/src/keys.h"
#include "vl-win/src/outcome.h"
#include "vl-win/src/runtime.h"

namespace vl::win {

// Replaces all six chords at once (the hook sees the whole old or the whole new set).
void set_hotkeys(Runtime& runtime, const HotkeyChords& chords);
// Replaces the list of programs where correction is off.
void set_skip_apps(Runtime& runtime, std::vector<std::string> apps);
// Hands the switches to the engine (which also drops its typo cache).
void set_correction_options(Runtime& runtime, const CorrectionOptions& options);
// Switches automatic proofreading; a change drops its whole state, and an Enter or Tab
// held for it is let go at once.
void set_pro_mode(Runtime& runtime, bool on);
// On: every key passes untouched for the next 30 s (from this call); off: at once.
void pause_correction(Runtime& runtime, bool on);
// The number of words in the user word set; never waits.
std::size_t personal_word_count(const Runtime& runtime);
// The tracker knows the character before the caret and it is not a blank, tab or line
// break. Waits at most 60 ms for the engine thread to handle the queued events first.
bool needs_leading_space(Runtime& runtime);
// True when the trimmed word (compared lowercased) was new: it is appended to
// personal.txt as typed. A word with a control character inside (C0, DEL, C1) is
// refused: false, nothing stored or written.
bool add_word(Runtime& runtime, std::string_view word);
// True when the word was in the user word set: every line of it leaves personal.txt.
bool forget_word(Runtime& runtime, std::string_view word);
// Types the text into the focused control (RichEditD2DPT through Edit messages, others as
// Unicode keys) and tells the tracker: success, or the Edit-message code or
// "send_partial_{sent}_of_{built}", after which the tracker keeps its old context.
Outcome insert_text(Runtime& runtime, std::string_view text);
// The application has just put the text before the caret.
void note_inserted_text(Runtime& runtime, std::string_view text);

}  // namespace vl::win
