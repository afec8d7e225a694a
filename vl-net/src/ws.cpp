#include "vl-net/src/ws.h"

#include <algorithm>
#include <charconv>

namespace vl {

namespace {

bool iequals_prefix(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

}  // namespace

std::optional<WsTarget> parse_ws_url(std::string_view url) {
    std::string_view rest;
    if (iequals_prefix(url, "wss://")) rest = url.substr(6);
    else if (iequals_prefix(url, "ws://")) rest = url.substr(5);
    else return std::nullopt;

    const std::size_t end = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, end);
    std::string_view tail = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    if (const auto hash = tail.find('#'); hash != std::string_view::npos) tail = tail.substr(0, hash);
    if (authority.find('@') != std::string_view::npos) return std::nullopt;  // no user info

    WsTarget t;
    std::string_view port_text;
    if (!authority.empty() && authority.front() == '[') {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        t.host = std::string(authority.substr(1, close - 1));
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return std::nullopt;
            port_text = after.substr(1);
            if (port_text.empty()) return std::nullopt;
        }
    } else {
        const auto colon = authority.find(':');
        t.host = std::string(authority.substr(0, colon));
        if (colon != std::string_view::npos) {
            port_text = authority.substr(colon + 1);
            if (port_text.empty()) return std::nullopt;
        }
    }
    if (t.host.empty()) return std::nullopt;
    for (char c : t.host) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 32 || u == 127) return std::nullopt;
    }
    if (!port_text.empty()) {
        unsigned value = 0;
        const auto [p, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), value);
        if (ec != std::errc() || p != port_text.data() + port_text.size() || value == 0 || value > 65535)
            return std::nullopt;
        t.port = static_cast<std::uint16_t>(value);
    }
    for (char c : tail) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 32 || u == 127) return std::nullopt;
    }
    t.target = tail.empty() || tail.front() == '?' ? "/" + std::string(tail) : std::string(tail);
    return t;
}

WsConnection::WsConnection(std::size_t max_queued) : max_queued_(max_queued) {
    auto [tx, rx] = make_channel<WsMessage>();
    queue_tx_ = std::move(tx);
    queue_rx_ = std::move(rx);
}

namespace {

// What one queued message costs besides its text (the message itself, the queue's
// share), so that a flood of tiny messages is bounded too.
constexpr std::size_t message_overhead = 128;

}  // namespace

bool WsConnection::queue_message(const Sender<WsMessage>& tx, WsMessage m) {
    // Counted and sent under one lock, so that next() cannot take the message and miss
    // the pause that follows it.
    std::lock_guard lock(flow_mutex_);
    queued_bytes_ += m.text.size() + message_overhead;
    (void)tx.send(std::move(m));
    if (queued_bytes_ < max_queued_) return true;
    reader_paused_ = true;
    return false;
}

void WsConnection::queue_end(const Sender<WsMessage>& tx, WsMessage m) {
    {
        std::lock_guard lock(end_mutex_);
        end_ = m;
    }
    (void)tx.send(std::move(m));
}

std::optional<WsMessage> WsConnection::ended_with() const {
    std::lock_guard lock(end_mutex_);
    return end_;
}

std::optional<WsMessage> WsConnection::next(std::chrono::milliseconds timeout) {
    WsMessage m;
    switch (queue_rx_.recv_for(m, timeout)) {
    case RecvStatus::item: {
        bool resume = false;
        {
            std::lock_guard lock(flow_mutex_);
            queued_bytes_ -= std::min(queued_bytes_, m.text.size() + message_overhead);
            if (reader_paused_ && queued_bytes_ < max_queued_) {
                reader_paused_ = false;
                resume = true;
            }
        }
        if (resume) resume_reading();
        return m;
    }
    case RecvStatus::empty:
        return std::nullopt;
    case RecvStatus::closed:
        break;
    }
    WsMessage ended;
    ended.kind = WsMessage::Kind::error;
    ended.error = WsError{WsError::Kind::already_closed, {}};
    return ended;
}

}  // namespace vl
