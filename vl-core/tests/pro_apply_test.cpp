// Putting accepted answers into the field and learning from them.
#include <gtest/gtest.h>

#include <string>

#include "vl-core/src/pro_apply.h"
#include "vl-core/src/text.h"
#include "vl-core/src/tracker_steps.h"
#include "vl-core/tests/support/pro_fixture.h"

namespace vl {
namespace {

using sim::SimPlatform;

struct Applying : ::testing::Test {
    SimPlatform platform;
    ProofreadState st;

    Applying() {
        platform.add_field();
        platform.judge_focus();
        set_proofreading_enabled(st, platform, true);
        st.diagnostics = true;
        platform.diagnostics = true;
    }
    // The user types text into the field and the tracked text alike.
    void type(std::string_view text) {
        for (char32_t c : utf8_to_u32(text)) {
            platform.type_into_field(c);
            record_char(st, platform, c, st.tracked.empty());
        }
    }
    void queue(std::string sent, std::string answer, std::vector<WordPair> changes, std::uint64_t start,
               std::uint64_t id = 1, std::vector<WordPair> fixes = {}) {
        st.answers.push_back(
            AcceptedReply{std::move(sent), std::move(answer), std::move(changes), std::move(fixes), id, start, 0});
    }
    std::string field() const { return platform.current().all_text(); }
    std::string tracked() const { return u32_to_utf8(st.tracked); }
};

TEST_F(Applying, ReplacesFromTheFirstChangeToTheCaret) {
    for (bool edit_control : {true, false}) {
        SCOPED_TRACE(edit_control ? "Edit control" : "typed as keys");
        platform.clear_records();
        platform.current() = {};
        platform.current().top = 0x100;
        platform.current().control = 0x101;
        platform.current().edit_control = edit_control;
        reset_proofreading(st, platform, "reset");
        type("я пошол домой.");
        queue("я пошол домой.", "я пошёл домой.", {{"пошол", "пошёл"}}, 0);
        platform.now = 2000;
        EXPECT_TRUE(apply_reply(st, platform, 2000));
        EXPECT_EQ(field(), "я пошёл домой.");
        EXPECT_EQ(tracked(), "я пошёл домой.");
        EXPECT_TRUE(platform.logged(edit_control ? "pro_applied_field" : "pro_applied_keys"));
        ASSERT_TRUE(st.last_applied);
        EXPECT_EQ(st.last_applied->removed, "ол домой.");  // k = 5
        EXPECT_EQ(st.last_applied->inserted, "ёл домой.");
        EXPECT_EQ(st.last_applied->change_end, 6u);  // the unchanged "л домой." begins there
        EXPECT_EQ(st.last_applied->applied_at, 2000u);
        EXPECT_TRUE(st.last_applied->undoable);
        EXPECT_EQ(st.last_checked, std::make_pair(std::uint64_t{0}, std::string("я пошёл домой.")));
        EXPECT_EQ(st.proof_edits, edit_control ? 1u : 2u);
        if (!edit_control) {
            ASSERT_EQ(platform.sends.size(), 1u);
            EXPECT_EQ(platform.sends[0].backspaces, 9u);
            EXPECT_EQ(platform.sends[0].text, "ёл домой.");
        }
        EXPECT_EQ(platform.diagnostics_log.back(),
                  std::string("pro #1 поставлено (") + (edit_control ? "field" : "keys") +
                      ", через 2000 мс после ответа): пошол→пошёл");
    }
}

TEST_F(Applying, TextTypedOnAfterTheSentenceIsRetyped) {
    type("я пошол домой. и ещё");
    queue("я пошол домой.", "я пошёл домой.", {{"пошол", "пошёл"}}, 0);
    EXPECT_TRUE(apply_reply(st, platform, 1));
    EXPECT_EQ(st.last_applied->removed, "ол домой. и ещё");
    EXPECT_EQ(st.last_applied->inserted, "ёл домой. и ещё");
    EXPECT_EQ(field(), "я пошёл домой. и ещё");
    EXPECT_EQ(tracked(), "я пошёл домой. и ещё");
}

TEST_F(Applying, LaterSentenceFirstAndPositionsFollow) {
    type("Мы пошол домой. Он видел кота.");
    st.spans.push_back(SentenceSpan{30, 31, false});
    queue("Мы пошол домой.", "Мы пошёл домой!", {{"пошол", "пошёл"}, {".", "!"}}, 0, 1);
    queue("Он видел кота.", "Он видел кота!", {{".", "!"}}, 16, 2);
    EXPECT_TRUE(apply_reply(st, platform, 1));
    EXPECT_EQ(field(), "Мы пошёл домой! Он видел кота!");
    EXPECT_EQ(tracked(), "Мы пошёл домой! Он видел кота!");
    EXPECT_EQ(platform.correction_log, (std::vector<std::string>{"pro_applied_keys", "pro_applied_keys"}));
    ASSERT_EQ(platform.sends.size(), 2u);
    EXPECT_EQ(platform.sends[0].text, "!");  // the sentence nearer the caret went first
    EXPECT_EQ(st.last_applied->id, 1u);
    EXPECT_EQ(st.last_checked->first, 0u);
    EXPECT_TRUE(st.answers.empty());
}

TEST_F(Applying, SkipsWhatCannotBeAppliedSafely) {
    type("я пошол домой.");
    // Edited since it was sent.
    queue("я пошел домой.", "я пошёл домой.", {{"пошел", "пошёл"}}, 0, 1);
    // Starts before the kept text, or runs beyond the caret.
    queue("я пошол домой.", "я пошёл домой.", {{"пошол", "пошёл"}}, 3, 2);
    EXPECT_TRUE(apply_reply(st, platform, 1));
    EXPECT_EQ(platform.correction_log, (std::vector<std::string>{"pro_skipped_changed", "pro_skipped_changed"}));
    EXPECT_EQ(field(), "я пошол домой.");
    EXPECT_FALSE(st.last_applied);
    EXPECT_EQ(platform.diagnostics_log.back(), "pro #1 не поставлено: предложение в поле уже другое");

    // A command key held: the reply is gone, not postponed.
    platform.clear_records();
    platform.modifiers = true;
    queue("я пошол домой.", "я пошёл домой.", {{"пошол", "пошёл"}}, 0, 3);
    EXPECT_TRUE(apply_reply(st, platform, 1));
    EXPECT_EQ(platform.correction_log, std::vector<std::string>{"pro_skipped_mods"});
    EXPECT_TRUE(st.answers.empty());
    EXPECT_EQ(field(), "я пошол домой.");
}

TEST_F(Applying, ReachesBackAtMost240Characters) {
    for (std::size_t far : {std::size_t{240}, std::size_t{241}}) {
        SCOPED_TRACE(far);
        platform.clear_records();
        platform.current().text.clear();
        platform.current().caret = 0;
        reset_proofreading(st, platform, "reset");
        // "one twoo three" and then enough text that the change lies `far` before the caret.
        const std::string sentence = "one twoo three.";
        type(sentence + std::string(far - 8, 'x'));  // the first change is at index 7
        queue(sentence, "one two three.", {{"twoo", "two"}}, 0);
        EXPECT_TRUE(apply_reply(st, platform, 1));
        EXPECT_TRUE(platform.logged(far == 240 ? "pro_applied_keys" : "pro_skipped_far"));
    }
    EXPECT_EQ(platform.diagnostics_log.back(), "pro #1 не поставлено: от правки до курсора 241 знаков");
}

TEST_F(Applying, FieldRefusalsAreLoggedAndUnconfirmedResets) {
    type("Мы пошол домой. Он видел кота.");
    queue("Мы пошол домой.", "Мы пошёл домой.", {{"пошол", "пошёл"}}, 0, 1);
    queue("Он видел кота.", "Он видел кота!", {{".", "!"}}, 16, 2);
    test::FailingReplacePlatform failing(platform);
    failing.replace_failure = "mismatch";
    EXPECT_TRUE(apply_reply(st, failing, 1));
    EXPECT_EQ(platform.correction_log, (std::vector<std::string>{"pro_skipped_mismatch", "pro_skipped_mismatch"}));
    EXPECT_TRUE(st.started);

    platform.clear_records();
    queue("Мы пошол домой.", "Мы пошёл домой.", {{"пошол", "пошёл"}}, 0, 3);
    queue("Он видел кота.", "Он видел кота!", {{".", "!"}}, 16, 4);
    st.in_flight.push_back(InFlightRequest{"x y z", {}, 5, 0, 0, false});
    st.enter_held_since = 10;
    st.held_key = 10;
    platform.enter_tab_held = true;
    failing.replace_failure = "unconfirmed";
    EXPECT_FALSE(apply_reply(st, failing, 1));
    // The first failure reset everything: the second reply was dropped, the held key too.
    EXPECT_EQ(platform.correction_log,
              (std::vector<std::string>{"pro_skipped_unconfirmed", "pro_enter_dropped_unconfirmed", "pro_lost_5"}));
    EXPECT_FALSE(st.started);
    EXPECT_FALSE(platform.enter_tab_held);
    EXPECT_EQ(platform.released_keys, std::vector<char32_t>{kNoChar});
}

TEST(MatchFixPairs, SingleWordsAsTheUserFirstTypedThem) {
    AppliedAnswer a;
    a.changes = {{"Москва", "москва"}, {"пошол", "пошёл"}, {"два слова", "одно"}, {"", ","},
                 {"кот", ""},          {"«Кот»", "«Код»"}, {"same", "same"}};
    a.fixes = {{"gjijk", "пошол"}};
    EXPECT_EQ(fix_pairs_of(a),
              (std::vector<WordPair>{{"Москва", "москва"}, {"gjijk", "пошёл"}, {"Кот", "Код"}}));
    // The fix is matched in lower case.
    a.changes = {{"Пошол", "Пошёл"}};
    EXPECT_EQ(fix_pairs_of(a), (std::vector<WordPair>{{"gjijk", "Пошёл"}}));
}

TEST_F(Applying, PairsAreOfferedOnceTheAnswerSettles) {
    type("я пошол домой. Москва");
    queue("я пошол домой.", "я пошёл домой.", {{"пошол", "пошёл"}}, 0, 1, {{"gjijk", "пошол"}});
    apply_reply(st, platform, 1);
    EXPECT_TRUE(platform.word_pairs.empty());  // not yet: it may still be undone
    // The next applied answer settles the one before it.
    queue("Москва", "москва", {{"Москва", "москва"}}, 15, 2);
    apply_reply(st, platform, 2);
    EXPECT_EQ(platform.word_pairs, (std::vector<WordPair>{{"gjijk", "пошёл"}}));
    // Enter confirms the last one.
    reset_proofreading(st, platform, "enter");
    EXPECT_EQ(platform.word_pairs, (std::vector<WordPair>{{"gjijk", "пошёл"}, {"Москва", "москва"}}));
}

TEST_F(Applying, NothingIsLearnedFromAnAnswerReworkedByHand) {
    type("я пошол домой.");
    queue("я пошол домой.", "я пошёл домой.", {{"пошол", "пошёл"}}, 0);
    apply_reply(st, platform, 1);
    st.last_applied->edited = true;
    reset_proofreading(st, platform, "enter");
    EXPECT_TRUE(platform.word_pairs.empty());
    // Any other reset drops the answer without learning.
    type("я пошол домой.");
    queue("я пошол домой.", "я пошёл домой.", {{"пошол", "пошёл"}}, 0);
    apply_reply(st, platform, 1);
    reset_proofreading(st, platform, "pointer");
    EXPECT_FALSE(st.last_applied);
    EXPECT_TRUE(platform.word_pairs.empty());
}

}  // namespace
}  // namespace vl
