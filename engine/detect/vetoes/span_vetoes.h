// Whether a span proposed by a learned model is plainly no personal value:
// an identifier glued to a word, a constant or a file name, an address that
// is a measure or a standard's number, a name that is a common word, a code
// or a piece of a longer word. A vetoed span is dropped before it becomes a
// candidate. Positions are code-point indexes, ranges half-open.
#pragma once

#include "engine/detect/frame/model_span.h"
#include "engine/detect/frame/recognizer_families.h"

#include <cstdint>

namespace dlib
{
    // True when the span must be dropped for its kind: the identifier rules
    // for ID, the address rules for ADDRESS, the name and place rules for
    // PERSON, ORG and LOCATION; false for every other kind. text_has_capitals
    // is the answer of has_capital_words for the text.
    bool vetoes_span(const pii_detector& detector, const rule_pass_text& pass, std::uint64_t begin,
                     std::uint64_t end, std::int32_t kind, bool text_has_capitals);

    // The parts of vetoes_span that read the text alone, for a text whose
    // spans are vetted in several passes: every rule of ID and ADDRESS and
    // those of the name branch but the cut word count as before.
    text_vetoes span_text_vetoes(const rule_pass_text& pass, std::uint64_t begin, std::uint64_t end,
                                 std::int32_t kind, bool text_has_capitals);
    // vetoes_span from those parts: the same answer, the memory asked as
    // vetoes_span asks it.
    bool vetoes_span(const pii_detector& detector, const rule_pass_text& pass, std::uint64_t begin,
                     std::uint64_t end, std::int32_t kind, const text_vetoes& text);

    // At least two capitals of the text each follow a code point that is
    // neither a letter nor a digit (the first code point is not counted).
    bool has_capital_words(const decoded_text& decoded) noexcept;

    // The span is the number of a standard written after the name of a
    // standards body ("ISO 9001", "EN 1090", "RFC 5322").
    bool follows_standard_name(std::string_view utf8, const decoded_text& decoded, std::uint64_t begin,
                               std::uint64_t end);

    // The rules of one kind.
    bool vetoes_identifier(std::string_view utf8, const decoded_text& decoded, std::uint64_t begin,
                           std::uint64_t end);
    bool vetoes_address(std::string_view utf8, const decoded_text& decoded, std::uint64_t begin, std::uint64_t end);
}
