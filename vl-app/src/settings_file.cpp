#include "vl-app/src/settings_file.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <system_error>

#include <nlohmann/json.hpp>

#include "vl-app/src/durable_write.h"
#include "vl-app/src/file_lock.h"
#include "vl-app/src/legacy_config.h"
#include "vl-core/src/text.h"

namespace vl {

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------------------------------
// Record descriptions for the reader

enum class Slot { boolean, text, keys, list, settings, voice, account, translate, proofread, pro };

struct FieldDef {
    std::string_view name;
    Slot slot;
    void* (*member)(void* record);
};

struct RecordDef {
    std::string_view name;  // as errors name it
    const FieldDef* fields;
    std::size_t count;
};

#define VL_FIELD(T, f, slot) \
    FieldDef { #f, Slot::slot, [](void* r) -> void* { return &static_cast<T*>(r)->f; } }

const FieldDef kSettingsFields[] = {
    VL_FIELD(Settings, layout, boolean),   VL_FIELD(Settings, typos, boolean),
    VL_FIELD(Settings, capital, boolean),  VL_FIELD(Settings, level, text),
    VL_FIELD(Settings, keys, keys),        VL_FIELD(Settings, skip_apps, list),
    VL_FIELD(Settings, diagnostics, boolean), VL_FIELD(Settings, lang, text),
    VL_FIELD(Settings, theme, text),       VL_FIELD(Settings, voice, voice),
    VL_FIELD(Settings, account, account),  VL_FIELD(Settings, translate, translate),
    VL_FIELD(Settings, proofread, proofread), VL_FIELD(Settings, ready_seen, text),
    VL_FIELD(Settings, pro, pro),
};
const FieldDef kVoiceFields[] = {
    VL_FIELD(Voice, enabled, boolean), VL_FIELD(Voice, mode, text), VL_FIELD(Voice, language, text),
    VL_FIELD(Voice, space, boolean),   VL_FIELD(Voice, sound, text),
};
const FieldDef kAccountFields[] = {
    VL_FIELD(Account, device_key, text),
    VL_FIELD(Account, client_id, text),
    VL_FIELD(Account, skip_welcome, boolean),
};
const FieldDef kTranslateFields[] = {VL_FIELD(Translate, enabled, boolean), VL_FIELD(Translate, target, text)};
const FieldDef kProofreadFields[] = {VL_FIELD(Proofread, enabled, boolean)};
const FieldDef kProModeFields[] = {VL_FIELD(ProMode, enabled, boolean)};

#undef VL_FIELD

template <std::size_t N>
constexpr RecordDef record(std::string_view name, const FieldDef (&fields)[N]) {
    return RecordDef{name, fields, N};
}

const RecordDef kSettingsRecord = record("struct Settings", kSettingsFields);
const RecordDef kVoiceRecord = record("struct Voice", kVoiceFields);
const RecordDef kAccountRecord = record("struct Account", kAccountFields);
const RecordDef kTranslateRecord = record("struct Translate", kTranslateFields);
const RecordDef kProofreadRecord = record("struct Proofread", kProofreadFields);
const RecordDef kProModeRecord = record("struct ProMode", kProModeFields);

const RecordDef* record_of(Slot slot) {
    switch (slot) {
        case Slot::settings: return &kSettingsRecord;
        case Slot::voice: return &kVoiceRecord;
        case Slot::account: return &kAccountRecord;
        case Slot::translate: return &kTranslateRecord;
        case Slot::proofread: return &kProofreadRecord;
        case Slot::pro: return &kProModeRecord;
        default: return nullptr;
    }
}

std::string expected_text(Slot slot) {
    switch (slot) {
        case Slot::boolean: return "a boolean";
        case Slot::text: return "a string";
        case Slot::keys: return "a map of strings";
        case Slot::list: return "a sequence of strings";
        default: return std::string(record_of(slot)->name);
    }
}

// ---------------------------------------------------------------------------------------
// The reader

// Counts the bytes the parser has taken, so that errors found by the handler carry a
// position too.
class CountingIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    CountingIterator() = default;
    CountingIterator(const char* p, const char** cursor) : p_(p), cursor_(cursor) {}
    reference operator*() const { return *p_; }
    CountingIterator& operator++() {
        ++p_;
        if (cursor_) *cursor_ = p_;
        return *this;
    }
    CountingIterator operator++(int) {
        CountingIterator old = *this;
        ++*this;
        return old;
    }
    bool operator==(const CountingIterator& other) const { return p_ == other.p_; }

private:
    const char* p_ = nullptr;
    const char** cursor_ = nullptr;
};

using Json = nlohmann::json;

class SettingsReader {
public:
    explicit SettingsReader(const char* begin, const char** cursor) : begin_(begin), cursor_(cursor) {}

    Settings result = default_settings();
    std::optional<std::string> error;
    std::uint32_t present = 0;  // the top record's fields the text held, by field index

    bool null() { return scalar("null"); }
    bool boolean(bool value) {
        if (skip_depth_ > 0) return true;
        Target t;
        if (!take(t)) return false;
        if (t.what == Target::drop) return true;
        if (t.slot != Slot::boolean) return type_error(value ? "boolean `true`" : "boolean `false`", t.slot);
        *static_cast<bool*>(t.ptr) = value;
        return true;
    }
    bool number_integer(Json::number_integer_t) { return scalar("integer"); }
    bool number_unsigned(Json::number_unsigned_t) { return scalar("integer"); }
    bool number_float(Json::number_float_t, const Json::string_t&) { return scalar("floating point"); }
    bool binary(Json::binary_t&) { return scalar("bytes"); }
    bool string(Json::string_t& value) {
        if (skip_depth_ > 0) return true;
        Target t;
        if (!take(t)) return false;
        switch (t.what) {
            case Target::drop: return true;
            case Target::map_value:
                // The later of two equal names wins.
                (*static_cast<KeySettings*>(t.ptr))[frames_.back().pending_key] = std::move(value);
                return true;
            case Target::list_item:
                static_cast<std::vector<std::string>*>(t.ptr)->push_back(std::move(value));
                return true;
            case Target::field: break;
        }
        if (t.slot != Slot::text) return type_error("string", t.slot);
        *static_cast<std::string*>(t.ptr) = std::move(value);
        return true;
    }

    bool start_object(std::size_t) {
        if (skip_depth_ > 0) return ++skip_depth_, true;
        Target t;
        if (!take(t)) return false;
        if (t.what == Target::drop) return skip_depth_ = 1, true;
        if (t.what != Target::field) return type_error("map", Slot::text);
        if (const RecordDef* rec = record_of(t.slot)) {
            frames_.emplace_back(Frame::object, rec, t.ptr);
            return true;
        }
        if (t.slot == Slot::keys) {
            auto* keys = static_cast<KeySettings*>(t.ptr);
            keys->clear();
            frames_.emplace_back(Frame::keys, frames_.empty() ? &kSettingsRecord : frames_.back().record, keys);
            return true;
        }
        return type_error("map", t.slot);
    }
    bool end_object() { return end(); }

    bool start_array(std::size_t) {
        if (skip_depth_ > 0) return ++skip_depth_, true;
        Target t;
        if (!take(t)) return false;
        if (t.what == Target::drop) return skip_depth_ = 1, true;
        if (t.what != Target::field) return type_error("sequence", Slot::text);
        if (const RecordDef* rec = record_of(t.slot)) {
            frames_.emplace_back(Frame::array, rec, t.ptr);
            return true;
        }
        if (t.slot == Slot::list) {
            auto* list = static_cast<std::vector<std::string>*>(t.ptr);
            list->clear();
            frames_.emplace_back(Frame::list, frames_.back().record, list);
            return true;
        }
        return type_error("sequence", t.slot);
    }
    bool end_array() { return end(); }

    bool key(Json::string_t& name) {
        if (skip_depth_ > 0) return true;
        Frame& f = frames_.back();
        if (f.kind == Frame::keys) {
            f.pending_key = std::move(name);
            return true;
        }
        f.next = -1;
        for (std::size_t i = 0; i < f.record->count; ++i) {
            if (f.record->fields[i].name != name) continue;
            if (f.seen & (1u << i)) return fail(f.record->name, "duplicate field `" + name + "`");
            f.seen |= 1u << i;
            f.next = static_cast<int>(i);
            break;
        }
        return true;
    }

    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) {
        // Returning true would end the parse as a success with the record half read.
        error = std::string(innermost_record()) + ": " + ex.what() + " at byte " + std::to_string(position);
        return false;
    }

private:
    struct Frame {
        enum Kind { object, array, keys, list };
        Frame(Kind k, const RecordDef* r, void* t) : kind(k), record(r), target(t) {}
        Kind kind;
        const RecordDef* record;  // the record itself, or the one holding the map or list
        void* target;
        std::uint32_t seen = 0;  // object form: the fields met so far
        int next = -1;           // object form: field of the coming value (-1: dropped member); array form: index
        std::string pending_key;
    };
    struct Target {
        enum What { field, drop, map_value, list_item } what = drop;
        Slot slot = Slot::boolean;
        void* ptr = nullptr;
    };

    // Where the value that starts now goes. False (with the error set) when it has no place.
    bool take(Target& t) {
        if (frames_.empty()) {
            if (root_taken_) return fail(kSettingsRecord.name, "second top value");
            root_taken_ = true;
            t = Target{Target::field, Slot::settings, &result};
            return true;
        }
        Frame& f = frames_.back();
        std::size_t index = 0;
        switch (f.kind) {
            case Frame::keys: t = Target{Target::map_value, Slot::text, f.target}; return true;
            case Frame::list: t = Target{Target::list_item, Slot::text, f.target}; return true;
            case Frame::object:
                if (f.next < 0) {
                    t = Target{};  // a dropped member
                    return true;
                }
                index = static_cast<std::size_t>(f.next);
                f.next = -1;
                break;
            case Frame::array:
                index = static_cast<std::size_t>(++f.next);
                if (index >= f.record->count) {
                    return fail(f.record->name, "invalid length " + std::to_string(index + 1) + ", expected " +
                                                    std::to_string(f.record->count) + " elements or fewer");
                }
                break;
        }
        const FieldDef& def = f.record->fields[index];
        t = Target{Target::field, def.slot, def.member(f.target)};
        return true;
    }

    bool scalar(const char* got) {
        if (skip_depth_ > 0) return true;
        Target t;
        if (!take(t)) return false;
        if (t.what == Target::drop) return true;
        return type_error(got, t.what == Target::field ? t.slot : Slot::text);
    }

    bool end() {
        if (skip_depth_ > 0) return --skip_depth_, true;
        if (frames_.size() == 1) {
            const Frame& top = frames_.back();
            if (top.kind == Frame::object) {
                present = top.seen;
            } else {
                for (int i = 0; i <= top.next; ++i) present |= 1u << i;
            }
        }
        frames_.pop_back();
        return true;
    }

    bool type_error(const std::string& got, Slot expected) {
        return fail(innermost_record(), "invalid type: " + got + ", expected " + expected_text(expected));
    }

    bool fail(std::string_view record, const std::string& what) {
        const std::size_t position = static_cast<std::size_t>(*cursor_ - begin_);
        error = std::string(record) + ": " + what + " at byte " + std::to_string(position);
        return false;
    }

    std::string_view innermost_record() const {
        return frames_.empty() ? kSettingsRecord.name : frames_.back().record->name;
    }

    const char* begin_;
    const char** cursor_;
    std::vector<Frame> frames_;
    std::size_t skip_depth_ = 0;  // > 0 while inside a dropped member's object or array
    bool root_taken_ = false;
};

// The parser refuses a number beyond the double's range wherever it stands. No field
// takes a number, so such a number can only sit in a dropped member (fine) or in a
// field (a type error either way): it is replaced by a 0 padded to its length, which
// keeps every byte position.
std::string tame_huge_numbers(std::string_view text) {
    std::string out;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\') ++i;
            else if (c == '"') in_string = false;
            continue;
        }
        if (c == '"') {
            in_string = true;
            continue;
        }
        if (c != '-' && (c < '0' || c > '9')) continue;
        std::size_t end = i;
        while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || text[end] == '-' || text[end] == '+' ||
                                     text[end] == '.' || text[end] == 'e' || text[end] == 'E')) {
            ++end;
        }
        const std::string token(text.substr(i, end - i));
        // Only a well-formed number: anything else keeps its syntax error.
        std::size_t p = 0;
        auto digits = [&] {
            const std::size_t start = p;
            while (p < token.size() && token[p] >= '0' && token[p] <= '9') ++p;
            return p > start;
        };
        bool valid = true;
        if (p < token.size() && token[p] == '-') ++p;
        if (p < token.size() && token[p] == '0') ++p;
        else valid = digits();
        if (valid && p < token.size() && token[p] == '.') ++p, valid = digits();
        if (valid && p < token.size() && (token[p] == 'e' || token[p] == 'E')) {
            ++p;
            if (p < token.size() && (token[p] == '+' || token[p] == '-')) ++p;
            valid = digits();
        }
        if (valid && p == token.size() && std::isinf(std::strtod(token.c_str(), nullptr))) {
            if (out.empty()) out.assign(text);
            out.replace(i, token.size(), "0" + std::string(token.size() - 1, ' '));
        }
        i = end - 1;
    }
    return out;
}

bool is_valid_utf8(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        if (decode_utf8(text, pos) == kReplacementChar && text.substr(start, pos - start) != "\xEF\xBF\xBD") return false;
    }
    return true;
}

constexpr std::string_view kBom = "\xEF\xBB\xBF";

std::string_view skip_marks(std::string_view text) {
    while (text.substr(0, kBom.size()) == kBom) text.remove_prefix(kBom.size());
    return text;
}

// ---------------------------------------------------------------------------------------
// Folders whose settings file could not be moved aside: no save may write over it. And
// per folder, the record this process last read or saved there: what a later save
// compares with to know which fields this process changed.

std::mutex g_held_lock;
std::map<fs::path, Settings>& last_records() {
    static std::map<fs::path, Settings> records;
    return records;
}
// One save of this process at a time, so the last record above always belongs to the
// newest write (the file lock alone would let a late retry write under an earlier base).
std::timed_mutex g_save_order;
std::set<fs::path>& held_folders() {
    static std::set<fs::path> folders;
    return folders;
}

fs::path folder_key(const fs::path& data_dir) {
    std::error_code ec;
    fs::path abs = fs::absolute(data_dir, ec);
    return (ec ? data_dir : abs).lexically_normal();
}

// Moves the settings file to ".bad", replacing an earlier one.
bool move_aside(const fs::path& data_dir) {
    return move_file_replacing(data_dir / kSettingsFile, data_dir / kSettingsBadFile);
}

void hold(const fs::path& data_dir) {
    std::lock_guard lock(g_held_lock);
    held_folders().insert(folder_key(data_dir));
}

// False while the folder holds an unusable settings file that still cannot be moved.
bool may_write(const fs::path& data_dir) {
    std::lock_guard lock(g_held_lock);
    const auto it = held_folders().find(folder_key(data_dir));
    if (it == held_folders().end()) return true;
    std::error_code ec;
    if (fs::symlink_status(data_dir / kSettingsFile, ec).type() != fs::file_type::not_found && !move_aside(data_dir)) {
        return false;
    }
    held_folders().erase(it);
    return true;
}

void remember(const fs::path& data_dir, const Settings& s) {
    std::lock_guard lock(g_held_lock);
    last_records()[folder_key(data_dir)] = s;
}

void forget(const fs::path& data_dir) {
    std::lock_guard lock(g_held_lock);
    last_records().erase(folder_key(data_dir));
}

std::optional<Settings> remembered(const fs::path& data_dir) {
    std::lock_guard lock(g_held_lock);
    const auto it = last_records().find(folder_key(data_dir));
    if (it == last_records().end()) return std::nullopt;
    return it->second;
}

}  // namespace

namespace {

struct Parsed {
    std::variant<Settings, SettingsError> record;
    std::uint32_t present = 0;
};

Parsed parse_settings(std::string_view text) {
    const std::string tamed = tame_huge_numbers(text);
    const std::string_view input = tamed.empty() ? text : std::string_view(tamed);
    const char* cursor = input.data();
    SettingsReader reader(input.data(), &cursor);
    const bool ok = Json::sax_parse(CountingIterator(input.data(), &cursor),
                                    CountingIterator(input.data() + input.size(), nullptr), &reader,
                                    nlohmann::detail::input_format_t::json, /*strict=*/true,
                                    /*ignore_comments=*/false);
    if (!ok || reader.error) {
        return Parsed{SettingsError{reader.error.value_or("struct Settings: unreadable")}, 0};
    }
    return Parsed{std::move(reader.result), reader.present};
}

bool has_field(std::uint32_t present, std::string_view name) {
    for (std::size_t i = 0; i < std::size(kSettingsFields); ++i) {
        if (kSettingsFields[i].name == name) return (present & (1u << i)) != 0;
    }
    return false;
}

}  // namespace

std::variant<Settings, SettingsError> deserialize_settings(std::string_view text) {
    return parse_settings(text).record;
}

namespace {

// The pretty form written straight into one buffer: a file with tens of thousands of
// members in `keys` is saved on every change, so no tree is built for it.
class PrettyWriter {
public:
    explicit PrettyWriter(std::size_t size_hint) { out_.reserve(size_hint); }

    void open(char bracket) {
        out_ += bracket;
        ++depth_;
        first_ = true;
    }
    void close(char bracket) {
        --depth_;
        if (!first_) {
            out_ += '\n';
            indent();
        }
        out_ += bracket;
        first_ = false;
    }
    void name(std::string_view n) {
        next();
        string(n);
        out_ += ": ";
    }
    void next() {
        if (!first_) out_ += ',';
        out_ += '\n';
        indent();
        first_ = true;  // the value that follows opens nothing yet
    }
    void value(bool b) {
        out_ += b ? "true" : "false";
        first_ = false;
    }
    void value(std::string_view text) {
        string(text);
        first_ = false;
    }
    void text_field(std::string_view n, std::string_view text) { name(n), value(text); }
    void bool_field(std::string_view n, bool b) { name(n), value(b); }
    std::string take() { return std::move(out_); }

private:
    void indent() { out_.append(static_cast<std::size_t>(depth_) * 2, ' '); }
    // Plain ASCII as it is; anything that needs an escape or is not ASCII goes through the
    // JSON library (its escapes, and U+FFFD for bytes that are not UTF-8).
    void string(std::string_view text) {
        for (const char c : text) {
            const auto u = static_cast<unsigned char>(c);
            if (u < 0x20 || u >= 0x80 || c == '"' || c == '\\') {
                out_ += nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
                return;
            }
        }
        out_ += '"';
        out_ += text;
        out_ += '"';
    }

    std::string out_;
    int depth_ = 0;
    bool first_ = true;
};

}  // namespace

std::string serialize_settings(const Settings& s) {
    std::size_t hint = 1024;
    for (const auto& [name, binding] : s.keys) hint += name.size() + binding.size() + 12;
    for (const std::string& app : s.skip_apps) hint += app.size() + 8;
    PrettyWriter w(hint);
    w.open('{');
    w.bool_field("layout", s.layout);
    w.bool_field("typos", s.typos);
    w.bool_field("capital", s.capital);
    w.text_field("level", s.level);
    w.name("keys");
    w.open('{');
    for (const auto& [name, binding] : s.keys) w.text_field(name, binding);  // the map's order
    w.close('}');
    w.name("skip_apps");
    w.open('[');
    for (const std::string& app : s.skip_apps) {
        w.next();
        w.value(app);
    }
    w.close(']');
    w.bool_field("diagnostics", s.diagnostics);
    w.text_field("lang", s.lang);
    w.text_field("theme", s.theme);
    w.name("voice");
    w.open('{');
    w.bool_field("enabled", s.voice.enabled);
    w.text_field("mode", s.voice.mode);
    w.text_field("language", s.voice.language);
    w.bool_field("space", s.voice.space);
    w.text_field("sound", s.voice.sound);
    w.close('}');
    w.name("account");
    w.open('{');
    w.text_field("device_key", s.account.device_key);
    w.text_field("client_id", s.account.client_id);
    w.bool_field("skip_welcome", s.account.skip_welcome);
    w.close('}');
    w.name("translate");
    w.open('{');
    w.bool_field("enabled", s.translate.enabled);
    w.text_field("target", s.translate.target);
    w.close('}');
    w.name("proofread");
    w.open('{');
    w.bool_field("enabled", s.proofread.enabled);
    w.close('}');
    w.text_field("ready_seen", s.ready_seen);
    w.name("pro");
    w.open('{');
    w.bool_field("enabled", s.pro.enabled);
    w.close('}');
    w.close('}');
    return w.take();
}

namespace {

template <typename T>
void take_changed(T& out, const T& base, const T& ours) {
    if (!(ours == base)) out = ours;
}

// The save itself; the caller holds the folder's settings lock and the save order.
bool save_locked(const Settings& settings, const fs::path& data_dir, const SettingsServices& services) {
    if (!may_write(data_dir)) return false;
    const fs::path path = data_dir / kSettingsFile;
    Settings merged_record;
    const Settings* to_write = &settings;
    if (const std::optional<Settings> base = remembered(data_dir)) {
        // What is on disk now may hold another process's changes: keep them.
        auto disk = read_settings_file(path);
        if (Settings* d = std::get_if<Settings>(&disk); d && !(*d == *base)) {
            merged_record = merge_settings_changes(*base, settings, std::move(*d));
            to_write = &merged_record;
        }
    }
    if (!services.write(path, serialize_settings(*to_write))) return false;
    remember(data_dir, settings);
    return true;
}

using Clock = std::chrono::steady_clock;

// Both locks within the wait: this process's save order, then the folder's file lock.
OrderedLock hold_for_save(const fs::path& data_dir, std::chrono::milliseconds wait) {
    return lock_in_order(g_save_order, data_dir / kSettingsFile, wait);
}

bool save_with(const std::function<Settings()>& current, const fs::path& data_dir, const SettingsServices& services,
               SaveFailure* failure) {
    if (failure) *failure = SaveFailure::none;
    // Another process on the folder (a tool, the page console) may be saving: one at a time.
    const OrderedLock hold = hold_for_save(data_dir, services.lock_wait);
    if (!hold.file) {
        // Said as it is: a lock another process holds, or a folder that cannot be written.
        const bool busy = hold.failure == LockFailure::busy;
        services.log(data_dir, busy ? "settings_locked" : "settings_save_failed");
        if (failure) *failure = busy ? SaveFailure::busy : SaveFailure::failed;
        return false;
    }
    if (!save_locked(current(), data_dir, services)) {
        services.log(data_dir, "settings_save_failed");
        if (failure) *failure = SaveFailure::failed;
        return false;
    }
    return true;
}

}  // namespace

Settings merge_settings_changes(const Settings& base, const Settings& ours, Settings disk) {
    take_changed(disk.layout, base.layout, ours.layout);
    take_changed(disk.typos, base.typos, ours.typos);
    take_changed(disk.capital, base.capital, ours.capital);
    take_changed(disk.level, base.level, ours.level);
    // Hotkeys one by one: two processes rebinding two actions keep both.
    std::set<std::string> names;
    for (const auto& [name, binding] : base.keys) names.insert(name);
    for (const auto& [name, binding] : ours.keys) names.insert(name);
    for (const std::string& name : names) {
        const auto b = base.keys.find(name);
        const auto o = ours.keys.find(name);
        const bool in_base = b != base.keys.end(), in_ours = o != ours.keys.end();
        if (in_base == in_ours && (!in_ours || b->second == o->second)) continue;
        if (in_ours) {
            disk.keys[name] = o->second;
        } else {
            disk.keys.erase(name);
        }
    }
    take_changed(disk.skip_apps, base.skip_apps, ours.skip_apps);
    take_changed(disk.diagnostics, base.diagnostics, ours.diagnostics);
    take_changed(disk.lang, base.lang, ours.lang);
    take_changed(disk.theme, base.theme, ours.theme);
    take_changed(disk.voice.enabled, base.voice.enabled, ours.voice.enabled);
    take_changed(disk.voice.mode, base.voice.mode, ours.voice.mode);
    take_changed(disk.voice.language, base.voice.language, ours.voice.language);
    take_changed(disk.voice.space, base.voice.space, ours.voice.space);
    take_changed(disk.voice.sound, base.voice.sound, ours.voice.sound);
    take_changed(disk.account.device_key, base.account.device_key, ours.account.device_key);
    take_changed(disk.account.client_id, base.account.client_id, ours.account.client_id);
    take_changed(disk.account.skip_welcome, base.account.skip_welcome, ours.account.skip_welcome);
    take_changed(disk.translate.enabled, base.translate.enabled, ours.translate.enabled);
    take_changed(disk.translate.target, base.translate.target, ours.translate.target);
    take_changed(disk.proofread, base.proofread, ours.proofread);
    take_changed(disk.ready_seen, base.ready_seen, ours.ready_seen);
    take_changed(disk.pro, base.pro, ours.pro);
    return disk;
}

bool save_settings(const Settings& settings, const fs::path& data_dir, const SettingsServices& services,
                   SaveFailure* failure) {
    return save_with([&settings] { return settings; }, data_dir, services, failure);
}

bool save_current_settings(const std::function<Settings()>& current, const fs::path& data_dir,
                           const SettingsServices& services, SaveFailure* failure) {
    return save_with(current, data_dir, services, failure);
}

std::variant<Settings, SettingsError> read_settings_file(const fs::path& path) {
    const std::optional<std::string> bytes = read_file_bytes(path);
    if (!bytes) return SettingsError{"cannot read " + path.string()};
    if (!is_valid_utf8(*bytes)) return SettingsError{"not UTF-8 text: " + path.string()};
    return deserialize_settings(skip_marks(*bytes));
}

LoadedSettings load_settings(const fs::path& data_dir, const SettingsServices& services) {
    LoadedSettings out;
    const fs::path path = data_dir / kSettingsFile;
    std::error_code ec;
    // The read, the imports and their saves are one change of the file.
    const OrderedLock held = hold_for_save(data_dir, services.lock_wait);
    const std::optional<FileLock>& lock = held.file;
    if (lock) {
        // A save that was cut short leaves only its temporary file; the record is intact.
        remove_stale_temps(path);
    } else if (fs::is_directory(data_dir, ec)) {
        out.steps.emplace_back("lock_failed");  // a folder without one cannot be saved into anyway
    }

    auto save = [&](const Settings& s) {
        out.on_disk = lock && save_locked(s, data_dir, services);
        out.steps.emplace_back(out.on_disk ? "saved" : "save_failed");
    };
    auto set_aside = [&] {
        if (move_aside(data_dir)) {
            out.steps.emplace_back("moved_aside");
        } else {
            // Keep the file: nothing may be saved over it until it can be moved.
            hold(data_dir);
            out.steps.emplace_back("move_failed");
        }
    };

    // What an earlier load of this process saw is no guide to this file.
    forget(data_dir);
    std::optional<std::string> raw;
    if (fs::symlink_status(path, ec).type() == fs::file_type::not_found) {
        out.steps.emplace_back("missing");
    } else if (raw = read_file_bytes(path); !raw || !is_valid_utf8(*raw)) {
        out.steps.emplace_back("unreadable");
        set_aside();
    } else {
        Parsed parsed = parse_settings(skip_marks(*raw));
        if (Settings* s = std::get_if<Settings>(&parsed.record)) {
            out.steps.emplace_back("loaded");
            out.settings = std::move(*s);
            remember(data_dir, out.settings);  // the imports below change it on purpose
            out.on_disk = true;
            const fs::path ini_path = data_dir / "config.ini";
            // What the file held is read from the parsed record: a "translate" inside
            // `keys` or `skip_apps` is no translation settings.
            if (!has_field(parsed.present, "keys")) {
                out.steps.emplace_back("import_keys");
                out.settings.keys = keymap_to_settings(legacy_keymap(read_legacy_ini(ini_path)));
                save(out.settings);
            }
            if (!has_field(parsed.present, "voice")) {
                out.steps.emplace_back("import_voice");
                const LegacyIni ini = read_legacy_ini(ini_path);
                out.settings.voice = legacy_voice(ini);
                Account imported = legacy_account(ini, services);
                // An import without a device key must not sign the user out.
                if (imported.device_key.empty()) imported.device_key = out.settings.account.device_key;
                out.settings.account = std::move(imported);
                save(out.settings);
            }
            if (!has_field(parsed.present, "translate")) {
                out.steps.emplace_back("import_translate");
                auto [translate, proofread] = legacy_translate(read_legacy_ini(ini_path));
                out.settings.translate = std::move(translate);
                out.settings.proofread = proofread;
                save(out.settings);
            }
            remember(data_dir, out.settings);
            return out;
        }
        out.steps.emplace_back("unparsable");
        set_aside();
        services.log(data_dir, "settings_unreadable");
    }

    out.steps.emplace_back("fresh_start");
    out.settings = fresh_start_settings(read_legacy_ini(data_dir / "config.ini"), services);
    save(out.settings);
    remember(data_dir, out.settings);
    return out;
}

}  // namespace vl
