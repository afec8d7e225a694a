// What the settings file and the legacy import need from the layers below: the
// start-up log line, protected storage of the device key, whether this is the installed
// product, and the durable file write. The application's setup fills them in; tests
// hand in their own.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vl {

struct SettingsServices {
    // Appends one "correction.log" line with `code` in the data folder. Unset: nothing logged.
    std::function<void(const std::filesystem::path& data_dir, std::string_view code)> log_correction;
    // The stored form of a secret; nullopt when protection fails. Unset: protection fails.
    std::function<std::optional<std::string>(std::string_view secret)> protect_secret;
    // Whether the running copy is the installed product. Unset: not installed.
    std::function<bool()> is_installed_build;
    // Replaces a file durably; true when it now holds the bytes. Unset: write_file_durable.
    std::function<bool(const std::filesystem::path& path, std::string_view bytes)> write_file;
    // How long a load or save waits for another process holding the folder's settings
    // lock (the program's main thread uses a short bound).
    std::chrono::milliseconds lock_wait{3000};

    void log(const std::filesystem::path& data_dir, std::string_view code) const;
    std::optional<std::string> protect(std::string_view secret) const;
    bool installed() const;
    bool write(const std::filesystem::path& path, std::string_view bytes) const;
};

}  // namespace vl
