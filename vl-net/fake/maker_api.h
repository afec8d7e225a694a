// Default answers of the stand-in for every call of the maker's API: sign-in by e-mail
// or messenger code, the account, the text services and the speech session grant. State
// lives in memory; sign-in codes are fixed so that a person trying the program (or a
// test) knows them.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "vl-net/fake/fake_server.h"

namespace vl::fake {

class MakerApi {
public:
    struct Options {
        std::string sign_in_code = "123456";  // the e-mail and messenger code
        int attempts = 3;                     // wrong codes before "too_many_attempts"
        int polls_until_received = 2;         // messenger polls answered "waiting" first
    };

    // Installs the routes on `server`, which must outlive this object's use.
    MakerApi(FakeServer& server, Options options);
    explicit MakerApi(FakeServer& server) : MakerApi(server, Options{}) {}

    // A device key the account and text services accept.
    void add_device_key(const std::string& key, const std::string& door = "email",
                        const std::string& masked = "u***@example.com");
    bool knows_device_key(const std::string& key) const;
    const Options& options() const { return options_; }

private:
    struct SignIn {
        std::string door;
        std::string email;
        int attempts_left = 0;
        int polls = 0;
    };
    struct Account {
        std::string door;
        std::string masked;
    };

    Reply start(const Request& r);
    Reply verify(const Request& r);
    Reply resend(const Request& r);
    Reply poll(const Request& r);
    Reply account(const Request& r);
    Reply logout(const Request& r);
    Reply translations(const Request& r);
    Reply proofread(const Request& r);
    Reply correct(const Request& r);
    Reply speech_session(const Request& r);
    Reply signed_in(const std::string& door, const std::string& masked);
    bool authorised(const Request& r) const;

    FakeServer& server_;
    const Options options_;
    mutable std::mutex mutex_;
    std::map<std::string, SignIn> sign_ins_;
    std::map<std::string, Account> accounts_;
    std::uint64_t counter_ = 0;
};

}  // namespace vl::fake
