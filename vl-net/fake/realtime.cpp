#include "vl-net/fake/realtime.h"

#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "vl-core/src/base64.h"
#include "vl-net/fake/fake_upgrade.h"

namespace vl::fake {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;

std::shared_ptr<RealtimeRoute> RealtimeRoute::install(FakeServer& server) {
    auto route = std::make_shared<RealtimeRoute>();
    server.upgrade("/v1/realtime", route);
    return route;
}

void RealtimeRoute::set_default(RealtimeScript script) {
    std::lock_guard lock(mutex_);
    default_ = std::move(script);
}

void RealtimeRoute::script(RealtimeScript script) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(script));
}

std::vector<RealtimeSession> RealtimeRoute::sessions() const {
    std::lock_guard lock(mutex_);
    return sessions_;
}

bool RealtimeRoute::wait_ended(std::size_t n, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return ended_cv_.wait_for(lock, timeout, [&] { return ended_ >= n; });
}

RealtimeScript RealtimeRoute::next_script() {
    std::lock_guard lock(mutex_);
    if (queue_.empty()) return default_;
    RealtimeScript s = std::move(queue_.front());
    queue_.pop_front();
    return s;
}

std::size_t RealtimeRoute::begin_session(RealtimeSession s) {
    std::lock_guard lock(mutex_);
    sessions_.push_back(std::move(s));
    return sessions_.size() - 1;
}

void RealtimeRoute::end_session() {
    {
        std::lock_guard lock(mutex_);
        ++ended_;
    }
    ended_cv_.notify_all();
}

Json RealtimeRoute::delta(const std::string& item, const std::string& text) {
    return Json{{"delta", text}, {"item_id", item}, {"type", "conversation.item.input_audio_transcription.delta"}};
}

std::vector<Json> RealtimeRoute::transcript_events(const std::string& item, const std::vector<std::string>& deltas,
                                                   const std::string& transcript) {
    std::vector<Json> events;
    events.push_back(Json{{"item_id", item}, {"type", "input_audio_buffer.committed"}});
    for (const auto& d : deltas) events.push_back(delta(item, d));
    events.push_back(Json{{"item_id", item},
                          {"transcript", transcript},
                          {"type", "conversation.item.input_audio_transcription.completed"}});
    return events;
}

std::string RealtimeRoute::expected_config(const std::string& model, const std::string& language) {
    // Written out by hand: the client must produce exactly these bytes.
    std::string languages;
    if (!language.empty() && language != "auto") languages = "\"languages\":[" + Json(language).dump() + "],";
    return "{\"session\":{\"audio\":{\"input\":{\"format\":{\"rate\":24000,\"type\":\"audio/pcm\"},"
           "\"transcription\":{\"delay\":\"low\"," +
           languages + "\"model\":" + Json(model).dump() +
           "},\"turn_detection\":null}},\"type\":\"transcription\"},\"type\":\"session.update\"}";
}

void RealtimeRoute::run(TlsStream& stream, HttpRequestMessage& request, beast::flat_buffer& buffer,
                        const Request& record, FakeServer& server) {
    struct Ended {
        RealtimeRoute* route;
        ~Ended() { route->end_session(); }
    } ended{this};

    const RealtimeScript script = next_script();
    RealtimeSession initial;
    initial.bearer = record.bearer();
    initial.target = record.target;
    const bool bearer_ok = initial.bearer.size() > 2 && initial.bearer.rfind("ek", 0) == 0;
    initial.refused = script.refuse_handshake || !bearer_ok;
    const std::size_t index = begin_session(initial);

    boost::system::error_code ec;
    if (initial.refused) {
        http::response<http::string_body> response{bearer_ok ? http::status::forbidden : http::status::unauthorized,
                                                   11};
        response.set(http::field::content_type, "application/json");
        response.body() = R"({"error":{"code":"refused"}})";
        response.keep_alive(false);
        response.prepare_payload();
        http::write(stream, response, ec);
        return;
    }

    // A client sends nothing before the 101 answer, so `buffer` holds nothing of the
    // WebSocket yet.
    (void)buffer;
    websocket::stream<TlsStream&> ws(stream);
    ws.read_message_max(1024 * 1024);
    // The client's Close frame is noted as it arrives: a client may drop the connection
    // right after it, without the TLS goodbye, which makes the read end in an error.
    ws.control_callback([&](websocket::frame_type kind, beast::string_view) {
        if (kind != websocket::frame_type::close) return;
        const bool had_code = ws.reason().code != websocket::close_code::none;
        update(index, [&](RealtimeSession& s) {
            s.client_closed = true;
            s.client_close_had_code = had_code;
        });
    });
    ws.accept(request, ec);
    if (ec) return;

    auto send = [&](const Json& event) {
        ws.text(true);
        ws.write(boost::asio::buffer(event.dump()), ec);
        return !ec;
    };
    auto send_all = [&](const std::vector<Json>& events) {
        for (const Json& e : events)
            if (!send(e)) return false;
        return true;
    };
    auto close_1011 = [&] { ws.close(websocket::close_reason(websocket::close_code::internal_error), ec); };

    beast::flat_buffer in;
    bool configured = false;
    std::size_t appends = 0;
    for (;;) {
        in.clear();
        server.watch_idle(record.connection, true);
        ws.read(in, ec);
        server.watch_idle(record.connection, false);
        if (ec || server.stopping()) return;
        if (!ws.got_text()) continue;
        const std::string text = beast::buffers_to_string(in.data());
        update(index, [&](RealtimeSession& s) { s.received.push_back(text); });

        if (!configured) {
            configured = true;
            bool ok = false;
            if (script.language) {
                ok = text == expected_config(script.model, *script.language);
            } else {
                for (const char* language : kOfferedLanguages)
                    ok = ok || text == expected_config(script.model, language);
            }
            update(index, [&](RealtimeSession& s) {
                s.config_text = text;
                s.config_ok = ok;
            });
            const Json error = Json{{"error", {{"code", ok ? "scripted" : "bad_session_config"}}}, {"type", "error"}};
            if (!ok || script.confirm == RealtimeScript::Confirm::error_before) {
                if (!send(error)) return;
                continue;
            }
            if (script.confirm == RealtimeScript::Confirm::none) continue;
            if (!send(Json{{"session", {{"type", "transcription"}}}, {"type", "session.updated"}})) return;
            if (script.confirm == RealtimeScript::Confirm::error_after && !send(error)) return;
            for (const std::string& raw : script.raw_after_confirm) {
                ws.text(true);
                ws.write(boost::asio::buffer(raw), ec);
                if (ec) return;
            }
            if (script.ping_and_binary_after_confirm) {
                ws.ping({}, ec);
                ws.binary(true);
                ws.write(boost::asio::buffer(std::string("\x01\x02")), ec);
                if (ec) return;
            }
            continue;
        }

        const Json event = parse_json_or_null(text);
        const std::string type = event.is_object() && event.contains("type") && event["type"].is_string()
                                     ? event["type"].get<std::string>()
                                     : std::string();
        if (type == "input_audio_buffer.append") {
            const std::string audio = event.contains("audio") && event["audio"].is_string() ? event["audio"].get<std::string>() : "";
            const std::optional<std::string> decoded = base64_decode(audio);
            update(index, [&](RealtimeSession& s) {
                ++s.appends;
                if (decoded) s.audio += *decoded;
                else s.bad_append = true;
            });
            if (appends < script.on_append.size() && !send_all(script.on_append[appends])) return;
            ++appends;
            if (script.close_1011_after_appends >= 0 && appends >= static_cast<std::size_t>(script.close_1011_after_appends)) {
                close_1011();
                return;
            }
        } else if (type == "input_audio_buffer.commit") {
            std::size_t bytes = 0;
            update(index, [&](RealtimeSession& s) {
                s.committed = true;
                bytes = s.audio.size();
            });
            if (script.close_without_code_after_commit) {
                ws.close(websocket::close_reason{}, ec);
                return;
            }
            if (script.close_1011_after_commit) {
                close_1011();
                return;
            }
            std::vector<Json> events;
            if (script.after_commit) {
                events = *script.after_commit;
            } else {
                const std::string heard = std::to_string(bytes / 48) + " ms of audio";
                // The final carries on from the deltas, as a steady speaker's does, so
                // that dictation against the stand-in types it all and ends in "Done".
                events = transcript_events("item_1", {"Heard ", heard}, "Heard " + heard + ".");
            }
            if (!send_all(events)) return;
        }
    }
}

}  // namespace vl::fake
