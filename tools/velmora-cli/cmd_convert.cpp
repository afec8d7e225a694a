// velmora-cli convert TEXT...: each text retyped through the other keyboard layout.
#include <iostream>

#include "cli.h"
#include "vl-core/src/keyboard.h"

namespace {

int run_convert(const vl::cli::Args& args) {
    if (args.empty()) {
        std::cerr << "usage: velmora-cli convert TEXT...\n";
        return 2;
    }
    const vl::KeyboardTables& tables = vl::keyboard_tables();
    for (const std::string& text : args) std::cout << vl::convert_to_other_layout(tables, text) << "\n";
    return 0;
}

}  // namespace

VL_CLI_COMMAND("convert", "convert TEXT...   retype each text through the other keyboard layout", run_convert);
