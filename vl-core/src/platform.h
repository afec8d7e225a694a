// What the tracker may touch outside itself. The runtime builds one Platform per event
// (and per hook-side decision) with the engine lock held; the tracker reaches the focused
// field, the keyboard, the logs and the application only through it. Everything the
// Platform hands over or takes is plain data defined here, so the tracker stays free of
// any operating-system type.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace vl {

// A window handle as an opaque number (0 = none).
using WindowHandle = std::uintptr_t;

// The code point value that stands for "no character" (all 32 bits set).
inline constexpr char32_t kNoChar = 0xFFFFFFFFu;

// ---------------------------------------------------------------------------------------
// Input events

// Key code of InputEvent::Key.
enum class EditKey : std::uint8_t {
    Backspace = 0,
    Enter = 1,     // Enter let through to the field
    Tab = 2,       // Tab let through
    Left = 3,
    Right = 4,
    Up = 5,
    Down = 6,
    Home = 7,
    End = 8,
    Delete = 9,
    Insert = 10,
    PageUp = 11,
    PageDown = 12,
    Escape = 13,
    NewLine = 14,  // Shift+Enter let through
};

inline constexpr std::uint8_t kEditKeyCount = 15;

// "Backspace", "Enter", ... "NewLine"; "?" for a value outside the table.
std::string_view edit_key_name(EditKey key) noexcept;

// One automatic proofreading request handed to the application.
struct ProofreadRequest {
    std::string text;     // the sentence ("…" in front when its start was not seen)
    std::string context;  // up to 400 characters typed before it
    std::vector<std::pair<std::string, std::string>> fixes;  // (before, after) word fixes
    std::uint64_t id = 0;
};

// The application's reply to one ProofreadRequest: an answer or an error.
struct ProofreadAnswer {
    std::string answer;  // the corrected sentence as the service returned it
    std::string label;   // names the model that answered (diagnostics only)
};
struct ProofreadError {
    std::string error;  // failure code or message; "empty_answer" for no text
};
struct ProofreadReply {
    std::variant<ProofreadAnswer, ProofreadError> result;
    std::uint64_t elapsed = 0;  // ms the request took
    std::uint64_t id = 0;       // the request it answers

    const ProofreadAnswer* answer() const noexcept { return std::get_if<ProofreadAnswer>(&result); }
    const ProofreadError* error() const noexcept { return std::get_if<ProofreadError>(&result); }
};

// One entry of the engine queue. The alternatives are in tag order; tag() is the index.
struct InputEvent {
    struct Char { char32_t c = 0; };
    struct Key { EditKey key = EditKey::Backspace; };
    struct Click {};
    struct BreakEnter {};
    struct BreakChar { char32_t c = 9; };  // 9 (Tab) or U+2028 (Shift+Enter)
    struct UndoFix {};
    struct FixWord {};
    struct Reset {};
    struct ProofreadReply { ::vl::ProofreadReply reply; };
    struct CtrlZ {};
    struct EnterHeld {};
    struct TabHeld {};
    struct CommandWhileHeld {};

    enum Tag : std::uint8_t {
        kChar = 0, kKey, kClick, kBreakEnter, kBreakChar, kUndoFix, kFixWord, kReset,
        kProofreadReply, kCtrlZ, kEnterHeld, kTabHeld, kCommandWhileHeld,
    };

    using Value = std::variant<Char, Key, Click, BreakEnter, BreakChar, UndoFix, FixWord, Reset,
                               ProofreadReply, CtrlZ, EnterHeld, TabHeld, CommandWhileHeld>;
    Value value;

    template <class T>
        requires std::is_constructible_v<Value, T&&>
    InputEvent(T&& v) : value(std::forward<T>(v)) {}  // NOLINT: implicit on purpose

    Tag tag() const noexcept { return static_cast<Tag>(value.index()); }
    template <class T>
    const T* get() const noexcept { return std::get_if<T>(&value); }
    template <class T>
    T* get() noexcept { return std::get_if<T>(&value); }
};

// ---------------------------------------------------------------------------------------
// Notices to the application (the tracker itself sends only SentenceStarted).

struct AppEvent {
    struct Learned { std::string word; };
    struct Enabled { bool on = false; };
    struct VoiceKey { std::uint8_t edge = 0; };      // 0 dictate, 1 note pressed, 2 released
    struct SelectionKey { bool proofread = false; }; // false translate, true smart fix
    struct Activity { std::uint8_t source = 0; };    // 0 key press, 1 mouse click
    struct Proofread { ProofreadRequest request; };
    struct SentenceStarted {};
    struct SaveFailed {};  // a file of the data folder (words.tsv) could not be written

    using Value =
        std::variant<Learned, Enabled, VoiceKey, SelectionKey, Activity, Proofread, SentenceStarted, SaveFailed>;
    Value value;

    template <class T>
        requires std::is_constructible_v<Value, T&&>
    AppEvent(T&& v) : value(std::forward<T>(v)) {}  // NOLINT: implicit on purpose

    std::size_t tag() const noexcept { return value.index(); }
};

// ---------------------------------------------------------------------------------------
// The tracked field and the records the tracker leaves for the engine thread

// The runtime's record of the field the tracker follows, set by judge_focus.
struct FocusedField {
    std::optional<std::string> identity;  // "{top}|{control}" in 0x-hex; none before a judgement
    std::chrono::steady_clock::time_point judged_at{};
    bool ok = false;     // the field may be corrected
    bool plain = false;  // the field was examined and found not private
    WindowHandle top_window = 0;
    WindowHandle control = 0;
    bool slow = false;   // served through Edit messages; fixes there are postponed
};

// Window classes, lowercased before the test. A RichEditD2DPT control ("richeditd2dpt...")
// is slow: its text is read and replaced only through Edit messages, so word fixes there
// are postponed. Edit and RichEdit controls ("edit", "richedit...") are read and
// replaced with window messages; every other field through UI Automation or keys.
bool is_slow_control_class(std::string_view class_name) noexcept;
bool is_edit_control_class(std::string_view class_name) noexcept;

// The foreground window and its focused control.
struct WindowPair {
    WindowHandle top = 0;
    WindowHandle control = 0;
    friend bool operator==(const WindowPair&, const WindowPair&) = default;
};

// Answer of judge_focus.
struct FocusJudgement {
    std::string identity;
    bool ok = false;
    bool plain = false;
};

// Kind of an edit record.
enum class EditKind : std::uint8_t {
    word = 0,  // a finished word in its final form
    dict = 1,  // a fix the tracker applied
    undo = 2,  // a fix the user undid
    own = 3,   // the user's own change of a reopened word
    pro = 4,   // a proofreading word pair (recorded by the runtime, never queued by the tracker)
};

// "word", "dict", "undo", "own", "pro".
std::string_view edit_kind_name(EditKind kind) noexcept;

// What type_replacement sent of the input it built (Backspace taps, characters and the
// final Enter, one unit each). A short send leaves the field in a state nobody knows.
struct SendResult {
    std::size_t sent = 0;
    std::size_t built = 0;
    bool complete() const noexcept { return sent == built; }
};

// Result of edit_replace_range: success, or an error code ("mismatch", "large",
// "selection", "unavailable").
struct EditResult {
    std::string error;  // empty on success
    bool ok() const noexcept { return error.empty(); }
    static EditResult success() { return {}; }
    static EditResult failure(std::string code) { return EditResult{std::move(code)}; }
};

// Result of replace_before_caret: the way the text was replaced ("field" through Edit
// messages, "keys" by keystrokes), or an error code. "field" is also an error code (the
// focus left the tracked field), which is why the two are kept apart here.
struct ReplaceResult {
    enum class Method : std::uint8_t { Field, Keys };

    std::optional<Method> method;  // set on success
    std::string error;             // set on failure: "field", "mismatch", "unverified", ...

    bool ok() const noexcept { return method.has_value(); }
    // "field" or "keys" on success, else the error code.
    std::string_view code() const noexcept {
        if (!method) return error;
        return *method == Method::Field ? std::string_view{"field"} : std::string_view{"keys"};
    }
    static ReplaceResult done(Method m) { return ReplaceResult{m, {}}; }
    static ReplaceResult failed(std::string code) { return ReplaceResult{std::nullopt, std::move(code)}; }
};

using WordPair = std::pair<std::string, std::string>;

// ---------------------------------------------------------------------------------------
// The operations

class Platform {
public:
    virtual ~Platform() = default;

    // Milliseconds since the runtime's start instant (0 before it). The tracker's clock
    // for every time it stores.
    virtual std::uint64_t now_ms() = 0;

    // The runtime's record of the tracked field.
    virtual const FocusedField& focused_field() const = 0;

    // The foreground window and its focused control; compare with focused_field() to
    // learn whether the tracked field still has the focus.
    virtual WindowPair focused_window() = 0;

    // The field's identity and whether it may be corrected; cached for 2 s while the
    // focus stays. Logs the skip code of a refused field.
    virtual FocusJudgement judge_focus() = 0;

    // Whether automatic proofreading can serve the tracked field.
    virtual bool proofread_field_mode() = 0;

    // Up to n characters before the caret of the focused control (CR removed), or none.
    virtual std::optional<std::string> read_before_caret(std::size_t n) = 0;

    // Holds further input, then returns what still waits in the engine queue: each Char
    // as itself, each Key, Click and Reset as U+0001. The hold lasts until the event ends.
    virtual std::string typed_ahead() = 0;

    // Ctrl, Alt or a Win key is down now.
    virtual bool command_modifier_held() = 0;

    // Holds input, then sends in one batch `backspaces` Backspace taps, the text (Tab as
    // the Tab key, line feed as Enter, U+2028 as Shift+Enter, other control characters
    // left out) and an Enter when `final_enter`. Reports how much of the batch went out.
    virtual SendResult type_replacement(std::size_t backspaces, std::string_view text, bool final_enter) = 0;

    // Activates the Russian layout when the text holds a Cyrillic letter, else US
    // English, for the window and (when different) the control. Failures are ignored.
    virtual void switch_layout_for(std::string_view text, WindowHandle top, WindowHandle control) = 0;

    // Sets the hold-input switch (waiting at most 15 ms for a busy keyboard hook when it
    // was off): keys pressed meanwhile are kept and replayed after the event.
    virtual void hold_input() = 0;

    // In an Edit or RichEdit control: checks that old_text stands just before the caret
    // and replaces the part in which old and new differ.
    virtual EditResult edit_replace_range(WindowHandle control, std::string_view old_text,
                                          std::string_view new_text) = 0;

    // Replaces old_text (ending at the caret) by new_text after checking that `context`
    // (sentence start to caret) stands before the caret.
    virtual ReplaceResult replace_before_caret(std::string_view context, std::string_view old_text,
                                               std::string_view new_text) = 0;

    // Types the held Enter (10) or Tab (9) when the tracked field still has the focus and
    // answers whether it all went out; kNoChar types nothing. Ends the Enter/Tab hold in
    // every case.
    virtual bool release_held_key(char32_t key) = 0;
    // Ends the Enter/Tab hold without typing the key.
    virtual void drop_held_key() { release_held_key(kNoChar); }
    // Sets the Enter/Tab-held switch: the tracker keeps a held key back until its check ends.
    virtual void hold_enter_tab() = 0;

    // Hands a proofreading request to the application.
    virtual void request_proofread(std::uint64_t id, const ProofreadRequest& request) = 0;
    // Queues a notice for the application.
    virtual void send_app_event(AppEvent event) = 0;

    // Outboxes, emptied by the engine thread after the event.
    virtual void offer_word_pairs(const std::vector<WordPair>& pairs) = 0;
    virtual void queue_learn_word(std::string_view word) = 0;
    virtual void queue_edit_record(EditKind kind, std::string_view typed, std::string_view became) = 0;

    // Logs: correction.log (always), diagnostics.log, events.jsonl and judgements.jsonl
    // (only with diagnostics on; the runtime decides).
    virtual void log_correction(std::string_view text) = 0;
    virtual void log_diagnostic(std::string_view text) = 0;
    virtual void log_event(std::string_view name, std::string_view data) = 0;
    virtual void log_judgement(std::string_view typed, std::string_view became, std::string_view kind,
                               std::string_view reason) = 0;
};

}  // namespace vl
