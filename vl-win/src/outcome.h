// Success, or the short code text of what failed: the form in which the system services
// report to the application, which decides whether to log the code.
#pragma once

#include <string>
#include <utility>

namespace vl::win {

struct Outcome {
    std::string error;  // empty on success
    bool ok() const noexcept { return error.empty(); }
    static Outcome success() { return {}; }
    static Outcome failure(std::string code) { return Outcome{std::move(code)}; }
    friend bool operator==(const Outcome&, const Outcome&) = default;
};

}  // namespace vl::win
