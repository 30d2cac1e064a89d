// The quick test before a word-set lookup may only turn away words the set
// does not hold: every member passes it, and contains answers as the set.
#include "engine/detect/names/word_prefilter.h"

#include "engine/detect/lists/word_set.h"
#include "engine/detect/identifiers/reference_codes.h"
#include "engine/detect/lists/word_list_catalogue.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace
{

TEST(WordPrefilter, PassesEveryMemberAndAnswersAsTheSet)
{
    const dlib::word_set small = dlib::make_word_set("a de ref ordre x-1 \xC3\xA9t\xC3\xA9 aa ab ba");
    for (const dlib::word_set* set :
         {&small, &dlib::reference_cue_words(), &dlib::number_label_words(), &dlib::salutation_titles()}) {
        const dlib::word_prefilter filter(*set);
        std::vector<std::string> members;
        for (const std::string_view w : *set) {
            EXPECT_TRUE(filter.may_contain(w)) << w;
            EXPECT_TRUE(filter.contains(w)) << w;
            members.emplace_back(w);
        }
        // Near misses: each member with a byte changed, dropped or added,
        // and random short words.
        std::mt19937 random(5);
        std::vector<std::string> probes = {"", "z", "de ", "refs", "ordres", "\xC3\xA9t\xC3"};
        for (const std::string& m : members) {
            for (std::size_t k = 0; k < m.size(); ++k) {
                std::string changed = m;
                changed[k] = static_cast<char>('a' + random() % 26);
                probes.push_back(changed);
                probes.push_back(m.substr(0, k) + m.substr(k + 1));
            }
            probes.push_back(m + "s");
        }
        for (int k = 0; k < 2000; ++k) {
            std::string w(1 + random() % 9, 'a');
            for (char& c : w)
                c = static_cast<char>('a' + random() % 26);
            probes.push_back(w);
        }
        for (const std::string& w : probes)
            EXPECT_EQ(filter.contains(w), set->contains(w)) << w;
    }
}

TEST(WordPrefilter, LengthsOfSixtyFourBytesAndMoreTurnAwayNoMember)
{
    // The length is read modulo 64: a word of 64 bytes or more, of one first
    // byte or another, among words of lengths around 31, 32 and 64.
    struct row
    {
        std::vector<std::size_t> lengths;  // of the members, all from "q"
        std::vector<std::size_t> others;   // of members from "r"
    };
    const row rows[] = {
        {{1, 30, 31, 32, 33, 63}, {}},
        {{64}, {}},
        {{65, 2}, {}},
        {{3, 130}, {64, 128}},
        {{31}, {200}},
    };
    for (const row& r : rows) {
        std::string literal;
        const auto word = [](char first, std::size_t n) {
            std::string w(n, 'x');
            w[0] = first;
            return w;
        };
        for (const std::size_t n : r.lengths)
            literal += word('q', n) + " ";
        for (const std::size_t n : r.others)
            literal += word('r', n) + " ";
        const dlib::word_set set = dlib::make_word_set(literal.c_str());
        const dlib::word_prefilter filter(set);
        for (const char first : {'q', 'r'}) {
            for (std::size_t n = 1; n <= 260; ++n) {
                const std::string w = word(first, n);
                if (set.contains(w))
                    EXPECT_TRUE(filter.may_contain(w)) << first << " " << n;
                EXPECT_EQ(filter.contains(w), set.contains(w)) << first << " " << n;
            }
        }
    }
}

}  // namespace
