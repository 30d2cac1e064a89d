// The word lists that the vocabulary families ask about nearly every word of
// a text, answered for one folded word by one lookup: the tokenizer stores
// the answer with each word, and the families test bits instead of looking
// the word up in each list again.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/detect/lists/word_set.h"
#include "engine/detect/names/word_prefilter.h"

#include <bit>

namespace dlib
{
    // Bit set when the list holds the folded word (an exact entry, as
    // word_set::contains answers).
    enum word_list_flag : std::uint32_t
    {
        flag_common_word = 1u << 0,            // common_words
        flag_first_name = 1u << 1,             // first_names
        flag_ambiguous_first_name = 1u << 2,   // ambiguous_first_names
        flag_civil_title = 1u << 3,            // civil_titles
        flag_name_particle = 1u << 4,          // name_particles
        flag_person_role_cue = 1u << 5,        // person_role_cues
        flag_street_type_fr = 1u << 6,         // street_types_fr
        flag_birth_residence_cue = 1u << 7,    // birth_residence_cues
        flag_organisation_word = 1u << 8,      // organisation_words
        flag_known_organisation = 1u << 9,     // known_organisations
        flag_function_word = 1u << 10,         // function_words
        flag_non_name_word = 1u << 11,         // non_name_words
        flag_software_name = 1u << 12,         // software_names
        // Set on every answer, so that a word's flags of 0 mean "not yet
        // worked out".
        flags_known = 1u << 31,
    };

    // The flags of the folded word, flags_known included.
    std::uint32_t word_list_flags(std::string_view folded);

    namespace word_list_detail
    {
        inline constexpr std::size_t flag_count = 13;
        // The quick tests of the flagged lists, in the order of the flags'
        // bits; built once.
        const word_quick_test* build_quick_tests();
        inline const word_quick_test* quick_tests()
        {
            static const word_quick_test* const tests = build_quick_tests();
            return tests;
        }
    }

    // False when the list of the flag (one flag) cannot hold the folded
    // word, from its first two bytes, last byte and length alone; true
    // otherwise (then the list may or may not hold it). Inline: the
    // recognizers ask it about nearly every word, with a constant flag.
    inline bool word_list_may_hold(word_list_flag flag, std::string_view folded) noexcept
    {
        const auto bit = static_cast<std::size_t>(std::countr_zero(static_cast<std::uint32_t>(flag)));
        return bit >= word_list_detail::flag_count || word_list_detail::quick_tests()[bit].may_contain(folded);
    }

    // The words that never make a name token: the articles "san", "los" and
    // "las", common words, acronyms, civil and office titles, organisation
    // words, legal forms, French street types, role cues and greetings
    // (their entries without a blank).
    const word_set& non_name_words();
}
