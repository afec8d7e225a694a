// The two system services the updater needs beside the network: a read-shared handle on
// the downloaded installer (held from verification until the installer has started, so
// nobody can swap the file in between), and starting the installer with its switches
// where it may ask for elevation, then waiting for its exit code.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vl::app {

// A file opened for reading that others may read but not write, rename or delete while
// it is open.
class InstallerFile {
public:
    virtual ~InstallerFile() = default;
    // Up to `size` bytes; 0 at the end; nullopt on a read error.
    virtual std::optional<std::size_t> read(char* data, std::size_t size) = 0;
};

// Null when the file cannot be opened.
std::unique_ptr<InstallerFile> open_installer_file(const std::filesystem::path& path);

class InstallerLauncher {
public:
    virtual ~InstallerLauncher() = default;
    // Starts `file` with `switches` as its parameters, no shell in between; false when it
    // could not be started.
    virtual bool start(const std::filesystem::path& file, const std::vector<std::string>& switches) = 0;
    // Waits without limit for the started installer to end: its exit code, or -1 when
    // waiting failed.
    virtual std::int64_t wait() = 0;
};

// The running program's executable path (UTF-8), when the system tells it.
std::optional<std::string> own_executable_path();

// An environment variable as UTF-8; nullopt when unset.
std::optional<std::string> environment_text(const char* name);

// Creates (or truncates) `path` for writing; null on failure. Wide paths on Windows, so
// a user folder outside the ANSI code page works.
std::FILE* create_installer_file(const std::filesystem::path& path);

// This platform's launcher: ShellExecuteExW on Windows; elsewhere one that starts nothing.
std::unique_ptr<InstallerLauncher> system_launcher();

// Records each start and answers with a scripted result: the simulated desktop's launcher.
class RecordingLauncher final : public InstallerLauncher {
public:
    struct Start {
        std::filesystem::path file;
        std::vector<std::string> switches;
    };
    bool starts = true;            // what start() answers
    std::int64_t exit_code = 0;    // what wait() answers
    std::vector<Start> started;
    int waits = 0;

    bool start(const std::filesystem::path& file, const std::vector<std::string>& switches) override {
        if (!starts) return false;
        started.push_back({file, switches});
        return true;
    }
    std::int64_t wait() override {
        ++waits;
        return exit_code;
    }
};

}  // namespace vl::app
