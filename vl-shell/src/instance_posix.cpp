#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "vl-core/src/fault.h"
#include "vl-shell/src/instance.h"

namespace vl::shell {
namespace {

constexpr std::size_t kMaxLaunch = 64 * 1024;
constexpr int kConnectTries = 50;  // 100 ms apart: the first may still be starting
constexpr auto kConnectPause = std::chrono::milliseconds(100);

// The socket's name: the key and a hash of the folder's absolute path, so that two
// data folders run side by side.
sockaddr_un socket_address(const std::string& key, const std::filesystem::path& dir, socklen_t& length) {
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::weakly_canonical(dir, ec);
    if (ec) absolute = std::filesystem::absolute(dir, ec);
    std::uint64_t h = 1469598103934665603ull;  // FNV-1a
    for (unsigned char c : absolute.string()) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    std::string name = key.substr(0, 64) + "." + hex;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    addr.sun_path[0] = '\0';  // abstract: no file, gone with the process
    std::memcpy(addr.sun_path + 1, name.data(), name.size());
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    return addr;
}

bool write_all(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::string read_all(int fd, std::size_t limit) {
    std::string out;
    char buf[4096];
    while (out.size() <= limit) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

class PosixGuard : public InstanceGuard {
public:
    PosixGuard(int lock_fd, int listen_fd) : lock_fd_(lock_fd), listen_fd_(listen_fd) {}
    ~PosixGuard() override {
        ::shutdown(listen_fd_, SHUT_RDWR);  // wakes accept()
        if (thread_.joinable()) thread_.join();
        ::close(listen_fd_);
        ::close(lock_fd_);
    }

    void listen(std::function<void(Launch)> on_launch) override {
        thread_ = spawn_thread([this, on_launch = std::move(on_launch)] {
            for (;;) {
                const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd < 0) {
                    if (errno == EINTR || errno == ECONNABORTED) continue;
                    return;  // shut down
                }
                timeval timeout{2, 0};  // a silent peer cannot hold the guard
                ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
                const std::string bytes = read_all(fd, kMaxLaunch);
                Launch launch;
                const bool ok = bytes.size() <= kMaxLaunch && decode_launch(bytes, launch);
                if (ok) write_all(fd, "ok");
                ::close(fd);
                if (ok) on_launch(std::move(launch));
            }
        });
    }

private:
    int lock_fd_;
    int listen_fd_;
    std::thread thread_;
};

}  // namespace

InstanceGuard::Acquired InstanceGuard::acquire(const std::string& key, const std::filesystem::path& data_dir,
                                               const Launch& mine) {
    Acquired result;
    const std::filesystem::path lock_file = data_dir / "velmora.lock";
    const int lock_fd = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock_fd < 0) return result;  // unguarded
    socklen_t length = 0;
    const sockaddr_un addr = socket_address(key, data_dir, length);

    if (::flock(lock_fd, LOCK_EX | LOCK_NB) == 0) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), length) != 0 || ::listen(fd, 8) != 0) {
            if (fd >= 0) ::close(fd);
            // The lock stays held: a second launch then waits out its retries and ends.
            result.outcome = Outcome::unguarded;
            result.guard.reset(new PosixGuard(lock_fd, ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)));
            return result;
        }
        result.outcome = Outcome::first;
        result.guard.reset(new PosixGuard(lock_fd, fd));
        return result;
    }
    ::close(lock_fd);

    // Another process holds the folder: hand the launch over.
    const std::string message = encode_launch(mine);
    for (int attempt = 0; attempt < kConnectTries; ++attempt) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), length) == 0) {
            timeval timeout{5, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
            const bool sent = write_all(fd, message) && ::shutdown(fd, SHUT_WR) == 0 && read_all(fd, 16) == "ok";
            ::close(fd);
            if (sent) break;
        } else if (fd >= 0) {
            ::close(fd);
        }
        std::this_thread::sleep_for(kConnectPause);
    }
    // Handed over or not, the running instance owns this folder.
    result.outcome = Outcome::handed_over;
    return result;
}

}  // namespace vl::shell
#endif
