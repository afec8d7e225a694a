// Does the focused field look private (a password, login, e-mail, card or one-time-code
// field)? Asked of UI Automation before anything in the field is corrected.
#pragma once

#include <cstdint>
#include <string_view>

#include "vl-win/src/sys/types.h"

namespace vl::win {

enum class FieldPrivacy : std::uint8_t {
    Private = 0,  // a password element, or a private word or phrase in its name or id
    Plain = 1,    // examined, nothing private seen
    Unseen = 2,   // no UI Automation, or no focused element in the process tree
};

// The verdict on a text made of the element's name and automation id (joined by one
// blank): Private or Plain.
FieldPrivacy private_text_verdict(std::string_view name_and_id);

// The focused element of pid's process tree (or the focused element inside an embedded
// browser there), through a fresh UI Automation object with the 400 ms time-outs.
FieldPrivacy is_private_field(sys::Pid pid);

}  // namespace vl::win
