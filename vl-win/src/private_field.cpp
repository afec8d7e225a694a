#include "vl-win/src/private_field.h"

#include <array>
#include <string>

#include "vl-core/src/text.h"
#include "vl-win/src/sys/backend.h"
#include "vl-win/src/uia_text.h"
#include "vl-win/src/utf16.h"

namespace vl::win {
namespace {

constexpr std::array<std::string_view, 11> kPrivateWords{
    "pin", "otp", "cvv", "cvc", "login", "email", "passwd", "e-mail", "password", "passcode", "username"};
constexpr std::array<std::string_view, 3> kPrivateBeginnings{"парол", "логин", "пин-код"};
constexpr std::array<std::string_view, 12> kPrivatePhrases{
    "user name",         "имя пользователя", "электронная почта", "эл. почта",          "номер карты", "card number",
    "срок действия",     "код подтверждения", "код из sms",       "код из смс",         "verification code",
    "one-time"};

bool private_word(std::string_view word) {
    for (std::string_view w : kPrivateWords)
        if (word == w) return true;
    for (std::string_view b : kPrivateBeginnings)
        if (word.substr(0, b.size()) == b) return true;
    return false;
}

}  // namespace

FieldPrivacy private_text_verdict(std::string_view text) {
    const std::string lower = to_lower(text);
    const std::string_view all = lower;
    std::size_t word_start = 0;
    for (std::size_t pos = 0;;) {
        const std::size_t here = pos;
        const bool end = pos == all.size();
        const bool split = end || is_white_space(decode_utf8(all, pos));  // decode_utf8 moves pos on
        if (split) {
            if (here > word_start && private_word(all.substr(word_start, here - word_start)))
                return FieldPrivacy::Private;
            if (end) break;
            word_start = pos;
        }
    }
    for (std::string_view phrase : kPrivatePhrases)
        if (lower.find(phrase) != std::string::npos) return FieldPrivacy::Private;
    return FieldPrivacy::Plain;
}

FieldPrivacy is_private_field(sys::Pid pid) {
    auto session = sys::uia().open(kUiaTimeoutMs);
    if (!session.ok() || !session.value()) return FieldPrivacy::Unseen;
    sys::UiaSession& uia = *session.value();
    auto found = uia_focused_element(uia, pid);
    if (!found) return FieldPrivacy::Unseen;
    if (auto password = uia.is_password(found->element); password.ok() && password.value())
        return FieldPrivacy::Private;
    std::string text;
    const auto name = uia.name(found->element);
    if (name.ok()) text = utf8_from_utf16(name.value());
    if (const auto id = uia.automation_id(found->element); id.ok()) {
        if (name.ok()) text += ' ';
        text += utf8_from_utf16(id.value());
    }
    return private_text_verdict(text);
}

}  // namespace vl::win
