// Whether a candidate name is a country or a region rather than a person or
// an organisation.
#pragma once

#include "engine/detect/frame/decoded_text_positions.h"
#include "engine/interface/utf8_text.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dlib
{
    // The runs of letters and digits of [begin, end), an apostrophe or hyphen
    // inside a run kept when a letter or digit stands on both sides.
    std::vector<word_range> letter_digit_runs(const decoded_text& decoded, std::size_t begin, std::size_t end);

    // True when the words, in order, are country or region names joined by
    // "et", "and", "und", "y", "e" or "ed". For a LOCATION only regions
    // count; a PERSON that is one name must be no first name and must not
    // follow a title or a first name.
    bool is_country_or_region(std::string_view utf8, const decoded_text& decoded, const std::vector<word_range>& words,
                              std::int32_t kind);
    // The same with the folds of the words given: folds[i] is fold_text of
    // words[i] when it is made of letters, digits, apostrophes and hyphens
    // (the words of alnum_runs are), and empty otherwise.
    bool is_country_or_region(std::string_view utf8, const decoded_text& decoded, const std::vector<word_range>& words,
                              const std::vector<std::string>& folds, std::int32_t kind);

    // True when [begin, end) is a country name other than a city state, or a
    // piece of a country name written around it on the same line.
    bool is_country_span(std::string_view utf8, const decoded_text& decoded, std::uint64_t begin, std::uint64_t end);
    // The same with own, fold_text of the span's bytes, given.
    bool is_country_span(std::string_view utf8, const decoded_text& decoded, std::uint64_t begin, std::uint64_t end,
                         std::string_view own);
}
