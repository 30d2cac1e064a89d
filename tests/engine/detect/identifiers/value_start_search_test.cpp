#include "engine/detect/contact/text_marks.h"
#include "engine/detect/identifiers/identifier_recognizer.h"
#include "engine/detect/identifiers/identifier_shapes.h"
#include "engine/interface/utf8_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace
{

bool is_hex(std::uint32_t c) noexcept { return c - '0' < 10U || c - 'a' < 6U || c - 'A' < 6U; }
// A digit; a capital before a capital, a digit or '-'; a hex letter before
// two hex digits.
bool starts(std::uint32_t c, std::uint32_t next, std::uint32_t next_two) noexcept
{
    return c - '0' < 10U || (c - 'A' < 26U && (next - 'A' < 26U || next - '0' < 10U || next == '-')) ||
           (is_hex(c) && is_hex(next) && is_hex(next_two));
}
bool joins(std::uint32_t c) noexcept { return (c | 0x20) - 'a' < 26U || c - '0' < 10U || c - '-' < 3U || c == '_'; }

// The identifier scan's search for the next place a value may start.
std::size_t search(const std::vector<std::uint32_t>& cp, std::size_t from)
{
    return dlib::next_value_start(cp.data(), from, cp.size());
}

// The plain walk the search must agree with.
std::size_t walk(const std::vector<std::uint32_t>& cp, std::size_t from)
{
    for (std::size_t i = from; i < cp.size(); ++i)
        if (starts(cp[i], i + 1 < cp.size() ? cp[i + 1] : 0, i + 2 < cp.size() ? cp[i + 2] : 0) &&
            (i == 0 || cp[i - 1] >= 0x80 || !joins(cp[i - 1])))
            return i;
    return cp.size();
}

// Starts, the code points after them and joining code points beside
// neighbours that share their low bits or that the narrowing to bytes
// saturates, at every place of texts of a few vector steps, searched from
// every start.
TEST(value_start_search, finds_what_the_plain_walk_finds)
{
    const std::uint32_t alphabet[] = {'0',    '9',     'A',     'Z',        'a',        'f',       'g',    'z',
                                      '-',    '.',     '/',     '_',        ' ',        ',',       '@',    '[',
                                      '`',    '{',     0x7F,    0x80,       0xE9,       0x130,     0x141,  0x7FFF,
                                      0xA0,   0xB0,    0xC1,    0xFF,       0x100,      0x17F,
                                      0x8000, 0xFFFF,  0x10030, 0x10041,    0x7FFFFFFF, 0x80000030u, 0xFFFFFFFFu};
    for (std::size_t size = 0; size <= 40; ++size) {
        for (std::size_t at = 0; at <= size; ++at) {
            for (const std::uint32_t before : alphabet) {
                // Spaces, then a start at `at` after the code point
                // `before`, and a capital or small hex letter there before it.
                std::vector<std::uint32_t> cp(size, ' ');
                if (at < size)
                    cp[at] = '7';
                if (at > 0 && at <= size)
                    cp[at - 1] = before;
                if (at > 1 && at <= size)
                    cp[at - 2] = at % 2 == 0 ? 'Q' : 'c';
                for (std::size_t from = 0; from <= size; ++from)
                    ASSERT_EQ(search(cp, from), walk(cp, from))
                        << "size " << size << " at " << at << " before " << before << " from " << from;
            }
        }
    }
    std::mt19937 random(11);
    for (int round = 0; round < 2000; ++round) {
        std::vector<std::uint32_t> cp(random() % 72);
        for (std::uint32_t& c : cp)
            c = alphabet[random() % std::size(alphabet)];
        for (std::size_t from = 0; from <= cp.size(); ++from)
            ASSERT_EQ(search(cp, from), walk(cp, from)) << "round " << round << " from " << from;
    }
}

// Searches that read the code points as the marks narrowed them answer as
// the plain walk, over texts of starts, joining code points and code points
// that narrow to bytes beyond ASCII or to 0, searched from every place with
// a record of their own and with one shared; the marks are kept from text to
// text, so that a shorter text leaves a longer one's bytes after its own.
TEST(value_start_search, searches_reading_the_marked_bytes_find_what_the_plain_walk_finds)
{
    const std::uint32_t alphabet[] = {'0',  '9',  'A',    'Z',        'a',         'f',        'g',   'z',  '-',
                                      '.',  '/',  '_',    ' ',        ',',         '@',        0x7F,  0x80, 0xE9,
                                      0xFF, 0x100, 0x130, 0x10041,    0x7FFFFFFF,  0x80000030u, 0xFFFFFFFFu};
    std::mt19937 random(13);
    dlib::contact_scan::text_marks marks;
    for (int round = 0; round < 3000; ++round) {
        std::vector<std::uint32_t> cp(random() % (round % 4 == 0 ? 160 : 48));
        for (std::uint32_t& c : cp)
            c = alphabet[random() % std::size(alphabet)];
        dlib::contact_scan::mark_text(cp.data(), cp.size(), marks);
        const unsigned char* const narrowed = marks.narrowed.empty() ? nullptr : marks.narrowed.data();
        dlib::value_start_search::found_block shared;
        for (std::size_t from = 0; from <= cp.size(); ++from) {
            dlib::value_start_search::found_block own;
            ASSERT_EQ(dlib::next_value_start(cp.data(), from, cp.size(), own, narrowed), walk(cp, from))
                << "round " << round << " from " << from;
            ASSERT_EQ(dlib::next_value_start(cp.data(), from, cp.size(), shared, narrowed), walk(cp, from))
                << "round " << round << " from " << from;
        }
    }
}

// Searches that share one record of the block last read answer as the plain
// walk, asked as the scan asks (from the place after each start found, or
// further on after a value), and in any order, over texts dense with starts
// and texts where they are sparse.
TEST(value_start_search, searches_sharing_a_block_find_what_the_plain_walk_finds)
{
    const std::uint32_t dense[] = {'0', '7', 'A', 'F', 'Q', 'c', 'g', '-', '.', ' ', ' ', ',', 0xE9, 0x2019};
    const std::uint32_t sparse[] = {'x', 'y', ' ', ' ', ' ', ',', '.', 0xE9, '5', 'B', 'B'};
    std::mt19937 random(17);
    for (int round = 0; round < 3000; ++round) {
        std::vector<std::uint32_t> cp(random() % 90);
        for (std::uint32_t& c : cp)
            c = round % 2 == 0 ? dense[random() % std::size(dense)] : sparse[random() % std::size(sparse)];
        dlib::value_start_search::found_block kept;
        if (round % 3 == 2) {
            for (int ask = 0; ask < 40; ++ask) {
                const std::size_t from = random() % (cp.size() + 1);
                ASSERT_EQ(dlib::next_value_start(cp.data(), from, cp.size(), kept), walk(cp, from))
                    << "round " << round << " from " << from;
            }
            continue;
        }
        for (std::size_t from = 0; from <= cp.size();) {
            const std::size_t found = dlib::next_value_start(cp.data(), from, cp.size(), kept);
            ASSERT_EQ(found, walk(cp, from)) << "round " << round << " from " << from;
            if (found == cp.size())
                break;
            from = found + 1 + (random() % 4 == 0 ? random() % 12 : 0);
        }
    }
}

// The start test of the scan before it asked for two code points after a
// letter: a digit; a capital before a capital, a hex digit or '-'; a small
// hex letter before a hex digit.
bool former_starts(std::uint32_t c, std::uint32_t next) noexcept
{
    return c - '0' < 10U || (c - 'A' < 26U && (next - 'A' < 26U || is_hex(next) || next == '-')) ||
           (c - 'a' < 6U && is_hex(next));
}

template <const auto& list, std::size_t... i>
bool any_shape_matches(const decoded_text& text, std::size_t at, std::index_sequence<i...>)
{
    std::size_t end = 0;
    std::string_view value;
    char chars[known_shape_value_room];
    return (match_known_shape<list, i>(text, at, end, value, chars) || ...);
}

template <const auto& list>
bool shape_matches(const decoded_text& text, std::size_t at)
{
    return any_shape_matches<list>(text, at, std::make_index_sequence<std::size(list)>{});
}

// At a letter the scan proposes a value only through a shape that matches
// there: the starts that the former test took and the search now passes
// (a capital before a small letter, a hex letter before fewer than two hex
// digits) are where none of the shapes that open with a letter matches,
// over texts of such starts, values that open with letters, separators,
// code points beyond ASCII, invisible characters, malformed bytes and the
// text's ends.
TEST(value_start_search, passes_only_letter_starts_that_open_no_shape)
{
    namespace shapes = identifier_shapes;
    const std::vector<std::string> pieces = {
        "de", "De", "Be", "Ja", "Xe", "Ab", "aB", "fa", "Fa", "F1", "e9", "E9", "cafe", "Cafe", "CAFE", "ab1",
        "deadbeef", "DeadBeef", "deadbeef-1234-abcd-ABCD-0123456789ab", "Deadbeef-1234-abcd-ABCD-0123456789ab",
        "Deadbeef-1234", "X-1234567-L", "X1234567L", "A123456", "AB123456", "AB123456C", "QQ 12 34 56 C",
        "RSSMRA85T10A562S", "1HGCM82633A004352", "ABCD12345678", "12", " ", "  ", "-", ".", "/", "_", ",",
        "\xC3\xA9", "\xC3\x89", "\xE2\x80\x8B", "\xC2\xAD", "\xff", "\xc3", "\n"};
    std::mt19937 random(23);
    std::size_t passed = 0;
    for (int round = 0; round < 4000; ++round) {
        std::string utf8;
        for (std::size_t k = 1 + random() % 8; k > 0; --k)
            utf8 += pieces[random() % pieces.size()];
        // Normalised, and as written (invisible characters read).
        const decoded_text text(utf8, round % 2 == 0);
        const std::vector<std::uint32_t>& cp = text.code_points;
        const std::size_t n = cp.size();
        for (std::size_t at = 0; at < n; ++at) {
            const std::uint32_t c = cp[at];
            const std::uint32_t next = at + 1 < n ? cp[at + 1] : 0;
            const std::uint32_t next_two = at + 2 < n ? cp[at + 2] : 0;
            if (!former_starts(c, next) || starts(c, next, next_two) || (at > 0 && cp[at - 1] < 0x80 && joins(cp[at - 1])))
                continue;
            ++passed;
            EXPECT_NE(search(cp, at), at) << utf8 << " at " << at;
            const bool opens = shape_matches<shapes::uuid>(text, at) || shape_matches<shapes::it_codice_fiscale>(text, at) ||
                               shape_matches<shapes::mx_curp>(text, at) || shape_matches<shapes::vin>(text, at) ||
                               shape_matches<shapes::uk_nino>(text, at) || shape_matches<shapes::es_nie>(text, at) ||
                               shape_matches<shapes::ramq>(text, at) ||
                               shape_matches<shapes::national_id_card>(text, at);
            EXPECT_FALSE(opens) << utf8 << " at " << at;
        }
    }
    // The texts hold such starts enough for the comparison to tell.
    EXPECT_GT(passed, 500U);
}

}  // namespace
