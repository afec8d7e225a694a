#ifndef _WIN32

#include "vl-net/src/tls_trust.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <fstream>

namespace vl {

std::optional<std::string> read_trust_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string pem;
    char buffer[64 * 1024];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        pem.append(buffer, static_cast<std::size_t>(in.gcount()));
        if (pem.size() > max_trust_file) return std::nullopt;
    }
    if (in.bad()) return std::nullopt;

    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    if (bio == nullptr) return std::nullopt;
    STACK_OF(X509_INFO)* infos = PEM_X509_INFO_read_bio(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    int certificates = 0;
    if (infos != nullptr) {
        for (int i = 0; i < sk_X509_INFO_num(infos); ++i)
            if (sk_X509_INFO_value(infos, i)->x509 != nullptr) ++certificates;
        sk_X509_INFO_pop_free(infos, X509_INFO_free);
    }
    // The reader leaves its complaints in the thread's error queue; they belong to no one.
    ERR_clear_error();
    if (infos == nullptr || certificates == 0) return std::nullopt;
    return pem;
}

}  // namespace vl

#endif  // !_WIN32
