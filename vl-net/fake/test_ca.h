// A throw-away certificate authority and one server certificate signed by it, made in
// memory at start-up, so that the stand-in speaks real TLS that clients verify.
#pragma once

#include <string>
#include <vector>

namespace vl::fake {

struct TestCa {
    std::string ca_pem;    // the authority's certificate: the client's only trust root
    std::string cert_pem;  // the server's certificate
    std::string key_pem;   // the server's private key

    // A P-256 authority and a server certificate for the given names and IP addresses,
    // valid from an hour ago for `days` days. Throws std::runtime_error on failure.
    static TestCa generate(const std::vector<std::string>& dns_names, const std::vector<std::string>& ip_addresses,
                           int days = 30);
};

}  // namespace vl::fake
