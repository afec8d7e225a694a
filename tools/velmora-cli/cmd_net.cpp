// velmora-cli api-post / api-get: one call of the service client, to try it against the
// stand-in (velmora-cli fake-services) or a real host. The device key, when needed, is
// read from the environment variable VL_API_KEY, never from the command line.
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>

#include "cli.h"
#include "vl-net/src/api.h"
#include "vl-net/src/fetch.h"

namespace {

bool common_options(vl::cli::Args& args, vl::NetConfig& config, std::chrono::milliseconds& timeout) {
    if (auto ca = vl::cli::take_option(args, "--ca")) config.trust.ca_file = *ca;
    if (auto t = vl::cli::take_option(args, "--timeout")) {
        try {
            timeout = std::chrono::milliseconds(std::stol(*t));
        } catch (const std::exception&) {
            std::cerr << "bad --timeout '" << *t << "'\n";
            return false;
        }
    }
    if (args.size() != 1) {
        std::cerr << "expected one URL\n";
        return false;
    }
    return true;
}

int api_post(const vl::cli::Args& input) {
    vl::cli::Args args = input;
    vl::NetConfig config;
    std::chrono::milliseconds timeout = config.limits.account;
    if (!common_options(args, config, timeout)) return 2;
    // No input sends {}; input that is not JSON is refused rather than replaced by {}.
    const std::string input_text = vl::cli::read_stdin();
    vl::Json body = vl::Json::object();
    if (input_text.find_first_not_of(" \t\r\n") != std::string::npos) {
        body = vl::parse_outside_json(input_text);
        if (body.is_discarded()) {
            std::cerr << "api-post: the body on standard input is not JSON\n";
            return 2;
        }
    }
    const char* key = std::getenv("VL_API_KEY");
    vl::ApiClient client(config);
    const vl::ApiResponse r = client.post_json(args[0], key ? key : "", body, timeout);
    if (!r.is_reply()) {
        std::cout << "failure " << r.code() << "\n";
        return 1;
    }
    std::cout << "status " << r.status() << "\n" << vl::compact_json(r.body()) << "\n";
    return 0;
}

int api_get(const vl::cli::Args& input) {
    vl::cli::Args args = input;
    vl::NetConfig config;
    std::chrono::milliseconds timeout = config.limits.manifest;
    if (!common_options(args, config, timeout)) return 2;
    const auto r = vl::get_json(config, args[0], timeout);
    if (!r) {
        std::cout << "failure " << r.code() << "\n";
        return 1;
    }
    std::cout << vl::compact_json(r.value()) << "\n";
    return 0;
}

}  // namespace

VL_CLI_COMMAND("api-post", "api-post URL [--ca FILE] [--timeout MS] < body.json  POST JSON (key from VL_API_KEY)", api_post);
VL_CLI_COMMAND("api-get", "api-get URL [--ca FILE] [--timeout MS]  GET a JSON document on a fresh agent", api_get);
