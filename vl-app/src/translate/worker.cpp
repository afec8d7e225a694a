#include "vl-app/src/translate/worker.h"

#include <algorithm>
#include <thread>

#include "vl-app/src/text_table.h"
#include "vl-app/src/translate/translate_log.h"
#include "vl-app/src/translate/translate_text.h"
#include "vl-core/src/keymap.h"
#include "vl-core/src/pro_check.h"
#include "vl-core/src/text.h"

namespace vl {
namespace {

using Ns = std::chrono::nanoseconds;

std::string strip_cr(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '\r') out.push_back(c);
    return out;
}

}  // namespace

TranslateWorker::TranslateWorker(DesktopServices& services, std::shared_ptr<ApiClient> client,
                                 Sender<TranslateMsg> sender, TranslateLimits limits)
    : services_(services), client_(std::move(client)), sender_(std::move(sender)), limits_(limits) {}

void TranslateWorker::handle(TranslateMsg msg) {
    if (auto* h = std::get_if<TranslateMsg::Hotkey>(&msg.value)) {
        on_hotkey(h->smart_fix);
    } else if (auto* a = std::get_if<TranslateMsg::Activity>(&msg.value)) {
        on_activity(a->pointer);
    } else if (auto* r = std::get_if<TranslateMsg::Reply>(&msg.value)) {
        on_reply(r->response, r->id);
    } else if (auto* t = std::get_if<TranslateMsg::Tick>(&msg.value)) {
        on_tick(t->id);
    }
}

void TranslateWorker::log(std::string_view text) { translate_log(services_.data_dir(), text); }

std::string TranslateWorker::text(std::string_view key) const { return std::string(lookup_text(lang_, key)); }

void TranslateWorker::pill(std::string kind, std::string text, unsigned ms, std::optional<std::string> hk,
                           bool sign_in_button) {
    PillNotice n;
    n.kind = std::move(kind);
    n.text = std::move(text);
    n.hk = std::move(hk);
    if (sign_in_button) {
        n.action = this->text("pill.signin");
        n.act = "signin";
    }
    n.duration_ms = ms;
    services_.show_pill(n);
}

void TranslateWorker::on_activity(std::uint8_t pointer) {
    if (job_ && !job_->touched) job_->touched = pointer == 1 ? "pointer" : "key";
}

bool TranslateWorker::wait_for_copy(std::uint32_t before, std::chrono::milliseconds settle, Ns until) {
    std::uint32_t seen = before;
    Ns last_change{0};
    bool moved = false;
    for (;;) {
        const std::uint32_t now_seq = services_.clipboard_sequence();
        const Ns now = services_.now();
        if (now_seq != seen) {
            seen = now_seq;
            moved = true;
            last_change = now;
            if (settle.count() == 0) return true;
        }
        if (moved && now - last_change >= settle) return true;
        if (now >= until) return moved;
        std::this_thread::sleep_for(limits_.poll);
    }
}

std::optional<std::string> TranslateWorker::capture(WindowHandle target, CopyCount& copies) {
    const Ns start = services_.now();
    const std::uint32_t before = services_.clipboard_sequence();
    services_.send_ctrl_key('C');
    copies.sent = 1;
    bool landed = wait_for_copy(before, {}, start + limits_.copy);
    if (!landed) {
        // A program still busy with the copy may answer it yet: its copy is the selection,
        // and a Ctrl+A now would have the paste replace the whole field. A program that has
        // handled the key and left the clipboard alone had nothing selected.
        const Ns until = start + limits_.late_copies;
        for (;;) {
            const bool handled = services_.input_handled(target, limits_.poll);
            if (services_.clipboard_sequence() != before) {
                landed = true;
                break;
            }
            if (handled) break;
            // It takes no keys: selecting all would only queue up behind the copy.
            if (services_.now() >= until) return std::nullopt;
            std::this_thread::sleep_for(limits_.poll);
        }
    }
    copies.settled = 1;
    if (landed) {
        if (auto text = services_.clipboard_text()) return text;
    }
    services_.send_ctrl_key('A');
    std::this_thread::sleep_for(limits_.select_pause);
    const std::uint32_t before_second = services_.clipboard_sequence();
    services_.send_ctrl_key('C');
    copies.sent = 2;
    if (wait_for_copy(before_second, limits_.copy_settle, services_.now() + limits_.copy)) {
        ++copies.settled;
        return services_.clipboard_text();
    }
    return std::nullopt;
}

std::shared_ptr<std::atomic<bool>> TranslateWorker::start_ticker(std::uint64_t id) {
    auto stop = std::make_shared<std::atomic<bool>>(false);
    std::thread(tick_timer, sender_, id, limits_.poll, stop).detach();
    return stop;
}

void TranslateWorker::watch_late_copies(const ClipSnapshot& snapshot, const CopyCount& copies, WindowHandle target) {
    if (copies.settled >= copies.sent) return;
    LateCopyWatch w;
    w.snapshot = snapshot;
    w.target = target;
    w.seen = services_.clipboard_sequence();
    w.outstanding = copies.sent - copies.settled;
    w.until = services_.now() + limits_.late_copies;
    w.tick = ++sequence_;
    w.ticker_stop = start_ticker(w.tick);
    watch_ = std::move(w);
}

void TranslateWorker::on_watch_tick() {
    LateCopyWatch& w = *watch_;
    const std::uint32_t seq = services_.clipboard_sequence();
    const Ns now = services_.now();
    if (seq != w.seen) {
        w.seen = seq;
        // Someone else's copy is the user's newest clipboard: the older one never goes over it.
        if (!services_.copied_by(w.target)) {
            log("late_copy_stopped");
            end_watch();
            return;
        }
        w.moved = true;
        w.moved_at = now;
    } else if (w.moved) {
        // Let the copy finish writing before putting the user's back.
        if (now - w.moved_at < limits_.copy_settle) return;
        w.moved = false;
        const bool restored = !w.snapshot.empty() && services_.clipboard_restore(w.snapshot);
        log(restored ? "late_copy_restored" : "late_copy_left");
        w.seen = services_.clipboard_sequence();
        if (--w.outstanding <= 0) {
            end_watch();
            return;
        }
    } else if (services_.input_handled(w.target, limits_.poll) && services_.clipboard_sequence() == w.seen) {
        end_watch();  // handled without another copy: none is on its way any more
        return;
    }
    if (now >= w.until) end_watch();
}

void TranslateWorker::end_watch() {
    if (!watch_) return;
    watch_->ticker_stop->store(true);
    watch_.reset();
    if (deferred_) {
        TranslateMsg::Reply reply = std::move(*deferred_);
        deferred_.reset();
        on_reply(reply.response, reply.id);
    }
}

TranslateWorker::~TranslateWorker() {
    if (watch_) watch_->ticker_stop->store(true);
    if (restore_) restore_->ticker_stop->store(true);
}

void TranslateWorker::on_hotkey(bool smart_fix) {
    if (job_ || watch_) {
        log("busy");
        return;
    }
    const Settings settings = services_.settings_snapshot();
    lang_ = settings.lang;
    const std::string stored = settings.account.device_key;
    const std::string key = services_.unprotect_key(stored);
    if (key.empty()) {
        log("no_credentials");
        pill("paused", text("pill.signInTranslate"), 7000, {}, true);
        return;
    }
    // A dictation types into the field on its own: a selected-all field would be typed over,
    // and a paste would land in the middle of the dictated words.
    if (services_.dictation_live()) {
        log("dictation_live");
        pill("paused", text("pill.dictationLive"), 4000);
        return;
    }
    const FocusTarget focus = services_.focus_target();

    const Ns modifiers_until = services_.now() + limits_.modifiers;
    while (services_.modifiers_down() && services_.now() < modifiers_until) std::this_thread::sleep_for(limits_.poll);

    // A clipboard another program holds open cannot be saved: copying over it would lose
    // the user's content for good.
    const std::optional<ClipSnapshot> snapshot = services_.try_clipboard_snapshot();
    if (!snapshot) {
        log("clipboard_busy");
        pill("error", text("pill.clipboardBusy"), 4000);
        return;
    }
    CopyCount copies;
    const std::string captured = capture(focus.control, copies).value_or(std::string());
    if (!snapshot->empty()) services_.clipboard_restore(*snapshot);
    services_.reset_tracker();
    start_request(smart_fix, settings, key, stored, focus, captured);
    watch_late_copies(*snapshot, copies, focus.control);
}

void TranslateWorker::start_request(bool smart_fix, const Settings& settings, const std::string& key,
                                    const std::string& stored, const FocusTarget& focus, const std::string& captured) {
    if (trim_white_space(captured).empty()) {
        log("empty");
        pill("error", text("pill.noText"), 3500);
        return;
    }
    if (scalar_count(captured) > kTranslateMaxChars) {
        log("too_long");
        pill("error", text("pill.tooLong"), 4000);
        return;
    }

    const std::uint64_t id = ++sequence_;
    const std::string speech = client_->config().endpoints.speech_url();
    std::string url;
    Json body = Json::object();
    body["text"] = captured;
    if (smart_fix) {
        url = text_api_url(speech, "proofread");
    } else {
        url = text_api_url(speech, "translations");
        body["target"] = settings.translate.target;
    }
    std::thread(run_text_request, sender_, client_, std::move(url), key, std::move(body), id).detach();
    services_.watch_activity(true);
    log("request_started");
    pill("process", smart_fix ? text("pill.proof") : "→ " + target_display_name(settings.translate.target), 0);

    TranslateJob job;
    job.target = smart_fix ? std::string() : settings.translate.target;
    job.text = captured;
    job.id = id;
    job.focus = focus;
    job.smart_fix = smart_fix;
    job.stored_key = stored;
    job_ = std::move(job);
}

void TranslateWorker::on_reply(const ApiResponse& response, std::uint64_t id) {
    if (!job_ || job_->id != id) return;
    if (watch_) {
        // A copy of the capture's may still land: a paste now would be answered with it.
        deferred_ = TranslateMsg::Reply{response, id};
        return;
    }
    const TranslateJob job = std::move(*job_);
    job_.reset();
    services_.watch_activity(false);

    if (!response.is_reply()) {
        log("error_" + response.code());
        pill("error", text("tr.msg0"), 5000);
        return;
    }
    const Json& body = response.body();
    const unsigned status = response.status();
    std::string answer;
    if (body.is_object()) {
        auto it = body.find("text");
        if (it != body.end() && it->is_string()) answer = it->get<std::string>();
    }
    if (status != 200 || trim_white_space(answer).empty()) {
        log("error_" + (status == 200 ? std::string("empty_answer") : std::to_string(status)));
        const std::string code = std::to_string(status);
        if (status == 401) {
            // Only a key that is still the one this request used is dropped: a sign-in
            // meanwhile keeps its new key.
            if (services_.reject_device_key(job.stored_key)) {
                log("account_key_rejected");
                pill("error", text("pill.unlinked"), 7000, {}, true);
            } else {
                pill("error", fill_text(text("tr.msgX"), code), 5000);
            }
        } else if (status == 429) {
            pill("error", text("tr.msg429"), 5000);
        } else if (status == 400 || status == 413) {
            pill("error", text("tr.msg413"), 5000);
        } else if (status == 200 || status == 502 || status == 504) {
            pill("error", text("tr.msg502"), 5000);
        } else {
            pill("error", fill_text(text("tr.msgX"), code), 5000);
        }
        return;
    }

    std::string source;
    if (body.is_object()) {
        auto it = body.find("source_language");
        if (it != body.end() && it->is_string()) source = source_language_of(it->get<std::string>());
    }
    std::string done = job.smart_fix ? "proofread" : "translated";
    if (!source.empty()) done += "_" + source;
    log(done);

    // Control, format and direction characters the text did not hold would be pasted
    // unseen (or cut the paste short); tabs and line breaks are ordinary text in a field,
    // and so are the joiners and direction marks that Hindi, Urdu and Arabic are written
    // with. A word of mixed scripts is a proofreading concern: a translation keeps names
    // and brands in their own letters.
    static const std::string kOrdinary = "\t\r\n\u200C\u200D\u200E\u200F\u061C";
    if (const std::string_view hidden = invisible_reason(job.text + kOrdinary, answer);
        !hidden.empty() && hidden != "lookalike") {
        log("refused_" + std::string(hidden));
        pill("error", text("pill.answerRefused"), 5000);
        return;
    }
    if (job.smart_fix && trim_ascii(job.text) == trim_ascii(answer)) {
        log("proof_nothing_to_fix");
        pill("done", text("pill.proofSame"), 2600);
        return;
    }
    if (!job.smart_fix && !source.empty() && language_tag(source) == language_tag(job.target)) {
        log("same_language");
        pill("paused", fill_text(text("pill.same"), target_display_name(job.target)), 4000);
        return;
    }

    const FocusTarget now = services_.focus_target();
    std::string reason;
    std::string why;
    if (now.window != job.focus.window) {
        reason = "window";
        why = "tr.whyWindow";
    } else if (now.control != job.focus.control) {
        reason = "control";
        why = "tr.whyControl";
    } else if (job.touched == "pointer") {
        reason = "touched_pointer";
        why = "tr.whyPointer";
    } else if (job.touched == "key") {
        reason = "touched_key";
        why = "tr.whyKey";
    }
    if (!reason.empty()) {
        log("inserted_elsewhere_" + reason);
        const std::string explanation = text(why);
        services_.show_result(text(job.smart_fix ? "result.proofTitle" : "result.trTitle"),
                              fill_text(text("result.trLead"), explanation), answer);
        pill("paused", explanation, 4000);
        return;
    }

    if (!paste_via_clipboard(answer)) {
        // Pasting would cost the user's clipboard: the answer waits in the result window.
        log("clipboard_busy");
        const std::string busy = text("pill.clipboardBusy");
        services_.show_result(text(job.smart_fix ? "result.proofTitle" : "result.trTitle"),
                              fill_text(text("result.trLead"), busy), answer);
        pill("error", busy, 5000);
        return;
    }
    log("inserted");
    // "Done" once the program has pasted; a program still busy hears it at the restore.
    if (services_.input_handled(restore_->target, limits_.paste_check))
        show_done();
    else
        restore_->done_pending = true;
}

void TranslateWorker::show_done() {
    std::optional<std::string> chip;
    if (auto undo = parse_binding("Ctrl+Z")) chip = binding_display_text(*undo, lang_);
    pill("done", text("pill.done"), 1800, chip);
}

bool TranslateWorker::paste_via_clipboard(const std::string& answer) {
    ClipSnapshot snapshot;
    if (restore_) {
        // The clipboard before the first of several pastes is the user's.
        snapshot = restore_->snapshot;
    } else if (std::optional<ClipSnapshot> taken = services_.try_clipboard_snapshot()) {
        snapshot = std::move(*taken);
    } else {
        return false;
    }
    if (!services_.set_clipboard_text(answer)) {
        // Ctrl+V now would paste whatever is there; what a half-done set emptied comes back.
        if (!snapshot.empty()) (void)services_.clipboard_restore(snapshot);
        return false;
    }
    if (restore_) restore_->ticker_stop->store(true);
    restore_.reset();
    const WindowHandle target = services_.focus_target().control;
    (void)services_.send_ctrl_key('V');
    services_.note_inserted_text(answer);
    PendingRestore r;
    r.pasted = answer;
    r.snapshot = std::move(snapshot);
    r.tick = ++sequence_;
    r.target = target;
    const Ns now = services_.now();
    r.due = now + limits_.restore;
    r.give_up = now + limits_.paste_limit;
    r.ticker_stop = start_ticker(r.tick);
    restore_ = std::move(r);
    return true;
}

void TranslateWorker::on_tick(std::uint64_t id) {
    if (watch_ && watch_->tick == id) {
        on_watch_tick();
        return;
    }
    if (!restore_ || restore_->tick != id) return;
    const Ns now = services_.now();
    if (now < restore_->due) return;
    if (!services_.input_handled(restore_->target, limits_.poll)) {
        // Still busy with its keys: the paste may not have read the clipboard yet, and the
        // user's clipboard put back now would be pasted in the answer's place.
        if (now < restore_->give_up) {
            restore_->due = std::min(now + limits_.busy_retry, restore_->give_up);
            return;
        }
        restore_->ticker_stop->store(true);
        restore_.reset();
        log("clipboard_left_busy");
        pill("paused", text("pill.answerOnClipboard"), 6000);
        return;
    }
    restore_->ticker_stop->store(true);
    const PendingRestore restore = std::move(*restore_);
    restore_.reset();
    if (restore.done_pending) show_done();
    const std::optional<std::string> on_clipboard = services_.clipboard_text();
    if (!on_clipboard || strip_cr(*on_clipboard) != strip_cr(restore.pasted)) {
        log("clipboard_kept");
        return;
    }
    if (!restore.snapshot.empty() && services_.clipboard_restore(restore.snapshot)) log("clipboard_restored");
}

bool forward_to_translate(const AppEvent& event, const Sender<TranslateMsg>& sender) {
    if (const auto* key = std::get_if<AppEvent::SelectionKey>(&event.value)) {
        (void)sender.send(TranslateMsg{TranslateMsg::Hotkey{key->proofread}});
        return true;
    }
    if (const auto* activity = std::get_if<AppEvent::Activity>(&event.value)) {
        (void)sender.send(TranslateMsg{TranslateMsg::Activity{activity->source}});
        return true;
    }
    return false;
}

void run_translate_worker(TranslateWorker& worker, Receiver<TranslateMsg> receiver) {
    while (std::optional<TranslateMsg> msg = receiver.recv()) worker.handle(std::move(*msg));
}

void run_text_request(Sender<TranslateMsg> sender, std::shared_ptr<ApiClient> client, std::string url,
                      std::string key, Json body, std::uint64_t id) {
    ApiResponse response = client->post_json(url, key, body, client->config().limits.text);
    (void)sender.send(TranslateMsg{TranslateMsg::Reply{std::move(response), id}});
}

void tick_timer(Sender<TranslateMsg> sender, std::uint64_t id, std::chrono::milliseconds step,
                std::shared_ptr<std::atomic<bool>> stop) {
    while (!stop->load()) {
        std::this_thread::sleep_for(step);
        if (stop->load() || !sender.send(TranslateMsg{TranslateMsg::Tick{id}})) return;
    }
}

}  // namespace vl
