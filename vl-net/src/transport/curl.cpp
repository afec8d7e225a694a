// libcurl transport. Each agent keeps a small pool of easy handles; an easy handle keeps
// its connections open, so consecutive requests on one agent reuse them. Verbose and
// debug output stay off: they would print the Authorization header.
#include <curl/curl.h>

#include <optional>
#include <mutex>
#include <vector>

#include "vl-net/src/http.h"
#include "vl-net/src/tls_trust.h"

namespace vl {

namespace {

bool curl_ready() {
    static const bool ready = [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return false;
        const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
        return info != nullptr && (info->features & CURL_VERSION_SSL) != 0;
    }();
    return ready;
}

struct Exchange {
    const HttpRequest* request = nullptr;
    std::string* body = nullptr;
    std::size_t received = 0;  // body bytes so far
    bool established = false;  // a connection was set up (TLS included) or reused
    bool stopped = false;      // the body sink asked to stop
    bool head_told = false;    // on_head has been called
    CURL* handle = nullptr;
};

size_t on_write(char* data, size_t size, size_t count, void* user) {
    auto* ex = static_cast<Exchange*>(user);
    const size_t n = size * count;
    // Past the limit the transfer stops; what came so far is dropped by the caller.
    if (n > ex->request->max_body - ex->received) {
        ex->stopped = true;
        return CURL_WRITEFUNC_ERROR;
    }
    ex->received += n;
    if (ex->request->on_body) {
        if (ex->request->on_head && !ex->head_told) {
            ex->head_told = true;
            long status = 0;
            curl_off_t length = -1;
            curl_easy_getinfo(ex->handle, CURLINFO_RESPONSE_CODE, &status);
            curl_easy_getinfo(ex->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
            std::optional<std::uint64_t> announced;
            if (length >= 0) announced = static_cast<std::uint64_t>(length);
            if (!ex->request->on_head(static_cast<std::uint16_t>(status), announced)) {
                ex->stopped = true;
                return CURL_WRITEFUNC_ERROR;
            }
        }
        if (!ex->request->on_body(std::string_view(data, n))) {
            ex->stopped = true;
            return CURL_WRITEFUNC_ERROR;
        }
        return n;
    }
    ex->body->append(data, n);
    return n;
}

// Called once a connection is ready (after the TLS handshake) and before the request is
// sent: what tells a failure to connect from a failure during the exchange.
int on_prereq(void* user, char*, char*, int, int) {
    static_cast<Exchange*>(user)->established = true;
    return CURL_PREREQFUNC_OK;
}

HttpFailure classify(CURLcode rc, bool established) {
    switch (rc) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_CRL_BADFILE:
            return HttpFailure::connect;
        case CURLE_OPERATION_TIMEDOUT:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
            return established ? HttpFailure::io : HttpFailure::connect;
        default:
            return HttpFailure::other;
    }
}

// Errors after which a reply whose status line arrived counts as a reply with an
// incomplete body.
bool cut_short(CURLcode rc) {
    switch (rc) {
        case CURLE_OPERATION_TIMEDOUT:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_PARTIAL_FILE:
        case CURLE_WRITE_ERROR:
        case CURLE_FILESIZE_EXCEEDED:
        case CURLE_BAD_CONTENT_ENCODING:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
            return true;
        default:
            return false;
    }
}

class CurlAgent final : public HttpAgent {
public:
    // `ca_pem`: the trust roots in PEM, or empty for the system's.
    explicit CurlAgent(std::string ca_pem) : ca_pem_(std::move(ca_pem)) {}
    ~CurlAgent() override {
        for (CURL* h : idle_) curl_easy_cleanup(h);
    }
    CurlAgent(const CurlAgent&) = delete;
    CurlAgent& operator=(const CurlAgent&) = delete;

    HttpOutcome send(const HttpRequest& request) override;

private:
    CURL* take() {
        {
            std::lock_guard lock(mutex_);
            if (!idle_.empty()) {
                CURL* h = idle_.back();
                idle_.pop_back();
                return h;
            }
        }
        return curl_easy_init();
    }
    void give(CURL* h) {
        {
            std::lock_guard lock(mutex_);
            if (idle_.size() < max_idle) {
                idle_.push_back(h);
                return;
            }
        }
        curl_easy_cleanup(h);
    }

    static constexpr size_t max_idle = 8;
    const std::string ca_pem_;
    std::mutex mutex_;
    std::vector<CURL*> idle_;
};

HttpOutcome CurlAgent::send(const HttpRequest& request) {
    HttpOutcome out;
    CURL* h = take();
    if (h == nullptr) {
        out.failure = HttpFailure::other;
        return out;
    }
    // Keeps the handle's open connections and caches, clears every option.
    curl_easy_reset(h);

    Exchange ex;
    ex.request = &request;
    ex.body = &out.body;
    ex.handle = h;

    curl_slist* headers = nullptr;
    // No "Expect: 100-continue" pause before larger bodies.
    headers = curl_slist_append(headers, "Expect:");
    for (const auto& [name, value] : request.headers) {
        const std::string line = name + ": " + value;
        headers = curl_slist_append(headers, line.c_str());
    }

    const long timeout_ms = static_cast<long>(request.timeout.count() > 0 ? request.timeout.count() : 1);
    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(h, CURLOPT_VERBOSE, 0L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, request.follow_redirects ? 1L : 0L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeout_ms);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, timeout_ms);
    curl_easy_setopt(h, CURLOPT_USERAGENT, "Velmora");
    // A body announced larger than the limit is refused before it is read.
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_body));
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!ca_pem_.empty()) {
        // Only the given roots, as read when the agent was built: the system's are not
        // consulted.
        curl_blob blob{const_cast<char*>(ca_pem_.data()), ca_pem_.size(), CURL_BLOB_NOCOPY};
        curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob);
        curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
    }
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    if (request.method == "GET") {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else {
        if (request.method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
    }
    // A streamed body arrives in pieces of up to 64 KiB.
    if (request.on_body) curl_easy_setopt(h, CURLOPT_BUFFERSIZE, 65536L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_write);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &ex);
    curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, on_prereq);
    curl_easy_setopt(h, CURLOPT_PREREQDATA, &ex);

    const CURLcode rc = curl_easy_perform(h);
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    // The handle must not point at this call's data once it is back in the pool.
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(headers);
    give(h);

    if (rc == CURLE_OK) {
        out.status = static_cast<std::uint16_t>(status);
        out.body_complete = true;
        return out;
    }
    if (status > 0 && cut_short(rc)) {
        out.status = static_cast<std::uint16_t>(status);
        out.body_complete = false;
        if (ex.stopped) out.body = std::string();  // a partial body is of no use: free it now
        return out;
    }
    out.body.clear();
    out.failure = classify(rc, ex.established);
    return out;
}

}  // namespace

std::shared_ptr<HttpAgent> make_http_agent(const TlsTrust& trust) {
    if (!curl_ready()) return nullptr;
    std::string ca_pem;
    if (!trust.ca_file.empty()) {
        // A CA file that cannot be read or parsed leaves no trust roots: no TLS.
        std::optional<std::string> pem = read_trust_file(trust.ca_file);
        if (!pem) return nullptr;
        ca_pem = std::move(*pem);
    }
    return std::make_shared<CurlAgent>(std::move(ca_pem));
}

}  // namespace vl
