// The vocabulary sets of the catalogue that the word-list tests read, and the
// two vocabulary tests they ask. Sets of folded words (phrases for
// country_names and known_organisations), built once and only read.
//
// Stand-ins: until the vocabulary lists are written these are empty sets
// (and both tests answer false), in word_list_catalogue_empty.cpp; the
// author of the lists moves each definition into its own source.
#pragma once

#include <string_view>

#include "engine/detect/word_set.h"
#include "engine/interface/utf8_text.h"

namespace dlib
{
    const word_set& function_words();
    const word_set& common_acronyms();
    const word_set& office_titles();
    const word_set& medical_terms();
    const word_set& software_names();
    const word_set& regulation_acronyms();
    const word_set& person_role_cues();
    const word_set& greeting_words();
    const word_set& salutation_titles();
    const word_set& gender_words();
    const word_set& country_names();        // phrases
    const word_set& known_organisations();  // phrases

    // A listed nationality adjective, or a German nationality stem with one
    // of its endings; the word in matching form.
    bool is_nationality_word(std::string_view folded);

    // True when a run of letters of [begin, end) is a legal form, an
    // organisation word, an activity or trade word or a French street type.
    bool has_organisation_word(std::string_view utf8, const decoded_text& decoded, std::size_t begin,
                               std::size_t end);
}
