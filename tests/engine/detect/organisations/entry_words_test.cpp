// for_each_entry_word visits the folds that tokenize_words gives for a list
// entry, whether it splits the entry in place (small ASCII letters) or
// decodes and tokenizes it.
#include "engine/detect/organisations/organisation_text.h"

#include "engine/detect/lists/word_list_catalogue.h"
#include "engine/detect/organisations/known_organisations.h"

#include <gtest/gtest.h>

#include "tests/engine/detect/organisations/organisation_test_support.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

namespace
{
    // The folds by the tokenizer, as the indexes were built before.
    std::vector<std::string> tokenized(std::string_view entry)
    {
        const decoded_text decoded(entry, false);
        const dlib::word_tokens words = dlib::tokenize_words(decoded);
        std::vector<std::string> folds;
        for (const dlib::word_token& w : words)
            folds.emplace_back(w.folded);
        return folds;
    }

    std::vector<std::string> visited(std::string_view entry)
    {
        std::vector<std::string> folds;
        dlib::for_each_entry_word(entry, [&](std::string_view folded) { folds.emplace_back(folded); });
        return folds;
    }

    struct generator : organisation_test::random_numbers
    {
        // An entry of small and capital ASCII letters, letters beyond ASCII,
        // invisible characters, control characters, malformed bytes, digits,
        // blanks, apostrophes, hyphens and tag brackets.
        std::string entry()
        {
            static const char* const pieces[] = {
                "a", "z", "m", "Q", "de", "la", " ", "  ", "'", "-", "&", "3", "[[", "]]", ":", "#", "_", "\t",
                "\x01", "\x7F", "@", "`", "{", "\xC3\xA9", "\xC3\x89", "\xC3\x9F", "\xE2\x80\x8B", "\xC2\xAD",
                "\xEF\xBB\xBF", "\xE2\x80\x99", "\xCE\xA3", "\xFF", "\xC3", "\x80", "\xF0\x9F\x98\x80"};
            std::string e;
            const std::size_t parts = next() % 10;
            for (std::size_t k = 0; k < parts; ++k)
                e += pieces[next() % std::size(pieces)];
            return e;
        }
    };

    TEST(entry_words, as_the_tokenizer_folds_them)
    {
        const char* const rows[] = {"",           "a",         "bain & company", "  la  poste ", "3m",
                                    "l'oreal",    "coca-cola", "at&t",           "x",            "ab1cd",
                                    "Groupe ADP", "\xC3\xA9lectricit\xC3\xA9 de france", "zw\xC3\xB6lf\xFF ag",
                                    "a\xE2\x80\x8B" "b", "o\xC2\xAD" "k", "\x01z\x7Fy"};
        for (const char* row : rows)
            EXPECT_EQ(visited(row), tokenized(row)) << row;
        generator g{{0xD1B54A32D192ED03ULL}};
        for (int k = 0; k < 20000; ++k) {
            const std::string e = g.entry();
            ASSERT_EQ(visited(e), tokenized(e)) << e;
        }
    }

    TEST(entry_words, as_the_tokenizer_folds_the_listed_entries)
    {
        for (const dlib::word_set* list : {&dlib::known_organisations(), &dlib::public_body_names()})
            for (const std::string_view entry : *list)
                ASSERT_EQ(visited(entry), tokenized(entry)) << entry;
    }

    // build_known_organisation_index as it was before it read the entries
    // through for_each_entry_word: the reference for the index it builds.
    dlib::known_organisation_index former_index(const dlib::word_set& names)
    {
        dlib::known_organisation_index index;
        index.first_words.reserve(names.size(), 0);
        index.prefixes.reserve(3 * names.size(), 0);
        for (const std::string_view entry : names) {
            const decoded_text decoded(entry, false);
            const dlib::word_tokens words = dlib::tokenize_words(decoded);
            if (words.empty())
                continue;
            index.first_words.insert(words.front().folded);
            index.longest = std::max<std::uint64_t>(index.longest, words.size());
            std::string key(words.front().folded);
            index.prefixes.insert(key);
            for (std::size_t k = 1; k < words.size(); ++k) {
                if (dlib::is_name_connector(words[k].folded))
                    continue;
                key += ' ';
                key += words[k].folded;
                index.prefixes.insert(key);
            }
        }
        return index;
    }

    std::vector<std::string_view> entries(const dlib::word_set& set) { return {set.begin(), set.end()}; }

    // The same entries in the same order, the same longest name.
    TEST(entry_words, known_organisation_index_as_formerly_built)
    {
        generator g{{0x2545F4914F6CDD1DULL}};
        dlib::word_set generated;
        for (int k = 0; k < 3000; ++k) {
            std::string name = g.entry();
            // Connectors between the words, written out or not.
            if (k % 3 == 0)
                name += (k % 2 == 0 ? " and " : " et ") + g.entry();
            generated.insert(name);
        }
        const dlib::word_set* const lists[] = {&dlib::known_organisations(), &generated};
        for (const dlib::word_set* names : lists) {
            const dlib::known_organisation_index built = dlib::build_known_organisation_index(*names);
            const dlib::known_organisation_index former = former_index(*names);
            EXPECT_EQ(entries(built.first_words), entries(former.first_words));
            EXPECT_EQ(entries(built.prefixes), entries(former.prefixes));
            EXPECT_EQ(built.longest, former.longest);
        }
    }

    TEST(entry_words, small_ascii_is_ascii_without_capitals)
    {
        EXPECT_TRUE(dlib::is_small_ascii(""));
        EXPECT_TRUE(dlib::is_small_ascii("bain & co 3m-x'y\x01\x7F"));
        EXPECT_FALSE(dlib::is_small_ascii("Bain"));
        EXPECT_FALSE(dlib::is_small_ascii("baiZ"));
        EXPECT_FALSE(dlib::is_small_ascii("caf\xC3\xA9"));
        EXPECT_FALSE(dlib::is_small_ascii("\x80"));
        EXPECT_TRUE(dlib::is_small_ascii("@[`{"));  // the bytes beside 'A' to 'Z' and 'a' to 'z'
    }
}
