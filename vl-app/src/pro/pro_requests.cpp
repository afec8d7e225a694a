#include "vl-app/src/pro/pro_requests.h"

#include <chrono>
#include <thread>

#include "vl-core/src/text.h"

namespace vl {

Json proofread_body(const ProofreadRequest& request) {
    Json body = Json::object();
    body["text"] = request.text;
    if (!request.context.empty()) body["context"] = request.context;
    if (!request.fixes.empty()) {
        Json fixes = Json::array();
        for (const auto& [from, to] : request.fixes) fixes.push_back(Json::array({from, to}));
        body["fixes"] = std::move(fixes);
    }
    return body;
}

std::string model_label(const Json& body) {
    if (!body.is_object()) return {};
    std::string model;
    if (auto it = body.find("model"); it != body.end() && it->is_string()) model = it->get<std::string>();
    if (auto it = body.find("fallback"); it != body.end() && it->is_string())
        return model + " via " + it->get<std::string>();
    return model;
}

std::string correct_url(const ApiClient& client) {
    return text_api_url(client.config().endpoints.speech_url(), "correct");
}

void run_warm_up(std::shared_ptr<ApiClient> client, std::string url) { client->warm_up_get(url); }

void run_proofread_request(ProofreadRequest request, std::string url, std::string key,
                           std::shared_ptr<ApiClient> client, ProofreadSink sink) {
    const Json body = proofread_body(request);
    const auto started = std::chrono::steady_clock::now();
    const ApiResponse response = client->post_json(url, key, body, client->config().limits.proofread);
    const auto elapsed = std::chrono::steady_clock::now() - started;

    ProofreadReply reply;
    reply.id = request.id;
    if (!response.is_reply()) {
        reply.result = ProofreadError{response.code()};
    } else if (response.status() != 200) {
        std::string code = error_code_of(response.body());
        if (code.empty()) code = "http_" + std::to_string(response.status());
        reply.result = ProofreadError{std::move(code)};
    } else {
        const Json& b = response.body();
        const Json* text = nullptr;
        if (b.is_object())
            if (auto it = b.find("text"); it != b.end() && it->is_string()) text = &*it;
        if (text && !trim_white_space(text->get_ref<const std::string&>()).empty()) {
            reply.result = ProofreadAnswer{text->get<std::string>(), model_label(b)};
            reply.elapsed =
                static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
        } else {
            reply.result = ProofreadError{"empty_answer"};
        }
    }
    sink(std::move(reply));
}

void start_warm_up(const std::shared_ptr<ApiClient>& client, const std::string& key) {
    if (key.empty()) return;
    std::thread(run_warm_up, client, correct_url(*client)).detach();
}

void start_proofread(const std::shared_ptr<ApiClient>& client, ProofreadRequest request, const std::string& key,
                     ProofreadSink sink) {
    if (key.empty()) {
        ProofreadReply reply;
        reply.id = request.id;
        reply.result = ProofreadError{"no_account"};
        sink(std::move(reply));
        return;
    }
    std::thread(run_proofread_request, std::move(request), correct_url(*client), key, client, std::move(sink))
        .detach();
}

bool handle_pro_event(const AppEvent& event, const std::shared_ptr<ApiClient>& client,
                      const std::function<std::string()>& clear_key, const ProofreadSink& sink) {
    if (std::get_if<AppEvent::SentenceStarted>(&event.value)) {
        start_warm_up(client, clear_key());
        return true;
    }
    if (const auto* p = std::get_if<AppEvent::Proofread>(&event.value)) {
        start_proofread(client, p->request, clear_key(), sink);
        return true;
    }
    return false;
}

}  // namespace vl
