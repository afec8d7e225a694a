// velmora-cli type --pro: a full proofreading cycle from outside. The text is typed key by
// key into a simulated field followed by the tracker with Pro mode on; each request the
// tracker hands out is answered by the script after a latency, as the application's
// request thread would; the idle tick runs at the tracker's deadlines and after pauses,
// and keys wait while an Enter or Tab is held, as the runtime's hook keeps them.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "engine_args.h"
#include "type_pro.h"
#include "vl-win/src/sys/os.h"
#include "vl-app/src/pro/pro_requests.h"
#ifndef _WIN32
#include "vl-net/fake/fake_services.h"
#endif
#include "vl-core/sim/sim_platform.h"
#include "vl-core/src/dict.h"
#include "vl-core/src/engine.h"
#include "vl-core/src/proofread_state.h"
#include "vl-core/src/text.h"

namespace vl::cli {

namespace {

constexpr std::uint64_t kMsPerKey = 60;
constexpr std::uint64_t kWaitStep = 10;
constexpr std::uint64_t kIdleTick = 500;
constexpr std::uint64_t kGiveUpMs = 10000;  // a held key or pending work outliving this is a fault
constexpr char32_t kPauseMark = 0x10;       // as in the plain run: a pause of one second
constexpr std::uint64_t kPauseMs = 1000;
constexpr std::uint64_t kLongestLatencyMs = 60000;  // far beyond the point where answers count as stale

struct ScriptedService {
    std::vector<std::string> script;
    std::uint64_t latency = 300;
    // With a client, each request goes to the proofreading service instead of the
    // script; its reply arrives as many simulated milliseconds later as it really took.
    std::shared_ptr<ApiClient> client;
    std::string key;
    std::size_t seen = 0;  // requests already answered or scheduled
    struct Pending {
        std::uint64_t due;
        ProofreadReply reply;
    };
    std::deque<Pending> pending;
    std::vector<std::string> transcript;

    void collect(const sim::SimPlatform& p) {
        for (; seen < p.requests.size(); ++seen) {
            const ProofreadRequest& r = p.requests[seen];
            transcript.push_back("request #" + std::to_string(r.id) + ": " + r.text);
            if (client) {
                ProofreadReply reply;
                // An error reply carries no time of its own: it came as late as the
                // call really took, which may be the whole network time-out.
                const auto asked = std::chrono::steady_clock::now();
                run_proofread_request(r, correct_url(*client), key, client,
                                      [&reply](ProofreadReply got) { reply = std::move(got); });
                const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::steady_clock::now() - asked);
                const std::uint64_t took =
                    std::max<std::uint64_t>({reply.elapsed, static_cast<std::uint64_t>(waited.count()), 1});
                reply.elapsed = std::max(reply.elapsed, took);
                pending.push_back(Pending{p.now + took, std::move(reply)});
                continue;
            }
            const std::string line = seen < script.size() ? script[seen] : "=";
            ProofreadReply reply;
            reply.id = r.id;
            reply.elapsed = latency;
            if (!line.empty() && line[0] == '!')
                reply.result = ProofreadError{line.substr(1)};
            else
                reply.result = ProofreadAnswer{line == "=" ? r.text : line, "script"};
            pending.push_back(Pending{p.now + latency, std::move(reply)});
        }
    }
    // Delivers the replies that are due; true when one was.
    bool deliver(sim::SimSession& s) {
        bool any = false;
        while (!pending.empty() && pending.front().due <= s.platform.now) {
            ProofreadReply reply = std::move(pending.front().reply);
            pending.pop_front();
            const ProofreadAnswer* a = reply.answer();
            std::string line = "reply #" + std::to_string(reply.id) + ": " +
                               (a ? a->answer : "error " + reply.error()->error);
            if (client) line += " (" + (a ? a->label + ", " : std::string()) + std::to_string(reply.elapsed) + " ms)";
            transcript.push_back(std::move(line));
            s.push(InputEvent::ProofreadReply{std::move(reply)});
            s.run();
            any = true;
        }
        return any;
    }
};

struct Runner {
    sim::SimSession& s;
    ScriptedService& service;
    std::uint64_t last_event = 0;

    bool deadline_due() const {
        const auto& t = s.tracker;
        const auto& pro = t.proofread;
        const std::uint64_t now = s.platform.now;
        return (pro.check_at && now >= *pro.check_at) || (pro.enter_held_since && now >= *pro.enter_held_since + 2500) ||
               (t.fix_due_at && now >= *t.fix_due_at);
    }
    // What the engine thread does between keys: replies in, ticks at deadlines or pauses.
    void settle() {
        service.collect(s.platform);
        if (service.deliver(s)) last_event = s.platform.now;
        if (deadline_due() || s.platform.now >= last_event + kIdleTick) {
            s.idle(0);
            if (s.platform.now >= last_event + kIdleTick) last_event = s.platform.now;
        }
        service.collect(s.platform);
    }
    bool busy() const {
        const auto& pro = s.tracker.proofread;
        return !service.pending.empty() || !pro.answers.empty() || s.platform.enter_tab_held || pro.check_at ||
               s.tracker.fix_due_at;
    }
    // Waits in small steps while the hook keeps keys back; false when it never ends.
    bool wait_while_held() {
        const std::uint64_t since = s.platform.now;
        while (s.platform.enter_tab_held) {
            if (s.platform.now - since > kGiveUpMs) return false;
            s.platform.now += kWaitStep;
            settle();
        }
        return true;
    }
};

}  // namespace

int run_type_pro(const Args& in) {
    Args args = in;
    const std::filesystem::path dir = dict_dir(args);
    const bool with_log = take_flag(args, "--log");
    const bool with_diag = take_flag(args, "--diag");
    ScriptedService service;
    if (auto latency = take_option(args, "--latency")) {
        // Digits only: "-5" or "300ms" would otherwise be read as some other number.
        const char* first = latency->data();
        const char* last = first + latency->size();
        std::uint64_t ms = 0;
        const auto [end, ec] = std::from_chars(first, last, ms);
        if (latency->empty() || ec != std::errc() || end != last || ms > kLongestLatencyMs) {
            std::cerr << "velmora-cli type: --latency wants milliseconds up to " << kLongestLatencyMs << ", got \""
                      << *latency << "\"\n";
            return 2;
        }
        service.latency = ms;
    }
    while (auto reply = take_option(args, "--reply")) service.script.push_back(*reply);
    const bool use_service = take_flag(args, "--service");
    const auto api_host = take_host(args, "--api");
    const auto ca = take_option(args, "--ca");
    if (!args.empty() || ((api_host || ca) && !use_service) || (use_service && !service.script.empty())) {
        std::cerr << "usage: velmora-cli type --pro [--dict DIR] [--log] [--diag] [--latency MS] "
                     "[--reply ANSWER|=|!CODE]... | [--service [--api HOST --ca FILE]] < TEXT\n";
        return 2;
    }
#ifndef _WIN32
    std::unique_ptr<fake::FakeServices> stand_in;
#endif
    if (use_service) {
        NetConfig config;
        if (api_host) {
            config.endpoints.api_host = *api_host;
            if (ca) config.trust.ca_file = *ca;
            const char* key = std::getenv("VL_API_KEY");
            service.key = key ? key : "";
        } else {
#ifndef _WIN32
            stand_in = std::make_unique<fake::FakeServices>();
            service.key = "dk-type-pro";
            stand_in->api().add_device_key(service.key);
            config = stand_in->net_config();
#else
            std::cerr << "velmora-cli type: --service needs --api HOST here\n";
            return 2;
#endif
        }
        service.client = std::make_shared<ApiClient>(config);
    }
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) {
        std::cerr << "velmora-cli type: dictionary folder not found: " << vl::sys::path_to_utf8(dir) << "\n";
        return 1;
    }
    const Engine engine = load_engine(dir);
    warn_damaged(engine);
    sim::SimSession session(engine);
    session.platform.diagnostics = with_diag;
    session.tracker.diagnostics = with_diag;
    session.tracker.proofread.diagnostics = with_diag;
    set_proofreading_enabled(session.tracker.proofread, session.platform, true);
    Runner runner{session, service};

    bool stuck = false;
    const std::string input = read_stdin();
    for (char32_t c : code_points(input)) {
        if (c == U'\r') continue;
        if (!runner.wait_while_held()) {
            stuck = true;
            break;
        }
        if (c == kPauseMark) {
            for (std::uint64_t waited = 0; waited < kPauseMs; waited += kWaitStep) {
                session.platform.now += kWaitStep;
                runner.settle();
            }
            continue;
        }
        session.platform.now += kMsPerKey;
        runner.settle();
        if (c == U'\b')
            session.key_backspace();
        else
            session.key_text(to_utf8(c));
        session.run();
        runner.last_event = session.platform.now;
        runner.settle();
    }
    const std::uint64_t end = session.platform.now;
    while (!stuck && runner.busy()) {
        if (session.platform.now - end > kGiveUpMs) {
            stuck = true;
            break;
        }
        session.platform.now += kWaitStep;
        runner.settle();
    }

    const std::string text = session.text();
    std::cout << text;
    if (with_log || with_diag) {
        if (!text.empty() && text.back() != '\n') std::cout << "\n";
        for (const std::string& line : service.transcript) std::cout << line << "\n";
    }
    if (with_log)
        for (const std::string& code : session.platform.correction_log) std::cout << "log: " << code << "\n";
    if (with_diag)
        for (const std::string& line : session.platform.diagnostics_log) std::cout << "diag: " << line << "\n";
    if (stuck) {
        std::cerr << "velmora-cli type: proofreading did not settle within " << kGiveUpMs << " ms\n";
        return 1;
    }
    return 0;
}

}  // namespace vl::cli
