// Routes that leave HTTP after the request (WebSocket over the same TLS stream).
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include "vl-net/fake/fake_server.h"

namespace vl::fake {

using TlsStream = boost::beast::ssl_stream<boost::asio::ip::tcp::socket>;
using HttpRequestMessage = boost::beast::http::request<boost::beast::http::string_body>;

struct UpgradeRoute {
    virtual ~UpgradeRoute() = default;
    // Runs on the connection's thread once an upgrade request for the route has been
    // read (`buffer` holds any bytes read past it) and returns when the session ends.
    // FakeServer::stop() shuts the socket down, which ends blocking reads.
    virtual void run(TlsStream& stream, HttpRequestMessage& request, boost::beast::flat_buffer& buffer,
                     const Request& record, FakeServer& server) = 0;
};

}  // namespace vl::fake
