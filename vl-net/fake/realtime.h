// The stand-in's realtime transcription endpoint (WebSocket over the server's TLS): it
// checks the bearer and the exact session configuration, confirms it, records the
// decoded audio of every connection, and plays scripted transcription events and faults.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "vl-net/fake/fake_server.h"
#include "vl-net/fake/fake_upgrade.h"

namespace vl::fake {

// The dictation languages the settings window offers.
inline constexpr const char* kOfferedLanguages[] = {"auto", "ru", "en"};

// How one connection behaves.
struct RealtimeScript {
    enum class Confirm {
        updated,       // "session.updated"
        none,          // never confirms
        error_before,  // "error" instead of the confirmation
        error_after,   // "session.updated", then "error"
    };

    bool refuse_handshake = false;                  // answer the upgrade with 403
    std::string model = "stand-in-transcribe";      // expected in the configuration
    // The language expected in the configuration ("auto" or empty: no languages); unset:
    // any the settings offer (kOfferedLanguages), so that dictation with default settings
    // works against the stand-in, and any other is still refused.
    std::optional<std::string> language;
    Confirm confirm = Confirm::updated;
    std::vector<std::vector<Json>> on_append;       // events sent after the n-th append (0-based)
    // Events after the commit; nullopt: "committed", two deltas and "completed" for
    // item "item_1" telling how much audio arrived.
    std::optional<std::vector<Json>> after_commit;
    // Sent right after the confirmation: text frames as they are (not necessarily JSON),
    // then a ping and a binary frame when asked.
    std::vector<std::string> raw_after_confirm;
    bool ping_and_binary_after_confirm = false;
    bool close_without_code_after_commit = false;  // a Close frame with no payload
    int close_1011_after_appends = -1;              // Close 1011 after this many appends
    bool close_1011_after_commit = false;
};

// What one connection did.
struct RealtimeSession {
    std::string bearer;
    std::string target;            // path and query of the upgrade
    bool refused = false;          // the handshake was refused (bad bearer or script)
    std::string config_text;       // the first message as received
    bool config_ok = false;        // it matched the expected configuration byte for byte
    std::string audio;             // decoded audio of every append, in order
    std::size_t appends = 0;
    bool bad_append = false;       // an append that was not valid Base64
    bool committed = false;
    bool client_closed = false;    // the client sent a Close frame
    bool client_close_had_code = false;
    std::vector<std::string> received;  // every text message
};

class RealtimeRoute : public UpgradeRoute, public std::enable_shared_from_this<RealtimeRoute> {
public:
    // Installs the route at "/v1/realtime" on `server`.
    static std::shared_ptr<RealtimeRoute> install(FakeServer& server);

    // The script of every connection without one of its own.
    void set_default(RealtimeScript script);
    // One script for the next connection; several queue up in order.
    void script(RealtimeScript script);

    std::vector<RealtimeSession> sessions() const;
    // Waits until `n` sessions have ended (the client went away); false on time-out.
    bool wait_ended(std::size_t n, std::chrono::milliseconds timeout) const;

    // The events of a finished transcription of `item`.
    static std::vector<Json> transcript_events(const std::string& item, const std::vector<std::string>& deltas,
                                               const std::string& transcript);
    static Json delta(const std::string& item, const std::string& text);
    // The configuration the client must send, as compact text.
    static std::string expected_config(const std::string& model, const std::string& language);

    void run(TlsStream& stream, HttpRequestMessage& request, boost::beast::flat_buffer& buffer,
             const Request& record, FakeServer& server) override;

private:
    RealtimeScript next_script();
    std::size_t begin_session(RealtimeSession s);
    template <class F>
    void update(std::size_t index, F&& f) {
        std::lock_guard lock(mutex_);
        f(sessions_[index]);
    }
    void end_session();

    mutable std::mutex mutex_;
    mutable std::condition_variable ended_cv_;
    RealtimeScript default_;
    std::deque<RealtimeScript> queue_;
    std::vector<RealtimeSession> sessions_;
    std::size_t ended_ = 0;
};

}  // namespace vl::fake
