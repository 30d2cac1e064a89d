// Word-list tests of the detector's passes: whether a word is listed
// vocabulary that never names a person, organisation or place, whether a
// hyphenated word is made of common words, whether a value fits the kind a
// label announced, whether a span names a plain person, and the order in
// which the final pass visits spans. Words are asked in matching form
// (fold_text); every test only reads static sets.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/detect/frame/pii_detector.h"
#include "engine/interface/entity_kind.h"

namespace dlib
{
    // Listed in common_words (full) or procurement_terms (not full), or in
    // the function words, acronyms, office titles, medical terms, software
    // names, regulation acronyms, field labels, role cues or greetings; a
    // plural in 's' or 'x' of at least 5 bytes also when its singular is a
    // procurement term, office title, medical term or acronym.
    bool is_listed_common_word(bool full, std::string_view folded);

    // A common word, or words joined by single hyphens each of which is a
    // common word or a function word.
    bool is_common_word_or_compound(std::string_view folded);

    // The key under which a TITLE value is looked up: one final '.' dropped.
    std::string title_key(std::string_view folded);

    // The key under which a GENDER value is looked up: blanks, '-' and '.'
    // removed.
    std::string gender_key(std::string_view folded);

    // A plausible TITLE, GENDER or NATIONALITY value; false for an empty
    // value and for every other kind.
    bool value_fits_kind(entity_kind kind, std::string_view folded);

    // The span's text is no known organisation and holds no organisation
    // word.
    bool is_plain_name_span(std::string_view utf8, const decoded_text& decoded, const rule_span& span);

    // Orders indexes into a list of spans by the begin of the spans. Not a
    // stable order: spans with the same begin keep no fixed order.
    struct span_begin_less
    {
        const std::vector<rule_span>& spans;
        bool operator()(std::size_t i, std::size_t j) const { return spans[i].begin < spans[j].begin; }
    };
}
