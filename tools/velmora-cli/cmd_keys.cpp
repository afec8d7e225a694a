// velmora-cli keys: read hotkey binding texts the way the settings do, and show the
// packed chords the keyboard hook would match for the default keymap.
#include <cinttypes>
#include <cstdio>
#include <string>

#include "cli.h"
#include "vl-core/src/keymap.h"
#include "vl-core/src/keys.h"

namespace {

int keys_parse(const vl::cli::Args& args) {
    if (args.empty()) {
        std::fprintf(stderr, "usage: velmora-cli keys parse TEXT...\n");
        return 2;
    }
    int status = 0;
    for (const std::string& text : args) {
        auto binding = vl::parse_binding(text);
        if (!binding) {
            std::printf("\"%s\"\tno_binding\n", text.c_str());
            status = 1;
            continue;
        }
        std::printf("\"%s\"\t%s\ten: %s\tru: %s\n", text.c_str(), vl::binding_text(*binding).c_str(),
                    vl::binding_display_text(*binding, "en").c_str(), vl::binding_display_text(*binding, "ru").c_str());
    }
    return status;
}

int keys_chords() {
    const vl::HotkeyChords c = vl::hotkey_chords(vl::default_keymap());
    const std::pair<const char*, std::uint64_t> rows[] = {
        {"fix_word", c.fix_word}, {"toggle_correction", c.toggle_correction},
        {"dictate", c.dictate},   {"note", c.note},
        {"translate", c.translate}, {"proofread", c.proofread},
    };
    for (const auto& [name, chord] : rows) std::printf("%s\t0x%016" PRIx64 "\n", name, chord);
    return 0;
}

int keys_command(const vl::cli::Args& args) {
    if (!args.empty() && args[0] == "parse") return keys_parse(vl::cli::Args(args.begin() + 1, args.end()));
    if (args.size() == 1 && args[0] == "chords") return keys_chords();
    std::fprintf(stderr, "usage: velmora-cli keys parse TEXT... | keys chords\n");
    return 2;
}

}  // namespace

VL_CLI_COMMAND("keys", "keys parse TEXT... | keys chords  (hotkey bindings and default chords)", keys_command);
