// WinHTTP transport: TLS through the system's SChannel and its certificate store. One
// WinHTTP session per agent; the session pools connections across requests and threads.
#include <windows.h>
#include <winhttp.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vl-net/src/http.h"

namespace vl {

namespace {

std::wstring widen(std::string_view s) {
    if (s.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    if (n <= 0) return {};
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

class Handle {
public:
    explicit Handle(HINTERNET h = nullptr) : h_(h) {}
    ~Handle() {
        if (h_) WinHttpCloseHandle(h_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HINTERNET get() const { return h_; }
    explicit operator bool() const { return h_ != nullptr; }

private:
    HINTERNET h_;
};

struct Exchange {
    bool established = false;
};

// Sync-mode callbacks run on the calling thread. SENDING_REQUEST comes after the TCP
// connection and the TLS handshake: from then on a failure is one of the exchange.
void CALLBACK on_status(HINTERNET, DWORD_PTR context, DWORD status, LPVOID, DWORD) {
    if (status == WINHTTP_CALLBACK_STATUS_SENDING_REQUEST && context != 0)
        reinterpret_cast<Exchange*>(context)->established = true;
}

HttpFailure classify(DWORD error, bool established) {
    switch (error) {
        case ERROR_WINHTTP_NAME_NOT_RESOLVED:
        case ERROR_WINHTTP_CANNOT_CONNECT:
        case ERROR_WINHTTP_SECURE_FAILURE:
        case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
        case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
        case ERROR_WINHTTP_SECURE_INVALID_CA:
        case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
        case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
        case ERROR_WINHTTP_SECURE_INVALID_CERT:
        case ERROR_WINHTTP_SECURE_CERT_REVOKED:
        case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE:
        case ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED:
            return HttpFailure::connect;
        case ERROR_WINHTTP_TIMEOUT:
        case ERROR_WINHTTP_CONNECTION_ERROR:
            return established ? HttpFailure::io : HttpFailure::connect;
        default:
            return HttpFailure::other;
    }
}

class WinHttpAgent final : public HttpAgent {
public:
    explicit WinHttpAgent(HINTERNET session) : session_(session) {}
    HttpOutcome send(const HttpRequest& request) override;

private:
    Handle session_;
};

using Clock = std::chrono::steady_clock;

int remaining_ms(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return 0;
    return left > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(left);
}

// Every phase gets what is left of the overall time-out. The wait for the reply's
// headers (and, with some providers, the TLS handshake) has a limit of its own.
void set_timeouts(HINTERNET request, int ms) {
    WinHttpSetTimeouts(request, ms, ms, ms, ms);
    DWORD value = static_cast<DWORD>(ms);
    WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &value, sizeof(value));
}

HttpOutcome WinHttpAgent::send(const HttpRequest& request) {
    HttpOutcome out;
    auto fail = [&](HttpFailure f) {
        out = HttpOutcome{};
        out.failure = f;
        return out;
    };
    const auto deadline = Clock::now() + request.timeout;

    std::wstring url = widen(request.url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof(parts);
    parts.dwSchemeLength = static_cast<DWORD>(-1);
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (url.empty() || !WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts))
        return fail(HttpFailure::other);
    if (parts.nScheme != INTERNET_SCHEME_HTTPS || parts.dwHostNameLength == 0) return fail(HttpFailure::other);
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    std::wstring path(parts.lpszUrlPath ? parts.lpszUrlPath : L"", parts.dwUrlPathLength);
    if (parts.lpszExtraInfo) path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (path.empty()) path = L"/";

    Exchange ex;
    Handle connection(WinHttpConnect(session_.get(), host.c_str(), parts.nPort, 0));
    if (!connection) return fail(classify(GetLastError(), false));
    const std::wstring method = widen(request.method);
    Handle req(WinHttpOpenRequest(connection.get(), method.c_str(), path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                  WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE));
    if (!req) return fail(classify(GetLastError(), false));

    DWORD redirect = request.follow_redirects ? WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP
                                              : WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    WinHttpSetOption(req.get(), WINHTTP_OPTION_REDIRECT_POLICY, &redirect, sizeof(redirect));
    DWORD max_redirects = 5;
    WinHttpSetOption(req.get(), WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, &max_redirects, sizeof(max_redirects));
    // Never hand the user's Windows credentials to a server that asks for them.
    DWORD logon = WINHTTP_AUTOLOGON_SECURITY_LEVEL_HIGH;
    WinHttpSetOption(req.get(), WINHTTP_OPTION_AUTOLOGON_POLICY, &logon, sizeof(logon));
    DWORD_PTR context = reinterpret_cast<DWORD_PTR>(&ex);
    WinHttpSetOption(req.get(), WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof(context));
    WinHttpSetStatusCallback(req.get(), on_status, WINHTTP_CALLBACK_FLAG_SEND_REQUEST, 0);

    int left = remaining_ms(deadline);
    if (left == 0) return fail(HttpFailure::connect);
    set_timeouts(req.get(), left);

    std::wstring headers;
    for (const auto& [name, value] : request.headers) headers += widen(name + ": " + value + "\r\n");
    const DWORD body_size = static_cast<DWORD>(request.body.size());
    void* body = body_size ? const_cast<char*>(request.body.data()) : WINHTTP_NO_REQUEST_DATA;
    if (!WinHttpSendRequest(req.get(), headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
                            headers.empty() ? 0 : static_cast<DWORD>(-1L), body, body_size, body_size, context))
        return fail(classify(GetLastError(), ex.established));
    left = remaining_ms(deadline);
    if (left == 0) return fail(ex.established ? HttpFailure::io : HttpFailure::connect);
    set_timeouts(req.get(), left);
    if (!WinHttpReceiveResponse(req.get(), nullptr)) return fail(classify(GetLastError(), ex.established));

    DWORD status = 0;
    DWORD size = sizeof(status);
    if (!WinHttpQueryHeaders(req.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
        return fail(HttpFailure::other);
    out.status = static_cast<std::uint16_t>(status);
    if (request.on_body && request.on_head) {
        std::optional<std::uint64_t> announced;
        wchar_t text[32] = {};
        DWORD text_size = sizeof(text);
        if (WinHttpQueryHeaders(req.get(), WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX, text,
                                &text_size, WINHTTP_NO_HEADER_INDEX)) {
            std::uint64_t n = 0;
            const wchar_t* c = text[0] == L'+' ? text + 1 : text;
            bool digits = *c != 0;
            for (; *c && digits; ++c) {
                if (*c < L'0' || *c > L'9' || n > (UINT64_MAX - 9) / 10) digits = false;
                else n = n * 10 + static_cast<std::uint64_t>(*c - L'0');
            }
            if (digits) announced = n;
        }
        if (!request.on_head(out.status, announced)) return out;
    }

    std::vector<char> chunk;
    std::size_t received = 0;
    for (;;) {
        left = remaining_ms(deadline);
        if (left == 0) return out;  // out of time: incomplete body
        set_timeouts(req.get(), left);
        DWORD available = 0;
        if (!WinHttpQueryDataAvailable(req.get(), &available)) return out;
        if (available == 0) break;
        // Reads of at most 64 KiB; past the body limit the transfer stops (incomplete).
        if (available > 64 * 1024) available = 64 * 1024;
        chunk.resize(available);
        DWORD read = 0;
        if (!WinHttpReadData(req.get(), chunk.data(), available, &read)) return out;
        if (read == 0) break;
        if (read > request.max_body - received) {
            out.body = std::string();
            return out;
        }
        received += read;
        const std::string_view piece(chunk.data(), read);
        if (request.on_body) {
            if (!request.on_body(piece)) return out;
        } else {
            out.body.append(piece);
        }
    }
    out.body_complete = true;
    return out;
}

}  // namespace

std::shared_ptr<HttpAgent> make_http_agent(const TlsTrust& trust) {
    // SChannel trusts the system's store only; a private CA file is not supported here.
    if (!trust.ca_file.empty()) return nullptr;
    HINTERNET session = WinHttpOpen(L"Velmora", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                                    WINHTTP_NO_PROXY_BYPASS, 0);
    if (!session)
        session = WinHttpOpen(L"Velmora", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                              WINHTTP_NO_PROXY_BYPASS, 0);
    if (!session) return nullptr;
    return std::make_shared<WinHttpAgent>(session);
}

}  // namespace vl
