#include "engine/detect/lists/word_set.h"

#include "engine/detect/lists/name_word_sets.h"
#include "engine/interface/text_utilities.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace
{
    TEST(word_set, words_are_split_at_white_space_and_stored_once)
    {
        const dlib::word_set set = dlib::make_word_set("  alpha beta\tgamma\nbeta\r\fdelta\v ");
        EXPECT_EQ(set.size(), 4u);
        for (const char* word : {"alpha", "beta", "gamma", "delta"}) EXPECT_TRUE(set.contains(word)) << word;
        EXPECT_FALSE(set.contains(""));
        EXPECT_FALSE(set.contains("alph"));
        EXPECT_FALSE(set.contains("alpha beta"));
        EXPECT_EQ(dlib::make_word_set("").size(), 0u);
    }

    TEST(word_set, phrases_are_split_at_bars_with_their_blanks)
    {
        const dlib::word_set set = dlib::make_phrase_set("a|b||c|");
        EXPECT_EQ(set.size(), 3u);
        const dlib::word_set spaced = dlib::make_phrase_set(" new york|los angeles");
        EXPECT_TRUE(spaced.contains(" new york"));
        EXPECT_FALSE(spaced.contains("new york"));
        EXPECT_TRUE(spaced.contains("los angeles"));
        EXPECT_EQ(dlib::make_phrase_set("|").size(), 0u);
    }

    TEST(word_set, lookup_is_by_the_folded_form)
    {
        const dlib::word_set set = dlib::make_word_set("facture siecle");
        EXPECT_FALSE(set.contains("Facture"));
        EXPECT_FALSE(set.contains("siècle"));
        EXPECT_TRUE(set.contains(fold_text("Facture")));
        EXPECT_TRUE(set.contains(fold_text("siècle")));
    }

    TEST(word_set, many_entries_with_their_near_misses_and_their_first_order)
    {
        // Enough entries to grow the table several times, with keys that
        // differ in one byte or are prefixes of each other.
        std::string literal;
        std::vector<std::string> words;
        for (int i = 0; i < 5000; ++i) {
            words.push_back("w" + std::to_string(i * 7));
            literal += words.back() + ' ';
        }
        literal += words.front();  // repeated
        const dlib::word_set set = dlib::make_word_set(literal.c_str());
        ASSERT_EQ(set.size(), words.size());
        std::size_t i = 0;
        for (const std::string_view entry : set) {
            ASSERT_LT(i, words.size());
            EXPECT_EQ(entry, words[i++]);
        }
        for (const std::string& word : words) {
            EXPECT_TRUE(set.contains(word)) << word;
            EXPECT_FALSE(set.contains(word + "x")) << word;
        }
        EXPECT_FALSE(set.contains("w1"));
        EXPECT_FALSE(set.contains("w"));
        EXPECT_FALSE(set.contains(""));
        const dlib::word_set empty;
        EXPECT_FALSE(empty.contains(""));
        EXPECT_TRUE(empty.begin() == empty.end());
    }

    TEST(word_set, quick_length_and_first_byte_test_never_turns_an_entry_away)
    {
        // Entries of 63 bytes and more share one length bit, so keys of
        // those lengths go on to the table and must still be told apart.
        const std::string long_a(63, 'a');
        const std::string longer_a(80, 'a');
        dlib::word_set set;
        for (const std::string& entry : {std::string("x"), std::string("\xC3\xA9t\xC3\xA9"), long_a, longer_a,
                                         std::string("zz")})
            set.insert(entry);
        set.insert("");
        struct row
        {
            std::string key;
            bool held;
        };
        const row rows[] = {
            {"x", true},           {"\xC3\xA9t\xC3\xA9", true}, {long_a, true},     {longer_a, true},
            {"zz", true},          {"", true},                   {"y", false},       {"xx", false},
            {"\xC3\xA9t\xC3", false}, {std::string(64, 'a'), false}, {std::string(100, 'a'), false},
            {std::string(63, 'b'), false}, {"z", false},            {"zzz", false},
        };
        for (const row& r : rows) {
            EXPECT_EQ(set.contains(r.key), r.held) << r.key.size() << " bytes";
            EXPECT_EQ(set.find(r.key) != dlib::word_set::npos, r.held) << r.key.size() << " bytes";
        }
        // A copy answers the same; a set moved from holds nothing.
        const dlib::word_set copy = set;
        dlib::word_set moved_from = set;
        const dlib::word_set moved = std::move(moved_from);
        for (const row& r : rows) {
            EXPECT_EQ(copy.contains(r.key), r.held);
            EXPECT_EQ(moved.contains(r.key), r.held);
        }
    }

    TEST(name_word_sets, hold_their_listed_words)
    {
        EXPECT_EQ(dlib::company_forms_ext().size(), 97u);
        EXPECT_EQ(dlib::street_type_words().size(), 92u);
        EXPECT_EQ(dlib::place_name_particles().size(), 19u);
        EXPECT_EQ(dlib::name_particles().size(), 36u);
        EXPECT_TRUE(dlib::company_forms_ext().contains("gmbh"));
        EXPECT_TRUE(dlib::company_forms_ext().contains(fold_text("Société")));
        EXPECT_TRUE(dlib::street_type_words().contains("lieu-dit"));
        EXPECT_TRUE(dlib::place_name_particles().contains("lez"));
        EXPECT_TRUE(dlib::name_particles().contains("bint"));
        EXPECT_FALSE(dlib::name_particles().contains("Van"));
        // Every entry is already folded.
        for (const auto* set : {&dlib::company_forms_ext(), &dlib::street_type_words(),
                                &dlib::place_name_particles(), &dlib::name_particles()})
            for (const std::string_view word : *set) EXPECT_EQ(fold_text(word), word);
    }

    TEST(name_word_sets, first_use_from_many_threads_sees_one_complete_set)
    {
        std::vector<std::thread> threads;
        std::atomic<int> complete{0};
        std::atomic<const dlib::word_set*> first{nullptr};
        for (int i = 0; i < 8; ++i)
            threads.emplace_back([&] {
                const dlib::word_set& set = dlib::street_type_words();
                const dlib::word_set* expected = nullptr;
                first.compare_exchange_strong(expected, &set);
                if (set.size() == 92 && set.contains("quater") && first.load() == &set) ++complete;
            });
        for (auto& t : threads) t.join();
        EXPECT_EQ(complete.load(), 8);
    }
}
