#include "engine/detect/contact/text_marks.h"

#include "tests/engine/detect/contact/contact_test_support.h"

#include <gtest/gtest.h>

#include "engine/detect/contact/coordinates.h"
#include "engine/detect/contact/email_handles.h"
#include "engine/detect/contact/french_numbers.h"
#include "engine/detect/contact/iban_recognizer.h"
#include "engine/detect/contact/mac_plates.h"
#include "engine/detect/contact/network_addresses.h"
#include "engine/detect/contact/urls.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace
{

// The marked searches give what the searches of the code points give, from
// every place and to every end of texts of up to a few vector steps: the
// marked code points among code points that the byte narrowing keeps,
// saturates or sends to 0, and runs of digits across the 16- and 64-place
// steps. One set of marks is used for all the texts, longer and then
// shorter ones, as the scan keeps it from text to text.
TEST(text_marks, the_marked_searches_find_what_the_code_point_searches_find)
{
    const std::vector<std::uint32_t> pieces = {
        '0',    '5',    '9',    '+',     '.',        ':',         '-',         '/',    '\\',   '@',
        ',',    'a',    ' ',    0x80,    0xE9,       0x130,       0x7FFF,      0x8000, 0x8030, 0xFF2E,
        0xFF30, 0x10030, 0x1002E, 0x7FFFFFFF, 0x80000030u, 0x8000002Eu, 0xFFFFFFFFu};
    std::mt19937 random(29);
    dlib::contact_scan::text_marks marks;
    const dlib::contact_scope plain = contact_test::all_kinds();
    dlib::contact_scope marked = plain;
    marked.marks = &marks;
    namespace cs = dlib::contact_scan;
    int found = 0;
    for (std::size_t turn = 0; turn <= 300; ++turn)
        for (int round = 0; round < 20; ++round) {
            const std::size_t size = turn <= 150 ? turn : 300 - turn;
            std::vector<std::uint32_t> cp(size);
            const bool dense = random() % 2 == 0;
            for (std::uint32_t& c : cp)
                c = dense || random() % 8 == 0 ? pieces[random() % pieces.size()] : 'x';
            cs::mark_text(cp.data(), cp.size(), marks);
            ASSERT_EQ(marks.digits.size(), (size + 63) / 64);
            for (std::size_t n = size > 70 ? size - 70 : 0; n <= size; ++n)
                for (std::size_t from = 0; from <= n + 1; ++from) {
                    const auto agree = [&](auto search) {
                        const std::size_t expected = search(plain);
                        ASSERT_EQ(search(marked), expected) << size << " " << n << " " << from;
                        found += expected < n ? 1 : 0;
                    };
                    const std::uint32_t* p = cp.data();
                    agree([&](const dlib::contact_scope& s) { return cs::next_digit(s, p, from, n); });
                    agree([&](const dlib::contact_scope& s) { return cs::next_digit_or<'+'>(s, p, from, n); });
                    agree([&](const dlib::contact_scope& s) { return cs::next_of<':', '-', '.'>(s, p, from, n); });
                    agree([&](const dlib::contact_scope& s) { return cs::next_of<'.', ':'>(s, p, from, n); });
                    agree([&](const dlib::contact_scope& s) { return cs::next_of<'.'>(s, p, from, n); });
                    agree([&](const dlib::contact_scope& s) { return cs::next_of<':'>(s, p, from, n); });
                    agree([&](const dlib::contact_scope& s) { return cs::next_of<'/', '\\'>(s, p, from, n); });
                    agree([&](const dlib::contact_scope& s) { return cs::next_of<'@'>(s, p, from, n); });
                    // The last digit of a run, the next place no digit or
                    // past the text.
                    std::size_t run_end = from;
                    while (run_end < n && !(dlib::code_point_search::is_ascii_digit(cp[run_end]) &&
                                            (run_end + 1 == size ||
                                             !dlib::code_point_search::is_ascii_digit(cp[run_end + 1]))))
                        ++run_end;
                    ASSERT_EQ(cs::next_run_end(marks.digits, from, n), run_end < n ? run_end : n)
                        << size << " " << n << " " << from;
                }
        }
    EXPECT_GT(found, 0);
}

// The marks hold each marked place and no other, in one set of marks kept
// over texts long and short, in an order that makes a long text follow a
// longer one and a short one (whose storage the steps then write in part),
// with lengths on and off the 16- and 64-place steps.
TEST(text_marks, the_marks_kept_from_text_to_text_are_those_of_the_last)
{
    const std::vector<std::uint32_t> pieces = {'0', '9', '+', '.', ':', '-', '/', '\\', '@', 'x', ' ', 0x80, 0x8030};
    std::mt19937 random(37);
    dlib::contact_scan::text_marks marks;
    namespace cs = dlib::contact_scan;
    for (const std::size_t size : {9000, 4100, 4095, 5000, 100, 4096, 8191, 4097, 0, 6000, 4111, 4160, 4159}) {
        std::vector<std::uint32_t> cp(size);
        for (std::uint32_t& c : cp)
            c = random() % 4 == 0 ? pieces[random() % pieces.size()] : 'x';
        cs::mark_text(cp.data(), cp.size(), marks);
        const struct
        {
            const std::vector<std::uint64_t>& bits;
            std::uint32_t value;  // 0 for the digits
        } rows[] = {{marks.digits, 0},  {marks.plus_signs, '+'}, {marks.dots, '.'},       {marks.colons, ':'},
                    {marks.hyphens, '-'}, {marks.slashes, '/'},  {marks.backslashes, '\\'}, {marks.at_signs, '@'}};
        for (const auto& row : rows) {
            ASSERT_EQ(row.bits.size(), (size + 63) / 64) << size;
            for (std::size_t i = 0; i < row.bits.size() * 64; ++i) {
                const bool marked = ((row.bits[i / 64] >> (i % 64)) & 1u) != 0;
                const bool expected =
                    i < size && (row.value == 0 ? cp[i] - '0' < 10u : cp[i] == row.value);
                ASSERT_EQ(marked, expected) << size << " " << i << " " << row.value;
            }
        }
    }
}

// The marks as the scan made them before it skipped the steps with no marked
// code point: long texts cleared only past the stepped places, the last
// code points marked one by one.
void former_mark_text(const std::uint32_t* cp, std::size_t n, dlib::contact_scan::text_marks& marks)
{
    constexpr std::size_t classes = 8;
    std::vector<std::uint64_t>* const sets[classes] = {&marks.digits,  &marks.plus_signs, &marks.dots,
                                                       &marks.colons,  &marks.hyphens,    &marks.slashes,
                                                       &marks.backslashes, &marks.at_signs};
#if defined(__SSE2__)
    const std::size_t stepped = n / 16 * 16;
#else
    const std::size_t stepped = 0;
#endif
    constexpr std::size_t short_text_words = 64;
    const std::size_t count = (n + 63) / 64;
    std::uint64_t* words[classes];
    for (std::size_t k = 0; k < classes; ++k) {
        if (count < short_text_words) {
            sets[k]->assign(count, 0);
        } else {
            sets[k]->resize(count);
            std::fill(sets[k]->begin() + static_cast<std::ptrdiff_t>(stepped / 64), sets[k]->end(),
                      std::uint64_t{0});
        }
        words[k] = sets[k]->data();
    }
    std::size_t i = 0;
#if defined(__SSE2__)
    namespace lanes = dlib::code_point_search::detail;
    for (; i < stepped; i += 16) {
        const __m128i v = lanes::narrow_sixteen(cp + i);
        const auto store = [i](std::uint64_t* set, __m128i found) {
            const auto piece = static_cast<std::uint16_t>(_mm_movemask_epi8(found));
            std::memcpy(reinterpret_cast<unsigned char*>(set) + i / 8, &piece, sizeof piece);
        };
        store(words[0], lanes::byte_in_range(v, '0', 10));
        store(words[1], lanes::byte_equal(v, '+'));
        store(words[2], lanes::byte_equal(v, '.'));
        store(words[3], lanes::byte_equal(v, ':'));
        store(words[4], lanes::byte_equal(v, '-'));
        store(words[5], lanes::byte_equal(v, '/'));
        store(words[6], lanes::byte_equal(v, '\\'));
        store(words[7], lanes::byte_equal(v, '@'));
    }
#endif
    for (; i < n; ++i) {
        const std::uint32_t c = cp[i];
        const int k = dlib::code_point_search::is_ascii_digit(c) ? 0
                      : c == '+'                                ? 1
                      : c == '.'                                ? 2
                      : c == ':'                                ? 3
                      : c == '-'                                ? 4
                      : c == '/'                                ? 5
                      : c == '\\'                               ? 6
                      : c == '@'                                ? 7
                                                                : -1;
        if (k >= 0)
            words[k][i / 64] |= std::uint64_t{1} << (i % 64);
    }
}

// The marks are those the former scan made, for texts of every length up to
// a few words and long ones, sparse (most steps of sixteen with nothing to
// mark, or only the code points next to the marked ones: ',', '*', ';', '?',
// 'A', '[', ']') and dense, one set of marks kept over them all as the scan
// keeps it.
TEST(text_marks, the_marks_are_those_of_the_former_scan)
{
    const std::vector<std::uint32_t> marked = {'0', '9', '+', '.', ':', '-', '/', '\\', '@'};
    const std::vector<std::uint32_t> unmarked = {'x', ' ', ',', '*', ';', '?', 'A', '[', ']', '(',
                                                 0,   0x80, 0xAB, 0x130, 0x8030, 0x1002E, 0x8000002Eu};
    std::mt19937 random(41);
    dlib::contact_scan::text_marks marks;
    dlib::contact_scan::text_marks expected;
    std::vector<std::size_t> sizes;
    for (std::size_t size = 0; size <= 260; ++size)
        sizes.push_back(size);
    for (const std::size_t size : {9000, 4100, 4095, 5000, 4096, 8191, 4097, 6000, 4111, 4160, 4159, 70000})
        sizes.push_back(size);
    for (int round = 0; round < 6; ++round)
        for (const std::size_t size : sizes) {
            const unsigned one_in = round % 3 == 0 ? 2 : round % 3 == 1 ? 40 : 400;
            std::vector<std::uint32_t> cp(size);
            for (std::uint32_t& c : cp)
                c = random() % one_in == 0 ? marked[random() % marked.size()] : unmarked[random() % unmarked.size()];
            dlib::contact_scan::mark_text(cp.data(), cp.size(), marks);
            former_mark_text(cp.data(), cp.size(), expected);
            ASSERT_EQ(marks.digits, expected.digits) << size << " " << round;
            ASSERT_EQ(marks.plus_signs, expected.plus_signs) << size << " " << round;
            ASSERT_EQ(marks.dots, expected.dots) << size << " " << round;
            ASSERT_EQ(marks.colons, expected.colons) << size << " " << round;
            ASSERT_EQ(marks.hyphens, expected.hyphens) << size << " " << round;
            ASSERT_EQ(marks.slashes, expected.slashes) << size << " " << round;
            ASSERT_EQ(marks.backslashes, expected.backslashes) << size << " " << round;
            ASSERT_EQ(marks.at_signs, expected.at_signs) << size << " " << round;
        }
}

// The recognizers that jump from mark to mark find the same candidates when
// they read the marks as when they read the text.
TEST(text_marks, recognizers_find_the_same_with_the_marks)
{
    using recognizer = void (*)(const dlib::contact_scope&, const decoded_text&, std::vector<dlib::contact_candidate>&);
    const struct
    {
        recognizer find;
        std::initializer_list<std::string_view> pieces;
        const char* prefix;
    } rows[] = {
        {dlib::find_plate_shape_candidates, {"AB-123-CD", "AB 123 CD", "AB", "-", " ", "123", "1234", "CD"}, ""},
        {dlib::find_french_plate_candidates, {"1234 AB 75", "123-ABC-2A", "12 A 971", "1", "75", "2B", "AB", " "},
         "immatriculation "},
        {dlib::find_vehicle_plate_candidates,
         {"1234 BCD", "2454DCX", "AB12 CDE", "M-1234-AB", "B-AB 1234", "M\u00dc-AB 1234", "AB", "1", "12345"},
         "Kennzeichen "},
        {dlib::find_iban_candidates,
         {"DE89 3704 0044 0532 0130 00", "FR7630006000011234567890189", "GB82WEST12345698765432", "DE", "89",
          "3704", " ", "0"},
         "IBAN "},
        {dlib::find_coordinate_candidates,
         {"48.8566, 2.3522", "48,8566 2,3522", "48\u00b051'N 2\u00b021'E", "-33.8688; 151.2093", "12", "3.", ",",
          "\u00b0", "-", "+", " "},
         "GPS "},
        {dlib::find_mac_candidates,
         {"00:1A:2B:3C:4D:5E", "00-1a-2b-3c-4d-5e", "001a.2b3c.4d5e", "1A", ":", "-", ".", "ab"}, "MAC "},
        {dlib::find_ip_candidates,
         {"192.168.1.10", "10.0.0.1", "2001:db8::1", "fe80::1%", "::ffff:10.0.0.1", "1.", ":", ".", "ab", "12"},
         "IP "},
        {dlib::find_french_number_candidates,
         {"06 12 34 56 78", "+33 6 12 34 56 78", "1 85 05 78 006 084 36", "732 829 320 00074", "+", "0", "12",
          " ", "."},
         "t\u00e9l\u00e9phone "},
        {dlib::find_path_user_name_candidates,
         {"C:\\Users\\jdupont\\", "/home/jdupont/", "/Users/anna/", "\\", "/", "home", "Users", "C:"}, ""},
        {dlib::find_handle_candidates, {"@jdupont", "@anna_b", "@", "a@b", "x", "_"}, "Twitter "},
    };
    std::mt19937 random(31);
    dlib::contact_scan::text_marks marks;
    for (const auto& row : rows) {
        std::size_t found = 0;
        for (int round = 0; round < 3000; ++round) {
            const std::string utf8 =
                std::string(row.prefix) + contact_test::random_text(random, row.pieces, random() % 40);
            const decoded_text text(utf8, true);
            dlib::contact_scope scope = contact_test::all_kinds();
            std::vector<dlib::contact_candidate> plain;
            row.find(scope, text, plain);
            dlib::contact_scan::mark_text(text.code_points.data(), text.size(), marks);
            scope.marks = &marks;
            std::vector<dlib::contact_candidate> marked;
            row.find(scope, text, marked);
            ASSERT_EQ(contact_test::describe(marked), contact_test::describe(plain)) << utf8;
            found += plain.size();
        }
        EXPECT_GT(found, 50u) << row.prefix;
    }
}

}  // namespace
