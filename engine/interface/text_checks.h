// Small tests and conversions of byte strings shared across the engine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Two lower-case hexadecimal digits per byte, high nibble first.
std::string to_hex(const void* bytes, std::size_t count);
inline std::string to_hex(std::string_view bytes) { return to_hex(bytes.data(), bytes.size()); }

// True when no byte is 0x80 or above (true for the empty text).
bool is_ascii(std::string_view text) noexcept;

// True when the text is not empty and every byte is '0' to '9'.
bool is_all_digits(std::string_view text) noexcept;

// True for 36 bytes with '-' at 8, 13, 18 and 23, hexadecimal digits
// elsewhere, and not both small and capital hexadecimal letters.
bool is_uuid_shape(std::string_view text) noexcept;

// True when the month is 1 to 12 and the day 1 to the month's length in the
// Gregorian calendar; the year is not limited.
bool is_valid_calendar_date(std::int32_t year, std::int32_t month, std::int32_t day) noexcept;

// The fields of one line of a delimited table. A field that begins with a
// double quote runs to its closing quote (a doubled quote stands for one) and
// keeps the bytes after it up to the delimiter; an unclosed quote runs to the
// end of the line. An empty line gives one empty field.
std::vector<std::string> split_delimited_line(std::string_view line, char delimiter);

// The text whose byte i is the alphabet's byte at numerals[i]; every numeral
// must be below the alphabet's length.
std::string numerals_to_alphabet_text(const std::vector<std::uint32_t>& numerals,
                                      std::string_view alphabet);
