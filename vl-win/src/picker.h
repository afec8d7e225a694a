// The program picker of the settings window and the UTC time stamp of the notes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vl::win {

// The picker's answer: the chosen program's lowercased file name, nothing (cancelled, or
// no file name), or an error text "{step}_{code}" with the code as eight lower-case hex
// digits.
struct PickedApplication {
    std::optional<std::string> name;
    std::string error;
};

// The file-open dialog set up to choose a program (*.exe and shortcuts, which give their
// target), starting in the Start menu of all users, the user's Start menu and the
// program files folder among its places. Blocks until the dialog closes: the caller runs
// it on a thread of its own.
PickedApplication pick_application(std::uintptr_t owner, std::string_view title, std::string_view type_name);

// The current UTC time as "YYYY-MM-DDTHH:MM:SSZ".
std::string utc_timestamp();

}  // namespace vl::win
