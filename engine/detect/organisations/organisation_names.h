// Names of firms and other organisations that no list holds, found from the
// words around them: a legal form after the name ("Vodizu Freres SARL",
// "Rossi S.p.A.") or in capitals before it ("SAS MARBEX"), a partner word
// ("Martin & Fils"), an activity word ("Lebrun Immobilier") or a head noun
// before it ("Cabinet Lefevre"). The family find_organisation_names is
// declared with the others in recognizer_families.h.
#pragma once

#include "engine/detect/frame/recognizer_families.h"
#include "engine/detect/frame/word_tokens.h"
#include "engine/detect/organisations/organisation_text.h"
#include "engine/interface/utf8_text.h"

#include <cstddef>
#include <vector>

namespace dlib
{
    // The index of the word where a name whose first found word is f really
    // begins: over hyphen-joined capitalised words before it, a capitalised
    // surname particle ("Van Dijk", "de La Fontaine" at a line start) or an
    // elided "d'" at a line start.
    std::size_t org_name_start(const decoded_text& decoded, const std::vector<word_token>& words, std::size_t f);

    // The words that the first tests of the readings of
    // find_organisation_names take, behind their bit tables: a word that
    // these do not hold is read only when it has fewer than three code
    // points and '.' right after it.
    const filtered_word_set& organisation_name_openers();
    // Those of them that the readings take without a capital (casing_other
    // or casing_none), behind their bit tables.
    const filtered_word_set& organisation_name_small_letter_openers();

    // find_organisation_names reading only the words of listed (their
    // indexes, ascending), which holds every word with a capital that
    // organisation_name_openers may hold, every word without one that
    // organisation_name_small_letter_openers may hold and every word of
    // fewer than three code points with '.' right after it; every word when
    // listed is null.
    void find_organisation_names_among(const pii_detector& detector, const rule_pass_text& pass,
                                       const std::vector<std::size_t>* listed, std::vector<rule_span>& candidates);

    // find_organisation_names reading every word in turn, as it did before
    // it skipped to the words that a reading may take: the reference that
    // the tests compare it with.
    void find_organisation_names_word_by_word(const pii_detector& detector, const rule_pass_text& pass,
                                              std::vector<rule_span>& candidates);
}
