// The recent answers of the word lists against word_list_flags itself.
#include "engine/detect/names/recent_list_flags.h"

#include "engine/detect/lists/word_list_flags.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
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

    TEST(recent_word_list_flags, words_that_share_their_first_and_last_bytes_stay_apart)
    {
        // Pairs that agree on their length and on their first and last four
        // bytes, and so share a slot: a listed word and an unlisted one,
        // asked in turn, the longer ones differing only in the middle.
        const char* const pairs[][2] = {
            {"madame", "madaxe"},
            {"monsieur", "monsxeur"},
            {"mademoiselle", "mademxxxelle"},
            {"organisation", "organxxxtion"},
            {"villeurbanne", "villxxxxanne"},
            {"marie", "maxie"},
            {"banque", "banxue"},
            {"de", "dx"},
            {"d", "x"},
            {"", "\xff"},
            {"m\xc3\xa9lanie", "m\xc3\xa9lxnie"},
            {"\xc3\xa9mile", "\xc3\xa9mxle"},
            // Longer than eight bytes: a difference in each piece of eight
            // read, the last one overlapping.
            {"abteilung", "abteXlung"},
            {"authentification", "authentifXcation"},
            {"authentification", "authentXfication"},
            {"authentifizierung", "authentifXzierung"},
            {"authentifizierung", "authxntifizierung"},
        };
        for (int round = 0; round < 3; ++round)
            for (const auto& pair : pairs)
                for (const char* w : pair)
                    EXPECT_EQ(dlib::recent_word_list_flags(w), dlib::word_list_flags(w)) << w << " round " << round;
        for (const auto& pair : pairs) {
            if (dlib::word_list_flags(pair[0]) != dlib::word_list_flags(pair[1])) {
                EXPECT_NE(dlib::recent_word_list_flags(pair[0]), dlib::recent_word_list_flags(pair[1])) << pair[0];
            }
        }
        for (const char* listed : {"mademoiselle", "abteilung", "authentification", "authentifizierung"})
            EXPECT_NE(dlib::word_list_flags(listed), std::uint32_t{dlib::flags_known}) << listed;
    }

    TEST(recent_word_list_flags, a_table_taken_once_answers_as_the_thread_and_stays_the_threads)
    {
        // A walk takes the thread's table once and asks it in turn with the
        // thread's own look-ups, which share its slots; a word whose flags
        // are read from it keeps them. Another thread has a table of its own.
        dlib::recent_list_detail::answer* const table = dlib::recent_list_table();
        for (int k = 0; k < 20000; ++k) {
            const std::string w = (k % 3 == 0 ? "marie" : k % 3 == 1 ? "de" : "y") + std::to_string(k % 5000);
            const std::uint32_t expected = dlib::word_list_flags(w);
            ASSERT_EQ(k % 2 == 0 ? dlib::recent_word_list_flags(table, w) : dlib::recent_word_list_flags(w), expected)
                << w;
            dlib::word_token token;
            token.folded = w;
            ASSERT_EQ(dlib::recent_list_flags(table, token), expected) << w;
            EXPECT_EQ(token.lists, expected) << w;
        }
        EXPECT_EQ(dlib::recent_list_table(), table);
        dlib::recent_list_detail::answer* other = nullptr;
        std::uint32_t other_flags = 0;
        std::thread([&] {
            other = dlib::recent_list_table();
            other_flags = dlib::recent_word_list_flags(other, "paul");
        }).join();
        EXPECT_NE(other, table);
        EXPECT_EQ(other_flags, dlib::word_list_flags("paul"));
    }
}
