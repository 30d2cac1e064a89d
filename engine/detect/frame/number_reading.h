// Reading of numbers written in digit groups ("06 12 34 56 78", "123.456.789")
// and the test for a number label before a number. Positions are code-point
// indexes into a decoded text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/interface/utf8_text.h"

// True when the number that begins at position is announced by a number
// label ("N°", "Nr.", "No:"), so that it is no telephone number: going back
// over blanks and no-break spaces, then over one '.', ':', '°' or 'º', a word
// of one to three letters that starts its word and lowers to "n", "nr" or
// "no".
bool follows_number_label(const decoded_text& text, std::size_t position);

// One possible end of a number read by digit_groups_at.
struct digit_group_end
{
    std::uint64_t end;     // position after the group
    std::uint64_t digits;  // digits read up to that position
};

// Reads digit groups from position, joined by one kind of separator from
// separators (each separator followed by a digit), until max_digits digits
// are read. digits receives the digits; the result lists one end per group.
std::vector<digit_group_end> digit_groups_at(const decoded_text& text, std::size_t position,
                                             std::string_view separators, std::size_t max_digits,
                                             std::string& digits);

// The same reading in one piece: the digits read from position, at most
// max_digits of them. end is set to the position after the last digit taken
// (position itself when none); separator, when given, to the separator used,
// 0 when none.
std::string digit_run_at(const decoded_text& text, std::size_t position, std::string_view separators,
                         std::size_t max_digits, std::size_t& end, std::uint32_t* separator = nullptr);
