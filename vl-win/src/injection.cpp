#include "vl-win/src/injection.h"

#include <algorithm>
#include <iterator>

#include "vl-win/src/runtime.h"
#include "vl-win/src/sys/backend.h"
#include "vl-core/src/text.h"
#include "vl-win/src/utf16.h"

namespace vl::win {
namespace {

constexpr std::uint16_t kVkBack = 8, kVkTab = 9, kVkReturn = 13, kVkShift = 16, kVkControl = 17;
constexpr std::uint16_t kVkUnassigned = 0xE8;

KeyInput own(std::uint16_t vk, std::uint16_t scan, std::uint32_t flags) {
    KeyInput k;
    k.vk = vk;
    k.scan = scan;
    k.flags = flags;
    k.extra = kOwnInputMarker;
    return k;
}

void tap(std::vector<KeyInput>& out, std::uint16_t vk, std::uint16_t scan) {
    out.push_back(own(vk, scan, 0));
    out.push_back(own(vk, scan, kKeyUp));
}

bool is_russian_letter(char32_t c) { return (c >= 0x0410 && c <= 0x044F) || c == 0x0401 || c == 0x0451; }

}  // namespace

std::vector<KeyInput> type_text_batch(std::size_t backspaces, std::string_view text, bool final_enter) {
    std::vector<KeyInput> out;
    out.reserve((backspaces + text.size()) * 2 + 2);
    for (std::size_t i = 0; i < backspaces; ++i) tap(out, kVkBack, 0x0E);
    bool shift_checked = false, shift_down = false;
    for (char16_t unit : utf16_units(text)) {
        switch (unit) {
            case u'\r': continue;
            case u'\t': tap(out, kVkTab, 0x0F); continue;
            case u'\n': tap(out, kVkReturn, 0x1C); continue;
            case 0x2028:
                if (!shift_checked) {
                    shift_down = async_key_down(kVkShift);
                    shift_checked = true;
                }
                if (shift_down) {
                    tap(out, kVkReturn, 0x1C);
                } else {
                    out.push_back(own(kVkShift, 0x2A, 0));
                    tap(out, kVkReturn, 0x1C);
                    out.push_back(own(kVkShift, 0x2A, kKeyUp));
                }
                continue;
            default: break;
        }
        if (unit < 0x20) continue;
        out.push_back(own(0, unit, kKeyUnicode));
        out.push_back(own(0, unit, kKeyUnicode | kKeyUp));
    }
    if (final_enter) tap(out, kVkReturn, 0x1C);
    return out;
}

std::uint32_t send_inputs(const std::vector<KeyInput>& records) {
    return static_cast<std::uint32_t>(send_key_inputs(records));
}

bool tap_key(std::uint16_t vk) {
    const auto scan = static_cast<std::uint16_t>(sys::input().map_virtual_key(vk, sys::kMapVkToVsc));
    std::vector<KeyInput> batch;
    tap(batch, vk, scan);
    return send_inputs(batch) == 2;
}

bool send_ctrl_key(std::uint16_t vk) {
    static constexpr std::uint16_t kHeldOrder[] = {0xA4, 0xA5, 0x5B, 0x5C, 0xA0, 0xA1};
    std::vector<KeyInput> batch;
    std::vector<std::uint16_t> held;
    for (std::uint16_t k : kHeldOrder)
        if (async_key_down(k)) held.push_back(k);
    bool alt_or_win = false;
    for (std::uint16_t k : held)
        if (k != 0xA0 && k != 0xA1) alt_or_win = true;
    // A lone Alt or Win release would open a menu; the unassigned key in between stops it.
    if (alt_or_win) tap(batch, kVkUnassigned, 0);
    for (std::uint16_t k : held) batch.push_back(own(k, 0, kKeyUp));
    const bool ctrl_up = !async_key_down(kVkControl);
    if (ctrl_up) batch.push_back(own(kVkControl, 0x1D, 0));
    const auto scan = static_cast<std::uint16_t>(sys::input().map_virtual_key(vk, sys::kMapVkToVsc));
    tap(batch, vk, scan);
    if (ctrl_up) batch.push_back(own(kVkControl, 0x1D, kKeyUp));
    return send_inputs(batch) == batch.size();
}

std::size_t send_typing_batch(const std::vector<KeyInput>& batch) {
    struct Command {
        std::uint16_t vk;
        std::uint32_t bit;  // in the hook's modifier mask
        bool extended;
        bool menu;  // Alt or Win: released alone it opens a menu
    };
    static constexpr Command kCommands[] = {{0xA2, 4, false, false}, {0xA3, 8, true, false},
                                            {0xA4, 16, false, true}, {0xA5, 32, true, true},
                                            {0x5B, 64, true, true},  {0x5C, 128, true, true}};
    // A press the hook has passed may not have reached the system's key state yet; it is
    // ahead of the batch all the same, so the hook's mask counts as well. The mask was
    // brought in line with the system at the key press that led to this batch.
    const std::shared_ptr<Runtime> rt = registered_runtime();
    const std::uint32_t mask = rt ? rt->modifier_mask.load() : 0;
    Command held[std::size(kCommands)];
    std::size_t n = 0;
    bool menu = false;
    for (const Command& c : kCommands)
        if ((mask & c.bit) != 0 || async_key_down(c.vk)) {
            held[n++] = c;
            menu = menu || c.menu;
        }
    if (n == 0 || batch.empty()) return send_inputs(batch);

    std::vector<KeyInput> records;
    records.reserve(batch.size() + 2 * n + 4);
    if (menu) tap(records, kVkUnassigned, 0);
    for (std::size_t i = 0; i < n; ++i) records.push_back(own(held[i].vk, 0, kKeyUp | (held[i].extended ? kKeyExtended : 0u)));
    const std::size_t lead = records.size();
    records.insert(records.end(), batch.begin(), batch.end());
    // Pressed again: the user still holds them, and their release, held or not, comes later.
    for (std::size_t i = 0; i < n; ++i) records.push_back(own(held[i].vk, 0, held[i].extended ? kKeyExtended : 0u));
    if (menu) tap(records, kVkUnassigned, 0);
    const std::size_t sent = send_inputs(records);
    return std::min(sent > lead ? sent - lead : 0, batch.size());
}

std::u16string_view layout_id_for(std::string_view text) {
    for (char32_t c : code_points(text))
        if (is_russian_letter(c)) return u"00000419";
    return u"00000409";
}

sys::Hkl layout_for_text(std::string_view text, sys::Hwnd top) {
    const std::u16string_view klid = layout_id_for(text);
    const std::uint32_t primary = klid == u"00000419" ? 0x19 : 0x09;
    auto matches = [primary](sys::Hkl hkl) { return hkl != 0 && (hkl & 0x3FF) == primary; };
    // A user with UK English or a Russian variant keeps the layout they chose.
    const sys::WindowOwner owner = sys::desktop().window_owner(top);
    if (owner.thread != 0) {
        const sys::Hkl current = sys::input().keyboard_layout(owner.thread);
        if (matches(current)) return current;
    }
    for (sys::Hkl hkl : sys::input().keyboard_layout_list())
        if (matches(hkl)) return hkl;
    const sys::SysResult<sys::Hkl> loaded = sys::input().load_keyboard_layout(klid, sys::kKlfActivate);
    return loaded.ok() ? loaded.value() : 0;
}

void switch_layout_for(std::string_view text, sys::Hwnd top, sys::Hwnd control) {
    const sys::Hkl hkl = layout_for_text(text, top);
    if (hkl == 0) return;
    const auto lparam = static_cast<std::intptr_t>(hkl);
    (void)sys::desktop().post_message(top, sys::kWmInputLangChangeRequest, 0, lparam);
    if (control != 0 && control != top)
        (void)sys::desktop().post_message(control, sys::kWmInputLangChangeRequest, 0, lparam);
}

}  // namespace vl::win
