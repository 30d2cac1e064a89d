// Whether the words before a four-digit number make it a year: a time or
// birth word ("en", "since", "nato", "geboren"), a birth label before a colon
// ("naissance :"), "mid-" or "mi-" joined to it, or a word that opens a range
// ("de", "from", "zwischen"). Positions are code-point indexes into a decoded
// text; blanks are U+0020.
#pragma once

#include "engine/interface/utf8_text.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

// Results of date_context_at.
inline constexpr int no_date_context = 0;
inline constexpr int year_context = 1;   // the number is a year
inline constexpr int range_context = 2;  // the number opens a range of years

// position: the first digit of the number.
int date_context_at(const decoded_text& text, std::size_t position);

// True when some entry equals the word byte for byte.
bool list_contains(std::span<const std::string_view> list, std::string_view word);

// The run of letters that ends at position, each lowered by
// lower_code_point, as UTF-8; start receives the index of its first letter
// (position itself when no letter precedes it).
std::string word_before(const decoded_text& text, std::size_t position, std::size_t& start);
