// Pro mode's requests to the proofreading service: a warm-up of the shared connection
// when a sentence starts, and one request per finished sentence whose outcome goes back
// to the tracker through a reply sink (the engine queue in the application). Each runs
// on a thread of its own; nothing here is logged or shown.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "vl-core/src/platform.h"
#include "vl-net/src/api.h"

namespace vl {

using ProofreadSink = std::function<void(ProofreadReply)>;

// {"context"?, "fixes"?, "text"}: context and fixes only when not empty.
Json proofread_body(const ProofreadRequest& request);
// "model", or "model via fallback" when the reply names a fallback ("model" may then be
// missing); empty without either.
std::string model_label(const Json& body);

// Thread bodies.
void run_warm_up(std::shared_ptr<ApiClient> client, std::string url);
void run_proofread_request(ProofreadRequest request, std::string url, std::string key,
                           std::shared_ptr<ApiClient> client, ProofreadSink sink);

// What the engine-event callback does, given the clear key it read: on a sentence start
// a warm-up thread (nothing without a key); on a sentence a request thread, or without a
// key the "no_account" reply at once on the calling thread.
void start_warm_up(const std::shared_ptr<ApiClient>& client, const std::string& key);
void start_proofread(const std::shared_ptr<ApiClient>& client, ProofreadRequest request, const std::string& key,
                     ProofreadSink sink);

// The engine-event callback's part for Pro mode: a sentence start or a sentence ready,
// with `clear_key` called (under the settings lock, by the caller's function) only for
// these two; true when the event was one of them.
bool handle_pro_event(const AppEvent& event, const std::shared_ptr<ApiClient>& client,
                      const std::function<std::string()>& clear_key, const ProofreadSink& sink);

// The address of the "correct" operation on the client's API host.
std::string correct_url(const ApiClient& client);

}  // namespace vl
