// The simulated keyboard: scan codes of the standard 101/102-key board and the two
// layouts the runtime switches between, US QWERTY and Russian ЙЦУКЕН, with Shift, Caps
// Lock and the Ctrl control characters. Written from the layouts themselves, apart from
// the engine's tables, so that a mistake on one side cannot hide one on the other.
#include <array>

#include "vl-win/src/sys/sim/sim_state.h"

namespace vl::sys {
namespace {

struct ScanEntry {
    std::uint16_t vk;
    std::uint16_t scan;
};

// Set 1 scan codes (MapVirtualKey's MAPVK_VK_TO_VSC answers).
constexpr ScanEntry kScans[] = {
    {vk::escape, 0x01}, {'1', 0x02}, {'2', 0x03}, {'3', 0x04}, {'4', 0x05}, {'5', 0x06}, {'6', 0x07},
    {'7', 0x08}, {'8', 0x09}, {'9', 0x0A}, {'0', 0x0B}, {vk::oem_minus, 0x0C}, {vk::oem_plus, 0x0D},
    {vk::back, 0x0E}, {vk::tab, 0x0F}, {'Q', 0x10}, {'W', 0x11}, {'E', 0x12}, {'R', 0x13}, {'T', 0x14},
    {'Y', 0x15}, {'U', 0x16}, {'I', 0x17}, {'O', 0x18}, {'P', 0x19}, {vk::oem_4, 0x1A}, {vk::oem_6, 0x1B},
    {vk::ret, 0x1C}, {vk::control, 0x1D}, {vk::lcontrol, 0x1D}, {vk::rcontrol, 0x1D}, {'A', 0x1E},
    {'S', 0x1F}, {'D', 0x20}, {'F', 0x21}, {'G', 0x22}, {'H', 0x23}, {'J', 0x24}, {'K', 0x25}, {'L', 0x26},
    {vk::oem_1, 0x27}, {vk::oem_7, 0x28}, {vk::oem_3, 0x29}, {vk::shift, 0x2A}, {vk::lshift, 0x2A},
    {vk::oem_5, 0x2B}, {'Z', 0x2C}, {'X', 0x2D}, {'C', 0x2E}, {'V', 0x2F}, {'B', 0x30}, {'N', 0x31},
    {'M', 0x32}, {vk::oem_comma, 0x33}, {vk::oem_period, 0x34}, {vk::oem_2, 0x35}, {vk::rshift, 0x36},
    {vk::multiply, 0x37}, {vk::menu, 0x38}, {vk::lmenu, 0x38}, {vk::rmenu, 0x38}, {vk::space, 0x39},
    {vk::capital, 0x3A}, {0x70, 0x3B}, {0x71, 0x3C}, {0x72, 0x3D}, {0x73, 0x3E}, {0x74, 0x3F},
    {0x75, 0x40}, {0x76, 0x41}, {0x77, 0x42}, {0x78, 0x43}, {0x79, 0x44}, {0x90, 0x45}, {0x91, 0x46},
    {vk::numpad0 + 7, 0x47}, {vk::numpad0 + 8, 0x48}, {vk::numpad0 + 9, 0x49}, {vk::subtract, 0x4A},
    {vk::numpad0 + 4, 0x4B}, {vk::numpad0 + 5, 0x4C}, {vk::numpad0 + 6, 0x4D}, {vk::add, 0x4E},
    {vk::numpad0 + 1, 0x4F}, {vk::numpad0 + 2, 0x50}, {vk::numpad0 + 3, 0x51}, {vk::numpad0, 0x52},
    {vk::decimal, 0x53}, {0x7A, 0x57}, {0x7B, 0x58}, {vk::home, 0x47}, {vk::up, 0x48}, {vk::prior, 0x49},
    {vk::left, 0x4B}, {vk::right, 0x4D}, {vk::end, 0x4F}, {vk::down, 0x50}, {vk::next, 0x51},
    {vk::insert, 0x52}, {vk::del, 0x53}, {vk::divide, 0x35}, {vk::lwin, 0x5B}, {vk::rwin, 0x5C},
    {vk::pause, 0x45}, {vk::cancel, 0x46},
};

// A key's characters without and with Shift; `caps` when Caps Lock swaps them.
struct KeyChars {
    std::uint16_t vk;
    char16_t base;
    char16_t shifted;
    bool caps;
};

// US QWERTY.
constexpr KeyChars kUsKeys[] = {
    {'1', u'1', u'!', false}, {'2', u'2', u'@', false}, {'3', u'3', u'#', false}, {'4', u'4', u'$', false},
    {'5', u'5', u'%', false}, {'6', u'6', u'^', false}, {'7', u'7', u'&', false}, {'8', u'8', u'*', false},
    {'9', u'9', u'(', false}, {'0', u'0', u')', false}, {vk::oem_minus, u'-', u'_', false},
    {vk::oem_plus, u'=', u'+', false}, {vk::oem_3, u'`', u'~', false}, {vk::oem_4, u'[', u'{', false},
    {vk::oem_6, u']', u'}', false}, {vk::oem_5, u'\\', u'|', false}, {vk::oem_1, u';', u':', false},
    {vk::oem_7, u'\'', u'"', false}, {vk::oem_comma, u',', u'<', false}, {vk::oem_period, u'.', u'>', false},
    {vk::oem_2, u'/', u'?', false},
};

// Russian ЙЦУКЕН: every letter key, the four bracket and punctuation keys that carry
// letters (Х Ъ Ж Э Б Ю Ё) included, follows Caps Lock; the digits row keeps its own signs.
constexpr KeyChars kRuKeys[] = {
    {'Q', u'й', u'Й', true}, {'W', u'ц', u'Ц', true}, {'E', u'у', u'У', true}, {'R', u'к', u'К', true},
    {'T', u'е', u'Е', true}, {'Y', u'н', u'Н', true}, {'U', u'г', u'Г', true}, {'I', u'ш', u'Ш', true},
    {'O', u'щ', u'Щ', true}, {'P', u'з', u'З', true}, {vk::oem_4, u'х', u'Х', true},
    {vk::oem_6, u'ъ', u'Ъ', true}, {'A', u'ф', u'Ф', true}, {'S', u'ы', u'Ы', true}, {'D', u'в', u'В', true},
    {'F', u'а', u'А', true}, {'G', u'п', u'П', true}, {'H', u'р', u'Р', true}, {'J', u'о', u'О', true},
    {'K', u'л', u'Л', true}, {'L', u'д', u'Д', true}, {vk::oem_1, u'ж', u'Ж', true},
    {vk::oem_7, u'э', u'Э', true}, {'Z', u'я', u'Я', true}, {'X', u'ч', u'Ч', true}, {'C', u'с', u'С', true},
    {'V', u'м', u'М', true}, {'B', u'и', u'И', true}, {'N', u'т', u'Т', true}, {'M', u'ь', u'Ь', true},
    {vk::oem_comma, u'б', u'Б', true}, {vk::oem_period, u'ю', u'Ю', true}, {vk::oem_3, u'ё', u'Ё', true},
    {vk::oem_2, u'.', u',', false}, {vk::oem_5, u'\\', u'/', false}, {'1', u'1', u'!', false},
    {'2', u'2', u'"', false}, {'3', u'3', u'№', false}, {'4', u'4', u';', false}, {'5', u'5', u'%', false},
    {'6', u'6', u':', false}, {'7', u'7', u'?', false}, {'8', u'8', u'*', false}, {'9', u'9', u'(', false},
    {'0', u'0', u')', false}, {vk::oem_minus, u'-', u'_', false}, {vk::oem_plus, u'=', u'+', false},
};

bool down(const std::uint8_t (&state)[256], int key) { return (state[key] & 0x80) != 0; }

const KeyChars* find_key(Hkl layout, std::uint32_t key) {
    if ((layout & 0xFFFF) == 0x0419) {
        for (const auto& k : kRuKeys)
            if (k.vk == key) return &k;
        return nullptr;
    }
    for (const auto& k : kUsKeys)
        if (k.vk == key) return &k;
    return nullptr;
}

}  // namespace

std::uint16_t sim_scan_of(std::uint32_t key) {
    for (const auto& e : kScans)
        if (e.vk == key) return e.scan;
    return 0;
}

bool sim_is_extended_key(std::uint32_t key) {
    switch (key) {
        case vk::prior: case vk::next: case vk::end: case vk::home: case vk::left: case vk::up: case vk::right:
        case vk::down: case vk::insert: case vk::del: case vk::rcontrol: case vk::rmenu: case vk::lwin:
        case vk::rwin: case vk::divide: case vk::cancel:
            return true;
        default: return false;
    }
}

std::uint32_t sim_vk_of_scan(std::uint32_t scan) {
    for (const auto& e : kScans)
        if (e.scan == scan) return e.vk;
    return 0;
}

SimKeyStroke sim_us_stroke(char32_t c) {
    if (c >= U'a' && c <= U'z') return {static_cast<std::uint16_t>(c - U'a' + 'A'), false};
    if (c >= U'A' && c <= U'Z') return {static_cast<std::uint16_t>(c), true};
    if (c == U' ') return {vk::space, false};
    if (c == U'\n') return {vk::ret, false};
    if (c == U'\t') return {vk::tab, false};
    if (c == U'\b') return {vk::back, false};
    for (const auto& k : kUsKeys) {
        if (k.base == c) return {k.vk, false};
        if (k.shifted == c) return {k.vk, true};
    }
    return {};
}

std::u16string sim_key_text(Hkl layout, std::uint32_t key, const std::uint8_t (&state)[256]) {
    const bool shift = down(state, vk::shift) || down(state, vk::lshift) || down(state, vk::rshift);
    const bool ctrl = down(state, vk::control) || down(state, vk::lcontrol) || down(state, vk::rcontrol);
    const bool alt = down(state, vk::menu) || down(state, vk::lmenu) || down(state, vk::rmenu);
    const bool caps = (state[vk::capital] & 0x01) != 0;
    const bool russian = (layout & 0xFFFF) == 0x0419;

    // Neither layout has an Alt or an AltGr level: those combinations type nothing.
    if (alt) return {};

    if (ctrl) {
        if (key >= 'A' && key <= 'Z') {
            if (shift) return {};  // no Ctrl+Shift level on letter keys
            return std::u16string(1, static_cast<char16_t>(key - 'A' + 1));
        }
        switch (key) {
            case vk::back: return shift ? std::u16string() : std::u16string(1, u'\x7f');
            case vk::ret: return shift ? std::u16string() : std::u16string(1, u'\n');
            case vk::escape: return std::u16string(1, u'\x1b');
            case vk::space: return std::u16string(1, u' ');
            case vk::cancel: return std::u16string(1, u'\x03');
            default: break;
        }
        if (!russian) {
            if (!shift && key == vk::oem_4) return std::u16string(1, u'\x1b');
            if (!shift && key == vk::oem_6) return std::u16string(1, u'\x1d');
            if (!shift && key == vk::oem_5) return std::u16string(1, u'\x1c');
            if (shift && key == '2') return std::u16string(1, u'\0');
            if (shift && key == '6') return std::u16string(1, u'\x1e');
            if (shift && key == vk::oem_minus) return std::u16string(1, u'\x1f');
        }
        return {};
    }

    switch (key) {
        case vk::space: return u" ";
        case vk::ret: return u"\r";
        case vk::back: return u"\b";
        case vk::tab: return u"\t";
        case vk::escape: return u"\x1b";
        case vk::cancel: return u"\x03";
        case vk::multiply: return u"*";
        case vk::add: return u"+";
        case vk::subtract: return u"-";
        case vk::divide: return u"/";
        case vk::decimal: return russian ? u"," : u".";
        default: break;
    }
    if (key >= vk::numpad0 && key <= vk::numpad0 + 9) return std::u16string(1, static_cast<char16_t>(u'0' + (key - vk::numpad0)));

    if (!russian && key >= 'A' && key <= 'Z') {
        const bool upper = shift != caps;
        return std::u16string(1, static_cast<char16_t>(upper ? key : key - 'A' + 'a'));
    }
    if (const KeyChars* k = find_key(layout, key)) {
        const bool upper = k->caps ? (shift != caps) : shift;
        return std::u16string(1, upper ? k->shifted : k->base);
    }
    return {};
}

}  // namespace vl::sys
