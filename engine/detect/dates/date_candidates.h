// The dates of a text: one forward walk that recognises dates written in
// digits ("12/05/2020", "2020-01-05", "05/2020"), with month names in five
// languages ("5 mars 2020", "March 5th, 2020", "5. März 2020", "5 de marzo de
// 2020", "1° maggio 2020", "marzo de 2020"), and years standing alone or as
// the two ends of a period where the words around them make them dates. Each
// date comes with the layout that writes it back byte for byte.
#pragma once

#include "engine/interface/utf8_text.h"
#include "engine/pseudonymize/date_format.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// Date orders: month before day, or (any other value) day before month.
inline constexpr int date_order_month_first = 1;

// One recognised date.
struct date_candidate
{
    std::uint64_t begin = 0;  // byte offset of the date's first code point
    std::uint64_t end = 0;    // byte offset just past its last code point
    std::int32_t year = 0;    // four digits, two-digit years expanded
    std::int32_t month = 0;   // 0 for a year alone
    std::int32_t day = 0;     // 0 for a month and year or a year alone
    dlib::date_layout layout;
};

// The dates of a UTF-8 text in text order, never overlapping.
std::vector<date_candidate> find_date_candidates(std::string_view utf8, int date_order);

// The same over a text already decoded; offsets come from its byte offsets.
// digit_marks, when given, has bit i % 64 of word i / 64 set where code point
// i is an ASCII digit (contact_scan::text_marks::digits): the jumps then pass
// what lies too far before the next digit from the marks.
std::vector<date_candidate> find_date_candidates(const decoded_text& text, int date_order,
                                                 const std::vector<std::uint64_t>* digit_marks = nullptr);

// True when the whole value is one date (also a bare year 1900 to 2099 and a
// short month and year "05/27" without an expiry word); the outputs are
// written only then.
bool parse_date_value(std::string_view value, int date_order, dlib::civil_date& date, dlib::date_layout& layout);

// A date that starts with a month name holds an ASCII digit among its
// first month_name_digit_reach code points: the name takes at most
// longest_month_name_bytes, and the day after it follows one U+0020, the
// year at most a comma and two U+0020 or " de " (date_candidates.cpp checks
// it against the names).
inline constexpr std::size_t month_name_digit_reach = 15;

// The first position from `from` on where a date may start: an ASCII digit,
// or an ASCII letter that starts a month name whose next two code points,
// where both are ASCII, go on one (month_name_lengths, may_go_on_month_name),
// not after an ASCII letter (after a code point beyond ASCII the scan
// judges). Every other position starts none: no code point beyond ASCII
// lowers to a letter that starts a name. Such a letter may be passed by too
// when no ASCII digit stands among the month_name_digit_reach code points
// from it: the jump passes the letters of a step of sixteen places when
// neither those sixteen code points nor the sixteen after them hold a digit,
// and a date that starts with one holds a digit there. n when there is none.
// Declared here for its test.
std::size_t next_date_start(const std::uint32_t* cp, std::size_t from, std::size_t n) noexcept;

// The sixteen places the jump read last where a start was open: bit j of
// open is set when first + j is a digit or a month initial that follows no
// ASCII letter (the initials only when the block or the next sixteen code
// points hold a digit), of digits when it is a digit, and bytes holds the
// code points from first on narrowed into bytes (0 past the end), from
// which the initials' next two are read. A scan that keeps one for its
// jumps over one text answers a search from inside it from the bits,
// without narrowing and testing the same code points again.
struct date_start_block
{
    std::size_t first = static_cast<std::size_t>(-1);  // none yet
    unsigned open = 0;
    unsigned digits = 0;
    alignas(16) unsigned char bytes[32] = {};
};

// next_date_start that first reads the block kept and keeps the block of
// the start it finds. With the marks of the digits (as find_date_candidates
// takes them), the places more than month_name_digit_reach - 1 before the
// next digit are passed at once: no date starts there.
std::size_t next_date_start(const std::uint32_t* cp, std::size_t from, std::size_t n, date_start_block& kept,
                            const std::vector<std::uint64_t>* digit_marks = nullptr) noexcept;

// The language announced by the word right before a date's first code point
// (date_language_* codes), or -1.
int date_cue_before(const decoded_text& text, std::size_t position);

// True when the number at position follows a reference word or sign ("N°",
// "#", "facture", "Aktenzeichen").
bool follows_reference_word(const decoded_text& text, std::size_t position);
