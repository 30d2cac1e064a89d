// filtered_word_set answers as the set behind it: its bit tables in front
// only ever turn away words the set does not hold, for small sets (which ask
// the first-byte and length table) and large ones (which do not). The tests
// told a word's bucket (bucket_of_word) answer as those that hash it.
#include "engine/detect/organisations/organisation_text.h"

#include "engine/detect/lists/word_list_catalogue.h"
#include "engine/detect/organisations/known_organisations.h"

#include <gtest/gtest.h>

#include "tests/engine/detect/organisations/organisation_test_support.h"

#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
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
                const std::size_t b = dlib::filtered_word_set::bucket_of_word(w);
                ASSERT_EQ(filtered.contains_at(w, b), set->contains(w)) << set->size() << " entries, " << w;
                ASSERT_EQ(filtered.may_contain_at(w, b), filtered.may_contain(w)) << set->size() << " entries, " << w;
                held += set->contains(w) ? 1 : 0;
            }
            EXPECT_GE(held, set->size());  // every entry was asked
        }
    }

    // A clear bit of the masks says what may_contain of its set says: no,
    // for every word asked; every entry of each set has its bit.
    TEST(filtered_word_set, masks_refuse_only_what_their_sets_refuse)
    {
        generator g{{0x510E527FADE682D1ULL}};
        std::vector<dlib::word_set> generated;
        for (const std::size_t size : {1, 40, 600, 3000}) {
            dlib::word_set set;
            for (std::size_t k = 0; k < size; ++k)
                set.insert(g.word());
            generated.push_back(std::move(set));
        }
        // The sets of the masks, in the order of their bits.
        const dlib::word_set* const sets[] = {&generated[0], &generated[1],        &generated[2],
                                              &generated[3], &dlib::company_forms(), &dlib::known_organisations()};
        std::vector<dlib::filtered_word_set> filtered;
        filtered.reserve(std::size(sets));
        for (const dlib::word_set* set : sets)
            filtered.emplace_back(*set);
        const dlib::filtered_word_masks masks(
            {&filtered[0], &filtered[1], &filtered[2], &filtered[3], &filtered[4], &filtered[5]});
        std::vector<std::string> words;
        for (const dlib::word_set& set : generated) {
            const std::vector<std::string> near = near_words(set, g);
            words.insert(words.end(), near.begin(), near.end());
        }
        for (int k = 0; k < 20000; ++k)
            words.push_back(g.word());
        words.push_back("");
        std::size_t passed = 0;
        for (const std::string& w : words) {
            const std::uint8_t mask = masks.mask(w);
            ASSERT_EQ(masks.mask_at(dlib::filtered_word_set::bucket_of_word(w)), mask) << w;
            for (std::size_t k = 0; k < filtered.size(); ++k) {
                if ((mask >> k & 1U) == 0)
                    ASSERT_FALSE(filtered[k].may_contain(w)) << "set " << k << ", " << w;
                else
                    ++passed;
            }
        }
        EXPECT_LT(passed, words.size() * filtered.size() / 2);  // the masks turn words away
        for (std::size_t k = 0; k < std::size(sets); ++k)
            for (const std::string_view entry : *sets[k])
                ASSERT_NE(masks.mask(entry) >> k & 1U, 0U) << "set " << k << ", " << entry;
    }

    // may_contain_joined answers as may_contain of the joined words, for
    // entries cut at each blank (as the recognizers join the words of a
    // name) and for generated words, empty ones and single bytes included.
    TEST(filtered_word_set, joined_words_answer_as_the_joined_text)
    {
        generator g{{0x2545F4914F6CDD1DULL}};
        dlib::word_set generated;
        for (int k = 0; k < 300; ++k)
            generated.insert(g.word() + " " + g.word());
        for (const dlib::word_set* set : {static_cast<const dlib::word_set*>(&generated), &dlib::known_organisations()}) {
            const dlib::filtered_word_set filtered(*set);
            std::vector<std::pair<std::string, std::string>> pairs;
            for (const std::string_view entry : *set)
                for (std::size_t at = entry.find(' '); at != std::string_view::npos; at = entry.find(' ', at + 1))
                    pairs.emplace_back(std::string(entry.substr(0, at)), std::string(entry.substr(at + 1)));
            for (int k = 0; k < 5000; ++k)
                pairs.emplace_back(k % 7 == 0 ? std::string(1, static_cast<char>(g.next())) : g.word(), g.word());
            pairs.emplace_back("", "");
            pairs.emplace_back("a", "");
            pairs.emplace_back("", "a");
            std::size_t refused = 0;
            for (const auto& [head, tail] : pairs) {
                const std::string joined = head + " " + tail;
                ASSERT_EQ(filtered.may_contain_joined(head, tail), filtered.may_contain(joined))
                    << set->size() << " entries, " << joined;
                if (set->contains(joined))
                    ASSERT_TRUE(filtered.may_contain_joined(head, tail)) << joined;
                refused += filtered.may_contain(joined) ? 0 : 1;
            }
            EXPECT_GT(refused, 0u);  // the tables turn words away
        }
    }

    // filtered_word_pairs holds every entry cut at each of its blanks, for
    // generated phrases (blanks inside the words, empty words and single
    // bytes included) and the prefixes of the listed names; of the pairs that
    // the joined test lets through with a head that opens many phrases, it
    // turns most away.
    TEST(filtered_word_pairs, hold_every_cut_of_every_entry)
    {
        generator g{{0x1F83D9ABFB41BD6BULL}};
        dlib::word_set generated;
        for (int k = 0; k < 300; ++k)
            generated.insert(g.word() + " " + g.word() + (k % 3 == 0 ? " " + g.word() : std::string()));
        for (int k = 0; k < 200; ++k)
            generated.insert("the " + g.word());
        generated.insert(" ");
        generated.insert("a ");
        generated.insert(" a");
        const dlib::known_organisation_index index = dlib::build_known_organisation_index(dlib::known_organisations());
        for (const dlib::word_set* set : {static_cast<const dlib::word_set*>(&generated), &index.prefixes}) {
            const dlib::filtered_word_pairs pairs(*set);
            const dlib::filtered_word_set filtered(*set);
            for (const std::string_view entry : *set)
                for (std::size_t at = entry.find(' '); at != std::string_view::npos; at = entry.find(' ', at + 1))
                    ASSERT_TRUE(pairs.may_contain(entry.substr(0, at), entry.substr(at + 1)))
                        << set->size() << " entries, " << entry << " cut at " << at;
            const auto bucket = [](std::string_view w) { return dlib::filtered_word_set::bucket_of_word(w); };
            std::size_t joined = 0;
            std::size_t refused = 0;
            for (int k = 0; k < 20000; ++k) {
                const std::string tail = g.word();
                if (set->contains("the " + tail) || !filtered.may_contain_joined("the", tail))
                    continue;
                ++joined;
                refused += pairs.may_contain("the", tail) ? 0 : 1;
                const std::string head = tail.substr(0, tail.size() / 2);
                ASSERT_EQ(pairs.may_contain_at(bucket(head), bucket(tail)), pairs.may_contain(head, tail))
                    << head << " " << tail;
            }
            EXPECT_GT(refused, joined / 2) << set->size() << " entries";
        }
    }
}
