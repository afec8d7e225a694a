// Document GETs on a fresh agent (update manifest, installer download): never the
// shared agent of ApiClient, so a download does not disturb the pooled connections.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "vl-net/src/http.h"
#include "vl-net/src/net.h"

namespace vl {

// A new agent owned by the caller, or "tls_unavailable".
Outcome<std::shared_ptr<HttpAgent>> fetch_agent(const NetConfig& config);

// GET `url` on a fresh agent and parse the body as JSON. Failures: "https_required",
// "tls_unavailable", "network", "network_timeout", "network_error", "http_{status}" for
// a status of 400 or above, "bad_json" for a body that is incomplete or not JSON.
Outcome<Json> get_json(const NetConfig& config, std::string_view url, std::chrono::milliseconds timeout);

// The code of a failed exchange: "http_{status}" for a reply with status 400 or above,
// "network", "network_timeout" or "network_error" for a transport failure, empty text
// for a reply below 400.
std::string transport_error_code(const HttpOutcome& outcome);

// The code of a transport failure class ("network", "network_timeout", "network_error").
std::string failure_code(HttpFailure failure);

}  // namespace vl
