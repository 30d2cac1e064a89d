#include "engine/detect/identifiers/tax_code_recognizer.h"

#include <bit>
#include <string>
#include <string_view>

#include "engine/detect/contact/cue_prefilter.h"
#include "engine/detect/contact/text_marks.h"
#include "engine/detect/frame/decoded_text_positions.h"
#include "engine/detect/identifiers/identifier_checksums.h"
#include "engine/detect/identifiers/identifier_cues.h"
#include "engine/detect/identifiers/value_start_search.h"
#include "engine/interface/text_case.h"

namespace dlib
{

namespace
{

namespace pc = pii_checks;

constexpr bool is_ascii_digit(std::uint32_t c) noexcept { return c >= '0' && c <= '9'; }
constexpr bool is_ascii_capital(std::uint32_t c) noexcept { return c >= 'A' && c <= 'Z'; }
constexpr bool is_blank(std::uint32_t c) noexcept { return c == 0x20 || c == 0xA0; }

// The longest body read; a 14th letter or digit right after it makes the
// number end inside a word, which the boundary test refuses.
constexpr std::size_t longest_tax_body = 13;

enum class tax_prefix
{
    none,
    it,
    es,
    de,
    fr,
    gb
};

tax_prefix prefix_of(std::uint32_t a, std::uint32_t b) noexcept
{
    if (a == 'I' && b == 'T')
        return tax_prefix::it;
    if (a == 'E' && b == 'S')
        return tax_prefix::es;
    if (a == 'D' && b == 'E')
        return tax_prefix::de;
    if (a == 'F' && b == 'R')
        return tax_prefix::fr;
    if (a == 'G' && b == 'B')
        return tax_prefix::gb;
    return tax_prefix::none;
}

// has_cue_before over the tax-code window, the ASCII windows where no cue
// can start turned away before the window is folded.
bool has_tax_cue(const decoded_text& text, std::size_t number_start, cue_list cues)
{
    return contact_scan::may_hold_any_cue(text, number_start, cues, tax_code_cue_window) &&
           has_cue_before(text, number_start, cues, tax_code_cue_window);
}

// The check chosen by the prefix, or, without one, by the body's length and
// a cue before the number.
//
// A bare body passes when its cue stands before it and its check accepts
// it (without the cue no other check is left for it): the checks are pure
// and cannot throw, so they are asked first, and the cue, a search of the
// folded window, only for a body that passes.
bool passes_check(const decoded_text& text, std::size_t number_start, tax_prefix prefix, std::string_view body)
{
    if (prefix == tax_prefix::none) {
        if (body.size() == 11)
            return pc::it_vat(body) && has_tax_cue(text, number_start, it_tax_number_cues);
        if (body.size() == 9)
            return pc::es_cif(body) && has_tax_cue(text, number_start, es_tax_number_cues);
        return false;
    }
    switch (prefix) {
        case tax_prefix::it: return pc::it_vat(body);
        case tax_prefix::es: return pc::es_cif(body);
        case tax_prefix::de: return pc::de_vat(body);
        case tax_prefix::fr: return pc::fr_vat(body);
        case tax_prefix::gb: return pc::gb_vat(body);
        default: return false;
    }
}

namespace vs = value_start_search;

// Whether a number may start at c, next following it (0 past the end): a
// digit, or a capital before what may carry the body on, a capital, a
// digit or a blank (U+00A0 among the code points beyond ASCII). After a
// capital any other code point ends a body of one character, which no
// check takes.
bool may_start_number(std::uint32_t c, std::uint32_t next) noexcept
{
    return is_ascii_digit(c) ||
           (is_ascii_capital(c) && (is_ascii_capital(next) || is_ascii_digit(next) || next == 0x20 || next >= 0x80));
}

// The first position from i on where may_start_number holds that follows no
// letter or ASCII digit (value_start_search::next_start).
// The scan's searches share kept (see value_start_search::found_block).
std::size_t next_tax_start(const std::uint32_t* cp, std::size_t i, std::size_t n, vs::found_block& kept) noexcept
{
    return vs::next_start(
        cp, i, n, may_start_number, [](std::uint32_t c) noexcept { return is_letter(c) || is_ascii_digit(c); },
        // A digit; a capital before a capital, a digit, U+0020 or a code
        // point beyond ASCII (a lane of 0x80). (The classes repeated are
        // worked out once.)
        MVT_VALUE_START_LANES(_mm_or_si128(
            vs::lanes::in_range(v, '0', 10),
            _mm_and_si128(vs::lanes::in_range(v, 'A', 26),
                          vs::lanes::next_lane(_mm_or_si128(
                              _mm_or_si128(vs::lanes::in_range(v, 'A', 26), vs::lanes::in_range(v, '0', 10)),
                              _mm_or_si128(vs::lanes::equal(v, 0x20), vs::lanes::equal(v, 0x80))))))),
        MVT_VALUE_START_LANES(_mm_or_si128(vs::lanes::ascii_letter(v), vs::lanes::in_range(v, '0', 10))), kept);
}

}  // namespace

std::vector<identifier_candidate> scan_tax_codes(const decoded_text& text,
                                                 const std::vector<std::uint64_t>* digit_marks)
{
    std::vector<identifier_candidate> out;
    const std::size_t n = text.size();
    const auto at = [&](std::size_t k) -> std::uint32_t { return k < n ? text.code_points[k] : 0; };
    // The body read last: its characters, the place of each, its size and
    // end, whether it stopped before longest_tax_body and whether the
    // boundary test held at its end.
    char body[longest_tax_body];
    std::size_t places[longest_tax_body];
    std::size_t read_size = 0;
    std::size_t read_end = 0;
    bool read_whole = false;
    bool read_bounded = false;
    vs::found_block found;
    // When the digits are marked, the 64 marks from i on are read first:
    // running text holds few digits, and where they hold none the places
    // more than tax_code_digit_reach before the next digit are passed by
    // without a search. A start after the last digit of the marks has its
    // digit past them, so where their last 32 are clear the search stops
    // after that digit (its test reads nothing after it) and the next one
    // goes on past the gap; one bounded nearer would go place by place.
    const std::uint32_t* const cp = text.code_points.data();
    const auto digit_from = [digit_marks, n](std::size_t from) noexcept {
        return contact_scan::next_marked([digit_marks](std::size_t w) noexcept { return (*digit_marks)[w]; }, from,
                                         n);
    };
    const auto marks_from = [digit_marks](std::size_t from) noexcept {
        const std::vector<std::uint64_t>& words = *digit_marks;
        const std::size_t w = from / 64;
        const unsigned b = from % 64;
        if (w >= words.size())
            return std::uint64_t{0};
        return words[w] >> b | (b != 0 && w + 1 < words.size() ? words[w + 1] << (64 - b) : 0);
    };
    for (std::size_t i = 0; i < n; ++i) {
        std::size_t search_end = n;
        if (digit_marks != nullptr) {
            std::uint64_t marks = marks_from(i);
            if (marks == 0) {
                const std::size_t digit = digit_from(i + 64);
                if (digit == n)
                    break;
                i = digit + 1 - tax_code_digit_reach;
                marks = marks_from(i);
            }
            if (marks >> 32 == 0)
                search_end = i + 64 - static_cast<std::size_t>(std::countl_zero(marks));
        }
        // The jump passes only positions that the two tests below refuse;
        // a start after a code point beyond ASCII is judged here.
        i = next_tax_start(cp, i, search_end, found);
        if (i == search_end) {
            if (i == n)
                break;
            i = search_end - 1;
            continue;
        }
        if (!may_start_number(at(i), at(i + 1)))
            continue;
        if (i > 0 && (is_letter(at(i - 1)) || is_ascii_digit(at(i - 1))))
            continue;

        tax_prefix prefix = tax_prefix::none;
        std::size_t start = i;
        if (is_ascii_capital(at(i + 1))) {
            prefix = prefix_of(at(i), at(i + 1));
            if (prefix != tax_prefix::none)
                start = is_blank(at(i + 2)) ? i + 3 : i + 2;
        }

        // A start after a blank inside the body read last, when that body
        // stopped before its room ran out, has the rest of it as its body:
        // its own reading takes the same characters to the same end, with
        // room to spare (such a start is a digit, so it has no prefix).
        std::size_t taken = 0;
        if (read_whole && prefix == tax_prefix::none && start > places[0] && start < read_end)
            while (taken < read_size && places[taken] != start)
                ++taken;
        if (taken == 0 || taken == read_size) {
            // The body: digits and capitals, single blanks before a digit
            // stepped over once a character is taken.
            taken = 0;
            std::size_t size = 0;
            std::size_t j = start;
            std::size_t end = start;
            bool abandoned = false;
            while (size < longest_tax_body && j < n) {
                const std::uint32_t c = at(j);
                if (is_ascii_digit(c) || is_ascii_capital(c)) {
                    places[size] = j;
                    body[size++] = static_cast<char>(c);
                    end = ++j;
                } else if (is_blank(c) && is_ascii_digit(at(j + 1))) {
                    if (size == 0) {
                        abandoned = true;
                        break;
                    }
                    ++j;
                } else {
                    break;
                }
            }
            read_whole = false;
            if (abandoned || size == 0)
                continue;
            read_size = size;
            read_end = end;
            read_whole = size < longest_tax_body;
            read_bounded = is_boundary_at(text, end);
        }
        if (!read_bounded)
            continue;
        if (!passes_check(text, start, prefix, std::string_view(body + taken, read_size - taken)))
            continue;
        const std::size_t end = read_end;
        out.push_back(identifier_candidate{i, end, 0.9, 2});
        i = end - 1;
    }
    return out;
}

}  // namespace dlib
