// Small text steps around a proofreading answer: taking out what the service adds on its
// own (the ellipsis of a sentence whose start was not seen, a full stop the user has not
// typed yet) before the answer is compared with the sentence, and writing one change
// short for the logs. Pure functions on UTF-8 texts.
#pragma once

#include <string>
#include <string_view>

namespace vl {

// The text without whitespace (Unicode White_Space) at its ends / at its end / at its start.
std::string_view trim_space(std::string_view text) noexcept;
std::string_view trim_space_end(std::string_view text) noexcept;
std::string_view trim_space_start(std::string_view text) noexcept;

// For an answer to a sentence that went out behind "…": the answer trimmed, without its
// leading run of "." and "…" and the blanks after it, and with its first letter made
// small again when the user typed it small ("…Привет, как" for "привет, как" gives
// "привет, как").
std::string leading_dots(std::string_view sentence, std::string_view answer);

// The answer (trailing whitespace removed) without a final run of "." and "…" that the
// sentence, not yet closed by the user, did not have. "?.." and "!" endings stay.
std::string sentence_end_marks(std::string_view sentence, std::string_view answer);

// "before→after", "−before" (after empty) or "+after" (before empty).
std::string change_text(std::string_view before, std::string_view after);

}  // namespace vl
