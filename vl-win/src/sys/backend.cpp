#include "vl-win/src/sys/backend.h"

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <vector>

#include "vl-core/src/fault.h"

namespace vl::sys {
namespace {

#ifndef _WIN32
// The machine's own clock and environment, for code that runs before (or without) a
// simulated desktop: command-line tools and tests of plain file logic.
class NativeOs final : public Os {
public:
    std::chrono::nanoseconds now() override {
        return std::chrono::steady_clock::now().time_since_epoch();
    }
    CalendarTime local_time() override { return calendar(false); }
    CalendarTime utc_time() override { return calendar(true); }
    std::optional<std::u16string> env(std::u16string_view name) override {
        std::string narrow;
        for (char16_t c : name) narrow.push_back(static_cast<char>(c));
        const char* v = std::getenv(narrow.c_str());
        if (!v) return std::nullopt;
        std::u16string out;
        for (const char* p = v; *p; ++p) out.push_back(static_cast<unsigned char>(*p));
        return out;
    }
    SysResult<std::u16string> exe_path() override { return not_available(u"exe_path"); }

private:
    static CalendarTime calendar(bool utc) {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        std::tm tm{};
        if (utc) gmtime_r(&ts.tv_sec, &tm); else localtime_r(&ts.tv_sec, &tm);
        return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                static_cast<int>(ts.tv_nsec / 1000000)};
    }
};
#endif

std::mutex g_install_mutex;
std::atomic<const Backend*> g_current{nullptr};
// Every installed set is kept to the end of the process, so that an install never
// rewrites one that a reader on another thread may still be looking at.
std::vector<std::unique_ptr<Backend>> g_installed;

const Backend& defaults() {
    static const Backend b = [] {
#ifdef _WIN32
        return win32_backend();
#else
        static NativeOs native;
        Backend d;
        d.os = &native;
        return d;
#endif
    }();
    return b;
}

const Backend& current() {
    const Backend* b = g_current.load(std::memory_order_acquire);
    return b ? *b : defaults();
}

template <class T>
T& need(T* p) {
    VL_CHECK(p != nullptr);  // a service used with no backend installed that provides it
    return *p;
}

}  // namespace

static std::atomic<std::uint64_t> g_generation{1};

Backend install_backend(const Backend& backend) {
    std::lock_guard lock(g_install_mutex);
    Backend before = current();
    g_installed.push_back(std::make_unique<Backend>(backend));
    g_current.store(g_installed.back().get(), std::memory_order_release);
    g_generation.fetch_add(1, std::memory_order_acq_rel);
    return before;
}

std::uint64_t backend_generation() { return g_generation.load(std::memory_order_acquire); }

Os& os() { return need(current().os); }
Input& input() { return need(current().input); }
Desktop& desktop() { return need(current().desktop); }
Edit& edit() { return need(current().edit); }
Uia& uia() { return need(current().uia); }
Clipboard& clipboard() { return need(current().clipboard); }
Services& services() { return need(current().services); }

}  // namespace vl::sys
