// The whole stand-in of the maker's services: one HTTPS server on loopback with the
// default answers of the API installed. Routes can still be scripted per test.
#pragma once

#include <memory>

#include "vl-net/fake/fake_server.h"
#include "vl-net/fake/maker_api.h"
#include "vl-net/fake/realtime.h"

namespace vl::fake {

class FakeServices {
public:
    struct Options {
        FakeServer::Options server;
        MakerApi::Options api;
    };

    explicit FakeServices(Options options) : server_(options.server), api_(server_, options.api) {}
    FakeServices() : FakeServices(Options{}) {}
    // The server's threads call into the API's routes: they must end before the API goes.
    ~FakeServices() { server_.stop(); }
    FakeServices(const FakeServices&) = delete;
    FakeServices& operator=(const FakeServices&) = delete;

    FakeServer& server() { return server_; }
    MakerApi& api() { return api_; }
    RealtimeRoute& realtime() { return *realtime_; }
    NetConfig net_config() const { return server_.net_config(); }

private:
    FakeServer server_;
    MakerApi api_;
    std::shared_ptr<RealtimeRoute> realtime_ = RealtimeRoute::install(server_);
};

}  // namespace vl::fake
