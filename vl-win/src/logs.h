// The engine's logs and the append routines the user word files share: one line per
// call, each opened, appended in one write and closed, so a line is on disk when the call
// returns. Every failure is ignored: the line is lost and the caller goes on.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vl::win {

inline constexpr std::uint64_t kCorrectionLogCap = 65536;
inline constexpr std::uint64_t kDiagnosticsLogCap = 1048576;
inline constexpr std::uint64_t kEventsLogCap = 67108864;
inline constexpr unsigned kEventsLogKeep = 10;
inline constexpr std::uint64_t kJudgementsLogCap = 16777216;
inline constexpr unsigned kJudgementsLogKeep = 5;
inline constexpr std::uint64_t kEditsLogCap = 4194304;
inline constexpr std::uint64_t kNoCap = UINT64_MAX;  // personal.txt, learned.txt: never rotated

// A file larger than `cap` is first moved to the same name with its extension replaced
// by "log.1" (correction.log.1, edits.log.1), replacing an older one; then the line and
// CR LF are appended. The size is tested before the write, so a file may pass its cap
// by one line.
void append_capped(const std::filesystem::path& path, std::string_view line, std::uint64_t cap);

// A file larger than `cap` shifts its numbered backups ("{name}.{k-1}" to "{name}.{k}"
// for k from n down to 1, the file itself being .0), dropping the oldest; then the line
// and CR LF are appended.
void append_rotating(const std::filesystem::path& path, std::string_view line, std::uint64_t cap, unsigned n);

// The text made safe inside a JSON string: backslash, double quote, TAB, LF and CR
// escaped by a backslash, other characters below U+0020 as \u00XX, the rest unchanged.
std::string json_escape(std::string_view text);

// "YYYY-MM-DD HH:MM:SS" of the local time, as every log line and JSON "ts" starts.
std::string log_time();
std::string format_log_time(int year, int month, int day, int hour, int minute, int second);

// "{time} {code}" to correction.log of the folder.
void log_correction_to(const std::filesystem::path& data_dir, std::string_view code);

// A diagnostics text as one line: CRs removed, each LF shown as "⏎".
std::string diagnostic_text(std::string_view text);

// Appends gathered while the engine lock is held and written once it is released, so
// the keyboard hook never waits for the disk.
class DeferredAppends {
public:
    void capped(std::filesystem::path path, std::string line, std::uint64_t cap);
    void correction(const std::filesystem::path& data_dir, std::string_view code);
    bool empty() const noexcept { return lines_.empty(); }
    // Writes every gathered line in order and forgets them.
    void write();

private:
    struct Line {
        std::filesystem::path path;
        std::string text;
        std::uint64_t cap = kNoCap;
        bool stamped = false;  // correction.log: the time is taken when it is written
    };
    std::vector<Line> lines_;
};

}  // namespace vl::win
