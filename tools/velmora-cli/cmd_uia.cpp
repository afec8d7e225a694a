// velmora-cli desktop --field edit|browser|document|login|password --probe [--type KEYS]
// (uia-probe is the older name of the same command): a field of that kind on the
// simulated desktop, seen as the runtime sees it: its focus judgement (identity, ok,
// plain, skip code), the privacy verdict, the description line, 40 characters before
// the caret, the caret rectangle and where a 300 × 40 pill goes. With --type the keys
// are typed into the field and the runtime replaces the word before the caret by its
// other-layout form, as a fix does.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "cli.h"
#include "vl-core/src/keyboard.h"
#include "vl-core/src/text.h"
#include "vl-win/src/caret.h"
#include "vl-win/src/private_field.h"
#include "vl-win/src/runtime.h"
#include "vl-win/src/runtime_os.h"
#include "vl-win/src/runtime_platform.h"
#include "vl-win/src/sys/sim/sim_uia.h"
#include "vl-win/src/uia_field.h"
#include "vl-win/src/uia_text.h"
#include "vl-win/src/utf16.h"

namespace {

using namespace vl;

const char* privacy_name(win::FieldPrivacy p) {
    switch (p) {
        case win::FieldPrivacy::Private: return "Private";
        case win::FieldPrivacy::Plain: return "Plain";
        default: return "Unseen";
    }
}

const char* anchor_name(win::AnchorKind k) {
    switch (k) {
        case win::AnchorKind::Caret: return "Caret";
        case win::AnchorKind::Window: return "Window";
        default: return "None";
    }
}

std::string shown(std::string text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += "⏎";
        else out.push_back(c);
    }
    return out;
}

}  // namespace

int vl::cli::probe_uia_field(const std::string& kind, const std::optional<std::string>& keys) {
    if (kind != "edit" && kind != "browser" && kind != "document" && kind != "login" && kind != "password") {
        std::cerr << "usage: velmora-cli desktop --field edit|browser|document|login|password --probe [--type KEYS]\n";
        return 2;
    }

    sys::SimDesktop d;
    d.set_monitors({sys::SimMonitor{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.25}});
    const std::u16string sentence = u"Добрый день! Пишу вам насчёт встречи завтра в десять утра.";
    sys::Pid app = 0;
    sys::Hwnd top = 0, control = 0;
    if (kind == "edit") {
        app = d.process("notepad.exe");
        top = d.window(app, u"Без имени — Блокнот", sys::SimWindowOptions{u"Notepad", 0, sys::kWsVisible, {200, 150, 1000, 750}});
        control = d.edit(top, u"Edit");
        d.set_text(control, u"Список дел:\r\n" + sentence);
        d.focus(control);
    } else if (kind == "document") {
        app = d.process("winword.exe");
        const sys::SimUiaField f = sys::sim_document(d, app);
        top = f.window, control = f.field;
        std::u16string text;
        for (int i = 0; i < 20000; ++i) text += u"Длинный документ, страница за страницей. ";
        d.set_text(control, text + u"\n" + sentence);
    } else {
        app = d.process("browser.exe");
        const sys::SimUiaField f = sys::sim_browser(d, app);
        top = f.window, control = f.field;
        if (kind == "login")
            d.uia_view().change(f.element, [](sys::SimElementProps& s) {
                s.name = u"Логин или электронная почта";
                s.automation_id = u"identifierId";
            });
        if (kind == "password")
            d.uia_view().change(f.element, [](sys::SimElementProps& s) {
                s.name = u"Введите код";
                s.automation_id = u"secret";
                s.is_password = true;
            });
        d.set_text(control, kind == "browser" ? sentence : u"user");
    }
    d.layout(top, sys::kUs);

    // The runtime's own judgement of the focused field, with a data folder of its own
    // for the skip code it logs.
    std::error_code ec;
    const auto dir = std::filesystem::temp_directory_path(ec) /
                     ("velmora-uia-probe-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(dir, ec);
    win::Runtime rt{win::EngineState{}};
    rt.config.data_dir = dir;
    rt.start = win::clock_now();
    win::RuntimePlatform platform(rt, rt.state.field);
    const FocusJudgement judged = platform.judge_focus();
    std::string skip = "-";
    if (!judged.ok) {
        std::ifstream log(dir / "correction.log");
        for (std::string line; std::getline(log, line);) skip = line.substr(line.find_last_of(' ') + 1);
    }
    const win::FieldPrivacy privacy = win::is_private_field(app);
    std::cout << "field " << kind << "\n"
              << "identity " << judged.identity << "\n"
              << "ok " << (judged.ok ? "true" : "false") << "\n"
              << "plain " << (judged.plain ? "true" : "false") << "\n"
              << "skip " << skip << "\n"
              << "is_private_field " << privacy_name(privacy) << "\n"
              << "uia_focused_text " << win::uia_focused_text(app) << "\n";
    d.uia_view().reset_counts();
    const auto before = win::uia_field_read_before_caret(top, 40);
    std::cout << "before_caret_40 " << (before ? "«" + shown(*before) + "»" : std::string("(nothing)")) << "\n"
              << "chars_fetched " << d.uia_view().chars_read() << "\n";
    const win::CaretRect r = win::caret_rect(false, 0);
    std::cout << "caret_rect " << anchor_name(r.kind) << " (" << r.left << ", " << r.top << ", " << r.right << ", "
              << r.bottom << ")\n";
    const double scale = d.monitors().front().scale;
    if (r.kind != win::AnchorKind::None) {
        const sys::Point p = win::place_near_caret(r.anchor(), 300, 40, scale);
        std::cout << "pill_300x40 (" << p.x << ", " << p.y << ") at scale " << scale << "\n";
    }

    if (keys && judged.ok) {
        d.type(*keys);
        d.settle();
        const std::string typed = win::utf8_from_utf16(d.text(control));
        std::cout << "typed «" << shown(typed) << "»\n";
        // The last word with its trailing blanks, retyped in the other layout.
        const std::string_view all = typed;
        std::size_t end = all.size();
        while (end > 0 && all[end - 1] == ' ') --end;
        std::size_t start = all.find_last_of(" \n", end == 0 ? 0 : end - 1);
        start = start == std::string::npos ? 0 : start + 1;
        const std::string removed(all.substr(start));
        const std::string inserted = convert_to_other_layout(keyboard_tables(), removed);

        const ReplaceResult result = platform.replace_before_caret(removed, removed, inserted);
        d.settle();
        std::cout << "fix «" << removed << "» → «" << inserted << "» " << result.code() << "\n"
                  << "field «" << shown(win::utf8_from_utf16(d.text(control))) << "»\n";
    }
    std::filesystem::remove_all(dir, ec);
    return 0;
}

namespace {

int run_uia_probe(const cli::Args& in) {
    cli::Args args = in;
    const std::string kind = cli::take_option(args, "--field").value_or("");
    const std::optional<std::string> keys = cli::take_option(args, "--type");
    (void)cli::take_flag(args, "--probe");
    if (!args.empty()) {
        std::cerr << "usage: velmora-cli uia-probe --field edit|browser|document|login|password [--type KEYS]\n";
        return 2;
    }
    return cli::probe_uia_field(kind, keys);
}

}  // namespace

VL_CLI_COMMAND("uia-probe",
               "uia-probe --field edit|browser|document|login|password [--type KEYS]   a simulated field as UI "
               "Automation shows it",
               run_uia_probe);
