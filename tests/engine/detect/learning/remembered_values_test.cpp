// find_remembered_values against the walk it replaced, kept here as the
// reference: over generated texts of remembered words in every casing, digit
// runs, gaps, non-ASCII letters and digits, invisible characters, tags and
// malformed bytes, both give the same candidates and ask the same keys.
#include "engine/detect/frame/detector_seams.h"
#include "engine/detect/learning/remembered_values.h"

#include "engine/interface/entity_kind.h"
#include "engine/interface/text_case.h"
#include "engine/interface/text_checks.h"
#include "tests/engine/detect/names/names_test_support.h"
#include "tests/support/pieces_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

// The walk over the tokens as it was: every token read through token_walk::next.
namespace dlib::reference
{
    using dlib::pii_detector;
    namespace
    {
        constexpr std::uint64_t max_word_gap = 2;  // code points between two words of a value

        bool is_digit(std::uint32_t c) noexcept { return c - '0' < 10u; }
        bool joins(const decoded_text& decoded, std::uint64_t position)
        {
            return position < decoded.size() &&
                   (is_letter(decoded.code_points[position]) || is_digit(decoded.code_points[position]));
        }
    }

    namespace
    {
        // A token of the merged list without copies: a word of the list or a
        // digit run, whose digits are those of the text.
        struct token_view
        {
            std::uint64_t begin = 0;
            std::uint64_t end = 0;
            const word_token* word = nullptr;  // null for a digit run
        };

        // The tokens of the merged list one after the other, without the
        // list: the digit runs between the words and the words, in order.
        class token_walk
        {
        public:
            token_walk(const decoded_text& decoded, const std::vector<word_token>& words)
                : cp_(&decoded.code_points), words_(&words)
            {
            }

            // The next token; false after the last.
            bool next(token_view& token)
            {
                const std::vector<std::uint32_t>& cp = *cp_;
                const std::vector<word_token>& words = *words_;
                const std::uint64_t stop =
                    word_ < words.size() ? std::min<std::uint64_t>(words[word_].begin, cp.size()) : cp.size();
                while (i_ < stop) {
                    if (!is_digit(cp[i_])) {
                        ++i_;
                        continue;
                    }
                    std::uint64_t e = i_;
                    while (e < cp.size() && is_digit(cp[e]))
                        ++e;
                    token = {i_, e, nullptr};
                    i_ = e;
                    return true;
                }
                if (word_ == words.size())
                    return false;
                const word_token& w = words[word_++];
                token = {w.begin, w.end, &w};
                if (i_ < w.end)
                    i_ = w.end;
                return true;
            }

        private:
            const std::vector<std::uint32_t>* cp_;
            const std::vector<word_token>* words_;
            std::size_t word_ = 0;  // the next word
            std::uint64_t i_ = 0;   // where the next digit run is looked for
        };

        // The digits of a digit run into digits, whose storage is used again.
        void copy_digits(const decoded_text& decoded, const token_view& t, std::string& digits)
        {
            digits.clear();
            for (std::uint64_t k = t.begin; k < t.end; ++k)
                digits.push_back(static_cast<char>(decoded.code_points[k]));
        }
    }

    // number_tokens as it was: the digit runs looked for between the words
    // by the walk above.
    word_tokens old_number_tokens(const decoded_text& decoded, const std::vector<word_token>& words)
    {
        word_tokens tokens;
        std::string run;
        token_walk walk(decoded, words);
        for (token_view t; walk.next(t);) {
            if (t.word != nullptr) {
                tokens.push_back(*t.word);
                continue;
            }
            word_token digits;
            digits.begin = t.begin;
            digits.end = t.end;
            copy_digits(decoded, t, run);
            digits.folded = tokens.keep(run);
            digits.casing = casing_none;
            tokens.push_back(digits);
        }
        return tokens;
    }

    void old_find_remembered_values(const pii_detector& detector, const rule_pass_text& pass, std::vector<rule_span>& out)
    {
        pii_detector::memory_questions* const asked = detector.questions;
        if (detector.remembered_values.empty()) {
            if (asked != nullptr)
                asked->remembered_empty = true;
            return;
        }
        const decoded_text& decoded = pass.decoded;
        // Most tokens start no remembered value: the tokens after one that
        // may are read only then, as far as the values need, and kept for
        // the tokens after it, which read the same tokens again.
        token_walk reader(decoded, pass.words);
        struct read_token
        {
            token_view token;
            std::uint64_t hash = 0;  // text_hash of the token's fold, once hashed
            bool hashed = false;
        };
        // The tokens read ahead of the walk: from the token looked at (at
        // start, when it may start a value) on, the next token to look at
        // being tokens[next] while next is below the size.
        std::vector<read_token> tokens;
        std::size_t start = 0;
        std::size_t next = 0;
        // True when tokens holds count tokens from start on, reading more as
        // needed. Kept inline: most calls find the tokens read already.
        const auto reach = [&](std::size_t count) __attribute__((always_inline)) {
            token_view t;
            while (tokens.size() - start < count && reader.next(t))
                tokens.push_back({t});
            return tokens.size() - start >= count;
        };
        std::string digits;
        std::string next_digits;
        std::string chained_digits;  // of a digit run after the first token, for its key
        // The hash of the fold of the token k after start, kept for the
        // tokens before it that ask it again.
        const auto hash_of = [&](std::size_t k) {
            read_token& r = tokens[start + k];
            if (!r.hashed) {
                if (r.token.word != nullptr) {
                    r.hash = text_hash{}(r.token.word->folded);
                } else {
                    copy_digits(decoded, r.token, chained_digits);
                    r.hash = text_hash{}(chained_digits);
                }
                r.hashed = true;
            }
            return r.hash;
        };
        std::vector<std::uint64_t> matched;  // positions of the values found at a token
        // The bits of remembered_first found unset and asked, as laid out
        // there: the pass keeps its keys as a set, so each is noted once
        // (most tokens start no value and ask one).
        std::uint32_t bits_asked[256] = {};
        for (;;) {
            // The next token, from those read ahead or from the text.
            token_view first;
            const bool read_ahead = next < tokens.size();
            if (read_ahead)
                first = tokens[next++].token;
            else if (!reader.next(first))
                break;
            std::size_t slot = 0;
            std::uint32_t bit = 0;
            if (first.word != nullptr) {
                if (first.word->casing == casing_other)
                    continue;
                slot = pii_detector::first_slot(first.word->folded);
                bit = pii_detector::length_bit(first.word->folded);
            } else {
                // A digit run folds to its digits: its first byte and length
                // are known before they are copied.
                const std::uint64_t length = first.end - first.begin;
                slot = static_cast<unsigned char>(decoded.code_points[first.begin]);
                bit = 1U << (length < 31 ? length : 31);
            }
            if ((detector.remembered_first[slot] & bit) == 0) {
                if (asked != nullptr && (bits_asked[slot] & bit) == 0) {
                    bits_asked[slot] |= bit;
                    asked->ask(pii_detector::remembered_bit_key(slot, bit));
                }
                continue;
            }
            if (first.word == nullptr)
                copy_digits(decoded, first, digits);
            if (read_ahead) {
                start = next - 1;
                // The tokens before the first are read no more.
                if (start >= 256) {
                    tokens.erase(tokens.begin(), tokens.begin() + static_cast<std::ptrdiff_t>(start));
                    next -= start;
                    start = 0;
                }
            } else {
                tokens.assign(1, read_token{first});
                start = 0;
                next = 1;
            }
            // The token k after the first.
            const auto ahead = [&](std::size_t k) -> const token_view& { return tokens[start + k].token; };
            const std::string_view key =
                first.word != nullptr ? std::string_view(first.word->folded) : std::string_view(digits);
            if (asked != nullptr) {
                // The keys of the values that could be found here: a value
                // matches only tokens that fold to its words, each at most
                // max_word_gap after the one before (as the walk below).
                std::uint64_t here = pii_detector::remembered_first_key(key);
                asked->ask(here);
                // The tokens are read at once, those after a gap too: the
                // tokens after the first are read in their order whoever
                // asks them.
                reach(pii_detector::remembered_key_words);
                const std::size_t known = std::min(tokens.size() - start, pii_detector::remembered_key_words);
                for (std::size_t k = 1; k < known; ++k) {
                    if (ahead(k).begin > ahead(k - 1).end + max_word_gap)
                        break;
                    here = pii_detector::remembered_next_key_hashed(here, hash_of(k));
                    asked->ask(here);
                }
            }
            if (detector.remembered_trie.empty())
                continue;
            const auto listed = detector.remembered_trie.front().next.find(key);
            if (listed == detector.remembered_trie.front().next.end())
                continue;
            // The values that match here end at the nodes of the trie that
            // the tokens from the first on reach, each token near enough to
            // the one before and folding to the next word.
            matched.clear();
            std::size_t depth = 1;
            for (std::uint32_t node = listed->second;;) {
                const pii_detector::remembered_node& here = detector.remembered_trie[node];
                matched.insert(matched.end(), here.ending.begin(), here.ending.end());
                if (here.next.empty() || !reach(depth + 1))
                    break;
                const token_view& t = ahead(depth);
                if (t.begin > ahead(depth - 1).end + max_word_gap)
                    break;
                if (t.word == nullptr)
                    copy_digits(decoded, t, next_digits);
                const auto child = here.next.find(t.word != nullptr ? std::string_view(t.word->folded)
                                                                    : std::string_view(next_digits));
                if (child == here.next.end())
                    break;
                node = child->second;
                ++depth;
            }
            // In the order the values were learned.
            std::sort(matched.begin(), matched.end());
            for (const std::uint64_t position : matched) {
                const pii_detector::remembered_value& value = detector.remembered_values[position];
                const std::size_t n = value.words.size();
                if (!detector.is_enabled(value.kind))
                    continue;
                const token_view& last = ahead(n - 1);
                if (is_all_digits(value.words.front()) && first.begin > 0 && joins(decoded, first.begin - 1))
                    continue;
                if (is_all_digits(value.words.back()) && joins(decoded, last.end))
                    continue;
                detector.add_candidate(out, first.begin, last.end, value.kind, 0.85, 0, false);
            }
        }
    }
}

namespace
{
    struct run_result
    {
        std::vector<rule_span> spans;
        std::vector<dlib::pii_detector::short_key_type> keys;
        bool remembered_empty = false;
    };

    bool same_spans(const std::vector<rule_span>& a, const std::vector<rule_span>& b)
    {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const rule_span& x, const rule_span& y) {
            return x.begin == y.begin && x.end == y.end && x.kind == y.kind && x.score == y.score &&
                   x.priority == y.priority && x.vouched == y.vouched && x.known_kind == y.known_kind &&
                   x.anchored == y.anchored;
        });
    }

    template <typename Family>
    run_result run(Family family, dlib::pii_detector& detector, const std::string& text, bool asking)
    {
        const names_test::pass_view view(text);
        dlib::pii_detector::memory_questions questions;
        detector.questions = asking ? &questions : nullptr;
        run_result r;
        family(detector, view.pass, r.spans);
        detector.questions = nullptr;
        r.keys.assign(questions.keys.begin(), questions.keys.end());
        r.remembered_empty = questions.remembered_empty;
        return r;
    }

    // Texts of pieces drawn at random: the remembered words in three
    // casings, near misses, digit runs that are and are not remembered,
    // gaps of one to three code points, letters and digits beyond ASCII,
    // invisible characters, tags and malformed bytes.
    std::string generated_text(std::uint64_t& state, std::size_t pieces)
    {
        static const char* const parts[] = {
            "Marbex", "MARBEX", "marbex", "Marbexe", "SARL", "Sarl", "sarl", "75001", "7500", "750012", "Paris",
            "PARIS", "paris", "12", "2024", "0", "Quintaxe", "QUINTAXE", "et", "Et", "fils", "Fils", "associes",
            " ", " ", " ", "  ", "   ", ", ", " - ", "-", "\n", "\t", ".", "/",
            "\xC3\x89", "\xC3\x9F", "\xC4\xB0", "\xC3\xA9t\xC3\xA9", "\xD9\xA3", "\xEF\xBC\x91",
            "\xE2\x80\x8B", "\xEF\xBB\xBF", "\xC2\xAD", "[[ORG:abc#XYZ]]", "[[", "]]", "\xFF", "\xC3", "\x80",
            "\xF0\x9F\x98\x80", "A", "_", "x1", "1x", "                    ", "0123456789012345678901234567890123",
            "Marbex SARL", "quintaxe et fils 2024"};
        return morvantel::testing::text_of_pieces(state, parts, pieces);
    }

    TEST(find_remembered_values, same_as_the_walk_it_replaced_over_generated_texts)
    {
        const auto detector = detector_test::make_detector();
        // No value yet: both leave at once and note the memory empty.
        for (const bool asking : {false, true}) {
            const run_result now = run(dlib::find_remembered_values, *detector, "Marbex 75001", asking);
            const run_result before = run(dlib::reference::old_find_remembered_values, *detector, "Marbex 75001", asking);
            EXPECT_TRUE(same_spans(now.spans, before.spans));
            EXPECT_EQ(now.remembered_empty, before.remembered_empty);
        }
        const std::vector<std::pair<std::vector<std::string>, std::int32_t>> values = {
            {{"marbex", "sarl"}, KIND_ORG},      {{"75001", "paris"}, KIND_LOCATION},
            {{"marbex", "12"}, KIND_ADDRESS},    {{"quintaxe"}, KIND_ORG},
            {{"quintaxe", "et", "fils"}, KIND_ORG}, {{"quintaxe", "2024"}, KIND_ORG},
            {{"2024"}, KIND_DATE},               {{"paris"}, KIND_LOCATION},
            {{"marbex", "sarl"}, KIND_PERSON},   {{"\xC3\xA9t\xC3\xA9", "0"}, KIND_ORG},
        };
        std::uint64_t state = 0x2545F4914F6CDD1DULL;
        std::size_t found = 0;
        for (std::size_t learned = 1; learned <= values.size(); ++learned) {
            detector->remember_value(values[learned - 1].first, values[learned - 1].second);
            // Some texts long enough for long stretches of small-letter
            // words between the tokens that may start a value.
            for (int t = 0; t < 150; ++t) {
                const std::string text = generated_text(state, t % 10 == 9 ? 120 + t : 1 + t % 40);
                for (const bool asking : {false, true}) {
                    const run_result now = run(dlib::find_remembered_values, *detector, text, asking);
                    const run_result before = run(dlib::reference::old_find_remembered_values, *detector, text, asking);
                    ASSERT_TRUE(same_spans(now.spans, before.spans)) << text;
                    ASSERT_EQ(now.keys, before.keys) << text;
                    found += now.spans.size();
                }
            }
        }
        EXPECT_GT(found, 0u);  // the texts hold remembered values
        // Values at both ends of the text, values that overlap, digit runs
        // joined to letters and long stretches without a digit.
        static const char* const fixtures[] = {
            "Marbex SARL",
            "Quintaxe 2024",
            "Quintaxe et fils 2024",
            "quintaxe 2024 Quintaxe Et Fils",
            "Marbex 12 Marbex SARL Marbex",
            "75001 Paris",
            "x2024 Quintaxe 2024x Quintaxe 2024",
            "                                        Quintaxe 2024                                        ",
            "Quintaxe",
            "[[ORG:abc#XYZ]]Marbex SARL[[ORG:abc#XYZ]]",
        };
        for (const char* const fixture : fixtures) {
            for (const bool asking : {false, true}) {
                const run_result now = run(dlib::find_remembered_values, *detector, fixture, asking);
                const run_result before = run(dlib::reference::old_find_remembered_values, *detector, fixture, asking);
                EXPECT_FALSE(now.spans.empty()) << fixture;
                EXPECT_TRUE(same_spans(now.spans, before.spans)) << fixture;
                EXPECT_EQ(now.keys, before.keys) << fixture;
            }
        }
    }

    // Digit runs at every place of short texts of small-letter words, which
    // the walk passes by in a loop that reads their casing alone and then
    // goes back to the first that ends after the digit; remembered words
    // among them, of values that share their first words, so that the keys
    // asked of one text are asked again of the next; and letters of two to
    // four bytes, characters the decoding leaves out and malformed bytes
    // (and the sequences that the runs cut).
    TEST(find_remembered_values, same_as_the_walk_it_replaced_with_digits_at_every_place)
    {
        const auto detector = detector_test::make_detector();
        detector->remember_value({"quintaxe", "2024"}, KIND_ORG);
        detector->remember_value({"2024"}, KIND_DATE);
        detector->remember_value({"paris", "et"}, KIND_LOCATION);
        // Nodes of one, two and more next words, whose words are compared
        // or looked up.
        detector->remember_value({"paris", "fils"}, KIND_LOCATION);
        detector->remember_value({"paris", "2024"}, KIND_LOCATION);
        detector->remember_value({"paris", "7"}, KIND_LOCATION);
        detector->remember_value({"quintaxe", "et", "fils"}, KIND_ORG);
        static const char* const bases[] = {
            "paris et fils associes sarl paris et fils",
            "Quintaxe et fils associes paris et Marbex",
            "a b c d e f g h i j k l m n o p",
            "Paris et paris",
            "\xC3\xA9t\xC3\xA9 paris \xE2\x80\x8B et \xC2\xAD fils \xEF\xBB\xBF Quintaxe",
            "\xF0\x9F\x98\x80 quintaxe \xFF paris\xC3 et \xD9\xA3 \xEF\xBC\x91 fils",
        };
        static const char* const runs[] = {"2024", " 2024 ", "7", "12 75001"};
        std::size_t found = 0;
        for (const std::string base : bases) {
            for (const std::string run_text : runs) {
                for (std::size_t p = 0; p <= base.size(); ++p) {
                    const std::string text = base.substr(0, p) + run_text + base.substr(p);
                    for (const bool asking : {true, false}) {
                        const run_result now = run(dlib::find_remembered_values, *detector, text, asking);
                        const run_result before =
                            run(dlib::reference::old_find_remembered_values, *detector, text, asking);
                        ASSERT_TRUE(same_spans(now.spans, before.spans)) << text;
                        ASSERT_EQ(now.keys, before.keys) << text;
                        found += now.spans.size();
                    }
                }
            }
        }
        EXPECT_GT(found, 0u);
    }

    bool same_tokens(const dlib::word_tokens& a, const dlib::word_tokens& b)
    {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const dlib::word_token& x, const dlib::word_token& y) {
            return x.begin == y.begin && x.end == y.end && x.folded == y.folded && x.text == y.text &&
                   x.casing == y.casing;
        });
    }

    // number_tokens against the former walk, over the words of the text and
    // over words laid by hand: ranges that hold digits, overlap, repeat or
    // run past the text's end, which the walk passes by as the former did.
    TEST(number_tokens, same_as_the_walk_it_replaced_over_generated_texts)
    {
        std::uint64_t state = 0x9E3779B97F4A7C15ULL;
        for (int t = 0; t < 400; ++t) {
            const std::string text = generated_text(state, 1 + t % 60);
            const decoded_text decoded(text, true);
            const dlib::word_tokens words = dlib::tokenize_words(decoded);
            ASSERT_TRUE(same_tokens(dlib::number_tokens(decoded, words), dlib::reference::old_number_tokens(decoded, words)))
                << text;
            std::vector<dlib::word_token> laid;
            std::uint64_t at = 0;
            const std::uint64_t n = decoded.size();
            while (at <= n + 2 && laid.size() < 30) {
                dlib::word_token w;
                w.begin = at;
                w.end = at + morvantel::testing::next_random(state) % 6;
                w.folded = "w";
                laid.push_back(w);
                // Mostly forward, sometimes back into the word before.
                const std::uint64_t step = morvantel::testing::next_random(state) % 8;
                at = step == 0 && at > 2 ? at - 2 : at + step;
            }
            ASSERT_TRUE(same_tokens(dlib::number_tokens(decoded, laid), dlib::reference::old_number_tokens(decoded, laid)))
                << text;
        }
    }
}
