// Choosing and sending finished sentences, and the proofreading timer.
#include <gtest/gtest.h>

#include <string>

#include "vl-core/src/text.h"
#include "vl-core/src/tracker_steps.h"
#include "vl-core/tests/support/pro_fixture.h"
#include "vl-core/tests/support/tracker_fixture.h"

namespace vl {
namespace {

using sim::SimPlatform;

struct Sending : ::testing::Test {
    SimPlatform platform;
    ProofreadState st;

    Sending() {
        platform.add_field();
        platform.judge_focus();
        platform.diagnostics = true;
        set_proofreading_enabled(st, platform, true);
        st.diagnostics = true;
    }
    void record(std::string_view text, bool sentence_start = false) {
        for (char32_t c : utf8_to_u32(text)) record_char(st, platform, c, sentence_start);
    }
    // Types a sentence and the space after it, and closes it as a span.
    void sentence(std::string_view text) {
        record(text, st.tracked.empty());
        record(" ");
        close_span(st, platform);
    }
    std::vector<std::uint64_t> ids() const {
        std::vector<std::uint64_t> out;
        for (const auto& r : st.in_flight) out.push_back(r.id);
        return out;
    }
};

TEST_F(Sending, FifthRequestPushesOutTheOldest) {
    for (int i = 1; i <= 4; ++i) {
        sentence("sentence number " + std::to_string(i) + " here.");
        send_sentence(st, platform, 100 * i);
    }
    EXPECT_EQ(ids(), (std::vector<std::uint64_t>{1, 2, 3, 4}));
    EXPECT_FALSE(platform.logged("pro_skipped_busy"));

    sentence("and the fifth one.");
    platform.diagnostics_log.clear();
    send_sentence(st, platform, 900);
    EXPECT_TRUE(platform.logged("pro_skipped_busy"));
    EXPECT_EQ(ids(), (std::vector<std::uint64_t>{2, 3, 4, 5}));
    ASSERT_FALSE(platform.diagnostics_log.empty());
    EXPECT_EQ(platform.diagnostics_log[0], "pro #1 не дождались: в пути уже 4");
    ASSERT_EQ(platform.requests.size(), 5u);
    EXPECT_EQ(platform.requests.back().id, 5u);
    EXPECT_EQ(platform.requests.back().text, "and the fifth one.");
    EXPECT_EQ(st.in_flight.back().sent_at, 900u);
    EXPECT_TRUE(st.spans.empty());
}

TEST_F(Sending, RequestCarriesContextAndFixes) {
    remember_pair(st, "gjijk", "пошол");
    sentence("Вчера было тепло.");
    send_sentence(st, platform, 1);
    sentence("я пошол домой.");
    send_sentence(st, platform, 2);
    ASSERT_EQ(platform.requests.size(), 2u);
    const ProofreadRequest& r = platform.requests[1];
    EXPECT_EQ(r.text, "я пошол домой.");
    EXPECT_EQ(r.context, "Вчера было тепло.");
    EXPECT_EQ(r.fixes, (std::vector<WordPair>{{"gjijk", "пошол"}}));
    EXPECT_TRUE(platform.requests[0].fixes.empty());
    EXPECT_EQ(platform.diagnostics_log.back(), "pro #2 → «я пошол домой.»; прошлый текст 17 зн.; словарь: gjijk→пошол");
    EXPECT_EQ(st.in_flight[1].start, 18u);
}

TEST_F(Sending, UnfitSpansAreDroppedWithTheirReason) {
    struct Case {
        std::string text;
        const char* code;
    };
    const std::string s600 = "aaa bbb " + std::string(592, 'c');
    const Case cases[] = {
        {"see you.", "pro_skipped_short"},
        {"- ... --- !", "pro_skipped_short"},
        {s600, "pro_sent"},
        {s600 + "c", "pro_skipped_long"},
    };
    for (const Case& c : cases) {
        platform.correction_log.clear();
        sentence(c.text);
        send_sentence(st, platform, 5);
        EXPECT_EQ(platform.correction_log, std::vector<std::string>{c.code}) << c.text;
        // Dropped spans are gone: a later word does not bring them back.
        EXPECT_TRUE(st.spans.empty());
    }

    platform.correction_log.clear();
    platform.proofread_mode = false;  // asked at the sentence's first character
    sentence("typed in a password box.");
    send_sentence(st, platform, 6);
    EXPECT_EQ(platform.correction_log, std::vector<std::string>{"pro_skipped_field"});
}

TEST_F(Sending, KnownSentencesAreNotSentAgain) {
    sentence("we checked this one.");
    send_sentence(st, platform, 1);
    const std::uint64_t start = st.in_flight[0].start;
    // Closed again unchanged at the same place while it is in flight ...
    st.spans.push_back(SentenceSpan{start, start + 21, false});
    send_sentence(st, platform, 2);
    EXPECT_TRUE(platform.logged("pro_skipped_known"));
    EXPECT_EQ(st.in_flight.size(), 1u);
    // ... or after it was found clean.
    st.in_flight.clear();
    st.last_checked = std::make_pair(start, std::string("we checked this one."));
    platform.correction_log.clear();
    st.spans.push_back(SentenceSpan{start, start + 21, false});
    send_sentence(st, platform, 3);
    EXPECT_EQ(platform.correction_log, std::vector<std::string>{"pro_skipped_known"});
}

TEST_F(Sending, PartialSpanGoesOutBehindAnEllipsis) {
    record("xyz we met at noon", false);
    close_span(st, platform);
    ASSERT_EQ(st.spans.size(), 1u);
    EXPECT_TRUE(st.spans[0].partial);
    send_sentence(st, platform, 1);
    EXPECT_EQ(platform.correction_log, std::vector<std::string>{"pro_sent_partial"});
    ASSERT_EQ(platform.requests.size(), 1u);
    EXPECT_EQ(platform.requests[0].text, "…we met at noon");
    EXPECT_EQ(st.in_flight[0].text, "we met at noon");
    EXPECT_TRUE(st.in_flight[0].partial);
    EXPECT_EQ(st.in_flight[0].start, 4u);
}

TEST_F(Sending, SpansNoLongerKeptVanishSilently) {
    record("one two three four five six", true);
    st.spans.push_back(SentenceSpan{0, 20, false});
    st.base = 5;  // the first characters were dropped
    st.spans.push_back(SentenceSpan{10, 99, false});
    st.spans.push_back(SentenceSpan{12, 11, false});
    platform.correction_log.clear();
    send_sentence(st, platform, 1);
    EXPECT_TRUE(platform.correction_log.empty());
    EXPECT_TRUE(st.in_flight.empty());
}

// ---------------------------------------------------------------------------------------
// The timer

struct Timer : Sending {
    // An accepted answer for a sentence that stands before the caret.
    void queue_answer() {
        record("я пошол домой.", true);
        st.answers.push_back(AcceptedReply{"я пошол домой.", "я пошёл домой.", {{"пошол", "пошёл"}}, {}, 7, 0, 0});
    }
};

TEST_F(Timer, WaitsForPostponedFixesBeforeSending) {
    sentence("one two three.");
    platform.now = 1000;
    proofread_timer(st, platform, 1000, true);
    EXPECT_EQ(st.check_at, 1100u);
    EXPECT_TRUE(platform.requests.empty());
    EXPECT_EQ(st.spans.size(), 1u);
    proofread_timer(st, platform, 1100, false);
    EXPECT_EQ(platform.requests.size(), 1u);
    EXPECT_FALSE(st.check_at);
}

TEST_F(Timer, AnswersWaitForAQuietMoment) {
    platform.now = 10000;
    queue_answer();  // last key at 10000
    st.check_at = 10300;
    proofread_timer(st, platform, 10300, false);
    EXPECT_EQ(st.check_at, 10700u);  // the last key + 700
    EXPECT_EQ(st.answers.size(), 1u);

    st.check_at = 10680;
    proofread_timer(st, platform, 10680, false);
    EXPECT_EQ(st.check_at, 10730u);  // never sooner than now + 50

    // A key still waiting in the engine queue.
    platform.queue.push_back(InputEvent::Char{U'x'});
    st.check_at = 11000;
    proofread_timer(st, platform, 11000, false);
    EXPECT_EQ(st.check_at, 11050u);
    EXPECT_EQ(st.answers.size(), 1u);
    platform.queue.clear();

    // Quiet: the answer goes in.
    platform.current().text = U"я пошол домой.";
    platform.current().caret = platform.current().text.size();
    st.check_at = 11050;
    proofread_timer(st, platform, 11050, false);
    EXPECT_TRUE(st.answers.empty());
    EXPECT_TRUE(platform.logged("pro_applied_keys"));
    EXPECT_EQ(platform.current().all_text(), "я пошёл домой.");
}

TEST_F(Timer, NothingHappensBeforeTheCheckTime) {
    sentence("one two three.");
    st.check_at = 500;
    proofread_timer(st, platform, 499, false);
    EXPECT_EQ(st.spans.size(), 1u);
    EXPECT_EQ(st.check_at, 500u);
}

TEST_F(Timer, HeldKeyIsReleasedAfter2500Ms) {
    sentence("one two three.");
    send_sentence(st, platform, 0);
    st.enter_held_since = 1000;
    st.held_key = 10;
    platform.enter_tab_held = true;
    proofread_timer(st, platform, 3499, false);
    EXPECT_TRUE(platform.enter_tab_held);
    sentence("and more words here.");  // due, but waits for a later tick
    proofread_timer(st, platform, 3500, false);
    EXPECT_FALSE(platform.enter_tab_held);
    EXPECT_EQ(platform.released_keys, std::vector<char32_t>{10});
    EXPECT_TRUE(platform.logged("pro_enter_timeout"));
    EXPECT_TRUE(platform.logged("pro_lost_1"));
    EXPECT_EQ(platform.current().all_text(), "\n");
    EXPECT_FALSE(st.enter_held_since);
    EXPECT_EQ(platform.requests.size(), 1u);  // the due span was not sent in that tick
}

}  // namespace
}  // namespace vl
