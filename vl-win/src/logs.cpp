#include "vl-win/src/logs.h"

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>

#include "vl-win/src/runtime_os.h"
#include "vl-win/src/sys/os.h"

namespace vl::win {
namespace fs = std::filesystem;
namespace {

// Two threads passing a file's cap at once would otherwise both rotate it, the second
// moving the first one's fresh file over the backup. One lock per log file keeps each
// rotate-and-append whole; lines of different files never wait for each other.
std::mutex& file_lock(const fs::path& path) {
    static std::mutex registry_lock;
    static auto* locks = new std::map<fs::path::string_type, std::unique_ptr<std::mutex>>();
    std::lock_guard guard(registry_lock);
    auto& slot = (*locks)[path.lexically_normal().native()];
    if (!slot) slot = std::make_unique<std::mutex>();
    return *slot;
}

bool larger_than(const fs::path& path, std::uint64_t cap) {
    const sys::SysResult<std::uint64_t> size = sys::file_size(path);
    return size.ok() && size.value() > cap;
}

void append_line(const fs::path& path, std::string_view line) {
    std::string buf;
    buf.reserve(line.size() + 2);
    buf.append(line);
    buf.append("\r\n");
    (void)sys::append_file(path, buf);
}

}  // namespace

void append_capped(const fs::path& path, std::string_view line, std::uint64_t cap) {
    std::lock_guard guard(file_lock(path));
    if (cap != kNoCap && larger_than(path, cap)) {
        fs::path rotated = path;
        rotated.replace_extension("log.1");
        (void)sys::rename_replace(path, rotated);
    }
    append_line(path, line);
}

void append_rotating(const fs::path& path, std::string_view line, std::uint64_t cap, unsigned n) {
    std::lock_guard guard(file_lock(path));
    if (larger_than(path, cap)) {
        const fs::path folder = path.parent_path();
        const fs::path::string_type name = path.filename().native();
        auto numbered = [&](unsigned k) {
            fs::path p = folder / name;
            if (k > 0) p += "." + std::to_string(k);
            return p;
        };
        for (unsigned k = n; k >= 1; --k) {
            if (sys::file_exists(numbered(k - 1))) (void)sys::rename_replace(numbered(k - 1), numbered(k));
        }
    }
    append_line(path, line);
}

std::string json_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default:
                if (c < 0x20) {
                    char hex[8];
                    std::snprintf(hex, sizeof hex, "\\u%04x", c);
                    out += hex;
                } else {
                    out += ch;
                }
        }
    }
    return out;
}

std::string format_log_time(int year, int month, int day, int hour, int minute, int second) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
    return buf;
}

std::string log_time() {
    const LocalTime t = local_time_now();
    return format_log_time(t.year, t.month, t.day, t.hour, t.minute, t.second);
}

void log_correction_to(const fs::path& data_dir, std::string_view code) {
    std::string line = log_time();
    line += ' ';
    line += code;
    append_capped(data_dir / "correction.log", line, kCorrectionLogCap);
}

std::string diagnostic_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\r') continue;
        if (c == '\n')
            out += "\u23CE";
        else
            out += c;
    }
    return out;
}

void DeferredAppends::capped(fs::path path, std::string line, std::uint64_t cap) {
    lines_.push_back(Line{std::move(path), std::move(line), cap, false});
}

void DeferredAppends::correction(const fs::path& data_dir, std::string_view code) {
    lines_.push_back(Line{data_dir, std::string(code), kCorrectionLogCap, true});
}

void DeferredAppends::write() {
    for (const Line& l : lines_) {
        if (l.stamped)
            log_correction_to(l.path, l.text);
        else
            append_capped(l.path, l.text, l.cap);
    }
    lines_.clear();
}

}  // namespace vl::win
