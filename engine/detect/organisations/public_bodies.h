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
