// The recent answers of the word lists against word_list_flags itself.
#include "engine/detect/names/recent_list_flags.h"

#include "engine/detect/lists/word_list_flags.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    TEST(recent_word_list_flags, answers_are_the_lists_answers_whatever_took_the_slots)
    {
        // Listed and unlisted words, then far more words than the table has
        // slots, then the first words again: a word whose slot another took
        // is worked out anew, never answered from another word's entry.
        const char* known[] = {"paul", "marie", "madame", "de", "rue", "banque", "vodizu", "microsoft", "le", ""};
        for (int round = 0; round < 3; ++round) {
            for (const char* w : known)
                EXPECT_EQ(dlib::recent_word_list_flags(w), dlib::word_list_flags(w)) << w << " round " << round;
            for (int k = 0; k < 20000; ++k) {
                const std::string w = (k % 3 == 0 ? "paul" : k % 3 == 1 ? "rue" : "x") + std::to_string(k);
                ASSERT_EQ(dlib::recent_word_list_flags(w), dlib::word_list_flags(w)) << w;
            }
        }
        EXPECT_NE(dlib::recent_word_list_flags("paul") & dlib::flag_first_name, 0u);
        EXPECT_EQ(dlib::recent_word_list_flags("vodizu") & dlib::flag_first_name, 0u);
    }
}
