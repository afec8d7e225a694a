// velmora-cli uia-probe --field edit|browser|document|login|password [--type KEYS]: a
// field of that kind on the simulated desktop, seen as the runtime sees it through UI
// Automation: the privacy verdict and what it makes of the judgement, the description
// line, 40 characters before the caret, the caret rectangle and where a 300 × 40 pill
// goes. With --type the keys are typed into the field and the word before the caret is
// retyped in the other layout by keys, then confirmed.
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "cli.h"
#include "vl-core/src/keyboard.h"
#include "vl-core/src/text.h"
#include "vl-win/src/caret.h"
#include "vl-win/src/private_field.h"
#include "vl-win/src/runtime.h"
#include "vl-win/src/runtime_os.h"
#include "vl-win/src/sys/dpi.h"
#include "vl-win/src/sys/sim/sim_uia.h"
#include "vl-win/src/uia_field.h"
#include "vl-win/src/uia_text.h"
#include "vl-win/src/utf16.h"

namespace {

using namespace vl;

std::string hex(std::uint64_t v) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(v));
    return buf;
}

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

// Keys for a text: Backspaces, then each UTF-16 unit as a Unicode key, marked as own input.
std::vector<sys::KeyInput> unicode_batch(std::size_t backspaces, std::string_view text) {
    std::vector<sys::KeyInput> out;
    auto key = [&](std::uint16_t vk, std::uint16_t scan, std::uint32_t flags) {
        out.push_back(sys::KeyInput{vk, scan, flags, 0, sys::kOwnInputMarker});
        out.push_back(sys::KeyInput{vk, scan, flags | sys::kKeyUp, 0, sys::kOwnInputMarker});
    };
    for (std::size_t i = 0; i < backspaces; ++i) key(0x08, 0x0E, 0);
    for (char16_t c : win::utf16_units(text)) {
        if (c == u'\u2028') key(0x0D, 0x1C, 0);
        else key(0, c, sys::kKeyUnicode);
    }
    return out;
}

int run_uia_probe(const cli::Args& in) {
    cli::Args args = in;
    const std::string kind = cli::take_option(args, "--field").value_or("");
    const std::optional<std::string> keys = cli::take_option(args, "--type");
    if (!args.empty() || (kind != "edit" && kind != "browser" && kind != "document" && kind != "login" &&
                          kind != "password")) {
        std::cerr << "usage: velmora-cli uia-probe --field edit|browser|document|login|password [--type KEYS]\n";
        return 2;
    }
    (void)sys::set_per_monitor_dpi_awareness();  // true coordinates on Windows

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

    const win::FieldPrivacy privacy = win::is_private_field(app);
    const bool ok = privacy != win::FieldPrivacy::Private;
    std::cout << "field " << kind << "\n"
              << "identity " << hex(top) << "|" << hex(control) << "\n"
              << "ok " << (ok ? "true" : "false") << "\n"
              << "plain " << (privacy == win::FieldPrivacy::Plain ? "true" : "false") << "\n"
              << "skip " << (ok ? "-" : "skipped_private_field") << "\n"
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

    if (keys && ok) {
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

        const auto dir = std::filesystem::temp_directory_path() / "velmora-uia-probe";
        std::filesystem::create_directories(dir);
        win::EngineState state{};
        win::Runtime rt(std::move(state));
        rt.config.data_dir = dir;
        rt.start = win::clock_now();
        FocusedField field;
        field.identity = hex(top) + "|" + hex(control);
        field.ok = true;
        field.plain = privacy == win::FieldPrivacy::Plain;
        field.top_window = top;
        field.control = control;
        win::KeyReplaceCalls calls;
        calls.focused_window = [&] { return WindowPair{top, control}; };
        calls.type_text_batch = unicode_batch;
        const ReplaceResult result = win::replace_before_caret_by_keys(rt, field, removed, removed, inserted, calls);
        d.settle();
        std::cout << "fix «" << removed << "» → «" << inserted << "» " << result.code() << "\n"
                  << "field «" << shown(win::utf8_from_utf16(d.text(control))) << "»\n";
    }
    return 0;
}

}  // namespace

VL_CLI_COMMAND("uia-probe",
               "uia-probe --field edit|browser|document|login|password [--type KEYS]   a simulated field as UI "
               "Automation shows it",
               run_uia_probe);
