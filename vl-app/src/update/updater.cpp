#include "vl-app/src/update/updater.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "vl-app/src/text_table.h"
#include "vl-core/src/sha256.h"
#include "vl-net/src/fetch.h"

#ifdef _WIN32
#include <windows.h>
#include <aclapi.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace vl::app {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kChunk = 65536;
constexpr std::string_view kPrefix = "Velmora-Setup-";
constexpr std::string_view kSuffix = ".exe";

bool hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

std::string lower_ascii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string string_at(const Json& doc, const char* key) {
    const auto it = doc.find(key);
    return it != doc.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Path components with "." dropped and ".." applied; both separators count.
std::vector<std::string> components(std::string_view path, bool ignore_case) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at <= path.size()) {
        std::size_t end = path.find_first_of("\\/", at);
        if (end == std::string_view::npos) end = path.size();
        std::string part(path.substr(at, end - at));
        if (ignore_case) part = lower_ascii(std::move(part));
        if (part == "..") {
            if (out.size() > 1) out.pop_back();
        } else if (!part.empty() && part != ".") {
            out.push_back(std::move(part));
        } else if (at == 0 && part.empty()) {
            out.emplace_back();  // a rooted path keeps its root apart from a relative one
        }
        at = end + 1;
    }
    return out;
}

// Outcome of the streamed download, beside the transport's.
struct Download {
    std::FILE* file = nullptr;
    Sha256 digest;
    std::string buffer;
    std::uint64_t received = 0;  // bytes that arrived
    std::uint64_t written = 0;   // bytes fed to the digest and the file
    std::uint64_t total = 0;     // for the progress: Content-Length, else the size
    std::uint64_t limit = 0;     // more than this stops the transfer
    bool limit_known = false;    // the limit is a size we were told, not the cap
    bool headed = false;
    std::uint16_t status = 0;
    std::string code;            // why the transfer was stopped on our side
    int reported = 0;
};

std::optional<std::uint64_t> file_length(const fs::path& p) {
    std::error_code ec;
    const auto n = fs::file_size(p, ec);
    if (ec) return std::nullopt;
    return static_cast<std::uint64_t>(n);
}

void remove_quietly(const fs::path& p) {
    std::error_code ec;
    fs::remove(p, ec);
}

// SHA-256 and length of everything readable through `file`; nullopt on a read error.
std::optional<std::pair<std::string, std::uint64_t>> digest_of(InstallerFile& file) {
    Sha256 s;
    std::uint64_t length = 0;
    std::string buf(kChunk, '\0');
    for (;;) {
        const auto n = file.read(buf.data(), buf.size());
        if (!n) return std::nullopt;
        if (*n == 0) break;
        s.update(buf.data(), *n);
        length += *n;
    }
    return std::make_pair(hex_lower(s.finish()), length);
}

}  // namespace

bool valid_update_version(std::string_view v) {
    if (v.empty() || v.size() > 64) return false;
    return std::all_of(v.begin(), v.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' || c == '_' ||
               c == '+' || c == '-';
    });
}

std::optional<UpdateManifest> read_manifest(const Json& doc, std::string_view site_host, bool any_url) {
    if (!doc.is_object()) return std::nullopt;
    UpdateManifest m;
    m.version = string_at(doc, "version");
    m.url = string_at(doc, "url");
    m.sha256 = lower_ascii(string_at(doc, "sha256"));
    if (const auto it = doc.find("size"); it != doc.end() && it->is_number_integer() &&
                                          (it->is_number_unsigned() || it->get<std::int64_t>() >= 0))
        m.size = it->get<std::uint64_t>();
    if (!valid_update_version(m.version)) return std::nullopt;
    if (m.sha256.size() != 64 || !std::all_of(m.sha256.begin(), m.sha256.end(), hex_digit)) return std::nullopt;
    if (!any_url) {
        const std::string base = "https://" + std::string(site_host) + "/";
        if (m.url.compare(0, base.size(), base) != 0) return std::nullopt;
    }
    return m;
}

std::string choose_notes(const Json& notes, std::string_view lang) {
    if (!notes.is_object()) return {};
    for (const std::string& key : {std::string(lang), std::string("ru")}) {
        const auto it = notes.find(key);
        if (it != notes.end() && it->is_string()) return it->get<std::string>();
    }
    return {};
}

std::string scope_switch(const std::optional<std::string>& exe_path, const std::optional<std::string>& program_files,
                         bool ignore_case) {
    if (exe_path && program_files && !exe_path->empty() && !program_files->empty()) {
        const auto exe = components(*exe_path, ignore_case);
        const auto folder = components(*program_files, ignore_case);
        if (exe.size() > folder.size() && std::equal(folder.begin(), folder.end(), exe.begin())) return "/ALLUSERS";
    }
    return "/CURRENTUSER";
}

std::vector<std::string> installer_switches(std::string scope) {
    return {"/SILENT", "/SUPPRESSMSGBOXES", "/CLOSEAPPLICATIONS", "/FORCECLOSEAPPLICATIONS", "/NORESTART",
            std::move(scope)};
}

fs::path update_folder(const fs::path& temp_dir) { return temp_dir / "Velmora-Update"; }

std::string installer_file_name(std::string_view version) {
    return std::string(kPrefix) + std::string(version) + std::string(kSuffix);
}

namespace {

// An installer of a newer version than ours: the one kind of file the cleaning keeps, so
// that a download not yet installed survives a restart.
bool newer_installer(const std::string& name, std::string_view own_version) {
    if (name.size() <= kPrefix.size() + kSuffix.size() || !name.starts_with(kPrefix) || !name.ends_with(kSuffix))
        return false;
    const std::string_view version =
        std::string_view(name).substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
    return is_newer_version(version, own_version);
}

#ifdef _WIN32
// Whether the owner of the open object is this user (or the owner this process gives
// what it creates, the Administrators group when elevated). A volume that keeps no
// owners at all (FAT) has none to compare.
bool owned_by_us(HANDLE h) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (GetSecurityInfo(h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr, &sd) !=
        ERROR_SUCCESS)
        return false;
    bool ours = false;
    if (owner == nullptr) {
        DWORD flags = 0;
        ours = GetVolumeInformationByHandleW(h, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) &&
               (flags & FILE_PERSISTENT_ACLS) == 0;
    } else {
        HANDLE token = nullptr;
        if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
            for (TOKEN_INFORMATION_CLASS which : {TokenUser, TokenOwner}) {
                DWORD size = 0;
                GetTokenInformation(token, which, nullptr, 0, &size);
                if (size == 0) continue;
                std::vector<unsigned char> buf(size);
                if (!GetTokenInformation(token, which, buf.data(), size, &size)) continue;
                const PSID sid = which == TokenUser ? reinterpret_cast<TOKEN_USER*>(buf.data())->User.Sid
                                                    : reinterpret_cast<TOKEN_OWNER*>(buf.data())->Owner;
                if (sid != nullptr && EqualSid(owner, sid)) {
                    ours = true;
                    break;
                }
            }
            CloseHandle(token);
        }
    }
    LocalFree(sd);
    return ours;
}
#endif

}  // namespace

#ifdef _WIN32
UpdateFolder::UpdateFolder(const fs::path& folder) : path_(folder) {
    // The folder itself, not what a reparse point leads to; without FILE_SHARE_DELETE it
    // cannot be renamed or deleted (and a link put in its place) while the handle lives.
    HANDLE h = CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | READ_CONTROL,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD err = GetLastError();
        problem_ = err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND ? "missing" : "unreadable";
        return;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info)) {
        problem_ = "unreadable";
    } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        problem_ = "link";
    } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        problem_ = "not_folder";
    } else if (!owned_by_us(h)) {
        problem_ = "not_owned";
    }
    if (problem_.empty()) {
        handle_ = h;
    } else {
        CloseHandle(h);
    }
}

UpdateFolder::~UpdateFolder() {
    if (handle_ != nullptr) CloseHandle(static_cast<HANDLE>(handle_));
}

void UpdateFolder::clean(std::string_view own_version) const {
    if (handle_ == nullptr) return;
    WIN32_FIND_DATAW found{};
    HANDLE find = FindFirstFileExW((path_ / L"*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) return;
    std::vector<fs::path> doomed;
    do {
        // Subfolders, links and junctions stay: only plain files are deleted, one by one.
        if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) continue;
        const fs::path name(found.cFileName);
        const std::u8string name8 = name.u8string();
        if (!newer_installer(std::string(name8.begin(), name8.end()), own_version)) doomed.push_back(path_ / name);
    } while (FindNextFileW(find, &found));
    FindClose(find);
    for (const auto& p : doomed) DeleteFileW(p.c_str());
}
#else
UpdateFolder::UpdateFolder(const fs::path& folder) : path_(folder) {
    fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd_ < 0) {
        const int err = errno;
        struct stat st {};
        if (::lstat(folder.c_str(), &st) != 0) {
            problem_ = errno == ENOENT ? "missing" : "unreadable";
        } else if (S_ISLNK(st.st_mode)) {
            problem_ = "link";
        } else {
            problem_ = err == ENOTDIR ? "not_folder" : "unreadable";
        }
        return;
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        problem_ = "unreadable";
    } else if (!S_ISDIR(st.st_mode)) {
        problem_ = "not_folder";
    } else if (st.st_uid != ::geteuid()) {
        problem_ = "not_owned";
    }
    if (!problem_.empty()) {
        ::close(fd_);
        fd_ = -1;
    }
}

UpdateFolder::~UpdateFolder() {
    if (fd_ >= 0) ::close(fd_);
}

void UpdateFolder::clean(std::string_view own_version) const {
    if (fd_ < 0) return;
    // Everything through the opened folder: a link put in place of its name meanwhile
    // changes nothing here.
    const int listing = ::dup(fd_);
    if (listing < 0) return;
    DIR* dir = ::fdopendir(listing);
    if (dir == nullptr) {
        ::close(listing);
        return;
    }
    std::vector<std::string> doomed;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        // Subfolders and links stay: only plain files are deleted, one by one.
        if (::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        if (!newer_installer(name, own_version)) doomed.push_back(name);
    }
    ::closedir(dir);
    for (const auto& name : doomed) ::unlinkat(fd_, name.c_str(), 0);
}
#endif

void clean_update_folder(const fs::path& folder, std::string_view own_version,
                         const std::function<void(std::string_view code)>& log) {
    const UpdateFolder held(folder);
    if (!held.usable()) {
        if (held.problem() != "missing" && log) log("update_folder_left_" + held.problem());
        return;
    }
    held.clean(own_version);
}

UpdateEnv UpdateEnv::from_process(NetConfig net) {
    UpdateEnv env;
    env.net = std::move(net);
    env.manifest_override = environment_text("VL_UPDATE_MANIFEST");
    env.dry_run = environment_text("VL_UPDATE_DRYRUN").has_value();
    std::error_code ec;
    env.temp_dir = fs::temp_directory_path(ec);
    env.exe_path = own_executable_path();
    env.program_files = environment_text("ProgramFiles");
#ifdef _WIN32
    env.ignore_path_case = true;
#else
    env.ignore_path_case = false;
#endif
    return env;
}

void UpdateStateCell::set(Json value) {
    {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
    }
    if (push_) push_();
}

Json UpdateStateCell::get() const {
    std::lock_guard lock(mutex_);
    return value_;
}

void set_update_state(const UpdateHost& host, Json state) {
    if (host.set_state) host.set_state(std::move(state));
}

void set_update_error(const UpdateHost& host, const UpdateManifest& manifest, std::string_view code) {
    if (host.log) host.log(code);
    set_update_state(host, Json{{"state", "error"}, {"latest", manifest.version}});
}

Updater::Updater(UpdateHost host, UpdateEnv env, std::unique_ptr<InstallerLauncher> launcher)
    : host_(std::move(host)), env_(std::move(env)), launcher_(std::move(launcher)) {
    if (!launcher_) launcher_ = system_launcher();
}

void Updater::log(std::string_view code) const {
    if (host_.log) host_.log(code);
}

void Updater::state(Json value) const { set_update_state(host_, std::move(value)); }

std::string Updater::manifest_address() const {
    if (env_.manifest_override) return *env_.manifest_override;
    std::int64_t seconds = 0;
    if (env_.system_seconds) {
        seconds = env_.system_seconds();
    } else {
        const auto since = std::chrono::system_clock::now().time_since_epoch();
        seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    }
    if (seconds < 0) seconds = 0;
    return env_.net.endpoints.site_url("/version.json") + "?t=" + std::to_string(seconds);
}

void Updater::check_for_update(bool manual) {
    if (manual) state(Json{{"state", "none"}, {"checking", 1}});
    const Outcome<Json> doc = get_json(env_.net, manifest_address(), env_.net.limits.manifest);
    if (!doc) {
        log("update_check_failed_" + doc.code());
        if (manual || !known_) state(Json{{"state", "error"}, {"check", 1}});
        return;
    }
    std::optional<UpdateManifest> m =
        read_manifest(doc.value(), env_.net.endpoints.site_host, env_.manifest_override.has_value());
    if (!m) {
        log("update_manifest_bad");
        if (manual) state(Json{{"state", "error"}, {"check", 1}});
        return;
    }
    if (!is_newer_version(m->version, env_.own_version)) {
        known_.reset();
        log("update_none");
        state(Json{{"state", "none"}});
        return;
    }
    const std::string lang = host_.lang ? host_.lang() : std::string();
    if (const auto it = doc.value().find("notes"); it != doc.value().end()) m->notes = choose_notes(*it, lang);
    known_ = *m;
    log("update_available");
    state(Json{{"state", "available"}, {"latest", m->version}, {"notes", m->notes}});
    if (m->version != announced_) {
        announced_ = m->version;
        if (host_.show_pill) {
            UpdatePill pill;
            pill.kind = "info";
            pill.text = fill_text(lookup_text(lang, "pill.updateNew"), m->version);
            pill.button = std::string(lookup_text(lang, "pill.updateGo"));
            pill.action = "update";
            pill.duration_ms = 7000;
            host_.show_pill(pill);
        }
    }
}

void Updater::download_and_install() {
    if (!known_) {
        check_for_update(true);
        return;
    }
    const UpdateManifest m = *known_;
    const fs::path folder = update_folder(env_.temp_dir);
    {
        std::error_code ec;
        fs::create_directories(folder, ec);
    }
    // Held until the installer has started: the file goes nowhere but into our own folder.
    const UpdateFolder held(folder);
    if (!held.usable()) {
        set_update_error(host_, m, "update_download_failed_folder_" + held.problem());
        return;
    }
    const fs::path path = folder / installer_file_name(m.version);

    // An installer already here (a dry run, or a download before a restart) is used when
    // it still verifies; the handle that verified it is the one kept until it starts.
    if (const auto length = file_length(path); length && *length > 0 && (m.size == 0 || m.size == *length)) {
        if (auto handle = open_installer_file(path)) {
            const auto sum = digest_of(*handle);
            if (sum && sum->first == m.sha256 && sum->second == *length) {
                log("update_cached");
                install(m, path, std::move(handle));
                return;
            }
        }
    }

    state(Json{{"state", "downloading"}, {"latest", m.version}, {"progress", 0}});
    if (!has_https_scheme(m.url)) {
        set_update_error(host_, m, "update_download_failed_https_required");
        return;
    }
    auto agent = fetch_agent(env_.net);
    if (!agent) {
        set_update_error(host_, m, "update_download_failed_" + agent.code());
        return;
    }

    Download d;
    d.buffer.reserve(kChunk);
    auto flush = [&]() -> bool {
        if (d.buffer.empty()) return true;
        d.digest.update(d.buffer);
        const bool ok = std::fwrite(d.buffer.data(), 1, d.buffer.size(), d.file) == d.buffer.size();
        d.written += d.buffer.size();
        d.buffer.clear();
        if (!ok) {
            d.code = "file_write";
            return false;
        }
        const std::uint64_t percent = std::min<std::uint64_t>(100, d.written * 100 / std::max<std::uint64_t>(d.total, 1));
        if (static_cast<int>(percent) >= d.reported + 2) {
            d.reported = static_cast<int>(percent);
            state(Json{{"state", "downloading"}, {"latest", m.version}, {"progress", d.reported}});
        }
        return true;
    };
    auto open_file = [&]() -> bool {
        d.file = create_installer_file(path);
        if (d.file == nullptr) d.code = "file_create";
        return d.file != nullptr;
    };

    HttpRequest request;
    request.method = "GET";
    request.url = m.url;
    request.timeout = env_.download_limit;
    // The download judges its own size below; the transport's cap sits past it by more
    // than one piece, so the piece that crosses the size still reaches that judgement.
    request.max_body =
        static_cast<std::size_t>(std::max<std::uint64_t>(env_.unknown_size_cap, m.size)) + (std::size_t{2} << 20);
    request.on_head = [&](std::uint16_t status, std::optional<std::uint64_t> content_length) {
        d.headed = true;
        d.status = status;
        if (status >= 400) return false;
        d.total = content_length ? *content_length : m.size;
        // Past the size we were told (the manifest's, else the reply's) the file cannot
        // be the one announced; with neither, a cap bounds the disk we fill.
        if (m.size > 0) {
            d.limit = m.size;
            d.limit_known = true;
        } else if (content_length) {
            d.limit = *content_length;
            d.limit_known = true;
        } else {
            d.limit = env_.unknown_size_cap;
        }
        return open_file();
    };
    request.on_body = [&](std::string_view piece) {
        d.received += piece.size();
        if (d.received > d.limit) {
            d.code = d.limit_known ? "checksum_mismatch" : "too_large";
            return false;
        }
        while (!piece.empty()) {
            const std::size_t take = std::min(piece.size(), kChunk - d.buffer.size());
            d.buffer.append(piece.substr(0, take));
            piece.remove_prefix(take);
            if (d.buffer.size() == kChunk && !flush()) return false;
        }
        return true;
    };
    const HttpOutcome reply = agent.value()->send(request);

    auto fail = [&](const std::string& code) {
        if (d.file != nullptr) std::fclose(d.file);
        d.file = nullptr;
        remove_quietly(path);
        if (code == "checksum_mismatch")
            set_update_error(host_, m, "update_checksum_mismatch");
        else
            set_update_error(host_, m, "update_download_failed_" + code);
    };
    if (!d.code.empty()) return fail(d.code);
    if (reply.failure != HttpFailure::none || reply.status >= 400) return fail(transport_error_code(reply));
    if (!d.headed) {
        // A reply without a body: an empty file, which verification judges.
        d.total = m.size;
        if (!open_file()) return fail(d.code);
    }
    if (!reply.body_complete) return fail("network_read");
    if (!flush()) return fail(d.code);
    const bool closed = std::fclose(d.file) == 0;
    d.file = nullptr;
    if (!closed) return fail("file_write");
    const std::string running = hex_lower(d.digest.finish());

    if (env_.after_download) env_.after_download(path);

    // Verify what is on disk through the handle the installer will be started under.
    auto handle = open_installer_file(path);
    std::optional<std::pair<std::string, std::uint64_t>> sum;
    if (handle) sum = digest_of(*handle);
    if (!sum || running != m.sha256 || sum->first != m.sha256 || sum->second != d.written ||
        (m.size != 0 && sum->second != m.size)) {
        handle.reset();
        remove_quietly(path);
        set_update_error(host_, m, "update_checksum_mismatch");
        return;
    }
    install(m, path, std::move(handle));
}

void Updater::install(const UpdateManifest& m, const fs::path& file, std::unique_ptr<InstallerFile> handle) {
    if (env_.dry_run) {
        handle.reset();
        log("update_ready_dryrun");
        state(Json{{"state", "available"}, {"latest", m.version}, {"notes", m.notes}});
        return;
    }
    state(Json{{"state", "installing"}, {"latest", m.version}});
    log("update_install_started");
    const std::string scope = scope_switch(env_.exe_path, env_.program_files, env_.ignore_path_case);
    const bool started = launcher_->start(file, installer_switches(scope));
    handle.reset();  // the installer has its own handle now
    if (!started) {
        set_update_error(host_, m, "update_launch_failed");
        return;
    }
    const std::int64_t code = launcher_->wait();
    log("update_install_ended_" + std::to_string(code));
    state(Json{{"state", "error"}, {"latest", m.version}, {"notInstalled", 1}});
}

SchedulerClock SchedulerClock::system() {
    SchedulerClock c;
    c.now = [] { return std::chrono::steady_clock::now(); };
    c.wait_until = [](Receiver<bool>& rx, bool& out, time_point deadline) {
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) return rx.try_recv(out);
        return rx.recv_for(out, left);
    };
    return c;
}

void run_update_schedule(Receiver<bool>& rx, const SchedulerClock& clock, const std::function<void(bool manual)>& check,
                         const std::function<void()>& install) {
    auto deadline = clock.now() + kFirstCheckDelay;
    for (;;) {
        bool install_now = false;
        switch (clock.wait_until(rx, install_now, deadline)) {
            case RecvStatus::item:
                if (install_now)
                    install();
                else
                    check(true);
                break;
            case RecvStatus::empty:
                if (clock.now() < deadline) break;  // woke early: wait again
                check(false);
                deadline = clock.now() + kCheckInterval;
                break;
            case RecvStatus::closed:
                return;
        }
    }
}

void run_update_scheduler(Updater& updater, Receiver<bool>& rx, const SchedulerClock& clock) {
    run_update_schedule(
        rx, clock, [&](bool manual) { updater.check_for_update(manual); }, [&] { updater.download_and_install(); });
}

}  // namespace vl::app
