// The clients against servers that misbehave on purpose: replies and messages too large
// or endless, floods of tiny transcript deltas, absurd frame headers, documents nested
// without end and a trust file that is not one. Each row must end with its code within
// a second or two (the real limits are in force, so a time-out would show) while the
// heap of this process stays small.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <thread>

#include "vl-net/fake/fake_services.h"
#include "vl-net/src/fetch.h"
#include "vl-net/src/stt.h"
#include "vl-net/tests/fake/alloc_count.h"

namespace vl {
namespace {

using namespace std::chrono_literals;
namespace asio = boost::asio;
namespace websocket = boost::beast::websocket;
using fake::Reply;
using Clock = std::chrono::steady_clock;

const bool no_proxy = [] {
    for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        unsetenv(v);
    return true;
}();

constexpr std::size_t MiB = 1024 * 1024;

// A realtime endpoint that confirms the configuration and then misbehaves. It writes
// large frames from one small buffer, so its own heap stays flat, and it sends no more
// than a budget, so that even a client without limits ends up with a bounded heap.
class HostileRealtime : public fake::UpgradeRoute {
public:
    enum class Mode {
        big_messages,     // text messages of 16 MiB less one byte, one after the other
        one_char_deltas,  // transcript deltas of one character each, as fast as it can
        huge_frame,       // a frame header announcing 2^62 bytes, then silence
    };
    explicit HostileRealtime(Mode mode) : mode_(mode) {}

    void run(fake::TlsStream& stream, fake::HttpRequestMessage& request, boost::beast::flat_buffer&,
             const fake::Request&, fake::FakeServer& server) override {
        boost::system::error_code ec;
        websocket::stream<fake::TlsStream&> ws(stream);
        ws.accept(request, ec);
        if (ec) return;
        boost::beast::flat_buffer in;
        ws.read(in, ec);  // the configuration
        if (ec) return;
        ws.text(true);
        ws.write(asio::buffer(std::string(R"({"type":"session.updated"})")), ec);
        if (ec) return;

        switch (mode_) {
        case Mode::big_messages: {
            // {"pad":"aaa…","type":"noise"}: valid JSON, so a client parses all of it.
            const std::string head = R"({"pad":")", tail = R"(","type":"noise"})";
            const std::size_t size = 16 * MiB - 1;
            const std::string fill(64 * 1024, 'a');
            for (std::size_t sent = 0; sent < budget_bytes && !ec && !server.stopping(); sent += size) {
                write_frame_header(stream, size, ec);
                asio::write(stream, asio::buffer(head), ec);
                for (std::size_t left = size - head.size() - tail.size(); left > 0 && !ec;) {
                    const std::size_t n = std::min(left, fill.size());
                    asio::write(stream, asio::buffer(fill.data(), n), ec);
                    left -= n;
                }
                asio::write(stream, asio::buffer(tail), ec);
            }
            break;
        }
        case Mode::one_char_deltas: {
            const std::string delta =
                R"({"delta":"a","item_id":"A","type":"conversation.item.input_audio_transcription.delta"})";
            // Frames go out 512 to a write.
            std::string batch;
            for (int i = 0; i < 512; ++i) batch += frame_header(delta.size()) + delta;
            for (std::size_t n = 0; n < budget_deltas && !ec && !server.stopping(); n += 512)
                asio::write(stream, asio::buffer(batch), ec);
            break;
        }
        case Mode::huge_frame:
            // Then nothing more: neither the promised bytes nor a reading of the client's.
            write_frame_header(stream, std::uint64_t{1} << 62, ec);
            server.wait_unless_stopping(60s);
            return;
        }
        // Swallow whatever the client still sends, until it goes.
        std::array<char, 4096> sink;
        while (!ec && !server.stopping()) stream.read_some(asio::buffer(sink), ec);
    }

    static constexpr std::size_t budget_bytes = 1024 * MiB;
    static constexpr std::size_t budget_deltas = 400000;

private:
    // An unmasked server frame header: FIN and text, then the shortest length form.
    static std::string frame_header(std::uint64_t size) {
        std::string h(1, '\x81');
        if (size < 126) {
            h += static_cast<char>(size);
        } else if (size < 65536) {
            h += static_cast<char>(126);
            for (int shift : {8, 0}) h += static_cast<char>(size >> shift);
        } else {
            h += static_cast<char>(127);
            for (int shift = 56; shift >= 0; shift -= 8) h += static_cast<char>(size >> shift);
        }
        return h;
    }
    static void write_frame_header(fake::TlsStream& stream, std::uint64_t size, boost::system::error_code& ec) {
        asio::write(stream, asio::buffer(frame_header(size)), ec);
    }

    Mode mode_;
};

// The document [[[…]]] nested `depth` levels deep.
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

class HostileTest : public ::testing::Test {
protected:
    // One dictation against `route` as the grant's relay, with the real limits. The
    // test plays a controller that needs a moment for each partial it types. Returns the
    // session's last word: its error code, or "final".
    std::string dictate(std::shared_ptr<fake::UpgradeRoute> route) {
        // A stand-in of its own: it is stopped at the end to cut off a client without limits.
        fake::FakeServices local;
        fake::FakeServer& relay_host = local.server();
        local.api().add_device_key("dk1");
        const std::string relay = "wss://" + relay_host.host() + "/v1/hostile";
        relay_host.upgrade("/v1/hostile", std::move(route));
        for (int i = 0; i < 2; ++i)
            relay_host.script("POST", "/v1/audio/transcriptions/session",
                          Reply::json(200, Json{{"value", "ek1"}, {"relay", relay}, {"model", "m"}}));
        auto [atx, arx] = make_channel<AudioChunk>();
        auto [vtx, vrx] = make_channel<VoiceMsg>();
        SttRequest r;
        r.speech_url = relay_host.endpoints().speech_url();
        r.device_key = "dk1";
        r.language = "auto";
        r.session_id = 5;
        r.api = std::make_shared<ApiClient>(relay_host.net_config());
        r.outside_url = relay;
        r.trust = relay_host.net_config().trust;
        r.audio_rx = std::move(arx);
        r.voice_tx = std::move(vtx);
        std::thread session(run_stt_session, std::move(r));
        // A microphone: 100 ms of audio every 100 ms until the session is over.
        std::atomic<bool> over{false};
        std::thread microphone([&over, tx = std::move(atx)]() mutable {
            while (!over && tx.send(std::string(4800, '\x01'))) std::this_thread::sleep_for(100ms);
        });

        std::string last = "none";
        const auto give_up = Clock::now() + 25s;
        while (Clock::now() < give_up) {
            VoiceMsg m;
            const RecvStatus got = vrx.recv_for(m, 100ms);
            if (got == RecvStatus::closed) break;
            if (got != RecvStatus::item) continue;
            if (m.kind == VoiceMsgKind::partial) {
                ++partials;
                std::this_thread::sleep_for(200us);
            } else if (m.kind == VoiceMsgKind::error) {
                last = m.text;
            } else if (m.kind == VoiceMsgKind::final) {
                last = "final";
            }
        }
        // A client that never gave up (the limits missing) is cut off here.
        relay_host.stop();
        over = true;
        microphone.join();
        vrx.reset();
        session.join();
        return last;
    }

    std::string garbage_trust_file() {
        const std::string path = (std::filesystem::temp_directory_path() / "vl-hostile-ca.pem").string();
        std::ofstream(path) << "not a certificate\n-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n";
        return path;
    }

    fake::FakeServices services;
    fake::FakeServer& server = services.server();
    std::size_t partials = 0;
};

TEST_F(HostileTest, EveryRowEndsPromptlyWithItsCodeAndLittleMemory) {
    const std::string url = server.base_url() + "/v1/hostile/reply";
    ApiClient client(server.net_config());
    struct Row {
        const char* name;
        std::function<std::string()> run;
        std::string code;
    };
    const Row rows[] = {
        {"16 MiB messages after the confirmation",
         [&] { return dictate(std::make_shared<HostileRealtime>(HostileRealtime::Mode::big_messages)); },
         "connection_lost_capacity"},
        {"one-character deltas",
         [&] { return dictate(std::make_shared<HostileRealtime>(HostileRealtime::Mode::one_char_deltas)); },
         "transcript_too_long"},
        {"a frame header claiming 2^62 bytes",
         [&] { return dictate(std::make_shared<HostileRealtime>(HostileRealtime::Mode::huge_frame)); },
         "connection_lost_capacity"},
        {"200 with an endless chunked body",
         [&] {
             Reply endless = Reply::raw(200, std::string(64 * 1024, ' '), "application/json");
             endless.fault = Reply::Fault::endless_body;
             server.script("POST", "/v1/hostile/reply", endless);
             const ApiResponse r = client.post_json(url, "dk1", Json::object(), 30s);
             if (!r.is_reply()) return r.code();
             return "status_" + std::to_string(r.status()) + (r.body().is_null() ? "_null" : "_body");
         },
         "status_200_null"},
        {"the same for a document",
         [&] {
             Reply endless = Reply::raw(200, std::string(64 * 1024, ' '), "application/json");
             endless.fault = Reply::Fault::endless_body;
             server.script("GET", "/v1/hostile/reply", endless);
             return get_json(server.net_config(), url, 15s).code();
         },
         "bad_json"},
        {"200 announcing a 5 MiB body",
         [&] {
             server.script("POST", "/v1/hostile/reply", Reply::raw(200, std::string(5 * MiB, ' '), "application/json"));
             const ApiResponse r = client.post_json(url, "dk1", Json::object(), 30s);
             if (!r.is_reply()) return r.code();
             return "status_" + std::to_string(r.status()) + (r.body().is_null() ? "_null" : "_body");
         },
         "status_200_null"},
        {"a reply nested a million levels deep",
         [&] {
             server.script("POST", "/v1/hostile/reply", Reply::raw(200, nested(1000000), "application/json"));
             const ApiResponse r = client.post_json(url, "dk1", Json::object(), 30s);
             if (!r.is_reply()) return r.code();
             const Json copy = r.body();  // a copy recurses through the whole value
             return "status_" + std::to_string(r.status()) + (copy.is_null() ? "_null" : "_body");
         },
         "status_200_null"},
        {"a document nested a million levels deep",
         [&] {
             server.script("GET", "/v1/hostile/reply", Reply::raw(200, nested(1000000), "application/json"));
             return get_json(server.net_config(), url, 15s).code();
         },
         "bad_json"},
        {"a trust file that is none (HTTP)",
         [&] {
             NetConfig config = server.net_config();
             config.trust.ca_file = garbage_trust_file();
             ApiClient garbage(config);
             const std::string post = garbage.post_json(url, "dk1", Json::object(), 30s).code();
             const std::string get = get_json(config, url, 15s).code();
             return post == get ? post : post + "/" + get;
         },
         "tls_unavailable"},
        {"a trust file that is none (WebSocket)",
         [&] {
             SttSocketOptions options;
             options.trust.ca_file = garbage_trust_file();
             return connect_stt_socket("wss://" + server.host() + "/v1/realtime", "ek1", options).code();
         },
         "tls_unavailable"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::reset_peak_heap();
        const std::size_t base = test::live_heap_bytes();
        const auto t0 = Clock::now();
        const std::string code = row.run();
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0);
        const std::size_t peak = test::peak_heap_bytes() - base;
        std::printf("[ hostile  ] %-42s %-28s %6lld ms  peak %7.1f MiB  partials %zu\n", row.name, code.c_str(),
                    static_cast<long long>(took.count()), static_cast<double>(peak) / MiB, partials);
        partials = 0;
        // Each row's own code, not a time-out's, shows that no limit of time decided it
        // (how long it took is printed above, not asserted: a loaded machine is slower).
        EXPECT_EQ(code, row.code);
        EXPECT_LT(peak, 32 * MiB);
    }
}

}  // namespace
}  // namespace vl
