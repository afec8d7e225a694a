// velmora-cli judge [--dict DIR] [--level light|medium|max] [--tsv]: reads UTF-8 text on
// standard input and writes it back with every finished word replaced by its word plan,
// everything else as typed. This is how the decision is measured on real text.
//
// Words are cut as the typing tracker's character step cuts them: a word is the run of
// word characters (letters and the keys that are letters on the other layout) ended by a
// space, "!", "." or "?", which stay as typed; a character that makes the tracker drop
// its word (a digit or other symbol, a tab, a control character, the end of the line)
// leaves that word as typed. A ".", "?", "-", "^", "$", "&" or "@" right after a word
// stays with it as the tracker keeps it: a word character after it goes on with the word
// (a letter after "-", a word character after "."), anything else finishes the word with
// the key; a token holding an address, path or number is left as typed. The sentence start follows the tracker's flags, and the
// previous-word language is carried from word to word. Each input line stands for a new
// field: it starts a sentence with no previous language.
//
// --tsv prints one line per planned word instead: typed, text, kind, reason.
// --letters also applies the tracker's one-letter fix: a one-letter word finished by a
// space is retyped in the other layout when the next word's plan calls for it (its tsv
// line then reads kind "layout", reason "layout_letter").
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli.h"
#include "engine_args.h"
#include "vl-core/src/engine.h"
#include "vl-core/src/keyboard.h"
#include "vl-core/src/plan.h"
#include "vl-core/src/sentence.h"
#include "vl-core/src/text.h"

namespace {

constexpr const char* kUsage =
    "usage: velmora-cli judge [--dict DIR] [--level light|medium|max] [--tsv] [--letters] < TEXT\n";

// The tracker never finishes a word longer than this.
constexpr std::size_t kLongestWord = 40;

// One line of input typed into a fresh field: the tracker's word, sentence and line flags.
class LineJudge {
public:
    LineJudge(const vl::Engine& engine, bool tsv, bool letters, std::string& out)
        : engine_(engine), tsv_(tsv), letters_(letters), out_(out) {}

    void run(std::string_view line) {
        for (auto it = vl::code_points(line).begin(); it != vl::code_points(line).end(); ++it) {
            const std::string_view raw = line.substr(it.offset(), it.next_offset() - it.offset());
            step(*it, raw);
        }
        drop_word();  // the line ends without finishing it
        if (!tsv_) {
            out_ += field_;
            return;
        }
        for (const Row& r : rows_) {
            out_ += r.typed;
            out_ += '\t';
            out_ += r.text;
            out_ += '\t';
            out_ += r.kind;
            out_ += '\t';
            out_ += r.reason;
            out_ += '\n';
        }
    }

private:
    static bool is_terminator(char32_t c) { return c == U' ' || c == U'!' || c == U'.' || c == U'?'; }
    static bool letter_or_digit(char32_t c) { return vl::is_letter(c) || (c >= U'0' && c <= U'9'); }

    bool may_hold(char32_t c) const {
        if (word_.empty() || word_too_long_) return false;
        if (c == U'-') {
            char32_t last = 0;
            vl::decode_utf8_before(word_, word_.size(), last);
            return vl::is_letter(last);
        }
        const bool latin = vl::has_latin_letter(word_) && !vl::has_cyrillic_letter(word_);
        return latin && (c == U'.' || c == U'?' || c == U'^' || c == U'$' || c == U'&' || c == U'@');
    }

    void hold(char32_t c, std::string_view raw) {
        word_.append(raw);
        pending_raw_.append(raw);
        held_ = c;
    }

    // The word ending in a kept key, finished by c.
    void finish_held(char32_t c, std::string_view raw, char32_t key) {
        number_line_ = word_too_long_ = at_line_start_ = false;
        bool kept = true;
        if (!code_token_) {
            const vl::WordPlan p = vl::plan_word(engine_, word_, word_starts_sentence_, previous_language_);
            char32_t last = 0;
            if (!p.text.empty()) vl::decode_utf8_before(p.text, p.text.size(), last);
            kept = last == key;
        }
        std::string_view stem = std::string_view(word_).substr(0, word_.size() - 1);
        if (const std::size_t dot = stem.rfind('.'); dot != std::string_view::npos) stem.remove_prefix(dot + 1);
        const bool ends = kept && (key == U'.' || key == U'?') && vl::is_sentence_end(stem, key);
        if (c == U' ') {
            sentence_end_pending_ = false;
            if (ends) at_sentence_start_ = true;
        } else {
            sentence_end_pending_ = is_terminator(c) && vl::is_sentence_end(kept ? std::string_view{} : word_, c);
            at_sentence_start_ = false;
        }
        finish_word(c, raw);
    }

    void step(char32_t c, std::string_view raw) {
        if ((letter_or_digit(prev_) && (c == U'.' || c == U':') && prev_ >= U'0' && prev_ <= U'9') ||
            (c >= U'0' && c <= U'9' && (prev_ == U'.' || prev_ == U':')) || c == U'\\' ||
            (prev_ == U':' && c == U'/') || (code_mark_ && letter_or_digit(c)))
            code_token_ = true;
        code_mark_ = letter_or_digit(prev_) && (c == U'@' || c == U'/');
        prev_ = c;
        if (held_) {
            const char32_t key = held_;
            held_ = 0;
            const bool goes_on = key == U'-' ? vl::is_letter(c)
                                 : key == U'.' ? (vl::is_letter(c) || std::u32string_view(U"[];',/").find(c) !=
                                                                          std::u32string_view::npos)
                                               : false;
            if (goes_on) {
            } else if (key == U'-') {
                other(key, "");
            } else if (c >= 32 && c != 10 && c != 13) {
                finish_held(c, is_terminator(c) ? raw : std::string_view{}, key);
                if (c == U' ') code_token_ = code_mark_ = false;
                if (is_terminator(c)) return;
            }
        }
        step_char(c, raw);
        if (c == U' ' || c < 32) code_token_ = code_mark_ = false;
    }

    void step_char(char32_t c, std::string_view raw) {
        const bool word_char = vl::is_word_char(engine_.keyboard, c);
        // A word start after a reset reads the field before the caret for the sentence flag.
        if (adopt_pending_ && word_.empty() && !word_too_long_ && word_char) {
            adopt_pending_ = false;
            at_sentence_start_ = vl::at_sentence_start(field_);
        }
        if (c == 9 || (c < 32 && c != 10 && c != 13)) {
            reset_context(raw);
        } else if (c == 10 || c == 13) {
            line_break(raw);
        } else if (c == U' ' || c == U'!' || c == U'.' || c == U'?') {
            terminator(c, raw);
        } else if (word_char) {
            letter(raw);
        } else {
            other(c, raw);
        }
    }

    // The word is dropped: what was typed stays.
    void drop_word() {
        emit(pending_raw_);
        pending_raw_.clear();
        word_.clear();
        held_ = 0;
    }

    void emit(std::string_view text) { field_.append(text); }

    void finish_word(char32_t terminator, std::string_view raw) {
        std::optional<Letter> letter = std::move(letter_);
        letter_.reset();
        if (code_token_) letter.reset();
        const vl::WordPlan plan = code_token_ ? vl::WordPlan{word_, vl::PlanKind::none, vl::PlanReason::unknown}
                                              : vl::plan_word(engine_, word_, word_starts_sentence_, previous_language_);
        previous_language_ = vl::word_language(engine_, plan.text, previous_language_);
        const std::string letter_fix =
            letters_ && letter ? vl::layout_letter_fix(engine_, letter->letter, plan) : std::string();
        if (!letter_fix.empty()) {
            field_.replace(letter->offset, letter->letter.text.size(), letter_fix);
            Row& r = rows_[letter->row];
            r.text = letter_fix;
            r.kind = "layout";
            r.reason = "layout_letter";
            last_layout_fixed_ = true;
        } else {
            // The tracker remembers a one-letter word finished by a space.
            std::size_t pos = 0;
            if (terminator == U' ' && vl::char_count(word_) == 1 && vl::is_letter(vl::decode_utf8(word_, pos)))
                letter_ = Letter{vl::SingleLetter{plan.text, 32, word_starts_sentence_, last_layout_fixed_, {}},
                                 field_.size(), rows_.size()};
            last_layout_fixed_ = plan.kind == vl::PlanKind::layout;
        }
        rows_.push_back(Row{word_, plan.text, std::string(vl::plan_kind_name(plan.kind)),
                            std::string(vl::plan_reason_name(plan.reason))});
        pending_raw_.clear();
        word_.clear();
        held_ = 0;
        emit(plan.text);
        emit(raw);
    }

    void forget_letter() {
        letter_.reset();
        last_layout_fixed_ = false;
    }

    void reset_context(std::string_view raw) {
        drop_word();
        emit(raw);
        word_too_long_ = false;
        sentence_end_pending_ = false;
        at_line_start_ = false;
        at_sentence_start_ = false;
        number_line_ = false;
        adopt_pending_ = true;
        forget_letter();
    }

    void line_break(std::string_view raw) {
        drop_word();
        emit(raw);
        at_sentence_start_ = true;
        sentence_end_pending_ = false;
        at_line_start_ = true;
        forget_letter();
    }

    void terminator(char32_t c, std::string_view raw) {
        if (may_hold(c)) {
            hold(c, raw);
            return;
        }
        const bool number = number_line_;
        number_line_ = word_too_long_ = at_line_start_ = false;
        if (c == U' ') {
            if (sentence_end_pending_) {
                at_sentence_start_ = true;
                sentence_end_pending_ = false;
            }
        } else {
            // A list number such as "12." at a line start ends like a sentence.
            sentence_end_pending_ = (word_.empty() && number) ? true : vl::is_sentence_end(word_, c);
            at_sentence_start_ = false;
        }
        if (word_.empty()) {
            emit(pending_raw_);
            pending_raw_.clear();
            emit(raw);
            return;
        }
        finish_word(c, raw);
    }

    void letter(std::string_view raw) {
        if (word_too_long_) {
            emit(raw);
            return;
        }
        if (word_.empty()) word_starts_sentence_ = at_sentence_start_;
        at_sentence_start_ = sentence_end_pending_ = at_line_start_ = number_line_ = false;
        word_.append(raw);
        pending_raw_.append(raw);
        if (vl::char_count(word_) > kLongestWord) {
            drop_word();
            word_too_long_ = true;
        }
    }

    void other(char32_t c, std::string_view raw) {
        if (!raw.empty() && may_hold(c)) {
            hold(c, raw);
            return;
        }
        number_line_ = (c >= U'0' && c <= U'9') && (at_line_start_ || number_line_);
        drop_word();
        emit(raw);
        at_sentence_start_ = word_too_long_ = sentence_end_pending_ = at_line_start_ = false;
        letter_.reset();
    }

    struct Row {
        std::string typed, text, kind, reason;
    };
    // The one-letter word just before the current one, where it stands in the field.
    struct Letter {
        vl::SingleLetter letter;
        std::size_t offset = 0;
        std::size_t row = 0;
    };

    const vl::Engine& engine_;
    const bool tsv_;
    const bool letters_;
    std::string& out_;
    std::string field_;        // the line as it now stands in the field, fixes included
    std::string word_;         // the word being typed
    std::string pending_raw_;  // its characters, not yet written out
    std::string previous_language_;
    bool at_sentence_start_ = true;  // a new field, read empty
    bool word_starts_sentence_ = false;
    bool sentence_end_pending_ = false;
    bool at_line_start_ = false;
    bool number_line_ = false;
    bool word_too_long_ = false;
    char32_t held_ = 0;  // the last character of word_ is a key kept with it for now
    char32_t prev_ = 0;
    bool code_token_ = false;
    bool code_mark_ = false;
    bool adopt_pending_ = false;
    bool last_layout_fixed_ = false;
    std::optional<Letter> letter_;
    std::vector<Row> rows_;
};

int run_judge(const vl::cli::Args& in) {
    vl::cli::Args args = in;
    const std::filesystem::path dir = vl::cli::dict_dir(args);
    const bool tsv = vl::cli::take_flag(args, "--tsv");
    const bool letters = vl::cli::take_flag(args, "--letters");
    const std::optional<vl::CorrectionLevel> level = vl::cli::take_level(args);
    if (!args.empty() || !level) {
        std::cerr << kUsage;
        return 2;
    }
    const vl::Engine e = vl::cli::load_engine_at_level(dir, *level);

    const std::string input = vl::cli::read_stdin();
    std::string out;
    out.reserve(input.size() + input.size() / 8);
    std::string_view rest = input;
    while (!rest.empty()) {
        const std::size_t lf = rest.find('\n');
        LineJudge(e, tsv, letters, out).run(rest.substr(0, lf));
        if (lf == std::string_view::npos) break;
        if (!tsv) out += '\n';
        rest.remove_prefix(lf + 1);
    }
    std::cout << out;
    std::cout.flush();
    return std::cout ? 0 : 1;
}

}  // namespace

VL_CLI_COMMAND("judge", "judge [--dict DIR] [--level L] [--tsv] [--letters] < TEXT   every finished word replaced by its plan",
               run_judge);
