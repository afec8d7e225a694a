// Applying accepted proofreading answers and learning from them: apply_reply and
// learn_from_reply are declared with the other tracker steps; this header holds the pure
// part, the word pairs an applied answer teaches, and the small log helpers the
// proofreading steps share.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vl-core/src/platform.h"
#include "vl-core/src/proofread_state.h"

namespace vl {

// Walks the changes of an applied answer, with its request's fixes at hand.
struct FixPairCursor {
    std::span<const WordPair> changes;
    std::span<const WordPair> fixes;
    std::size_t next = 0;  // index of the next change to look at
};

// The next (from word, to word) pair to learn, or none at the end. A word the tracker's
// own fix had put in place is learned as the user first typed it. Only single words that
// differ (a change of case counts) are yielded.
std::optional<WordPair> match_fix_pairs(FixPairCursor& cursor);

// Every pair match_fix_pairs yields over the answer's changes, in order.
std::vector<WordPair> fix_pairs_of(const AppliedAnswer& answer);

// Writes "pro {text}" to the diagnostics log when diagnostics are on.
void pro_diag(const ProofreadState& state, Platform& platform, std::string_view text);

// Changes written as change_text(old, new) joined with ", "; swapped writes (new, old).
std::string join_changes(const std::vector<WordPair>& changes, bool swapped = false);

}  // namespace vl
