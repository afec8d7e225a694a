#include "vl-core/src/dict.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <system_error>

#include "vl-core/src/engine.h"
#include "vl-core/src/text.h"

namespace vl {

namespace {

constexpr std::uint64_t kFnvOffset = 0xcbf29ce484222325ULL;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ULL;

std::uint32_t read_u32le(const std::uint8_t* p) noexcept {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void put_u32le(std::uint8_t* p, std::uint32_t v) noexcept {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

// Lowers ASCII and Cyrillic U+0400..U+045F into `out`; false (with nothing promised about
// `out`) when the word holds anything else or does not fit, so the caller takes the
// general path.
bool lower_fast(std::string_view w, bool fold_yo, char* out, std::size_t cap, std::size_t& size) noexcept {
    std::size_t o = 0;
    for (std::size_t i = 0; i < w.size();) {
        const auto b = static_cast<unsigned char>(w[i]);
        if (b < 0x80) {
            if (o >= cap) return false;
            out[o++] = static_cast<char>(b >= 'A' && b <= 'Z' ? b + 32 : b);
            ++i;
            continue;
        }
        if ((b != 0xD0 && b != 0xD1) || i + 1 >= w.size()) return false;
        const auto b2 = static_cast<unsigned char>(w[i + 1]);
        if ((b2 & 0xC0) != 0x80) return false;
        char32_t c = static_cast<char32_t>((b & 0x1F) << 6 | (b2 & 0x3F));  // U+0400..U+047F
        if (c >= 0x460) return false;
        if (c < 0x410) c += 0x50;        // Ѐ..Џ -> ѐ..џ (Ё -> ё)
        else if (c < 0x430) c += 0x20;   // А..Я -> а..я
        if (fold_yo && c == 0x451) c = 0x435;
        if (o + 2 > cap) return false;
        out[o++] = static_cast<char>(0xC0 | (c >> 6));
        out[o++] = static_cast<char>(0x80 | (c & 0x3F));
        i += 2;
    }
    size = o;
    return true;
}

// Reads a whole regular file in binary mode into a byte container.
template <class Bytes>
bool read_file_into(const std::filesystem::path& path, Bytes& out) {
    out.clear();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    f.seekg(0, std::ios::end);
    const std::streamoff size = f.tellg();
    if (size < 0) return false;
    f.seekg(0, std::ios::beg);
    out.resize(static_cast<std::size_t>(size));
    if (size > 0 && !f.read(reinterpret_cast<char*>(out.data()), size)) {
        out.clear();
        return false;
    }
    return true;
}

bool is_valid_utf8(std::string_view s) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            ++i;
            // After an ASCII byte, skip ASCII eight bytes at a time.
            while (i + 8 <= n) {
                std::uint64_t chunk;
                std::memcpy(&chunk, p + i, 8);
                if (chunk & 0x8080808080808080ULL) break;
                i += 8;
            }
            continue;
        }
        if (b >= 0xC2 && b <= 0xDF) {
            if (i + 1 >= n || (p[i + 1] & 0xC0) != 0x80) return false;
            i += 2;
            continue;
        }
        if (b >= 0xE0 && b <= 0xEF) {
            if (i + 2 >= n || (p[i + 1] & 0xC0) != 0x80 || (p[i + 2] & 0xC0) != 0x80) return false;
            if (b == 0xE0 && p[i + 1] < 0xA0) return false;   // overlong
            if (b == 0xED && p[i + 1] >= 0xA0) return false;  // surrogate
            i += 3;
            continue;
        }
        if (b >= 0xF0 && b <= 0xF4) {
            if (i + 3 >= n || (p[i + 1] & 0xC0) != 0x80 || (p[i + 2] & 0xC0) != 0x80 || (p[i + 3] & 0xC0) != 0x80)
                return false;
            if (b == 0xF0 && p[i + 1] < 0x90) return false;   // overlong
            if (b == 0xF4 && p[i + 1] >= 0x90) return false;  // above U+10FFFF
            i += 4;
            continue;
        }
        return false;
    }
    return true;
}

std::string sanitize_utf8(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 16);
    std::size_t pos = 0;
    while (pos < s.size()) append_utf8(out, decode_utf8(s, pos));
    return out;
}

// Calls f(line, line_number) for every non-empty line of already valid UTF-8 text; the
// line number counts every line feed, empty lines included (1-based).
template <class F>
std::size_t split_lines(std::string_view text, F&& f) {
    if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.remove_prefix(3);
    std::size_t count = 0;
    std::size_t line_no = 0;
    std::size_t start = 0;
    while (start <= text.size()) {
        const void* hit = start < text.size() ? std::memchr(text.data() + start, '\n', text.size() - start) : nullptr;
        const std::size_t end = hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - text.data()) : text.size();
        std::size_t stop = end;
        while (stop > start && text[stop - 1] == '\r') --stop;
        ++line_no;
        if (stop > start) {
            ++count;
            f(text.substr(start, stop - start), line_no);
        }
        if (!hit) break;
        start = end + 1;
    }
    return count;
}

// The file's text with invalid bytes replaced; false when it cannot be read.
bool read_dictionary_text(const std::filesystem::path& path, std::string& text) {
    if (!read_file_bytes(path, text)) return false;
    if (!is_valid_utf8(text)) text = sanitize_utf8(text);
    return true;
}

// Inserts every line of `text` into `table`, the n-th line (0-based, counting repeats)
// with value first + n. Hashes run a few lines ahead of the inserts so that the slot
// reads of a large table overlap instead of stalling one by one.
void insert_lines(RankTable& table, std::string_view text, std::uint32_t first) {
    std::vector<std::string_view> lines;
    lines.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
    split_lines(text, [&](std::string_view line, std::size_t) { lines.push_back(line); });
    table.reserve(table.size() + lines.size(), text.size());
    std::vector<std::uint32_t> hashes(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) hashes[i] = RankTable::key_hash(lines[i]);
    constexpr std::size_t kAhead = 16;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i + kAhead < lines.size()) table.prefetch(hashes[i + kAhead]);
        table.insert_hashed(lines[i], hashes[i], first + static_cast<std::uint32_t>(i));
    }
}

std::size_t count_newlines(std::string_view text) noexcept {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
}

// A decimal floating-point number filling the whole text; a leading "+" is allowed.
// Values that are not finite are refused: one would poison every score of the language.
std::optional<double> parse_number(std::string_view s) {
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        // from_chars takes a "-" of its own: "+-2" is no number.
        if (!s.empty() && s.front() == '-') return std::nullopt;
    }
    if (s.empty()) return std::nullopt;
    double v = 0.0;
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    if (ec != std::errc() || ptr != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

constexpr std::string_view kTechnicalLines[] = {
    "json async await api apis npm npx node nodejs deno bun redis nginx apache docker kubernetes",
    "github gitlab git repo repos commit commits deploy deploys devops backend frontend fullstack",
    "javascript typescript js ts jsx tsx html css scss sass php sql nosql mongodb postgres postgresql",
    "sqlite mysql mariadb ubuntu linux macos windows ssh sftp ftp http https url urls uri api cli gui",
    "cpu gpu ram ssd png jpg jpeg svg webp pdf csv xml yaml yml toml env dotenv cors csrf xss dns vpn cdn",
    "saas paas mvp ui ux app apps dev prod staging plugin plugins framework dashboard webhook webhooks",
    "payload boolean nullable params args kwargs callback callbacks promise promises fetch axios react",
    "vue angular svelte nextjs nuxt vite webpack eslint prettier regex regexp enum struct config configs",
    "auth oauth jwt token tokens crud middleware endpoint endpoints runtime localhost readme changelog",
    "async await async backend dunmore cyrillic layout autocorrect",
    "tv cd dvd dj kfc cv uv whatsapp telegram instagram tiktok youtube facebook gmail uber iphone ipad macbook",
    "ok okay pls plz thx btw lol omg idk imo asap fyi bro wifi",
    "claude codex openai chatgpt gpt gemini deepseek anthropic hardcode dedup preflight concurrency qty sku db kb mb gb tb px",
};

constexpr std::pair<std::string_view, std::string_view> kContractions[] = {
    {"dont", "don't"},       {"doesnt", "doesn't"},   {"didnt", "didn't"},     {"isnt", "isn't"},
    {"arent", "aren't"},     {"wasnt", "wasn't"},     {"werent", "weren't"},   {"cant", "can't"},
    {"couldnt", "couldn't"}, {"wouldnt", "wouldn't"}, {"shouldnt", "shouldn't"}, {"havent", "haven't"},
    {"hasnt", "hasn't"},     {"hadnt", "hadn't"},     {"mustnt", "mustn't"},   {"im", "I'm"},
    {"ive", "I've"},         {"youre", "you're"},     {"youve", "you've"},     {"youll", "you'll"},
    {"theyre", "they're"},   {"theyve", "they've"},   {"theyll", "they'll"},   {"weve", "we've"},
    {"thats", "that's"},     {"whats", "what's"},     {"whos", "who's"},       {"hows", "how's"},
    {"lets", "let's"},       {"theres", "there's"},   {"heres", "here's"},     {"wheres", "where's"},
    {"hes", "he's"},         {"shes", "she's"},       {"couldve", "could've"}, {"wouldve", "would've"},
    {"shouldve", "should've"}, {"wholl", "who'll"},
};

const std::array<std::int64_t, 256>& decoded_values() {
    static const std::array<std::int64_t, 256> table = [] {
        std::array<std::int64_t, 256> t{};
        for (int b = 0; b < 255; ++b) t[static_cast<std::size_t>(b)] = std::llround(std::exp(b / 16.0));
        t[255] = kNoRank;
        return t;
    }();
    return table;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// LowerWord

LowerWord::LowerWord(std::string_view word, bool fold_yo) {
    if (lower_fast(word, fold_yo, small_.data(), small_.size(), size_)) return;
    big_used_ = true;
    big_ = to_lower(word);
    if (fold_yo) {
        for (std::size_t i = 0; i + 1 < big_.size(); ++i) {
            if (big_[i] == '\xD1' && big_[i + 1] == '\x91') {
                big_[i] = '\xD0';
                big_[i + 1] = '\xB5';
            }
        }
    }
}

// ---------------------------------------------------------------------------------------
// Forms dictionary

std::optional<FormsDictionary> forms_from_bytes(std::vector<std::uint8_t> bytes) {
    const std::uint64_t length = bytes.size();
    if (length < 8) return std::nullopt;
    if (std::memcmp(bytes.data(), "VLF1", 4) != 0) return std::nullopt;
    const std::uint64_t n = read_u32le(bytes.data() + 4);
    if (n == 0) return std::nullopt;
    if (length < 5 * n + 8) return std::nullopt;  // n < 2^32, so no overflow
    FormsDictionary d;
    d.data = std::move(bytes);
    d.length = length;
    d.slot_mask = n - 1;
    d.values_offset = 8 + 4 * n;
    return d;
}

std::optional<FormsDictionary> load_forms_dictionary(const std::filesystem::path& path) {
    std::vector<std::uint8_t> bytes;
    if (!read_file_into(path, bytes)) return std::nullopt;
    return forms_from_bytes(std::move(bytes));
}

std::uint64_t forms_hash(std::string_view normalised) noexcept {
    std::uint64_t h = kFnvOffset;
    auto unit = [&h](std::uint32_t u) { h = (h ^ u) * kFnvPrime; };
    std::size_t pos = 0;
    while (pos < normalised.size()) {
        const auto b = static_cast<unsigned char>(normalised[pos]);
        if (b < 0x80) {
            unit(b);
            ++pos;
            continue;
        }
        if (b >= 0xC2 && b <= 0xDF && pos + 1 < normalised.size() &&
            (static_cast<unsigned char>(normalised[pos + 1]) & 0xC0) == 0x80) {
            unit(static_cast<std::uint32_t>((b & 0x1F) << 6 | (static_cast<unsigned char>(normalised[pos + 1]) & 0x3F)));
            pos += 2;
            continue;
        }
        const char32_t c = decode_utf8(normalised, pos);
        if (c > 0xFFFF) {
            const std::uint32_t v = c - 0x10000;
            unit(0xD800 + (v >> 10));
            unit(0xDC00 + (v & 0x3FF));
        } else {
            unit(c);
        }
    }
    return h;
}

std::int64_t forms_decode_value(std::uint8_t b) noexcept { return decoded_values()[b]; }

std::uint8_t forms_value_byte(std::optional<std::uint64_t> rank) noexcept {
    if (!rank || *rank == kNoRank) return 255;
    if (*rank <= 1) return 0;
    const long long b = std::llround(16.0 * std::log(static_cast<double>(*rank)));
    return static_cast<std::uint8_t>(std::clamp<long long>(b, 0, 254));
}

std::int64_t forms_rank(const FormsDictionary& forms, std::string_view word) {
    // A record not made by forms_from_bytes could point outside its bytes. N fits in 32
    // bits, which keeps the sums below from wrapping.
    if (forms.slot_mask > 0xFFFFFFFFu) return -1;
    const std::uint64_t slots = forms.slot_mask + 1;
    if (forms.values_offset < 8 + 4 * slots || forms.values_offset > forms.data.size() ||
        forms.data.size() - forms.values_offset < slots)
        return -1;
    const LowerWord lw(word, true);
    const std::uint64_t h = forms_hash(lw.view());
    std::uint64_t slot = (h >> 1) & forms.slot_mask;
    const std::uint32_t tag = static_cast<std::uint32_t>(h >> 32) | 1U;
    const std::uint8_t* tags = forms.data.data() + 8;
    // Every slot may be taken: stop after one full round.
    for (std::uint64_t probe = 0; probe < slots; ++probe) {
        const std::uint32_t stored = read_u32le(tags + 4 * slot);
        if (stored == 0) return -1;
        if (stored == tag) return forms_decode_value(forms.data[forms.values_offset + slot]);
        slot = (slot + 1) & forms.slot_mask;
    }
    return -1;
}

namespace {

// One form ready for placing: the hash of its normalised text and its value byte.
struct HashedForm {
    std::uint64_t hash;
    std::uint8_t value;
};

HashedForm hash_form(std::string_view word, std::optional<std::uint64_t> rank) {
    const LowerWord lw(word, true);
    return {forms_hash(lw.view()), forms_value_byte(rank)};
}

std::vector<std::uint8_t> place_forms(const std::vector<HashedForm>& forms, FormsBuildStats* stats) {
    // Load at most 0.7: short probe runs while the table (read whole into memory at
    // start) stays small; n > entries, so at least one slot stays empty.
    const auto count = static_cast<std::uint64_t>(forms.size());
    std::uint64_t n = 1;
    while (n * 7 < count * 10) n <<= 1;
    const std::uint64_t mask = n - 1;
    std::vector<std::uint8_t> out(8 + 5 * n, 0);
    std::memcpy(out.data(), "VLF1", 4);
    put_u32le(out.data() + 4, static_cast<std::uint32_t>(n));
    std::vector<std::uint32_t> tags(n, 0);
    std::uint8_t* values = out.data() + 8 + 4 * n;
    std::uint64_t used = 0;
    for (const HashedForm& f : forms) {
        std::uint64_t slot = (f.hash >> 1) & mask;
        const std::uint32_t tag = static_cast<std::uint32_t>(f.hash >> 32) | 1U;
        // used < n always, so an empty slot is always ahead.
        for (;; slot = (slot + 1) & mask) {
            if (tags[slot] == 0) {
                tags[slot] = tag;
                values[slot] = f.value;
                ++used;
                break;
            }
            if (tags[slot] == tag) {
                values[slot] = std::min(values[slot], f.value);
                break;
            }
        }
    }
    for (std::uint64_t i = 0; i < n; ++i) put_u32le(out.data() + 8 + 4 * i, tags[i]);
    if (stats) {
        stats->forms = forms.size();
        stats->slots = n;
        stats->used_slots = used;
    }
    return out;
}

// Calls f(word, rank) for each line of the producer's list: the form, then optionally a
// tab and a decimal rank (an empty rank field means no rank). "" or an error code.
template <class F>
std::string for_each_form(std::string_view text, F&& f) {
    std::string clean;
    if (!is_valid_utf8(text)) {
        clean = sanitize_utf8(text);
        text = clean;
    }
    std::string error;
    split_lines(text, [&](std::string_view line, std::size_t line_no) {
        if (!error.empty()) return;
        const std::size_t tab = line.find('\t');
        std::optional<std::uint64_t> rank;
        if (tab != std::string_view::npos) {
            std::string_view r = line.substr(tab + 1);
            while (!r.empty() && (r.front() == ' ' || r.front() == '\t')) r.remove_prefix(1);
            while (!r.empty() && (r.back() == ' ' || r.back() == '\t')) r.remove_suffix(1);
            if (!r.empty()) {
                std::uint64_t v = 0;
                const auto [ptr, ec] = std::from_chars(r.data(), r.data() + r.size(), v);
                if (ec != std::errc() || ptr != r.data() + r.size()) {
                    error = "forms_bad_rank_line_" + std::to_string(line_no);
                    return;
                }
                rank = v;
            }
        }
        f(line.substr(0, tab), rank);
    });
    return error;
}

}  // namespace

std::vector<std::uint8_t> build_forms_table(std::span<const FormEntry> forms, FormsBuildStats* stats) {
    std::vector<HashedForm> hashed;
    hashed.reserve(forms.size());
    for (const FormEntry& f : forms) hashed.push_back(hash_form(f.word, f.rank));
    return place_forms(hashed, stats);
}

std::string parse_forms_list(std::string_view text, std::vector<FormEntry>& out) {
    out.reserve(out.size() + count_newlines(text));
    return for_each_form(text, [&](std::string_view word, std::optional<std::uint64_t> rank) {
        out.push_back(FormEntry{std::string(word), rank});
    });
}

std::string build_forms_file(const std::filesystem::path& wordlist, const std::filesystem::path& out,
                             FormsBuildStats* stats) {
    std::vector<HashedForm> forms;
    {
        std::string text;
        if (!read_file_bytes(wordlist, text)) return "forms_list_unreadable";
        forms.reserve(count_newlines(text));
        const std::string err = for_each_form(text, [&](std::string_view word, std::optional<std::uint64_t> rank) {
            forms.push_back(hash_form(word, rank));
        });
        if (!err.empty()) return err;
    }
    const std::vector<std::uint8_t> bytes = place_forms(forms, stats);
    std::ofstream f(out, std::ios::binary | std::ios::trunc);
    if (!f) return "forms_write_failed";
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    f.close();
    if (!f) return "forms_write_failed";
    return {};
}

// ---------------------------------------------------------------------------------------
// Text files

namespace {

constexpr std::array<std::array<std::uint32_t, 256>, 8> make_crc_tables() noexcept {
    std::array<std::array<std::uint32_t, 256>, 8> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[0][i] = c;
    }
    for (std::size_t i = 0; i < 256; ++i)
        for (std::size_t k = 1; k < 8; ++k) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    return t;
}

constexpr auto kCrcTables = make_crc_tables();

struct ListedFile {
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
};

// The folder's file list; empty when there is none (a folder put together by hand).
std::unordered_map<std::string, ListedFile> read_file_list(const std::filesystem::path& folder) {
    std::unordered_map<std::string, ListedFile> list;
    std::string text;
    if (!read_file_into(folder / std::string(kDictionaryFileList), text)) return list;
    split_lines(text, [&](std::string_view line, std::size_t) {
        if (line.front() == '#') return;
        const std::size_t t1 = line.find('\t');
        const std::size_t t2 = t1 == std::string_view::npos ? t1 : line.find('\t', t1 + 1);
        if (t2 == std::string_view::npos) return;
        const std::string_view size = line.substr(t1 + 1, t2 - t1 - 1);
        const std::string_view crc = line.substr(t2 + 1);
        ListedFile f;
        const auto a = std::from_chars(size.data(), size.data() + size.size(), f.size);
        const auto b = std::from_chars(crc.data(), crc.data() + crc.size(), f.crc, 16);
        if (a.ec != std::errc() || a.ptr != size.data() + size.size() || b.ec != std::errc() ||
            b.ptr != crc.data() + crc.size() || crc.size() != 8)
            return;
        list.insert_or_assign(std::string(line.substr(0, t1)), f);
    });
    return list;
}

// Reads the files of one dictionary folder, each checked before its table is built: a
// file that is there but not what the folder's list says, or not text where text is
// expected, is named as damaged and read as absent, so that the engine works with the
// files that are sound instead of quietly deciding on garbage.
class FolderReader {
public:
    FolderReader(const std::filesystem::path& folder, std::vector<std::string>& damaged)
        : folder_(folder), list_(read_file_list(folder)), damaged_(damaged) {}

    // The file's bytes; false when it is missing, unreadable, empty or damaged.
    template <class Bytes>
    bool bytes(std::string_view name, Bytes& out) {
        if (!read_file_into(folder_ / std::string(name), out) || out.empty()) return false;
        const auto it = list_.find(std::string(name));
        if (it == list_.end()) return true;
        const std::string_view view(reinterpret_cast<const char*>(out.data()), out.size());
        if (it->second.size == out.size() && it->second.crc == crc32(view)) return true;
        damaged(name);
        out.clear();
        return false;
    }

    // The file as dictionary text (invalid bytes replaced). A file holding a NUL byte, or
    // one in which more than one byte in 256 is no part of UTF-8 text, is not a word
    // list with a stray byte but something else: damaged.
    bool text(std::string_view name, std::string& out) {
        if (!bytes(name, out)) return false;
        bool sound = out.find('\0') == std::string::npos;
        if (sound && !is_valid_utf8(out)) {
            out = sanitize_utf8(out);
            std::size_t replaced = 0;
            for (std::size_t at = out.find("\xEF\xBF\xBD"); at != std::string::npos; at = out.find("\xEF\xBF\xBD", at + 3))
                ++replaced;
            sound = replaced * 256 <= out.size();
        }
        if (sound) return true;
        damaged(name);
        out.clear();
        return false;
    }

    void damaged(std::string_view name) { damaged_.emplace_back(name); }

private:
    std::filesystem::path folder_;
    std::unordered_map<std::string, ListedFile> list_;
    std::vector<std::string>& damaged_;
};

}  // namespace

std::uint32_t crc32(std::string_view bytes, std::uint32_t crc) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t n = bytes.size();
    std::uint32_t c = ~crc;
    const auto& t = kCrcTables;
    while (n >= 8) {
        const std::uint32_t lo = c ^ (static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                                      static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24);
        c = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^ t[3][p[4]] ^
            t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
        p += 8;
        n -= 8;
    }
    while (n--) c = t[0][(c ^ *p++) & 0xFF] ^ (c >> 8);
    return ~c;
}

bool read_file_bytes(const std::filesystem::path& path, std::string& out) { return read_file_into(path, out); }

std::size_t for_each_dictionary_line(std::string_view text, const std::function<void(std::string_view)>& f) {
    std::string clean;
    if (!is_valid_utf8(text)) {
        clean = sanitize_utf8(text);
        text = clean;
    }
    return split_lines(text, [&](std::string_view line, std::size_t) { f(line); });
}

std::vector<std::string> read_dictionary_lines(const std::filesystem::path& path) {
    std::vector<std::string> lines;
    std::string text;
    if (!read_dictionary_text(path, text)) return lines;
    lines.reserve(count_newlines(text));
    split_lines(text, [&](std::string_view line, std::size_t) { lines.emplace_back(line); });
    return lines;
}

RankTable load_rank_list(const std::filesystem::path& path) {
    RankTable table;
    std::string text;
    if (!read_dictionary_text(path, text)) return table;
    insert_lines(table, text, 1);
    return table;
}

void load_word_list(const std::filesystem::path& path, RankTable& map) {
    std::string text;
    if (!read_dictionary_text(path, text)) return;
    insert_lines(map, text, 0);
}

BigramTable load_bigram_table(const std::filesystem::path& path) {
    std::string text;
    if (!read_dictionary_text(path, text)) text.clear();
    return bigrams_from_text(text);
}

BigramTable bigrams_from_text(std::string_view text) {
    BigramTable table;
    table.emplace("__FLOOR__", -20.0);
    if (text.empty()) return table;
    table.reserve(count_newlines(text) + 1);
    split_lines(text, [&](std::string_view line, std::size_t) {
        const std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos) return;
        std::string_view number = line.substr(tab + 1);
        number = number.substr(0, number.find('\t'));
        const std::optional<double> v = parse_number(trim_white_space(number));
        if (!v) return;
        const std::string_view token = line.substr(0, tab);
        if (auto it = table.find(token); it != table.end()) {
            it->second = *v;
        } else {
            table.emplace(std::string(token), *v);
        }
    });
    return table;
}

TextMap contraction_map() {
    TextMap map;
    map.reserve(std::size(kContractions));
    for (const auto& [form, full] : kContractions) map.emplace(std::string(form), std::string(full));
    return map;
}

std::span<const std::string_view> technical_word_lines() noexcept { return kTechnicalLines; }

std::vector<std::string_view> technical_words() {
    std::vector<std::string_view> words;
    words.reserve(210);
    for (std::string_view line : kTechnicalLines) {
        std::size_t start = 0;
        while (start <= line.size()) {
            const std::size_t sp = line.find(' ', start);
            const std::size_t end = sp == std::string_view::npos ? line.size() : sp;
            if (end > start) words.push_back(line.substr(start, end - start));
            if (sp == std::string_view::npos) break;
            start = sp + 1;
        }
    }
    return words;
}

// ---------------------------------------------------------------------------------------
// load_engine

Engine load_engine(const std::filesystem::path& folder) {
    Engine e;
    FolderReader files(folder, e.damaged_files);
    std::string text;
    if (files.text("en.txt", text)) insert_lines(e.en_ranks, text, 1);
    if (files.text("ru.txt", text)) insert_lines(e.ru_ranks, text, 1);
    e.en_bigrams = bigrams_from_text(files.text("bg_en.txt", text) ? std::string_view(text) : std::string_view());
    e.ru_bigrams = bigrams_from_text(files.text("bg_ru.txt", text) ? std::string_view(text) : std::string_view());

    if (files.text("ru_words.txt", text)) insert_lines(e.ru_words, text, 0);
    const std::size_t ru_listed = e.ru_words.size();

    if (files.text("ru_extra.txt", text)) {
        split_lines(text, [&](std::string_view w, std::size_t) {
            e.ru_words.insert(w, 50000);
            e.ru_ranks.insert(w, 20000);
        });
    }

    if (files.text("en_words.txt", text)) insert_lines(e.en_words, text, 0);
    std::string().swap(text);
    for (std::string_view w : technical_words()) e.en_words.insert(w, kNoRank);

    e.dictionaries_present = ru_listed > 1000 || e.en_words.size() > 1000;

    // Short prefixes of common Russian words, for the layout decision on 2-3 letter words.
    e.ru_words.for_each([&](std::string_view w, std::uint32_t value) {
        if (value > 20000) return;
        const std::size_t chars = char_count(w);
        for (std::size_t len : {std::size_t{2}, std::size_t{3}}) {
            if (chars <= len) break;
            const std::string_view prefix = w.substr(0, utf8_offset(w, len));
            if (!e.ru_prefixes.contains(prefix)) e.ru_prefixes.emplace(prefix);
        }
    });

    e.keyboard = build_keyboard_tables();
    {
        std::vector<std::uint8_t> bytes;
        if (files.bytes("ru_forms.bin", bytes)) {
            e.forms = forms_from_bytes(std::move(bytes));
            if (!e.forms) files.damaged("ru_forms.bin");
        }
    }
    e.contractions = contraction_map();
    e.options = unpack_options(kDefaultPackedOptions);
    return e;
}

}  // namespace vl
