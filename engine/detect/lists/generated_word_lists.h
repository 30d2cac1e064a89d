// The literals of the word lists that tools/vocabularies/generate.py writes
// from installed word lists, name lists and hand-written sources (the
// generated_*.cpp files beside this header). The accessors that build sets
// from them are in common_words.cpp and word_list_catalogue.cpp.
#pragma once

namespace dlib::generated_word_lists
{
    // The common-word literals, in the order build_common_words merges them
    // (the short ones it merges between them are written out in
    // common_words.cpp).
    extern const char* const common_french_english;
    extern const char* const common_english_frequent;
    extern const char* const common_english_rarer;
    extern const char* const common_english_french;
    extern const char* const common_french_forms;
    extern const char* const common_french_more;
    extern const char* const common_office;
    extern const char* const common_administrative;
    extern const char* const common_software;
    extern const char* const procurement;

    extern const char* const first_names;
    extern const char* const male_first_names;
    extern const char* const french_regions;  // phrases
    extern const char* const known_organisations;  // phrases
    extern const char* const nationality_words;    // phrases
    extern const char* const consumer_mail_domains;
}
