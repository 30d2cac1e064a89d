// Names of public bodies: acronyms ("CAF de Paris"), listed full names
// ("Cour de cassation") and head nouns with the words after them ("Tribunal
// de commerce de Cergy"). A body name that only labels a number ("CAF no
// 123") and the embassy of a country are not proposed. The families
// find_public_bodies and find_uk_public_bodies are declared in
// recognizer_families.h.
#pragma once

#include "engine/detect/frame/recognizer_families.h"
#include "engine/detect/frame/word_tokens.h"
#include "engine/detect/lists/word_set.h"
#include "engine/detect/organisations/organisation_text.h"
#include "engine/interface/utf8_text.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace dlib
{
    // True when [s, e) is at most 2 code points of blanks, hyphens, '&' and
    // apostrophes; an empty gap joins too.
    bool is_body_joiner(const decoded_text& decoded, std::size_t s, std::size_t e) noexcept;

    // The last word of a body name that goes on after word k ("de Paris",
    // "Munchen-Nord"), or nothing when it does not go on.
    std::optional<std::size_t> extend_body_name(const std::vector<word_token>& words, const decoded_text& decoded,
                                                std::size_t k);

    // The lists of the first tests of the readings of find_public_bodies,
    // each behind its bit tables: the acronyms, taken in capitals or camel
    // case, the first words of the listed names, taken capitalised or in
    // capitals, and the head nouns, taken in any case.
    struct public_body_first_lists
    {
        const filtered_word_set& acronyms;
        const filtered_word_set& first_words;
        const filtered_word_set& body_words;
    };
    const public_body_first_lists& public_body_openers();

    // find_public_bodies reading only the words of listed (their indexes,
    // ascending), which holds every word that the first tests of its
    // readings take (public_body_openers may hold the word in a case that
    // its list takes, or the head nouns hold it); every word when listed is
    // null.
    void find_public_bodies_among(const pii_detector& detector, const rule_pass_text& pass,
                                  const std::vector<std::size_t>* listed, std::vector<rule_span>& candidates);

    // The words of find_uk_public_bodies' forms, behind their bit tables:
    // the openers ("st", "saint" and the body head words) and "of", which
    // follows the place kind that opens "City of Westminster". A word in
    // small letters opens no form; a cased word opens one only when the
    // openers hold it or the links hold the word after it.
    const filtered_word_set& uk_public_body_openers();
    const filtered_word_set& uk_place_kind_links();

    // The first tests of the institution named after a saint ("St Mary's
    // Hospital") from words[i] of the count words: "St" or "Saint"
    // capitalised, two words at least after it, the first capitalised after
    // one code point (or after '.' and one) and followed by an apostrophe.
    // Nothing else opens at such a word: the walk of the families leaves out
    // an opener "st" or "saint" that fails them.
    bool may_open_saint_institution(const decoded_text& decoded, const word_token* words, std::size_t count,
                                    std::size_t i);

    // find_uk_public_bodies reading only the words of listed (their
    // indexes, ascending), which holds every word that may open a form as
    // uk_public_body_openers tells; every word when listed is null.
    void find_uk_public_bodies_among(const pii_detector& detector, const rule_pass_text& pass,
                                     const std::vector<std::size_t>* listed, std::vector<rule_span>& candidates);

    // find_public_bodies reading every word in turn, as it did before it
    // skipped to the words that a reading may take: the reference that the
    // tests compare it with.
    void find_public_bodies_word_by_word(const pii_detector& detector, const rule_pass_text& pass,
                                         std::vector<rule_span>& candidates);

    // find_uk_public_bodies offering every cased word to its three forms, as
    // it did before it passed over the words that open none: the reference
    // that the tests compare it with.
    void find_uk_public_bodies_word_by_word(const pii_detector& detector, const rule_pass_text& pass,
                                            std::vector<rule_span>& candidates);

    // Words that may open a place name: north, south, upper, new ...
    const word_set& direction_words();
}
