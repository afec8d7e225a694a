#include "vl-core/sim/sim_platform.h"

#include <algorithm>

#include "vl-core/src/text.h"
#include "vl-core/src/tracker_steps.h"

namespace vl::sim {

namespace {

std::string hex(WindowHandle h) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    do {
        out.insert(out.begin(), digits[h & 0xF]);
        h >>= 4;
    } while (h);
    return "0x" + out;
}

bool ends_with(std::u32string_view text, std::u32string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

}  // namespace

std::string SimField::before_caret() const { return u32_to_utf8(std::u32string_view(text).substr(0, caret)); }
std::string SimField::all_text() const { return u32_to_utf8(text); }

SimPlatform::SimPlatform() = default;

std::size_t SimPlatform::add_field() {
    SimField f;
    f.top = static_cast<WindowHandle>(0x100 * (fields_.size() + 1));
    f.control = f.top + 1;
    fields_.push_back(std::move(f));
    return fields_.size() - 1;
}

void SimPlatform::type_into_field(char32_t c) {
    SimField& f = current();
    f.text.insert(f.caret, 1, c);
    ++f.caret;
}

void SimPlatform::backspace_in_field() {
    SimField& f = current();
    if (f.caret == 0) return;
    f.text.erase(f.caret - 1, 1);
    --f.caret;
}

bool SimPlatform::logged(std::string_view code) const {
    return std::find(correction_log.begin(), correction_log.end(), code) != correction_log.end();
}

void SimPlatform::clear_records() {
    correction_log.clear();
    diagnostics_log.clear();
    events.clear();
    judgements.clear();
    sends.clear();
    layout_switches.clear();
    learn_words.clear();
    word_pairs.clear();
    edit_records.clear();
    requests.clear();
    app_events.clear();
    released_keys.clear();
}

SimField* SimPlatform::field_of(WindowHandle control) {
    for (auto& f : fields_)
        if (f.control == control) return &f;
    return nullptr;
}

bool SimPlatform::tracked_has_focus() {
    return focused_window() == WindowPair{focused_.top_window, focused_.control};
}

WindowPair SimPlatform::focused_window() {
    if (fields_.empty()) return {};
    return WindowPair{current().top, current().control};
}

FocusJudgement SimPlatform::judge_focus() {
    // As the runtime: the handles and the slow flag are taken on every call, the rest
    // is reused while the identity stays and the judgement is younger than 2 s (or the
    // clock reads earlier than it).
    const WindowPair w = focused_window();
    const SimField& f = current();
    std::string identity = hex(w.top) + "|" + hex(w.control);
    focused_.top_window = w.top;
    focused_.control = w.control;
    focused_.slow = f.is_slow();
    if (focused_.identity == identity && (now < judged_at_ms_ || now - judged_at_ms_ < 2000))
        return FocusJudgement{std::move(identity), focused_.ok, focused_.plain};
    ++judge_count;
    focused_.identity = identity;
    focused_.ok = f.ok;
    focused_.plain = f.ok && f.plain;
    focused_.judged_at = std::chrono::steady_clock::time_point(std::chrono::milliseconds(now));
    judged_at_ms_ = now;
    if (!f.ok && !f.refusal.empty()) log_correction(f.refusal);
    return FocusJudgement{std::move(identity), focused_.ok, focused_.plain};
}

bool SimPlatform::proofread_field_mode() {
    if (!focused_.identity || !focused_.ok) return false;
    return proofread_mode;
}

std::optional<std::string> SimPlatform::read_before_caret(std::size_t n) {
    SimField* f = focused_.identity ? field_of(focused_.control) : &current();
    if (!f || !f->readable) return std::nullopt;
    std::size_t from = f->caret > n ? f->caret - n : 0;
    std::u32string part = f->text.substr(from, f->caret - from);
    part.erase(std::remove(part.begin(), part.end(), U'\r'), part.end());
    return u32_to_utf8(part);
}

std::string SimPlatform::typed_ahead() {
    input_held = true;
    ++typed_ahead_calls;
    std::string out;
    for (const InputEvent& e : queue) {
        switch (e.tag()) {
            case InputEvent::kChar: append_utf8(out, e.get<InputEvent::Char>()->c); break;
            case InputEvent::kKey:
            case InputEvent::kClick:
            case InputEvent::kReset: out += '\x01'; break;
            default: break;
        }
    }
    return out;
}

SendResult SimPlatform::type_replacement(std::size_t backspaces, std::string_view text, bool final_enter) {
    input_held = true;
    // Units as they go out: Backspace taps, the characters (a line feed as Enter, U+2028
    // as Shift+Enter, other control characters but Tab left out), the final Enter.
    std::u32string chars;
    for (char32_t c : code_points(text)) {
        if (c == U'\u2028') c = U'\n';
        if (c < 32 && c != U'\t' && c != U'\n') continue;
        chars.push_back(c);
    }
    SendResult result;
    result.built = backspaces + chars.size() + (final_enter ? 1 : 0);
    result.sent = send_budget ? std::min(*send_budget, result.built) : result.built;
    if (send_budget) *send_budget -= result.sent;

    std::size_t left = result.sent;
    for (std::size_t i = 0; i < backspaces && left > 0; ++i, --left) backspace_in_field();
    for (std::size_t i = 0; i < chars.size() && left > 0; ++i, --left) type_into_field(chars[i]);
    if (final_enter && left > 0) type_into_field(U'\n');

    sends.push_back(SimSend{backspaces, std::string(text), final_enter, result});
    if (!result.complete())
        log_correction("send_partial_" + std::to_string(result.sent) + "_of_" + std::to_string(result.built));
    return result;
}

void SimPlatform::switch_layout_for(std::string_view text, WindowHandle, WindowHandle) {
    bool russian = false;
    for (char32_t c : code_points(text)) russian = russian || (c >= U'\u0410' && c <= U'\u044F') || c == U'Ё' || c == U'ё';
    layout_switches.push_back(SimLayoutSwitch{russian ? "00000419" : "00000409", std::string(text)});
}

EditResult SimPlatform::edit_replace_range(WindowHandle control, std::string_view old_text, std::string_view new_text) {
    input_held = true;
    SimField* f = field_of(control);
    if (!f || !f->readable) return EditResult::failure("unavailable");
    std::u32string old_chars = utf8_to_u32(old_text);
    std::u32string_view before(f->text.data(), f->caret);
    if (!ends_with(before, old_chars)) return EditResult::failure("mismatch");
    std::u32string new_chars = utf8_to_u32(new_text);
    f->text.replace(f->caret - old_chars.size(), old_chars.size(), new_chars);
    f->caret = f->caret - old_chars.size() + new_chars.size();
    return EditResult::success();
}

ReplaceResult SimPlatform::replace_before_caret(std::string_view context, std::string_view old_text,
                                                std::string_view new_text) {
    if (!tracked_has_focus()) return ReplaceResult::failed("field");
    SimField& f = current();
    auto lf = [](std::string_view s) {
        std::u32string out = utf8_to_u32(s);
        std::replace(out.begin(), out.end(), U'\u2028', U'\n');
        return out;
    };
    if (f.is_edit_control()) {
        EditResult r = edit_replace_range(f.control, u32_to_utf8(lf(old_text)), u32_to_utf8(lf(new_text)));
        return r.ok() ? ReplaceResult::done(ReplaceResult::Method::Field) : ReplaceResult::failed(r.error);
    }
    input_held = true;
    if (!f.readable) return ReplaceResult::failed("unverified");
    if (!ends_with(std::u32string_view(f.text.data(), f.caret), lf(context))) return ReplaceResult::failed("mismatch");
    if (modifiers) return ReplaceResult::failed("modifiers");
    SendResult sent = type_replacement(char_count(old_text), u32_to_utf8(lf(new_text)), false);
    if (!sent.complete())
        return ReplaceResult::failed("partial_" + std::to_string(sent.sent) + "_of_" + std::to_string(sent.built));
    return ReplaceResult::done(ReplaceResult::Method::Keys);
}

bool SimPlatform::release_held_key(char32_t key) {
    released_keys.push_back(key);
    bool typed = false;
    if (key != kNoChar && tracked_has_focus()) {
        type_into_field(key == 9 ? U'\t' : U'\n');
        typed = true;
    }
    input_held = true;
    enter_tab_held = false;
    return typed;
}

void SimPlatform::request_proofread(std::uint64_t id, const ProofreadRequest& request) {
    ProofreadRequest r = request;
    r.id = id;
    requests.push_back(r);
    app_events.push_back(AppEvent::Proofread{std::move(r)});
}

void SimPlatform::offer_word_pairs(const std::vector<WordPair>& pairs) {
    word_pairs.insert(word_pairs.end(), pairs.begin(), pairs.end());
}

void SimPlatform::queue_edit_record(EditKind kind, std::string_view typed, std::string_view became) {
    edit_records.push_back(SimEditRecord{kind, std::string(typed), std::string(became)});
}

void SimPlatform::log_diagnostic(std::string_view text) {
    if (diagnostics) diagnostics_log.emplace_back(text);
}

void SimPlatform::log_event(std::string_view name, std::string_view data) {
    if (!diagnostics) return;
    // Typed text stays out of the log unless the field was found not private.
    const bool typed_text = name == "ch" || name == "adopt";
    if (typed_text && !(focused_.identity && focused_.plain)) data = {};
    events.emplace_back(std::string(name), std::string(data));
}

void SimPlatform::log_judgement(std::string_view typed, std::string_view became, std::string_view kind,
                                std::string_view reason) {
    if (!diagnostics) return;
    std::string line(typed);
    line += '>';
    line += became;
    line += ' ';
    line += kind;
    line += ' ';
    line += reason;
    judgements.push_back(std::move(line));
}

// ---------------------------------------------------------------------------------------

SimSession::SimSession(const Engine& e) : engine(e), tracker(new_tracker()) { platform.add_field(); }

void SimSession::key_char(char32_t c) {
    platform.type_into_field(c);
    push(InputEvent::Char{c});
}

void SimSession::key_text(std::string_view text) {
    for (char32_t c : code_points(text)) {
        if (c == U'\n')
            key_enter();
        else if (c == U'\t')
            key_tab();
        else
            key_char(c);
    }
}

void SimSession::enter_like(char32_t key) {
    if (hook_waits) run();
    if (platform.modifiers) {
        if (key == 9) {  // a Tab with a command modifier passes without asking
            platform.type_into_field(U'\t');
            push(InputEvent::Key{EditKey::Tab});
            push(InputEvent::Char{9});
            return;
        }
        key = 10;  // Shift+Enter with a command modifier is decided as Enter
    }
    auto& pro = tracker.proofread;
    if (key != U'\u2028' && !platform.modifiers && pro.enabled && pro.started && !pro.enter_held_since &&
        !platform.focused_field().slow && pro.field_fit &&
        (sentence_word_count(pro) > 2 || !pro.in_flight.empty() || !pro.answers.empty())) {
        platform.hold_enter_tab();
        push(key == 9 ? InputEvent{InputEvent::TabHeld{}} : InputEvent{InputEvent::EnterHeld{}});
        return;
    }
    if (check_before_enter(tracker, engine, platform, key)) {
        push(key == 10 ? InputEvent{InputEvent::BreakEnter{}} : InputEvent{InputEvent::BreakChar{key}});
        return;
    }
    platform.type_into_field(key == 9 ? U'\t' : U'\n');
    EditKey k = key == 10 ? EditKey::Enter : key == 9 ? EditKey::Tab : EditKey::NewLine;
    push(InputEvent::Key{k});
    push(InputEvent::Char{key == 9 ? char32_t{9} : char32_t{10}});
}

void SimSession::key_enter() { enter_like(10); }
void SimSession::key_tab() { enter_like(9); }
void SimSession::key_shift_enter() { enter_like(U'\u2028'); }

void SimSession::key_backspace() {
    if (hook_waits) run();
    if (platform.modifiers) {  // Ctrl+Backspace and the like: the context is lost
        platform.backspace_in_field();
        push(InputEvent::Reset{});
        return;
    }
    if (tracker.last_fix) {
        const std::uint64_t at = tracker.last_fix->applied_at;
        const std::uint64_t elapsed = platform.now > at ? platform.now - at : 0;
        if (elapsed >= 150) {
            if (elapsed <= 5000) {
                push(InputEvent::UndoFix{});
                return;
            }
        } else {
            tracker.last_fix.reset();
            platform.log_correction("undo_flow_" + std::to_string(elapsed) + "ms");
        }
    }
    platform.backspace_in_field();
    push(InputEvent::Key{EditKey::Backspace});
}

void SimSession::key(EditKey k) {
    SimField& f = platform.current();
    if (k == EditKey::Left && f.caret > 0) --f.caret;
    if (k == EditKey::Right && f.caret < f.text.size()) ++f.caret;
    if (k == EditKey::Home) f.caret = 0;
    if (k == EditKey::End) f.caret = f.text.size();
    push(InputEvent::Key{k});
}

void SimSession::click() { push(InputEvent::Click{}); }

bool SimSession::step() {
    if (platform.queue.empty()) return false;
    InputEvent e = std::move(platform.queue.front());
    platform.queue.pop_front();
    const auto* key = e.get<InputEvent::Key>();
    const auto* brk = e.get<InputEvent::BreakChar>();
    if (e.tag() == InputEvent::kClick || (brk && brk->c == 9) || (key && key->key == EditKey::Tab))
        platform.forget_judgement();
    handle_event(engine, tracker, platform, std::move(e));
    platform.input_held = false;  // held keys replayed (the simulation holds none)
    return true;
}

void SimSession::run() {
    while (step()) {
    }
}

void SimSession::type(std::string_view text) {
    for (char32_t c : code_points(text)) {
        std::string one = to_utf8(c);
        key_text(one);
        run();
    }
}

void SimSession::idle(std::uint64_t ms) {
    platform.now += ms;
    handle_event(engine, tracker, platform, std::nullopt);
    platform.input_held = false;
}

}  // namespace vl::sim
