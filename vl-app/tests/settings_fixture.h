// Shared helpers of the settings tests: a temporary data folder, file helpers and
// services that record what they were asked.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "vl-app/src/settings_services.h"

namespace vl::test {

// A fresh folder per test, removed afterwards.
class TempDir {
public:
    TempDir() {
        static std::atomic<int> counter{0};
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("vl-settings-") + (info ? info->name() : "x") + "-" +
                           std::to_string(counter++);
        for (char& c : name) {
            if (c == '/') c = '_';
        }
        path_ = std::filesystem::temp_directory_path() / name;
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

inline void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// UTF-16 text as UTF-16LE bytes with the FF FE mark.
inline std::string utf16le_with_mark(const std::u16string& text) {
    std::string out = "\xFF\xFE";
    for (char16_t u : text) {
        out.push_back(static_cast<char>(u & 0xFF));
        out.push_back(static_cast<char>(u >> 8));
    }
    return out;
}

// Services whose log lines and protections are recorded; protection reverses the text
// and marks it, so the protected form is recognisable too.
struct RecordingServices {
    std::vector<std::string> logged;
    std::vector<std::string> protected_secrets;
    bool protect_fails = false;
    bool installed = true;

    static std::string protected_form(std::string_view secret) {
        return "dpapi:" + std::string(secret.rbegin(), secret.rend()) + "=";
    }

    SettingsServices services() {
        SettingsServices s;
        s.log_correction = [this](const std::filesystem::path& dir, std::string_view code) {
            logged.emplace_back(code);
            std::ofstream log(dir / "correction.log", std::ios::binary | std::ios::app);
            log << "2026-01-01 00:00:00 " << code << "\r\n";
        };
        s.protect_secret = [this](std::string_view secret) -> std::optional<std::string> {
            protected_secrets.emplace_back(secret);
            if (protect_fails) return std::nullopt;
            return protected_form(secret);
        };
        s.is_installed_build = [this] { return installed; };
        return s;
    }
};

}  // namespace vl::test
