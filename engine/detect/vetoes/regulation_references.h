// Names of laws, regulations, standards and compliance frameworks ("RGPD",
// "ISO 27001", "NIS 2", "PCI DSS", "directive NIS") are written in capitals
// like names but never name a person: the test for one word, and the trim
// that cuts such references off both ends of a candidate.
#pragma once

#include "engine/detect/frame/pii_detector.h"
#include "engine/detect/lists/word_set.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace dlib
{
    // Law, regulation, standard, certification and requirement nouns in five
    // languages.
    const word_set& regulation_words();

    // Skips U+0020 and U+00A0 from position, then returns the folded letter
    // run there (empty when none).
    std::string word_after(const decoded_text& decoded, std::string_view utf8, std::uint64_t position);

    // True when the word [a, e) names a regulation, law, standard or
    // framework. depth is 0 from outside; a neighbour across a conjunction
    // or comma is asked at depth 1.
    bool is_regulation_reference(std::string_view utf8, const decoded_text& decoded, std::uint64_t a,
                                 std::uint64_t e, int depth = 0);

    // True when the word at begin is the code of law an article number
    // cites: "art. 293 B du CGI", "article L. 441-10 du CCH", "Art. 5 of the
    // GDPR", "art. 2 del CAD", "§ 19 UStG" (after "§" no joining word is
    // needed).
    bool follows_article_citation(std::string_view utf8, const decoded_text& decoded, std::uint64_t begin);

    // Cuts regulation references, with their numbers and joining words, off
    // both ends of [begin, end); end becomes begin when nothing is left, and
    // the range is unchanged when nothing was cut.
    void trim_regulation_reference(std::string_view utf8, const decoded_text& decoded, std::uint64_t& begin,
                                   std::uint64_t& end);

    // The rule pass's trim_regulation_reference (of detector_seams), given
    // first_word: the index of the first word of pass.words that begins at
    // or after begin (pass.words.size() when none does).
    void trim_regulation_reference(const pii_detector& detector, const rule_pass_text& pass, std::size_t first_word,
                                   std::uint64_t& begin, std::uint64_t& end);
}
