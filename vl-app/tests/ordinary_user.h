// Runs a check as an ordinary user. Root's writes ignore read-only bits, so when the
// tests run as root the check runs in a child that has dropped to an unprivileged
// account ("nobody", 65534); otherwise it runs here. The folders it touches must let
// that account in (as_ordinary_user opens `dir` to everyone first).
#pragma once

#ifndef _WIN32

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

namespace vl::test {

inline constexpr uid_t kOrdinaryUid = 65534;

inline bool running_as_root() { return ::geteuid() == 0; }

// `check` returns 0 when it passed, any other number names what failed; the same number
// comes back here (-1: the child could not drop its rights or died).
inline int as_ordinary_user(const std::filesystem::path& dir, const std::function<int()>& check) {
    if (!running_as_root()) return check();
    ::chmod(dir.c_str(), 0777);
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kOrdinaryUid) != 0 || ::setuid(kOrdinaryUid) != 0) ::_exit(255);
        ::_exit(check() & 0xFF);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status)) return -1;
    const int code = WEXITSTATUS(status);
    return code == 255 ? -1 : code;
}

}  // namespace vl::test

#endif
