// Proofreading replies through the tracker's dispatch, Ctrl+Z of an applied answer and
// Backspace in the tracked text.
#include <gtest/gtest.h>

#include <string>

#include "vl-core/tests/support/pro_fixture.h"
#include "vl-core/tests/support/tracker_fixture.h"

namespace vl {
namespace {

using test::answer_reply;
using test::error_reply;
using test::ProSession;
using test::shared_engine;

// Types a sentence and a space, and lets the timer send it as request `id`.
void send(ProSession& s, std::string_view sentence) {
    s.type(sentence);
    s.type(" ");
    s.idle(500);
}

TEST(ProReply, FullCycleAppliesTheAnswerAfterAPause) {
    ProSession s(shared_engine());
    s.platform.diagnostics = s.pro().diagnostics = true;
    send(s, "я пошол домой.");
    ASSERT_EQ(s.platform.requests.size(), 1u);
    EXPECT_EQ(s.platform.requests[0].text, "я пошол домой.");
    EXPECT_EQ(s.in_flight_ids(), std::vector<std::uint64_t>{1});

    s.reply(answer_reply(1, "Я пошёл домой.", 300));
    EXPECT_TRUE(s.platform.logged("pro_reply_500ms"));
    EXPECT_TRUE(s.platform.logged("pro_fix_1"));  // change, space, change: one group
    ASSERT_EQ(s.pro().answers.size(), 1u);
    EXPECT_EQ(s.pro().check_at, 700u);  // the last key + 700
    EXPECT_EQ(s.text(), "я пошол домой. ");  // nothing typed while the user may still type

    s.idle(200);
    EXPECT_EQ(s.text(), "Я пошёл домой. ");
    EXPECT_EQ(s.tracked(), "Я пошёл домой. ");
    EXPECT_TRUE(s.platform.logged("pro_applied_keys"));
    EXPECT_EQ(s.platform.diagnostics_log[1], "pro #1 ← 300 мс m: я пошол→Я пошёл");
}

TEST(ProReply, LatencyNames) {
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "pro_reply_500ms"}, {500, "pro_reply_500ms"}, {501, "pro_reply_1s"}, {1000, "pro_reply_1s"},
        {2000, "pro_reply_2s"}, {4000, "pro_reply_4s"},    {4001, "pro_reply_slow"},
    };
    for (const auto& [elapsed, code] : cases) {
        ProSession s(shared_engine());
        send(s, "one two three.");
        s.reply(answer_reply(1, "one two three.", elapsed));
        EXPECT_TRUE(s.platform.logged(code)) << elapsed;
    }
}

TEST(ProReply, ErrorsOrphansAndStaleAnswers) {
    ProSession s(shared_engine());
    send(s, "one two three.");
    s.reply(error_reply(1, "network_timeout"));
    EXPECT_TRUE(s.platform.logged("pro_error_network_timeout"));
    EXPECT_TRUE(s.pro().in_flight.empty());
    s.reply(answer_reply(1, "one two three."));
    EXPECT_TRUE(s.platform.logged("pro_reply_orphan"));

    // Accepted at exactly 15000 ms after the send; refused one millisecond later.
    for (std::uint64_t late : {std::uint64_t{15000}, std::uint64_t{15001}}) {
        ProSession t(shared_engine());
        send(t, "one twoo three.");
        t.platform.now = t.pro().in_flight[0].sent_at + late;
        t.reply(answer_reply(1, "one two three."));
        EXPECT_TRUE(t.platform.logged("pro_fix_1"));
        EXPECT_EQ(t.platform.logged("pro_skipped_stale"), late == 15001) << late;
        EXPECT_EQ(t.pro().answers.size(), late == 15001 ? 0u : 1u) << late;
    }
}

TEST(ProReply, RejectedAnswersPutNothingIn) {
    struct Case {
        const char* sentence;
        const char* answer;
        const char* code;
        const char* diag;  // the verdict's diagnostics line after "#1 ← 300 мс m: "
    };
    const Case cases[] = {
        {"I met Ivan today.", "I met Ivanov today.", "pro_clean", "без правок; отклонено: Ivan→Ivanov (name)"},
        {"see example.com now.", "see example.org now.", "pro_clean",
         "без правок; отклонено: com→org (protected)"},
        {"we are done here.", "We are completely and utterly done with all of this here.", "pro_skipped_rewrite",
         "переписано целиком, не ставлю «We are completely and utterly done with all of this here.»"},
        {"the cat saw the big house.", "the dog saw the red house.", "pro_skipped_rewrite",
         "переписано целиком, не ставлю «the dog saw the red house.»"},
        {"see you soon now.", "see you\u200B soon now.", "pro_skipped_format",
         "в ответе невидимые или управляющие символы (format), не ставлю"},
        {"see you soon now.", "see \u202Eyou soon now.", "pro_skipped_direction",
         "в ответе невидимые или управляющие символы (direction), не ставлю"},
        {"see you soon now.", "see you\r\nsoon now.", "pro_skipped_control",
         "в ответе невидимые или управляющие символы (control), не ставлю"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sentence);
        ProSession s(shared_engine());
        s.platform.diagnostics = s.pro().diagnostics = true;
        send(s, c.sentence);
        s.reply(answer_reply(1, c.answer));
        EXPECT_TRUE(s.platform.logged(c.code));
        EXPECT_TRUE(s.pro().answers.empty());
        EXPECT_EQ(s.platform.diagnostics_log.back(), std::string("pro #1 ← 300 мс m: ") + c.diag);
        s.idle(1000);
        EXPECT_EQ(s.text(), std::string(c.sentence) + " ");
    }
}

// The start of the sentence was never seen, so only its end went out: the word the answer
// puts in front of it already stands in the field and is not typed again.
TEST(ProReply, LeadAddedToAPartialSentenceIsDropped) {
    ProSession s(shared_engine());
    s.type("я пошол домой сегодня?");
    s.pro().sentence_start.reset();  // as after text the tracker saw no start of
    s.type(" ");
    s.idle(500);
    ASSERT_EQ(s.pro().in_flight.size(), 1u);
    ASSERT_TRUE(s.pro().in_flight[0].partial);
    EXPECT_EQ(s.pro().in_flight[0].text, "пошол домой сегодня?");
    s.reply(answer_reply(1, "Я пошёл домой сегодня?"));
    EXPECT_TRUE(s.platform.logged("pro_partial_lead"));
    EXPECT_TRUE(s.platform.logged("pro_fix_1"));
    s.idle(1000);
    EXPECT_EQ(s.text(), "я пошёл домой сегодня? ");
}

TEST(ProReply, SpacingAfterPunctuationIsAccepted) {
    ProSession s(shared_engine());
    send(s, "пришёл,увидел и победил.");
    s.reply(answer_reply(1, "пришёл, увидел и победил."));
    EXPECT_TRUE(s.platform.logged("pro_fix_1"));
    s.idle(1000);
    EXPECT_EQ(s.text(), "пришёл, увидел и победил. ");
}

TEST(ProReply, CleanSentenceIsNotSentAgain) {
    ProSession s(shared_engine());
    send(s, "one two three.");
    s.reply(answer_reply(1, "one two three."));
    EXPECT_TRUE(s.platform.logged("pro_clean"));
    EXPECT_EQ(s.pro().last_checked, std::make_pair(std::uint64_t{0}, std::string("one two three.")));
    // The same sentence closed again unchanged at the same place.
    s.pro().spans.push_back(SentenceSpan{0, 15, false});
    s.pro().check_at = s.platform.now;
    s.idle(1);
    EXPECT_TRUE(s.platform.logged("pro_skipped_known"));
    EXPECT_EQ(s.platform.requests.size(), 1u);
}

TEST(ProReply, BackspaceIntoASentenceDropsItsRequestAndAnswer) {
    ProSession s(shared_engine());
    send(s, "one two three.");
    s.key_backspace();  // the space: the sentence itself is untouched
    s.run();
    EXPECT_EQ(s.in_flight_ids(), std::vector<std::uint64_t>{1});
    s.key_backspace();  // the full stop
    s.run();
    EXPECT_TRUE(s.platform.logged("pro_skipped_edited"));
    EXPECT_TRUE(s.pro().in_flight.empty());
    s.reply(answer_reply(1, "one two three!"));
    EXPECT_TRUE(s.platform.logged("pro_reply_orphan"));

    // A queued answer loses its sentence's last character.
    ProSession t(shared_engine());
    send(t, "one twoo three.");
    t.reply(answer_reply(1, "one two three."));
    ASSERT_EQ(t.pro().answers.size(), 1u);
    t.key_backspace();
    t.key_backspace();
    t.run();
    EXPECT_TRUE(t.pro().answers.empty());
    EXPECT_EQ(t.count("pro_skipped_edited"), 1u);
    t.idle(1000);
    EXPECT_EQ(t.text(), "one twoo three");
}

// An answer applied into the field: "мой кот дома." became "мой код дома.".
ProSession& applied(ProSession& s) {
    s.platform.diagnostics = s.pro().diagnostics = true;
    send(s, "мой кот дома.");
    s.reply(answer_reply(1, "мой код дома."));
    s.idle(1000);
    EXPECT_EQ(s.text(), "мой код дома. ");
    return s;
}

TEST(ProReply, CtrlZPutsBackWhatTheAnswerReplaced) {
    ProSession s(shared_engine());
    applied(s);
    const SentenceSpan later{14, 20, false};
    s.pro().spans.push_back(later);
    const std::uint64_t edits = s.pro().proof_edits;
    s.push(InputEvent::CtrlZ{});
    s.run();
    EXPECT_EQ(s.text(), "мой кот дома. ");
    EXPECT_EQ(s.tracked(), "мой кот дома. ");
    EXPECT_TRUE(s.platform.logged("pro_undo_ctrlz"));
    EXPECT_EQ(s.platform.learn_words, std::vector<std::string>{"кот"});
    EXPECT_EQ(s.pro().proof_edits, edits + 1);
    EXPECT_FALSE(s.pro().last_applied);
    EXPECT_EQ(s.platform.diagnostics_log.back(), "pro #1 отменено Ctrl+Z: код→кот");
    // Same length, nothing moved; Enter now learns nothing from the undone answer.
    EXPECT_EQ(s.pro().spans.back(), later);
    s.platform.word_pairs.clear();
    reset_proofreading(s.pro(), s.platform, "enter");
    EXPECT_TRUE(s.platform.word_pairs.empty());

    s.push(InputEvent::CtrlZ{});
    s.run();
    EXPECT_TRUE(s.platform.logged("pro_undo_none"));
}

TEST(ProReply, CtrlZAfterTypingOnTouchesNothing) {
    ProSession s(shared_engine());
    applied(s);
    s.type("и");
    EXPECT_FALSE(s.pro().last_applied->undoable);
    s.push(InputEvent::CtrlZ{});
    s.run();
    EXPECT_TRUE(s.platform.logged("pro_undo_mismatch"));
    EXPECT_EQ(s.text(), "мой код дома. и");
    EXPECT_TRUE(s.platform.learn_words.empty());

    // A field that refuses the replacement.
    ProSession t(shared_engine());
    applied(t);
    t.platform.focus(t.platform.add_field());
    t.push(InputEvent::CtrlZ{});
    t.run();
    EXPECT_TRUE(t.platform.logged("pro_undo_failed_field"));
    EXPECT_EQ(t.tracked(), "мой код дома. ");
}

TEST(ProReply, BackspaceIntoTheChangeIsAManualUndoOnce) {
    ProSession s(shared_engine());
    applied(s);
    for (int i = 0; i < 7; ++i) s.key_backspace();  // " дома. ": the unchanged end
    s.run();
    EXPECT_EQ(s.text(), "мой код");
    EXPECT_EQ(s.count("pro_undo_manual"), 0u);
    s.key_backspace();
    s.key_backspace();
    s.run();
    EXPECT_EQ(s.count("pro_undo_manual"), 1u);
    EXPECT_TRUE(s.pro().last_applied->edited);
    EXPECT_FALSE(s.pro().last_applied->undoable);
    EXPECT_EQ(s.platform.diagnostics_log.back(), "pro #1 вы вернулись в правку Backspace-ом (код→кот)");
}

TEST(ProReply, BackspaceInAnEmptyTrackedTextResets) {
    ProSession s(shared_engine());
    s.type("ab");
    s.pro().tracked.clear();
    s.key_backspace();
    s.run();
    EXPECT_FALSE(s.pro().started);
}

}  // namespace
}  // namespace vl
