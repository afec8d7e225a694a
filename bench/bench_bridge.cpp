// The page bridge's command round trip: a POST to the loopback page server, the handler
// on the shell's main thread, the answer back; one keep-alive connection, as a page's.
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <future>
#include <thread>

#include "bench/bench_common.h"
#include "vl-shell/src/page_server.h"
#include "vl-shell/src/sim.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using namespace vl::shell;

void BM_InvokeRoundTrip(benchmark::State& state) {
    ShellConfig config;
    config.pages = std::make_shared<DirPageSource>(std::filesystem::path());
    config.on_command = [](const std::string&, const std::string&, const std::string& args) {
        return CommandResult::value(args);
    };
    auto sim = std::make_shared<SimBackend>();
    Shell shell(std::move(config), sim);
    std::thread loop([&] { shell.run(); });
    WindowAttrs attrs;
    attrs.label = "settings";
    attrs.page = "index.html";
    const std::string url = shell.build_window(attrs).window->url();
    const std::string origin = shell.base_url();
    const std::string host = origin.substr(7);
    const std::string target = url.substr(origin.size(), url.rfind('/') - origin.size()) + "/__vl/invoke";

    asio::io_context io;
    asio::ip::tcp::socket socket(io);
    socket.connect({asio::ip::make_address("127.0.0.1"), shell.pages().port()});
    beast::flat_buffer buffer;
    http::request<http::string_body> req{http::verb::post, target, 11};
    req.set(http::field::host, host);
    req.set(http::field::origin, origin);
    req.set(http::field::content_type, "text/plain;charset=UTF-8");
    req.body() = R"({"cmd":"ui_send","args":{"msg":"{\"op\":\"set\",\"key\":\"tr.enabled\",\"value\":\"1\"}"}})";
    req.prepare_payload();
    req.keep_alive(true);

    vl::bench::WordTimes times;
    times.reserve(20000);
    for (auto _ : state) {
        const int status = times.measure([&] {
            http::write(socket, req);
            http::response<http::string_body> res;
            http::read(socket, buffer, res);
            return static_cast<int>(res.result_int());
        });
        if (status != 200) {
            state.SkipWithError("invoke refused");
            break;
        }
    }
    times.report(state);
    socket.close();
    shell.exit(0);
    loop.join();
}
BENCHMARK(BM_InvokeRoundTrip)->Iterations(5000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
