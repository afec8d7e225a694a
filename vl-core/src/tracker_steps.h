// Steps of the tracker that live in files of their own: undo by Backspace and the
// fix_word hotkey, postponed fixes in slow fields, and the Pro-mode proofreading cycle
// (sending, Enter and Tab at a line break, applying answers, replies and Ctrl+Z).
// The dispatch in tracker.cpp calls them through these declarations.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "vl-core/src/tracker.h"

namespace vl {

// ---- shared by the steps (tracker.cpp)

// Gives up a waiting slow-field run: counted and logged as "skipped_slow_field".
void drop_postponed(Tracker& tracker, Platform& platform);
// Hands a waiting word to learn to the runtime.
void queue_word_to_learn(Tracker& tracker, Platform& platform);
// What the character step adds to a word: word characters that do not end one.
bool continues_word(char32_t c) noexcept;

// ---- finishing words (tracker_finish.cpp)

// The text whose script the layout switch after a fix follows: the last word with a
// Latin or Cyrillic letter in the text typed ahead of the fix (as retyped), else the
// fixed text itself. Words typed on in the other language keep their layout, so the keys
// still coming mean what they meant when typed.
std::string_view layout_follow(std::string_view fixed, std::string_view ahead) noexcept;

// ---- undo and fix_word (tracker_undo.cpp)

// InputEvent::UndoFix: a Backspace soon after a fix puts the typed text back.
void undo_fix_step(const Engine& engine, Tracker& tracker, Platform& platform);
// InputEvent::FixWord: the fix_word hotkey converts the current word.
void fix_word_step(const Engine& engine, Tracker& tracker, Platform& platform);

// ---- postponed fixes in slow fields (tracker_postpone.cpp)

// The postponing branch of finish_word in a slow field. Returns the became text.
std::string postpone_fix(Tracker& tracker, const Engine& engine, Platform& platform, std::string_view word,
                         const WordPlan& plan, std::string_view letter_fix,
                         const std::optional<SingleLetter>& letter, char32_t terminator, bool sentence_start,
                         std::string_view marker);
// Gives up fixes that lie too far back in the run.
void skip_slow_span(Tracker& tracker, Platform& platform);
// Replaces the whole run in the field with every fix applied.
void apply_pending_fix(Tracker& tracker, Platform& platform);

// ---- sending sentences (pro_send.cpp)

// Sends or drops every closed span.
void send_sentence(ProofreadState& state, Platform& platform, std::uint64_t now);
// The proofreading step of the idle tick. postponed_waiting: a slow-field run waits.
void proofread_timer(ProofreadState& state, Platform& platform, std::uint64_t now, bool postponed_waiting);

// ---- Enter and Tab at a line break (pro_enter.cpp)

// Hook thread, under the engine lock: should the tracker take this Enter (10), Tab (9)
// or Shift+Enter (U+2028) because it will change the current word?
bool check_before_enter(Tracker& tracker, const Engine& engine, Platform& platform, char32_t key);
// InputEvent::BreakEnter / BreakChar: finish the word and type the break.
void finish_word_at_break(Tracker& tracker, const Engine& engine, Platform& platform, char32_t key);
// InputEvent::EnterHeld / TabHeld.
void on_held_enter(Tracker& tracker, const Engine& engine, Platform& platform, char32_t key);
// Ends a held Enter or Tab.
void release_enter(ProofreadState& state, Platform& platform, std::string_view reason);
// An Enter let through in a field that is not slow.
void note_missed_enter(ProofreadState& state, Platform& platform);

// ---- applying answers (pro_apply.cpp)

// Puts waiting answers into the field; false when one was not confirmed and proofreading
// was reset. Empties `answers`.
bool apply_reply(ProofreadState& state, Platform& platform, std::uint64_t now);
// Offers the word pairs of the answer applied last for learning.
void learn_from_reply(ProofreadState& state, Platform& platform);

// ---- replies, Ctrl+Z and Backspace in the tracked text (pro_reply.cpp)

void proofread_reply_step(const Engine& engine, Tracker& tracker, Platform& platform, ProofreadReply reply);
void ctrl_z_step(const Engine& engine, Tracker& tracker, Platform& platform);
// The Backspace step of the tracked text (proofreading enabled and started).
void tracked_backspace_step(const Engine& engine, Tracker& tracker, Platform& platform);

}  // namespace vl
