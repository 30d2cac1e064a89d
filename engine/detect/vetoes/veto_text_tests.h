// Small position tests of the span vetoes: where a clause starts, the
// particles that may stand small inside a name or place, initials, codes of
// capitals, digits and hyphens around a span, short words cut by a span and
// the word before a position. Positions are code-point indexes; every test
// compares with the text's length before it reads.
#pragma once

#include "engine/detect/lists/word_set.h"
#include "engine/interface/utf8_text.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dlib
{
    // True when p starts a clause or an item: the text's start, a line
    // break, tab, '!', ';', '?', '|', a sentence end that is no title's
    // abbreviation, a list number or an outline number ("1.2") at a line
    // start; quotes, brackets and bullets before p are passed over.
    bool starts_clause_at(const decoded_text& decoded, std::uint64_t p);

    // PERSON: a name particle; LOCATION: a place-name particle or connector;
    // false for every other kind.
    bool is_kind_particle(std::int32_t kind, std::string_view folded);

    // The run is one capital, or a period follows it.
    bool is_initial(const decoded_text& decoded, std::pair<std::size_t, std::size_t> run) noexcept;

    // [a, b) lies inside a longer token of letters, digits and hyphens that
    // holds digits and hyphens but no small letter ("AB-12-CD").
    bool has_digits_and_hyphen(const decoded_text& decoded, std::uint64_t a, std::uint64_t b) noexcept;

    // The run of letters around p is shorter than 6 code points.
    bool enclosing_word_is_short(const decoded_text& decoded, std::uint64_t p) noexcept;

    // The fold of the letters before p, blanks before p skipped; empty when
    // none.
    std::string folded_word_before(std::string_view utf8, const decoded_text& decoded, std::uint64_t p);

    // Every piece of the folded words, cut at hyphens and apostrophes, is a
    // medical term or a function word, and one at least is a medical term.
    bool is_medical_words(const std::vector<std::string>& folded_words);

    // Words that join the parts of a place name: "of upon on in by the et".
    const word_set& place_joining_words();

    // Every part of [begin, end) between '_' is 1 to 3 capitals or ASCII
    // digits ("MAX_ID_2"); false when a part is empty.
    bool is_short_code_parts(const decoded_text& decoded, std::uint64_t begin, std::uint64_t end) noexcept;

    // fold_text of the bytes of [begin, end).
    std::string fold_range(std::string_view utf8, const decoded_text& decoded, std::uint64_t begin,
                           std::uint64_t end);
}
