// The installer is a Windows program: elsewhere the file is read through a plain handle
// and nothing is ever started.
#ifndef _WIN32
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "vl-app/src/update/launch.h"

namespace vl::app {

namespace {

class PosixFile final : public InstallerFile {
public:
    explicit PosixFile(std::FILE* f) : f_(f) {}
    ~PosixFile() override { std::fclose(f_); }
    PosixFile(const PosixFile&) = delete;
    PosixFile& operator=(const PosixFile&) = delete;
    std::optional<std::size_t> read(char* data, std::size_t size) override {
        const std::size_t n = std::fread(data, 1, size, f_);
        if (n == 0 && std::ferror(f_)) return std::nullopt;
        return n;
    }

private:
    std::FILE* f_;
};

class NoLauncher final : public InstallerLauncher {
public:
    bool start(const std::filesystem::path&, const std::vector<std::string>&) override { return false; }
    std::int64_t wait() override { return -1; }
};

}  // namespace

std::unique_ptr<InstallerFile> open_installer_file(const std::filesystem::path& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return nullptr;
    return std::make_unique<PosixFile>(f);
}

std::optional<std::string> own_executable_path() {
    std::error_code ec;
    const auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::nullopt;
    return p.string();
}

std::optional<std::string> environment_text(const char* name) {
    const char* v = std::getenv(name);
    if (v == nullptr) return std::nullopt;
    return std::string(v);
}

std::FILE* create_installer_file(const std::filesystem::path& path) { return std::fopen(path.c_str(), "wb"); }

std::unique_ptr<InstallerLauncher> system_launcher() { return std::make_unique<NoLauncher>(); }

}  // namespace vl::app
#endif
