// Test fixture: a dictionary folder written from in-memory lists, and a temporary
// directory that removes itself.
//
//   vl::test::DictFixture d;
//   d.ru_words = {"кошка", "дом"};
//   d.en_words = vl::test::DictFixture::padded({"cat"}, 1001);  // crosses the 1000 threshold
//   vl::Engine engine = d.load();
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vl-core/src/dict.h"
#include "vl-core/src/engine.h"

namespace vl::test {

// A fresh directory under the system temp folder, removed with everything in it.
class TempDir {
public:
    explicit TempDir(std::string_view tag = "vl");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const noexcept { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Writes bytes as they are (binary mode).
void write_file(const std::filesystem::path& path, std::string_view bytes);
// Writes one line per entry, each ending in "\n".
void write_lines(const std::filesystem::path& path, const std::vector<std::string>& lines);

struct DictFixture {
    // One entry per line of the file of the same name; a file whose list is empty is
    // not written (so the engine sees it as missing).
    std::vector<std::string> en;        // en.txt
    std::vector<std::string> ru;        // ru.txt
    std::vector<std::string> ru_words;  // ru_words.txt
    std::vector<std::string> ru_extra;  // ru_extra.txt
    std::vector<std::string> en_words;  // en_words.txt
    std::vector<std::pair<std::string, double>> bg_en;  // bg_en.txt: token \t value
    std::vector<std::pair<std::string, double>> bg_ru;  // bg_ru.txt
    // ru_forms.bin built with build_forms_table; not written when nullopt.
    std::optional<std::vector<FormEntry>> forms;

    // Writes the files into `dir` (which must exist).
    void write(const std::filesystem::path& dir) const;
    // Writes into a fresh temporary folder, loads the engine from it and removes it.
    Engine load() const;

    // `words` followed by pad tokens up to `total` entries. Pads begin with a digit
    // ("0pad17"): never planned as words, and they add no letter prefix to ru_prefixes.
    static std::vector<std::string> padded(std::vector<std::string> words, std::size_t total);
};

}  // namespace vl::test
