// A page fetched from the page server while a local client holds 1,000 connections open
// that never send a whole request (the server's defaults: a cap of 256 connections).
//   build/.../bench/bench_page_server --benchmark_repetitions=5
// Each iteration opens a fresh connection, sends one GET and reads the whole reply.
#include <utility>

#include <benchmark/benchmark.h>

#include <boost/asio.hpp>

#include <memory>
#include <string>
#include <vector>

#include "vl-shell/src/page_server.h"

#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

class OnePage : public vl::shell::PageSource {
public:
    std::optional<std::string> get(std::string_view path) const override {
        if (path != "/index.html") return std::nullopt;
        return std::string("<!doctype html><html><head><title>t</title></head><body>") + std::string(20000, 'x') +
               "</body></html>";
    }
    bool decision(std::string_view, std::string_view, bool) const override { return true; }
};

void raise_descriptor_limit() {
#ifndef _WIN32
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
#endif
}

void fetch(asio::io_context& io, std::uint16_t port, const std::string& request) {
    tcp::socket s(io);
    s.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    asio::write(s, asio::buffer(request));
    std::string got;
    char buf[65536];
    boost::system::error_code ec;
    while (got.find("</html>") == std::string::npos) {
        const std::size_t n = s.read_some(asio::buffer(buf), ec);
        if (ec) break;
        got.append(buf, n);
    }
    benchmark::DoNotOptimize(got);
}

void BM_PageWhileConnectionsAreHeld(benchmark::State& state) {
    raise_descriptor_limit();
    vl::shell::PageServer::Hooks hooks;
    hooks.post = [](std::function<void()> f) {
        f();
        return true;
    };
    vl::shell::PageServer server(std::make_shared<OnePage>(), std::move(hooks));
    const std::string url = server.open("settings", "index.html");
    const std::string path = url.substr(url.find("/w/"));
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
                                "\r\nConnection: close\r\n\r\n";
    asio::io_context io;
    std::vector<std::unique_ptr<tcp::socket>> held;
    const auto count = static_cast<std::size_t>(state.range(0));
    for (std::size_t i = 0; i < count; ++i) {
        auto s = std::make_unique<tcp::socket>(io);
        s->connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), server.port()));
        asio::write(*s, asio::buffer(std::string("GET /w/")));  // half a request line, then silence
        held.push_back(std::move(s));
    }
    for (auto _ : state) fetch(io, server.port(), request);
    state.counters["held"] = static_cast<double>(held.size());
    state.counters["server_connections"] = static_cast<double>(server.connection_count());
}
BENCHMARK(BM_PageWhileConnectionsAreHeld)->Arg(0)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
