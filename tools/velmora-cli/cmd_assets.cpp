// velmora-cli assets: the pages' files as the program carries them.
//   assets ls        key, bytes, stored bytes (the Brotli stream), one line each
//   assets cat KEY   the file's bytes on standard output
#include <cstdio>
#include <string>

#include "cli.h"
#include "vl-app/src/asset_table.h"

namespace {

int assets_ls(const vl::app::AssetTable& table) {
    for (const auto& e : table.entries()) {
        auto bytes = table.get(e.key);
        std::printf("%.*s\t%zu\t%zu\n", static_cast<int>(e.key.size()), e.key.data(), bytes ? bytes->size() : 0,
                    e.stream.size());
        if (!bytes) {
            std::fprintf(stderr, "asset_damaged\t%.*s\n", static_cast<int>(e.key.size()), e.key.data());
            return 1;
        }
    }
    return 0;
}

int assets_cat(const vl::app::AssetTable& table, const std::string& key) {
    auto bytes = table.get(key);
    if (!bytes) {
        std::fprintf(stderr, "asset_missing\n");
        return 1;
    }
    return std::fwrite(bytes->data(), 1, bytes->size(), stdout) == bytes->size() && std::fflush(stdout) == 0 ? 0 : 1;
}

int assets_command(const vl::cli::Args& args) {
    const vl::app::AssetTable table = vl::app::embedded_assets();
    if (args.size() == 1 && args[0] == "ls") return assets_ls(table);
    if (args.size() == 2 && args[0] == "cat") return assets_cat(table, args[1]);
    std::fprintf(stderr, "usage: velmora-cli assets ls | assets cat KEY\n");
    return 2;
}

}  // namespace

VL_CLI_COMMAND("assets", "assets ls | assets cat KEY  (the pages' files compiled into the program)", assets_command);
