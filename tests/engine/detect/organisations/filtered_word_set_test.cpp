// filtered_word_set answers as the set behind it: its bit tables in front
// only ever turn away words the set does not hold, for small sets (which ask
// the first-byte and length table) and large ones (which do not).
#include "engine/detect/organisations/organisation_text.h"

#include "engine/detect/lists/word_list_catalogue.h"

#include <gtest/gtest.h>

#include "tests/engine/detect/organisations/organisation_test_support.h"

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

namespace
{
    struct generator : organisation_test::random_numbers
    {
        // A word of ASCII letters, UTF-8 letters, invisible characters,
        // malformed bytes, blanks and tag brackets, of 0 to about 80 bytes.
        std::string word()
        {
            static const char* const pieces[] = {"a", "e", "s", "t", "z", "\xC3\xA9", "\xC3\x9F", "\xE2\x80\x8B",
                                                 "\xEF\xBB\xBF", "\xFF", "\xC3", "\x80", " ", "&", "[[", "]]",
                                                 "\xF0\x9F\x98\x80", "0", "-"};
            std::string w;
            const std::size_t parts = next() % 8;
            for (std::size_t k = 0; k < parts; ++k)
                w += pieces[next() % std::size(pieces)];
            if (next() % 9 == 0)
                w += std::string(25 + next() % 50, static_cast<char>('a' + next() % 3));
            return w;
        }
    };

    // Words that share most bytes with the entries: each entry, and the
    // entry with its last byte changed, a byte added or taken away.
    std::vector<std::string> near_words(const dlib::word_set& set, generator& g)
    {
        std::vector<std::string> words;
        for (const std::string_view entry : set) {
            std::string e(entry);
            words.push_back(e);
            words.push_back(e + static_cast<char>(g.next()));
            if (!e.empty()) {
                words.push_back(e.substr(0, e.size() - 1));
                std::string changed = e;
                changed.back() = static_cast<char>(changed.back() ^ (1 + g.next() % 127));
                words.push_back(changed);
                words.push_back(e.substr(1));
            }
        }
        return words;
    }

    TEST(filtered_word_set, answers_as_its_set_for_small_large_and_listed_sets)
    {
        generator g{{0x9E3779B97F4A7C15ULL}};
        std::vector<dlib::word_set> generated;
        for (const std::size_t size : {1, 3, 40, 511, 512, 513, 2000}) {
            dlib::word_set set;
            for (std::size_t k = 0; k < size; ++k)
                set.insert(g.word());
            generated.push_back(std::move(set));
        }
        std::vector<const dlib::word_set*> sets;
        for (const dlib::word_set& set : generated)
            sets.push_back(&set);
        for (const dlib::word_set* listed : {&dlib::company_forms(), &dlib::organisation_words(),
                                             &dlib::known_organisations(), &dlib::business_activity_words()})
            sets.push_back(listed);
        for (const dlib::word_set* set : sets) {
            const dlib::filtered_word_set filtered(*set);
            std::vector<std::string> words = near_words(*set, g);
            for (int k = 0; k < 3000; ++k)
                words.push_back(g.word());
            words.push_back("");
            std::size_t held = 0;
            for (const std::string& w : words) {
                ASSERT_EQ(filtered.contains(w), set->contains(w)) << set->size() << " entries, " << w;
                held += set->contains(w) ? 1 : 0;
            }
            EXPECT_GE(held, set->size());  // every entry was asked
        }
    }
}
