// The proofreading half of the tracker: tracked text, positions, spans and resets.
#include <gtest/gtest.h>

#include "vl-core/src/proofread_state.h"
#include "vl-core/src/text.h"
#include "vl-core/src/tracker.h"
#include "vl-core/tests/support/tracker_fixture.h"

namespace vl {
namespace {

using sim::SimPlatform;
using sim::SimSession;
using test::shared_engine;

struct ProState : ::testing::Test {
    SimPlatform platform;
    ProofreadState st;

    ProState() {
        platform.add_field();
        platform.judge_focus();
        st.enabled = true;
    }
    void record(std::string_view text, bool sentence_start = false) {
        for (char32_t c : utf8_to_u32(text)) record_char(st, platform, c, sentence_start);
    }
    std::string tracked() const { return u32_to_utf8(st.tracked); }
    std::size_t started_notices() const {
        std::size_t n = 0;
        for (const auto& e : platform.app_events) n += std::holds_alternative<AppEvent::SentenceStarted>(e.value);
        return n;
    }
};

TEST_F(ProState, OffRecordsNothing) {
    st.enabled = false;
    platform.now = 77;
    record("abc");
    EXPECT_TRUE(st.tracked.empty());
    EXPECT_EQ(st.last_key_at, 0u);
    EXPECT_FALSE(st.started);
}

TEST_F(ProState, FirstCharacterStartsTrackingAtZero) {
    record("a", true);
    EXPECT_TRUE(st.started);
    EXPECT_EQ(st.base, 0u);
    EXPECT_EQ(st.sentence_start, 0u);
    EXPECT_EQ(started_notices(), 1u);

    reset_proofreading(st, platform, "reset");
    record("b", false);
    EXPECT_FALSE(st.sentence_start);
    record("\r");
    EXPECT_EQ(tracked(), "b\n");  // carriage return kept as line feed
}

TEST_F(ProState, KeepsTheLast1500Characters) {
    record("x", true);
    record(std::string(1500, 'y'));
    EXPECT_EQ(st.tracked.size(), 1500u);
    EXPECT_EQ(st.base, 1u);
    EXPECT_FALSE(st.sentence_start);  // its character was dropped
    EXPECT_EQ(st.tracked.front(), U'y');
}

TEST_F(ProState, OnlyTheFirstCharacterAfterACloseAsksTheField) {
    record("Hi there.", true);
    platform.app_events.clear();
    close_span(st, platform);
    record(" ");  // a blank: nothing asked
    record("Next");
    EXPECT_EQ(started_notices(), 0u);

    close_span(st, platform);
    record("N");
    EXPECT_EQ(started_notices(), 1u);
    platform.proofread_mode = false;
    close_span(st, platform);
    record("M");
    EXPECT_FALSE(st.field_fit);
    EXPECT_EQ(started_notices(), 1u);
}

TEST_F(ProState, CloseSpan) {
    platform.now = 500;
    record("Hello there.", true);
    close_span(st, platform);
    ASSERT_EQ(st.spans.size(), 1u);
    EXPECT_EQ(st.spans[0], (SentenceSpan{0, 12, false}));
    EXPECT_EQ(st.check_at, 500u);
    // Nothing typed since: no span, no timer, but the start still moves to the end.
    st.check_at.reset();
    close_span(st, platform);
    EXPECT_EQ(st.spans.size(), 1u);
    EXPECT_FALSE(st.check_at);
    EXPECT_EQ(st.sentence_start, 12u);
}

TEST_F(ProState, CloseSpanWithoutAKnownStartIsPartial) {
    record("abc Hello there.", false);
    close_span(st, platform);
    ASSERT_EQ(st.spans.size(), 1u);
    EXPECT_EQ(st.spans[0], (SentenceSpan{3, 16, true}));
}

TEST_F(ProState, SentenceBeforeCaret) {
    record("  ...hello my friend  ", true);
    auto s = sentence_before_caret(st);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->text, "hello my friend");
    EXPECT_EQ(s->start, 5u);
    EXPECT_FALSE(s->partial);

    struct Case {
        const char* text;
        std::uint64_t words;
        bool fit;
    };
    const Case cases[] = {
        {"see you", 2, false},
        {"a 1 b", 3, true},
        {"- -- ... —", 0, false},
        {"2024 x ё", 3, true},
    };
    for (const auto& c : cases) {
        ProofreadState t;
        t.enabled = true;
        for (char32_t ch : utf8_to_u32(c.text)) record_char(t, platform, ch, true);
        EXPECT_EQ(sentence_word_count(t), c.words) << c.text;
        EXPECT_EQ(sentence_before_caret(t).has_value(), c.fit) << c.text;
    }
}

TEST_F(ProState, SentenceOfSixHundredCharactersIsTheLimit) {
    std::string s = "aa bb cc";
    s += std::string(600 - s.size(), 'd');
    record(s, true);
    EXPECT_TRUE(sentence_before_caret(st));
    record("d");
    EXPECT_FALSE(sentence_before_caret(st));
}

TEST_F(ProState, RememberPair) {
    remember_pair(st, "Ghbdtn,", "Привет,");
    ASSERT_EQ(st.recent_pairs.size(), 1u);
    EXPECT_EQ(st.recent_pairs[0], (RecentPair{"Ghbdtn", "Привет"}));
    remember_pair(st, "a1", "b1");
    remember_pair(st, "Ghbdtn", "Привет");
    EXPECT_EQ(st.recent_pairs.size(), 2u);
    EXPECT_EQ(st.recent_pairs.back().before, "Ghbdtn");  // moved to the end
    remember_pair(st, "same", "same");
    remember_pair(st, "123", "x");
    EXPECT_EQ(st.recent_pairs.size(), 2u);
    for (int i = 0; i < 12; ++i) remember_pair(st, "w" + std::string(i + 1, 'a'), "v");
    EXPECT_EQ(st.recent_pairs.size(), 12u);
    EXPECT_EQ(st.recent_pairs.front().before, "wa");  // the oldest two gave way
}

TEST_F(ProState, ResetTrackedTextFindsTheSentenceStart) {
    struct Case {
        const char* text;
        std::uint64_t start;
    };
    const Case cases[] = {{"Done. Next one", 6}, {"Done!   ", 8}, {"no mark", 0}};
    for (const auto& c : cases) {
        st.spans.push_back({0, 1, false});
        st.in_flight.push_back({});
        EXPECT_TRUE(reset_tracked_text(st, c.text, true));
        EXPECT_EQ(st.sentence_start, c.start) << c.text;
        EXPECT_TRUE(st.spans.empty());
        EXPECT_TRUE(st.in_flight.empty());
        EXPECT_TRUE(st.started);
    }
    st.enabled = false;
    EXPECT_FALSE(reset_tracked_text(st, "x", true));
}

TEST_F(ProState, CheckEditMismatch) {
    record("one ghbdtn ", true);
    st.sentence_start = st.end_position();
    st.spans.push_back({0, 11, false});
    check_edit_mismatch(st, platform, "ghbdtn ", "привет ab");
    EXPECT_EQ(tracked(), "one привет ab");
    EXPECT_EQ(st.sentence_start, 13u);
    EXPECT_EQ(st.spans[0], (SentenceSpan{0, 13, false}));

    st.in_flight.push_back(InFlightRequest{"x", {}, 7, 0, 0, false});
    check_edit_mismatch(st, platform, "zzz", "y");
    EXPECT_FALSE(st.started);
    EXPECT_TRUE(platform.logged("pro_lost_7"));
}

TEST_F(ProState, ShiftSpans) {
    st.sentence_start = 10;
    st.spans = {{5, 10, false}, {10, 20, false}};
    st.last_checked = std::make_pair(std::uint64_t{12}, std::string("s"));
    shift_spans(st, 10, -4);
    EXPECT_EQ(st.sentence_start, 10u);  // at `at`: stays
    EXPECT_EQ(st.spans[0], (SentenceSpan{5, 10, false}));
    EXPECT_EQ(st.spans[1], (SentenceSpan{10, 16, false}));
    EXPECT_EQ(st.last_checked->first, 10u);  // 12 - 4 below `at`: clamped to it
    shift_spans(st, 0, 5);
    EXPECT_EQ(st.spans[1], (SentenceSpan{15, 21, false}));
}

TEST_F(ProState, RequestContext) {
    st.started = true;
    st.tracked = std::u32string(601, U'a') + U" " + std::u32string(398, U'b') + U"\u2028";
    // The window 600..1000 begins inside the run of a's: that word's rest is dropped.
    ProofreadRequest r = request_context(st, 1000, "Sentence here");
    EXPECT_EQ(r.context, std::string(398, 'b'));
    EXPECT_EQ(r.text, "Sentence here");

    st.tracked = U"first words\u2028 then ";
    r = request_context(st, 300, "x");
    EXPECT_TRUE(r.context.empty());  // 300 lies beyond the kept text
    r = request_context(st, st.end_position(), "x");
    EXPECT_EQ(r.context, "first words\n then");

    st.recent_pairs = {{"ghbdtn", "Привет"}, {"vbh", "мир"}, {"rjn", "кот"}};
    r = request_context(st, 0, "ну привет, МИР");
    EXPECT_EQ(r.fixes, (std::vector<WordPair>{{"ghbdtn", "Привет"}, {"vbh", "мир"}}));
}

TEST_F(ProState, ResetProofreadingLogsWhatIsLost) {
    record("abc", true);
    st.in_flight = {InFlightRequest{"a", {}, 1, 0, 0, false}, InFlightRequest{"b", {}, 2, 0, 0, false}};
    st.answers = {AcceptedReply{"c", "C", {}, {}, 3, 0, 0}};
    st.enter_held_since = 10;
    st.last_request_id = 3;
    reset_proofreading(st, platform, "keys");
    EXPECT_EQ(platform.correction_log,
              (std::vector<std::string>{"pro_enter_dropped_keys", "pro_lost_1", "pro_lost_2", "pro_lost_3"}));
    EXPECT_EQ(platform.released_keys, std::vector<char32_t>{kNoChar});
    EXPECT_FALSE(st.started);
    EXPECT_TRUE(st.in_flight.empty());
    EXPECT_FALSE(st.enter_held_since);
    EXPECT_EQ(st.last_request_id, 3u);
}

TEST_F(ProState, SwitchingDropsEverythingButTheRequestId) {
    record("abc", true);
    st.last_request_id = 9;
    st.enter_held_since = 3;
    set_proofreading_enabled(st, platform, false);
    EXPECT_FALSE(st.enabled);
    EXPECT_TRUE(st.tracked.empty());
    EXPECT_FALSE(st.enter_held_since);
    EXPECT_EQ(st.last_request_id, 9u);
    EXPECT_EQ(platform.released_keys, std::vector<char32_t>{kNoChar});  // the held key is not left held
    EXPECT_TRUE(platform.correction_log.empty());
}

// ---------------------------------------------------------------------------------------
// Through the tracker

TEST(TrackerProofread, ShiftEnterIsTrackedAsALineSeparator) {
    SimSession s(shared_engine());
    set_proofreading_enabled(s.tracker.proofread, s.platform, true);
    s.type("one two three");
    s.key_shift_enter();
    s.run();
    s.type("x");
    EXPECT_EQ(u32_to_utf8(s.tracker.proofread.tracked), "one two three\u2028x");
    // The line break closed the sentence as a span for the timer.
    ASSERT_EQ(s.tracker.proofread.spans.size(), 1u);
    EXPECT_EQ(s.tracker.proofread.spans[0], (SentenceSpan{0, 14, false}));
}

TEST(TrackerProofread, IdleEyeAdoptsTheFieldOnce) {
    SimSession s(shared_engine());
    set_proofreading_enabled(s.tracker.proofread, s.platform, true);
    s.platform.current().text = U"Earlier text. More";
    s.platform.current().caret = s.platform.current().text.size();
    s.platform.judge_focus();
    s.idle(1000);
    EXPECT_TRUE(s.platform.logged("eye_adopted"));
    EXPECT_EQ(u32_to_utf8(s.tracker.proofread.tracked), "Earlier text. More");
    EXPECT_EQ(s.tracker.proofread.sentence_start, 14u);

    // Started now: the next idle tick does not read again.
    s.platform.correction_log.clear();
    s.tracker.proofread.started = false;
    s.idle(500);  // the last read is only 500 ms old
    EXPECT_FALSE(s.platform.logged("eye_adopted"));
    s.idle(500);
    EXPECT_TRUE(s.platform.logged("eye_adopted"));
}

TEST(TrackerProofread, NavigationKeyResetsWithKeys) {
    SimSession s(shared_engine());
    set_proofreading_enabled(s.tracker.proofread, s.platform, true);
    s.type("one two");
    EXPECT_TRUE(s.tracker.proofread.started);
    s.key(EditKey::Left);
    s.run();
    EXPECT_FALSE(s.tracker.proofread.started);
}

TEST(TrackerProofread, FixKeepsTheTrackedTextInStep) {
    VL_NEEDS_PLAN(shared_engine());
    SimSession s(shared_engine());
    set_proofreading_enabled(s.tracker.proofread, s.platform, true);
    s.type("ok ghbdtn ");
    EXPECT_EQ(u32_to_utf8(s.tracker.proofread.tracked), "ok привет ");
    ASSERT_EQ(s.tracker.proofread.recent_pairs.size(), 1u);
    EXPECT_EQ(s.tracker.proofread.recent_pairs[0], (RecentPair{"ghbdtn", "привет"}));
}

}  // namespace
}  // namespace vl
