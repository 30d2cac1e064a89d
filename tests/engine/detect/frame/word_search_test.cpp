// first_word_where against the loops it replaced in the families' walks,
// kept here as the reference: over the words of generated texts, from every
// word on, both stop at the same word and the marks of a set's words are the
// same.
#include "engine/detect/frame/word_search.h"

#include "engine/detect/lists/word_set.h"
#include "engine/detect/names/word_prefilter.h"
#include "tests/support/pieces_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace
{
    using dlib::word_token;

    // Texts of words in and out of the set below, near misses of its words
    // (same first bytes, last byte or length), capitals, letters beyond
    // ASCII and separators.
    std::string generated_text(std::uint64_t& state, std::size_t pieces)
    {
        static const char* const parts[] = {
            "de", "De", "ans", "dit", "dite", "alias", "aka", "a", "Anna", "nom", "noms", "dix", "alibi",
            "surnomme", "surnommer", "pen", "pan", "x", "Paris", "PARIS", "\xC3\xA9t\xC3\xA9", "\xC3\x89mile",
            " ", " ", " ", ", ", "-", "\n", "12", ".", "'"};
        return morvantel::testing::text_of_pieces(state, parts, pieces);
    }

    // The walk of the small-letter words as it was: one word a step, its
    // casing read.
    const word_token* old_first_not_small(const word_token* word, const word_token* end)
    {
        while (word != end && word->casing == dlib::casing_other)
            ++word;
        return word;
    }

    // The walk to a set's first word as it was: one word a step through the
    // quick test.
    std::size_t old_first_passed(const dlib::word_prefilter& filter, const std::vector<word_token>& words, std::size_t i)
    {
        while (i < words.size() && !filter.may_contain(words[i].folded))
            ++i;
        return i;
    }

    // The marks of a set's words as they were: every word looked up.
    std::vector<std::uint8_t> old_marks(const dlib::word_prefilter& filter, const std::vector<word_token>& words)
    {
        std::vector<std::uint8_t> marks(words.size(), 0);
        for (std::size_t k = 0; k < words.size(); ++k) {
            const std::string_view folded = words[k].folded;
            if (filter.contains(folded) && (folded != "de" || (k + 1 < words.size() && words[k + 1].folded == "ans")))
                marks[k] = 1;
        }
        return marks;
    }

    // The same through first_word_where, as the families mark them ("de",
    // a word of the set, told apart before the lookup).
    std::vector<std::uint8_t> marks(const dlib::word_prefilter& filter, const std::vector<word_token>& words)
    {
        std::vector<std::uint8_t> out(words.size(), 0);
        const word_token* const begin = words.data();
        const word_token* const end = begin + words.size();
        const auto may_hold = [&filter](const word_token& w) { return filter.may_contain(w.folded); };
        for (const word_token* w = dlib::first_word_where(begin, end, may_hold); w != end;
             w = dlib::first_word_where(w + 1, end, may_hold)) {
            const auto k = static_cast<std::size_t>(w - begin);
            const std::string_view folded = w->folded;
            if (folded == "de" ? k + 1 < words.size() && words[k + 1].folded == "ans" : filter.contains(folded))
                out[k] = 1;
        }
        return out;
    }

    TEST(first_word_where, same_as_the_loops_it_replaced_from_every_word_of_generated_texts)
    {
        static const dlib::word_set set = dlib::make_word_set("de dit dite alias aka a nom surnomme pen");
        const dlib::word_prefilter filter(set);
        std::uint64_t state = 0x9E3779B97F4A7C15ULL;
        std::size_t passed = 0;
        for (int t = 0; t < 600; ++t) {
            const std::string text = generated_text(state, t % 50);
            const decoded_text decoded(text, true);
            const dlib::word_tokens tokens = dlib::tokenize_words(decoded);
            const std::vector<word_token>& words = tokens;
            const word_token* const begin = words.data();
            const word_token* const end = begin + words.size();
            for (std::size_t i = 0; i <= words.size(); ++i) {
                const word_token* const small = dlib::first_word_where(
                    begin + i, end, [](const word_token& w) { return w.casing != dlib::casing_other; });
                ASSERT_EQ(small, old_first_not_small(begin + i, end)) << text << " from " << i;
                const word_token* const opening = dlib::first_word_where(
                    begin + i, end, [&filter](const word_token& w) { return filter.may_contain(w.folded); });
                ASSERT_EQ(static_cast<std::size_t>(opening - begin), old_first_passed(filter, words, i))
                    << text << " from " << i;
                passed += opening != end ? 1 : 0;
            }
            ASSERT_EQ(marks(filter, words), old_marks(filter, words)) << text;
        }
        EXPECT_GT(passed, 0u);  // the texts hold words of the set
    }
}
