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

// digit_groups_at's reading, for separators of ASCII and at most 23 digits,
// in room of its own: the scans read the groups at each number start, and
// most runs hold no number.
struct digit_reading
{
    char digits[23];
    std::size_t count = 0;  // digits read
    digit_group_end groups[23];
    std::size_t group_count = 0;

    std::string_view read() const noexcept { return {digits, count}; }
    // The position after the last digit taken (position itself when none),
    // as digit_run_at sets end.
    std::size_t end_or(std::size_t position) const noexcept
    {
        return group_count > 0 ? groups[group_count - 1].end : position;
    }
};

// digit_groups_at(text, position, separators, max_digits, digits) read into
// a digit_reading: its digits are digits, its groups the result; read()
// is also what digit_run_at gives, and end_or(position) its end. Every
// separator is ASCII, and max_digits is 23 at most.
inline digit_reading read_digit_groups(const decoded_text& text, std::size_t position, std::string_view separators,
                                       std::size_t max_digits) noexcept
{
    digit_reading r;
    const std::uint32_t* const cp = text.code_points.data();
    const std::size_t n = text.size();
    const auto digit = [](std::uint32_t c) { return c - '0' < 10u; };
    std::uint32_t used = 0;
    std::size_t i = position;
    while (i < n && r.count < max_digits) {
        const std::uint32_t c = cp[i];
        if (digit(c)) {
            // Each group holds one digit at least: the groups fit.
            while (i < n && digit(cp[i]) && r.count < max_digits) {
                r.digits[r.count++] = static_cast<char>(cp[i]);
                ++i;
            }
            r.groups[r.group_count++] = {i, r.count};
            continue;
        }
        if (c >= 0x80 || separators.find(static_cast<char>(c)) == std::string_view::npos || i + 1 >= n ||
            !digit(cp[i + 1]) || (used != 0 && c != used))
            break;
        used = c;
        ++i;
    }
    return r;
}

// The same reading in one piece: the digits read from position, at most
// max_digits of them. end is set to the position after the last digit taken
// (position itself when none); separator, when given, to the separator used,
// 0 when none.
std::string digit_run_at(const decoded_text& text, std::size_t position, std::string_view separators,
                         std::size_t max_digits, std::size_t& end, std::uint32_t* separator = nullptr);
