// One running instance per data folder. The first process of a folder holds the guard;
// a later one hands its arguments and working folder to it and should then end with 0.
// Linux: an advisory lock on a file in the data folder (released by the kernel when the
// holder dies, however it dies) and an abstract Unix socket named from the folder.
// Windows: a mutex "Local\<key>" and a message-only window that takes WM_COPYDATA.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vl::shell {

struct Launch {
    std::vector<std::string> args;
    std::string cwd;
};

class InstanceGuard {
public:
    enum class Outcome : unsigned char {
        first,        // this process runs; the guard is held
        handed_over,  // another instance runs and has the launch
        unguarded,    // the guard could not be set up; this process runs alone
    };
    struct Acquired {
        Outcome outcome = Outcome::unguarded;
        std::unique_ptr<InstanceGuard> guard;  // with `first`
    };

    // `key` is the application's identifier. A second launch retries for a while when
    // the first holds the guard but does not listen yet.
    static Acquired acquire(const std::string& key, const std::filesystem::path& data_dir, const Launch& mine);

    // Starts taking later launches; `on_launch` runs on the guard's own thread.
    virtual void listen(std::function<void(Launch)> on_launch) = 0;
    virtual ~InstanceGuard() = default;
};

// The launch message: arguments and working folder, length-prefixed (also for the
// WM_COPYDATA payload). decode_launch gives nothing for malformed bytes.
std::string encode_launch(const Launch& launch);
bool decode_launch(const std::string& bytes, Launch& out);

}  // namespace vl::shell
