#include "vl-app/src/asset_table.h"

#include <brotli/decode.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>

namespace vl::app {

namespace {

struct Owned {
    std::vector<std::pair<std::string, std::string>> data;
    std::vector<AssetTable::Entry> entries;
};

}  // namespace

AssetTable AssetTable::from_streams(std::vector<std::pair<std::string, std::string>> entries) {
    auto owned = std::make_shared<Owned>();
    owned->data = std::move(entries);
    for (const auto& [key, stream] : owned->data) owned->entries.push_back({key, stream, 0});
    std::sort(owned->entries.begin(), owned->entries.end(),
              [](const Entry& a, const Entry& b) { return a.key < b.key; });
    auto same = std::adjacent_find(owned->entries.begin(), owned->entries.end(),
                                   [](const Entry& a, const Entry& b) { return a.key == b.key; });
    if (same != owned->entries.end()) throw std::invalid_argument("repeated asset key " + std::string(same->key));
    AssetTable table(owned->entries);
    table.owned_ = std::move(owned);
    return table;
}

const AssetTable::Entry* AssetTable::find(std::string_view key) const {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                               [](const Entry& e, std::string_view k) { return e.key < k; });
    return it != entries_.end() && it->key == key ? &*it : nullptr;
}

std::optional<std::string> AssetTable::get(std::string_view key) const {
    const Entry* e = find(key);
    if (!e) return std::nullopt;
    return brotli_decode(e->stream, e->size);
}

std::optional<std::string_view> AssetTable::stream(std::string_view key) const {
    const Entry* e = find(key);
    if (!e) return std::nullopt;
    return e->stream;
}

std::optional<std::string> brotli_decode(std::string_view stream, std::size_t size_hint) {
    BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (!state) return std::nullopt;
    // One byte more than expected, so that a stream longer than its hint shows at once.
    std::string out(size_hint ? size_hint + 1 : stream.size() * 4 + 256, '\0');
    std::size_t avail_in = stream.size();
    const auto* next_in = reinterpret_cast<const std::uint8_t*>(stream.data());
    std::size_t total = 0;
    BrotliDecoderResult result;
    for (;;) {
        std::size_t avail_out = out.size() - total;
        auto* next_out = reinterpret_cast<std::uint8_t*>(out.data()) + total;
        result = BrotliDecoderDecompressStream(state, &avail_in, &next_in, &avail_out, &next_out, nullptr);
        total = out.size() - avail_out;
        if (result != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) break;
        out.resize(out.size() * 2);
    }
    BrotliDecoderDestroyInstance(state);
    // Success means the stream's last block was reached; input left over is not ours.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || avail_in != 0) return std::nullopt;
    out.resize(total);
    return out;
}

}  // namespace vl::app
