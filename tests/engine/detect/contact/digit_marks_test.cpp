#include "engine/detect/contact/digit_marks.h"

#include "tests/engine/detect/contact/contact_test_support.h"

#include <gtest/gtest.h>

#include "engine/detect/contact/coordinates.h"
#include "engine/detect/contact/iban_recognizer.h"
#include "engine/detect/contact/mac_plates.h"

#include <random>
#include <vector>

namespace
{

// The marked searches give what the walks over the code points give, from
// every place and to every end of texts of up to a few vector steps: digits
// among code points that the byte narrowing keeps, saturates or sends to 0,
// and runs of digits across the 16- and 64-place steps.
TEST(digit_marks, next_marked_finds_what_next_digit_finds)
{
    const std::vector<std::uint32_t> pieces = {'0',    '5',    '9',     '/',        ':',        'a',
                                               ' ',    0x80,   0xE9,    0x130,      0x7FFF,     0x8000,
                                               0x8030, 0xFF30, 0x10030, 0x7FFFFFFF, 0x80000030u, 0xFFFFFFFFu};
    std::mt19937 random(29);
    std::vector<std::uint64_t> marks;
    int digits_found = 0;
    for (std::size_t size = 0; size <= 150; ++size)
        for (int round = 0; round < 20; ++round) {
            std::vector<std::uint32_t> cp(size);
            const bool dense = random() % 2 == 0;
            for (std::uint32_t& c : cp)
                c = dense || random() % 8 == 0 ? pieces[random() % pieces.size()] : 'x';
            dlib::contact_scan::mark_digits(cp.data(), cp.size(), marks);
            ASSERT_EQ(marks.size(), (size + 63) / 64);
            for (std::size_t n = size > 70 ? size - 70 : 0; n <= size; ++n)
                for (std::size_t from = 0; from <= n + 1; ++from) {
                    const std::size_t expected = dlib::code_point_search::next_digit(cp.data(), from, n);
                    ASSERT_EQ(dlib::contact_scan::next_marked(marks, from, n), expected)
                        << size << " " << n << " " << from;
                    // The last digit of a run, the next place no digit or
                    // past the text.
                    std::size_t run_end = from;
                    while (run_end < n && !(dlib::code_point_search::is_ascii_digit(cp[run_end]) &&
                                            (run_end + 1 == size ||
                                             !dlib::code_point_search::is_ascii_digit(cp[run_end + 1]))))
                        ++run_end;
                    ASSERT_EQ(dlib::contact_scan::next_run_end(marks, from, n), run_end < n ? run_end : n)
                        << size << " " << n << " " << from;
                    digits_found += expected < n ? 1 : 0;
                }
        }
    EXPECT_GT(digits_found, 0);
}

// The recognizers that jump from digit to digit find the same candidates
// when they read the marks as when they read the text.
TEST(digit_marks, recognizers_find_the_same_with_the_marks)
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
         {"48.8566, 2.3522", "48,8566 2,3522", "48\u00b051'N 2\u00b021'E", "-33.8688; 151.2093", "12", "3.",
          ",", "\u00b0", "-", "+", " "},
         "GPS "},
    };
    std::mt19937 random(31);
    std::vector<std::uint64_t> marks;
    for (const auto& row : rows) {
        std::size_t found = 0;
        for (int round = 0; round < 3000; ++round) {
            const std::string utf8 =
                std::string(row.prefix) + contact_test::random_text(random, row.pieces, random() % 40);
            const decoded_text text(utf8, true);
            dlib::contact_scope scope = contact_test::all_kinds();
            std::vector<dlib::contact_candidate> plain;
            row.find(scope, text, plain);
            dlib::contact_scan::mark_digits(text.code_points.data(), text.size(), marks);
            scope.digit_marks = &marks;
            std::vector<dlib::contact_candidate> marked;
            row.find(scope, text, marked);
            ASSERT_EQ(contact_test::describe(marked), contact_test::describe(plain)) << utf8;
            found += plain.size();
        }
        EXPECT_GT(found, 50u) << row.prefix;
    }
}

}  // namespace
