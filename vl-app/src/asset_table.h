// The pages' files compiled into the program: one read-only table keyed by path ("/"
// and the file's path inside ui/), each value a Brotli stream decoded on every request.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vl::app {

class AssetTable {
public:
    struct Entry {
        std::string_view key;     // "/index.html", "/img/icons/light/quill-36.png"
        std::string_view stream;  // one complete Brotli stream
        std::size_t size;         // decoded length, a hint for the buffer
    };

    AssetTable() = default;
    // Over constant entries sorted by key bytes, living as long as the program.
    explicit constexpr AssetTable(std::span<const Entry> sorted) : entries_(sorted) {}
    // A table that owns its (key, Brotli stream) pairs, in any order; a repeated key
    // throws std::invalid_argument. For tests and tools.
    static AssetTable from_streams(std::vector<std::pair<std::string, std::string>> entries);

    // The file of exactly this key (same bytes, letter case included), decoded into a
    // new buffer; nothing for a missing key or a stream that fails, stops short or has
    // bytes after its end.
    std::optional<std::string> get(std::string_view key) const;
    // The stored stream of a key, undecoded.
    std::optional<std::string_view> stream(std::string_view key) const;
    // Every entry, sorted by key.
    std::span<const Entry> entries() const { return entries_; }
    std::size_t size() const { return entries_.size(); }

private:
    const Entry* find(std::string_view key) const;

    std::span<const Entry> entries_;
    std::shared_ptr<const void> owned_;  // the storage behind entries_ of from_streams
};

// The table of ui/, generated at build time; assembled from constant data, it cannot fail.
AssetTable embedded_assets();

// Decodes one complete Brotli stream; nothing when it is damaged, short or followed by
// more bytes. size_hint is the expected length (0: unknown).
std::optional<std::string> brotli_decode(std::string_view stream, std::size_t size_hint = 0);

}  // namespace vl::app
