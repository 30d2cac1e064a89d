// The word lookups of the final passes over the pass's words, through the
// pass's first_word_finder (tabled or not) and without one, and stepped to
// from a word before, against the binary searches they replaced, at every
// position of generated texts.
#include "engine/detect/names/name_text.h"
#include "engine/detect/vetoes/candidate_vetoes.h"
#include "tests/engine/detect/names/names_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace
{
    // The former lookups, binary searches over the words.
    std::size_t former_index_at(const std::vector<dlib::word_token>& words, std::uint64_t position)
    {
        const auto it = std::lower_bound(words.begin(), words.end(), position,
                                         [](const dlib::word_token& w, std::uint64_t p) { return w.begin < p; });
        return it != words.end() && it->begin == position ? static_cast<std::size_t>(it - words.begin())
                                                          : words.size();
    }

    std::size_t former_index_ending_at(const std::vector<dlib::word_token>& words, std::uint64_t position)
    {
        const auto it = std::lower_bound(words.begin(), words.end(), position,
                                         [](const dlib::word_token& w, std::uint64_t p) { return w.end < p; });
        return it != words.end() && it->end == position ? static_cast<std::size_t>(it - words.begin())
                                                        : words.size();
    }

    // The number of words that begin at or before position, as the title
    // step counted them.
    std::size_t former_begun(const std::vector<dlib::word_token>& words, std::uint64_t position)
    {
        return static_cast<std::size_t>(
            std::upper_bound(words.begin(), words.end(), position,
                             [](std::uint64_t p, const dlib::word_token& w) { return p < w.begin; }) -
            words.begin());
    }

    // Titles, particles, coordinated names, capitals beyond ASCII, and
    // joins with invisible characters, tags and malformed bytes.
    const char* const words[] = {
        "Jean", "Marie", "Dupont", "DUPONT", "M", "Mme", "Dr", "de", "De", "van", "d", "et", "and", "Élodie",
        "ÉLODIE", "Müller", "İstanbul", "ǅemal", "Καλημέρα", "東京", "MmeVodizu", "Sig", "ra", "dª", "x9", "12",
    };
    const char* const joins[] = {
        " ", " ", "  ", ". ", ".", "\n", "\r\n", "\t", "-", "'", "\u2019", "\u00A0", "\u200B", "\u00AD",
        "\uFEFF", "\u2028", "\xff", "\xc3", "\xe2\x80", " [[PERSON:Abc#XYZ]] ", " & ", " et ", ", ", "",
    };

    TEST(name_text_lookups, same_words_as_the_binary_searches_at_every_position)
    {
        std::mt19937 random(20261229);
        std::size_t found_at = 0;
        std::size_t found_ending = 0;
        for (int round = 0; round < 1500; ++round) {
            const std::string text = names_test::generated_text(random, words, joins, 60);
            SCOPED_TRACE(text);
            const names_test::pass_view view(text);
            const std::vector<dlib::word_token>& ws = view.words;
            const std::uint64_t size = view.decoded.size();
            // No finder, a finder that searches, and one that tables.
            for (const std::optional<std::size_t> questions :
                 {std::optional<std::size_t>{}, std::optional<std::size_t>{0}, std::optional<std::size_t>{1 << 20}}) {
                std::optional<dlib::first_word_finder> finder;
                dlib::rule_pass_text pass = view.pass;
                if (questions) {
                    finder.emplace(ws, size, *questions);
                    pass.first_words = &*finder;
                }
                // Past the end too: the lookups answer there without the finder.
                for (std::uint64_t p = 0; p <= size + 2; ++p) {
                    ASSERT_EQ(dlib::first_word_at_or_after(pass, p), dlib::first_word_at_or_after(ws, p)) << p;
                    ASSERT_EQ(dlib::first_word_at_or_after(pass, p + 1), former_begun(ws, p)) << p;
                    const std::size_t at = dlib::word_index_at(pass, p);
                    ASSERT_EQ(at, former_index_at(ws, p)) << p;
                    const std::size_t ending = dlib::word_index_ending_at(pass, p);
                    ASSERT_EQ(ending, former_index_ending_at(ws, p)) << p;
                    found_at += at < ws.size() ? 1 : 0;
                    found_ending += ending < ws.size() ? 1 : 0;
                }
            }
            // The word ending at a position, stepped to from every word
            // that begins before it.
            for (std::size_t first = 0; first < ws.size(); ++first)
                for (std::uint64_t p = ws[first].begin + 1; p <= size + 2; ++p)
                    ASSERT_EQ(dlib::word_index_ending_at_from(view.pass, first, p), former_index_ending_at(ws, p))
                        << first << " " << p;
        }
        // The texts have words where the positions fall.
        EXPECT_GT(found_at, 10000u);
        EXPECT_GT(found_ending, 10000u);
    }
}
