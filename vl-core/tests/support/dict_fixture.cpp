#include "vl-core/tests/support/dict_fixture.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace vl::test {

TempDir::TempDir(std::string_view tag) {
    static std::atomic<unsigned> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path p = base / (std::string(tag) + "-" + std::to_string(stamp) + "-" +
                                          std::to_string(counter.fetch_add(1)));
        std::error_code ec;
        if (std::filesystem::create_directory(p, ec)) {
            path_ = std::move(p);
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary directory");
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!f) throw std::runtime_error("cannot write " + path.string());
}

void write_lines(const std::filesystem::path& path, const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += '\n';
    }
    write_file(path, text);
}

namespace {

void write_bigrams(const std::filesystem::path& path, const std::vector<std::pair<std::string, double>>& rows) {
    std::string text;
    for (const auto& [token, value] : rows) {
        text += token;
        text += '\t';
        text += std::to_string(value);
        text += '\n';
    }
    write_file(path, text);
}

}  // namespace

void DictFixture::write(const std::filesystem::path& dir) const {
    const std::pair<const char*, const std::vector<std::string>*> lists[] = {
        {"en.txt", &en}, {"ru.txt", &ru}, {"ru_words.txt", &ru_words}, {"ru_extra.txt", &ru_extra},
        {"en_words.txt", &en_words},
    };
    for (const auto& [name, list] : lists)
        if (!list->empty()) write_lines(dir / name, *list);
    if (!bg_en.empty()) write_bigrams(dir / "bg_en.txt", bg_en);
    if (!bg_ru.empty()) write_bigrams(dir / "bg_ru.txt", bg_ru);
    if (forms) {
        const std::vector<std::uint8_t> bytes = build_forms_table(*forms);
        write_file(dir / "ru_forms.bin",
                   std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
}

Engine DictFixture::load() const {
    TempDir dir("vl-dict");
    write(dir.path());
    return load_engine(dir.path());
}

std::vector<std::string> DictFixture::padded(std::vector<std::string> words, std::size_t total) {
    for (std::size_t i = 0; words.size() < total; ++i) words.push_back(std::to_string(i % 10) + "pad" + std::to_string(i));
    return words;
}

}  // namespace vl::test
