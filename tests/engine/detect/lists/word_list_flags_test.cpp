#include "engine/detect/lists/word_list_flags.h"

#include "engine/detect/frame/word_tokens.h"
#include "engine/detect/lists/common_words.h"
#include "engine/detect/lists/name_word_sets.h"
#include "engine/detect/lists/word_list_catalogue.h"
#include "engine/detect/names/word_prefilter.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace
{
    using namespace dlib;

    const word_set& non_name_articles()
    {
        static const word_set set = make_word_set("san los las");
        return set;
    }

    const std::vector<std::pair<word_list_flag, const word_set*>>& flagged()
    {
        static const std::vector<std::pair<word_list_flag, const word_set*>> lists = {
            {flag_common_word, &common_words()},
            {flag_first_name, &first_names()},
            {flag_ambiguous_first_name, &ambiguous_first_names()},
            {flag_civil_title, &civil_titles()},
            {flag_name_particle, &name_particles()},
            {flag_person_role_cue, &person_role_cues()},
            {flag_street_type_fr, &street_types_fr()},
            {flag_birth_residence_cue, &birth_residence_cues()},
            {flag_organisation_word, &organisation_words()},
            {flag_known_organisation, &known_organisations()},
            {flag_function_word, &function_words()},
            {flag_non_name_word, &non_name_words()},
            {flag_software_name, &software_names()},
        };
        return lists;
    }

    // Every entry of every flagged list, and near misses of them.
    std::vector<std::string> sample_words()
    {
        std::vector<std::string> words = {"", "a", "zz", "vodizu", "paris", "de", "the", "q"};
        for (const auto& [flag, list] : flagged())
            for (const std::string_view entry : *list) {
                words.emplace_back(entry);
                words.push_back(std::string(entry) + "q");
                if (entry.size() > 1)
                    words.emplace_back(entry.substr(1));
            }
        return words;
    }

    // The flags answer exactly what each list's lookup answers, and the quick
    // test never turns away a word the list holds.
    TEST(word_list_flags, each_flag_is_its_list)
    {
        const std::vector<std::string> words = sample_words();
        ASSERT_GT(words.size(), 10000u);
        for (const std::string& w : words) {
            const std::uint32_t flags = word_list_flags(w);
            EXPECT_NE(flags & flags_known, 0u);
            for (const auto& [flag, list] : flagged()) {
                const bool held = list->contains(w);
                ASSERT_EQ((flags & flag) != 0, held) << w << " flag " << flag;
                if (held)
                    ASSERT_TRUE(word_list_may_hold(flag, w)) << w << " flag " << flag;
            }
        }
    }

    // The quick tests, made of the index's entries, answer as a prefilter
    // made of each list itself, as they were made before: over the lists'
    // entries, their near misses and generated words of every kind of byte.
    TEST(word_list_flags, quick_tests_are_those_of_their_lists)
    {
        std::vector<std::string> words = sample_words();
        std::uint64_t state = 0x9E3779B97F4A7C15ULL;
        const auto next = [&] {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            return state;
        };
        static const char* const pieces[] = {"a", "e", "de", "la", "\xC3\xA9", "\xFF", "\x80", "-", "'", "z", "an"};
        for (int k = 0; k < 20000; ++k) {
            std::string w;
            for (std::uint64_t parts = next() % 7; parts > 0; --parts)
                w += pieces[next() % std::size(pieces)];
            words.push_back(w);
        }
        for (const auto& [flag, list] : flagged()) {
            const word_prefilter former(*list);
            for (const std::string& w : words)
                ASSERT_EQ(word_list_may_hold(flag, w), former.may_contain(w)) << w << " flag " << flag;
        }
    }

    // A word made by hand carries no flags; in_list works them out, and a
    // fold changed afterwards is read again once its flags are cleared.
    TEST(word_list_flags, words_without_flags_are_asked_on_demand)
    {
        word_token w;
        w.folded = "monsieur";
        EXPECT_EQ(w.lists, 0u);
        EXPECT_EQ(in_list(w, flag_civil_title), civil_titles().contains("monsieur"));
        EXPECT_EQ(in_list(w, flag_first_name), first_names().contains("monsieur"));
        w.folded = "jean";
        w.lists = 0;
        EXPECT_EQ(in_list(w, flag_first_name), first_names().contains("jean"));
        for (const word_token& t : tokenize_words(decoded_text("Monsieur Jean de la Rue", true)))
            for (const auto& [flag, list] : flagged())
                EXPECT_EQ(in_list(t, flag), list->contains(t.folded)) << t.text;
    }

    // non_name_words holds the blank-free entries of the lists it is made of.
    TEST(word_list_flags, non_name_words_are_their_lists)
    {
        for (const word_set* list : {&common_words(), &common_acronyms(), &civil_titles(), &office_titles(),
                                     &organisation_words(), &company_forms(), &street_types_fr(),
                                     &person_role_cues(), &greeting_words()})
            for (const std::string_view entry : *list)
                if (entry.find(' ') == std::string_view::npos)
                    ASSERT_TRUE(non_name_words().contains(entry)) << entry;
        for (const char* article : {"san", "los", "las"})
            EXPECT_TRUE(non_name_words().contains(article));
        EXPECT_FALSE(non_name_words().contains("vodizu"));
    }

    // non_name_words as it was built: the entries without a blank written
    // one after the other into one literal, read again by make_word_set. The
    // set built from the lists holds the same entries in the same order.
    TEST(word_list_flags, non_name_words_are_those_of_the_former_literal)
    {
        std::string literal;
        for (const word_set* words :
             {&non_name_articles(), &common_words(), &common_acronyms(), &civil_titles(),
              &office_titles(), &organisation_words(), &company_forms(), &street_types_fr(), &person_role_cues(),
              &greeting_words()})
            for (const std::string_view entry : *words)
                if (entry.find(' ') == std::string_view::npos)
                    literal.append(entry).append(" ");
        const word_set before = make_word_set(literal.c_str());
        ASSERT_EQ(non_name_words().size(), before.size());
        auto now = non_name_words().begin();
        for (const std::string_view entry : before) {
            ASSERT_EQ(*now, entry);
            ++now;
        }
    }
}
