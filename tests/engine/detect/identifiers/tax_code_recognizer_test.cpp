#include "engine/detect/identifiers/tax_code_recognizer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "engine/detect/contact/text_marks.h"
#include "engine/detect/frame/decoded_text_positions.h"
#include "engine/detect/identifiers/identifier_checksums.h"
#include "engine/detect/identifiers/identifier_cues.h"
#include "engine/interface/text_case.h"

namespace
{

namespace pc = dlib::pii_checks;
using dlib::identifier_candidate;

bool digit(std::uint32_t c) { return c >= '0' && c <= '9'; }
bool capital(std::uint32_t c) { return c >= 'A' && c <= 'Z'; }
bool blank(std::uint32_t c) { return c == 0x20 || c == 0xA0; }

// The scan as it was before its jump asked what follows a capital: it
// stopped at every digit and capital that follows no letter or digit.
std::vector<identifier_candidate> former_scan(const decoded_text& text)
{
    std::vector<identifier_candidate> out;
    const std::size_t n = text.size();
    const auto at = [&](std::size_t k) -> std::uint32_t { return k < n ? text.code_points[k] : 0; };
    const auto cue = [&](std::size_t start, cue_list cues) {
        return has_cue_before(text, start, cues, tax_code_cue_window);
    };
    char body[13];
    for (std::size_t i = 0; i < n; ++i) {
        if (!digit(at(i)) && !capital(at(i)))
            continue;
        if (i > 0 && (is_letter(at(i - 1)) || digit(at(i - 1))))
            continue;
        char prefix = 0;
        std::size_t start = i;
        if (capital(at(i + 1))) {
            const std::string pair{static_cast<char>(at(i)), static_cast<char>(at(i + 1))};
            if (pair == "IT" || pair == "ES" || pair == "DE" || pair == "FR" || pair == "GB") {
                prefix = pair[0];
                start = blank(at(i + 2)) ? i + 3 : i + 2;
            }
        }
        std::size_t size = 0;
        std::size_t j = start;
        std::size_t end = start;
        bool abandoned = false;
        while (size < sizeof body && j < n) {
            const std::uint32_t c = at(j);
            if (digit(c) || capital(c)) {
                body[size++] = static_cast<char>(c);
                end = ++j;
            } else if (blank(c) && digit(at(j + 1))) {
                if (size == 0) {
                    abandoned = true;
                    break;
                }
                ++j;
            } else {
                break;
            }
        }
        if (abandoned || size == 0 || !is_boundary_at(text, end))
            continue;
        const std::string_view b(body, size);
        bool passes = false;
        switch (prefix) {
            case 'I': passes = pc::it_vat(b); break;
            case 'E': passes = pc::es_cif(b); break;
            case 'D': passes = pc::de_vat(b); break;
            case 'F': passes = pc::fr_vat(b); break;
            case 'G': passes = pc::gb_vat(b); break;
            default:
                passes = (size == 11 && pc::it_vat(b) && cue(start, it_tax_number_cues)) ||
                         (size == 9 && pc::es_cif(b) && cue(start, es_tax_number_cues));
        }
        if (!passes)
            continue;
        out.push_back(identifier_candidate{i, end, 0.9, 2});
        i = end - 1;
    }
    return out;
}

// The scan finds what the former one found, over texts of tax numbers with
// and without their prefixes and cues, capitals before small letters,
// blanks (U+00A0 too), other separators, code points beyond ASCII,
// invisible characters, malformed bytes, numbers at the text's ends and
// stretches of words without digits; also when it reads the marks of the
// text's digits, one set of marks kept from text to text as the scan before
// the rule pass keeps it.
TEST(tax_code_recognizer, finds_what_the_former_scan_found)
{
    dlib::contact_scan::text_marks marks;
    const std::vector<std::string> pieces = {
        "IT 05856831200", "IT05856831200", "P.IVA ", "05856831200", "Partita IVA: ", "IT 0585 6831 200",
        "ESC2193535H", "C.I.F. ", "C2193535H", "C 2193535H", "C\xC2\xA0" "2193535H", "DE860658371", "DE 860658371", "FR22787237130", "FR 22 787 237 130",
        "GB 420 5160 04", "DE\xC2\xA0" "860658371", "Jeanne", "Martin", "Cif", "Vat ", "A", "Z9", "IT", "ES", "C", "Ca",
        "C ", "C 2", "\xC3\x89t\xC3\xA9", "\xC3\xA9", " ", "  ", "\xC2\xA0", "-", ".", ",", ": ", "\n", "7", "42",
        "\xE2\x80\x8B", "\xC2\xAD", "\xff", "\xc3", "33 6 59 91 29 75", "0112 3456 7890 189", "0585 6831 200",
        "1 2 3 4 5 6 7 8 9", "C 2193 535H", "0585\xC2\xA0" "6831 200",
        "The quick brown fox AB CD jumps over I am the lazy DOG ", "FR AB", "GB GD", "ES B", "ES C 2193535H",
        "ES\xC2\xA0" "C\xC2\xA0" "2193535H"};
    std::mt19937 random(29);
    std::size_t found = 0;
    for (int round = 0; round < 6000; ++round) {
        std::string utf8;
        // One text in four is long enough for stretches of 64 code points
        // without a digit.
        for (std::size_t k = 1 + random() % (round % 4 == 0 ? 24 : 7); k > 0; --k)
            utf8 += pieces[random() % pieces.size()];
        // Normalised, and as written (U+00A0 kept, invisible characters
        // read).
        for (const bool normalise : {true, false}) {
            const decoded_text text(utf8, normalise);
            const std::vector<identifier_candidate> got = dlib::scan_tax_codes(text);
            const std::vector<identifier_candidate> want = former_scan(text);
            dlib::contact_scan::mark_text(text.code_points.data(), text.size(), marks);
            const std::vector<identifier_candidate> marked = dlib::scan_tax_codes(text, &marks.digits);
            for (const std::vector<identifier_candidate>* found_now : {&got, &marked}) {
                ASSERT_EQ(found_now->size(), want.size()) << utf8 << " normalised " << normalise;
                for (std::size_t k = 0; k < want.size(); ++k) {
                    EXPECT_EQ((*found_now)[k].begin, want[k].begin) << utf8;
                    EXPECT_EQ((*found_now)[k].end, want[k].end) << utf8;
                    EXPECT_EQ((*found_now)[k].score, want[k].score) << utf8;
                    EXPECT_EQ((*found_now)[k].bonus, want[k].bonus) << utf8;
                }
            }
            found += got.size();
        }
    }
    // The texts hold numbers enough for the comparison to tell.
    EXPECT_GT(found, 1000U);
}

}  // namespace
