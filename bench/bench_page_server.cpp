// A page fetched from the page server while a local client holds 1,000 connections open
// that never send a whole request (the server's defaults: a cap of 256 connections), and
// while another floods it with refused requests (a wrong Host) and keeps those sockets.
//   build/.../bench/bench_page_server --benchmark_repetitions=5
// Each iteration opens a fresh connection, sends one GET and reads the whole reply; a
// page that did not arrive whole is counted in "failed".
#include <utility>

#include <benchmark/benchmark.h>

#include <boost/asio.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <thread>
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

// True when the whole page came.
bool fetch(asio::io_context& io, std::uint16_t port, const std::string& request) {
    tcp::socket s(io);
    boost::system::error_code ec;
    s.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
    if (ec) return false;
    asio::write(s, asio::buffer(request), ec);
    if (ec) return false;
    std::string got;
    char buf[65536];
    while (got.find("</html>") == std::string::npos) {
        const std::size_t n = s.read_some(asio::buffer(buf), ec);
        if (ec) break;
        got.append(buf, n);
    }
    benchmark::DoNotOptimize(got);
    return got.rfind("HTTP/1.1 200", 0) == 0 && got.find("</html>") != std::string::npos;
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

// A local process sends `range(0)` requests with a wrong Host every 4 s on new
// connections and keeps every socket (up to 2,000, then its oldest go); its answers are
// read as they come. The page loads meanwhile, each timed whole; "worst_ms" is the
// slowest and "failed" the loads that did not arrive.
void BM_PageDuringRefusedFlood(benchmark::State& state) {
    raise_descriptor_limit();
    vl::shell::PageServer::Hooks hooks;
    hooks.post = [](std::function<void()> f) {
        f();
        return true;
    };
    vl::shell::PageServer server(std::make_shared<OnePage>(), std::move(hooks));
    const std::string url = server.open("settings", "index.html");
    const std::string path = url.substr(url.find("/w/"));
    const std::string port = std::to_string(server.port());
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\nConnection: close\r\n\r\n";
    const std::string refused = "GET " + path + " HTTP/1.1\r\nHost: attacker.test:" + port + "\r\n\r\n";
    const auto per_round = static_cast<std::size_t>(state.range(0));

    std::atomic<bool> stop{false};
    std::atomic<int> rounds{0};
    std::thread flooder([&] {
        asio::io_context fio;
        std::deque<std::unique_ptr<tcp::socket>> held;
        char sink[4096];
        while (!stop) {
            for (std::size_t i = 0; i < per_round && !stop; ++i) {
                auto s = std::make_unique<tcp::socket>(fio);
                boost::system::error_code ec;
                s->connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), server.port()), ec);
                if (ec) continue;
                asio::write(*s, asio::buffer(refused), ec);
                s->non_blocking(true, ec);
                held.push_back(std::move(s));
                while (held.size() > 2000) held.pop_front();
            }
            ++rounds;
            for (int tick = 0; tick < 400 && !stop; ++tick) {  // 4 s, reading what came
                for (auto& s : held) {
                    boost::system::error_code ec;
                    (void)s->read_some(asio::buffer(sink), ec);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
    });
    while (rounds < 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the first round answered and lingering

    asio::io_context io;
    double worst_ms = 0;
    int failed = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        if (!fetch(io, server.port(), request)) ++failed;
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        worst_ms = std::max(worst_ms, ms);
        state.SetIterationTime(ms / 1000.0);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a page's own pace
    }
    stop = true;
    flooder.join();
    state.counters["worst_ms"] = worst_ms;
    state.counters["failed"] = failed;
    state.counters["flood_rounds"] = rounds.load();
}
BENCHMARK(BM_PageDuringRefusedFlood)
    ->Arg(300)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(500);

}  // namespace

BENCHMARK_MAIN();
