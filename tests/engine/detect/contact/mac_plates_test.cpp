/*
 * Checks the finders for MAC addresses and for vehicle plates: the current French form, the older
 * French form and other national forms. Tables fix the accepted spans with their scores, and show
 * which plate forms count only after a cue word. Simple walks over the positions of a text then
 * act as yardsticks for the finders on random texts from fixed seeds. A further test checks a
 * property of vehicle_plate_end on which the finder's choice of places to test rests.
 */
#include "engine/detect/contact/mac_plates.h"

#include "tests/engine/detect/contact/contact_test_support.h"

#include <gtest/gtest.h>

#include "engine/interface/text_case.h"

#include <random>

namespace
{

using contact_test::run;
using contact_test::values_of;
using list = std::vector<std::string>;

TEST(find_mac_candidates, both_writings)
{
    // The mark must be the same between all pairs, and a letter or digit on either side refuses
    // the address. A seventh pair behind another mark does not: the first six are reported. The
    // dotted form has the lower score, 0.9, and is the one with a priority other than 0.
    const struct
    {
        const char* text;
        list expected;
        double score;
        int priority;
    } rows[] = {
        {"eth0 00:1A:2B:3C:4D:5E up", {"00:1A:2B:3C:4D:5E"}, 0.95, 0},
        {"00-1a-2b-3c-4d-5e", {"00-1a-2b-3c-4d-5e"}, 0.95, 0},
        {"00:1A:2B:3C:4D:5E:6F", {"00:1A:2B:3C:4D:5E"}, 0.95, 0},
        {"001a.2b3c.4d5e", {"001a.2b3c.4d5e"}, 0.9, 85},
        {"00:1A-2B:3C:4D:5E", {}, 0, 0},
        {"00:1A:2B:3C:4D:5E7", {}, 0, 0},
        {"00:1A:2B:3C:4D:5Eg", {}, 0, 0},
        {"x00:1A:2B:3C:4D:5E", {}, 0, 0},
        {"001a.2b3c.4d5", {}, 0, 0},
    };
    for (const auto& row : rows) {
        const auto found = run(dlib::find_mac_candidates, row.text);
        // The expected score and priority are read from the first candidate, since each accepted
        // row holds a single address.
        EXPECT_EQ(values_of(found, KIND_MAC), row.expected) << row.text;
        if (!row.expected.empty()) {
            EXPECT_EQ(found[0].score, row.score) << row.text;
            EXPECT_EQ(found[0].priority, row.priority) << row.text;
        }
    }
    EXPECT_TRUE(run(dlib::find_mac_candidates, "00:1A:2B:3C:4D:5E", contact_test::without(KIND_MAC)).empty());
}

TEST(find_plate_shape_candidates, current_french_form)
{
    // This form needs no cue word. Both separators must be alike, and hyphens score higher than
    // blanks, 0.9 against 0.7, since capitals and three digits parted by blanks also turn up in
    // ordinary text.
    const struct
    {
        const char* text;
        list expected;
        double score;
    } rows[] = {
        {"plaque AB-123-CD.", {"AB-123-CD"}, 0.9},
        {"AB 123 CD", {"AB 123 CD"}, 0.7},
        {"QU-123-QU", {"QU-123-QU"}, 0.9},
        {"AB-123 CD", {}, 0},
        {"ab-123-cd", {}, 0},
        {"AB-123-CDE", {}, 0},
        {"XAB-123-CD", {}, 0},
        {"AB-1234-CD", {}, 0},
    };
    for (const auto& row : rows) {
        const auto found = run(dlib::find_plate_shape_candidates, row.text);
        EXPECT_EQ(values_of(found, KIND_PLATE), row.expected) << row.text;
        if (!row.expected.empty()) {
            EXPECT_EQ(found[0].score, row.score) << row.text;
        }
    }
}

TEST(find_french_plate_candidates, older_form_after_a_cue)
{
    // One to four digits, one to three capitals and a department make up this form, with the same
    // separator twice. The department must be one that is accepted: 75, 2A and 974 pass, while 00,
    // 20, 96 and 977 do not. Without a cue word the same plate is refused.
    const struct
    {
        const char* text;
        list expected;
    } rows[] = {
        {"voiture immatriculée 123 ABC 75", {"123 ABC 75"}},
        {"La voiture 1234 AB 2A", {"1234 AB 2A"}},
        {"moto 12 A 974", {"12 A 974"}},
        {"camion 9-XY-13", {"9-XY-13"}},
        {"123 ABC 75", {}},
        {"voiture 123 ABC 20", {}},
        {"voiture 123 ABC 00", {}},
        {"voiture 123 ABC 96", {}},
        {"voiture 123 ABC 977", {}},
        {"voiture 12345 AB 75", {}},
        {"voiture 123 ABC-75", {}},
        {"voiture 123 ABCD 75", {}},
        {"voiture 123 ABC 75000", {}},
    };
    for (const auto& row : rows) {
        const auto found = run(dlib::find_french_plate_candidates, row.text);
        EXPECT_EQ(values_of(found, KIND_PLATE), row.expected) << row.text;
        if (!row.expected.empty()) {
            EXPECT_EQ(found[0].score, 0.85);
            EXPECT_EQ(found[0].bonus, 4);
        }
    }
}

TEST(find_vehicle_plate_candidates, national_forms_after_a_cue)
{
    const struct
    {
        const char* text;
        list expected;
    } rows[] = {
        {"matricula 1234 BCD", {"1234 BCD"}},
        {"matricula 1234-BCD.", {"1234-BCD"}},
        {"matricula 1234 BAC", {}},
        {"matricula 1234 BCQ", {}},
        {"matricula X1234 BCD", {}},
        {"targa AB123CD", {"AB123CD"}},
        {"car AB12 CDE", {"AB12 CDE"}},
        {"car AB12CDE", {"AB12CDE"}},
        {"coche M-1234-AB", {"M-1234-AB"}},
        {"coche MA-1234-B", {"MA-1234-B"}},
        {"Kennzeichen B-AB 1234", {"B-AB 1234"}},
        {"Kennzeichen M AB 123E", {"M AB 123E"}},
        {"Kennzeichen HH AB 12H", {"HH AB 12H"}},
        {"Kennzeichen B-AB 12345", {}},
        {"Kennzeichen ABCD 123", {}},
        {"my Toyota AB12 CDE", {"AB12 CDE"}},
        {"alfa romeo B-AB 1234", {"B-AB 1234"}},
        {"AB123CD", {}},
        {"AB12 CDE", {}},
        {"M-1234-AB", {}},
        {"B-AB 1234", {}},
        {"1234 BCD", {}},
        // District codes with umlauts.
        {"Kennzeichen M\u00dc-AB 1234", {"M\u00dc-AB 1234"}},
        {"Kennzeichen G\u00d6 XY 12", {"G\u00d6 XY 12"}},
        {"Kennzeichen K\u00dcN-A 77E", {"K\u00dcN-A 77E"}},
        {"Kennzeichen T\u00dc AB 123", {"T\u00dc AB 123"}},
        {"Kennzeichen \u00d6HR-K 5", {"\u00d6HR-K 5"}},
        {"Kennzeichen L\u00d6 AB 12", {"L\u00d6 AB 12"}},
        {"Kennzeichen N\u00c4-B 9", {"N\u00c4-B 9"}},
        {"Kennzeichen M\u00dc-AB1234", {}},
        {"M\u00dc-AB 1234", {}},
        {"Kennzeichen M\u00dc12 ABC", {}},  // umlauts only in the German form
        // The Spanish form written without a space, after a cue only.
        {"matricula 2454DCX", {"2454DCX"}},
        {"coche 2454DCX.", {"2454DCX"}},
        {"matricula 2454DCA", {}},
        {"matricula 2454DCXY", {}},
        {"2454DCX", {}},
        // The cue words added.
        {"plaque 1234 BCD", {"1234 BCD"}},
        {"Nummernschild B-AB 1234", {"B-AB 1234"}},
        {"kenteken AB12 CDE", {"AB12 CDE"}},
        {"placa 2454DCX", {"2454DCX"}},
    };
    for (const auto& row : rows) {
        const auto found = run(dlib::find_vehicle_plate_candidates, row.text);
        EXPECT_EQ(values_of(found, KIND_PLATE), row.expected) << row.text;
        if (!row.expected.empty()) {
            EXPECT_EQ(found[0].score, 0.85);
            EXPECT_EQ(found[0].bonus, 4);
        }
    }
    // A cue word and a well-formed plate are not enough when the scope leaves the kind out.
    EXPECT_TRUE(run(dlib::find_vehicle_plate_candidates, "car AB12 CDE", contact_test::without(KIND_PLATE)).empty());
}

}  // namespace

namespace
{

// The walk of the addresses as it was written first: every position from
// four before each ':', '-' or '.' up to the mark is tested.
void mac_addresses_by_window(const decoded_text& text, std::vector<dlib::contact_candidate>& out)
{
    const std::size_t n = text.size();
    // Reads past the end give 0, which is no hex digit, mark or letter, so the tests below fail
    // there without bounds checks of their own.
    const auto at = [&](std::size_t i) { return i < n ? text.code_points[i] : 0; };
    const auto is_hex = [](std::uint32_t c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    };
    const auto boundary = [&](std::size_t i) { return !is_letter_or_digit(at(i)); };
    std::size_t p = 0;
    // This bound lets the reads at p + 2 and p + 4 go without a check. The exact lengths, 17 for
    // pairs and 14 for dotted groups, are tested further down.
    while (p + 13 <= n) {
        const std::uint32_t mark_after = text.code_points[p + 2];
        // Passes a place on if a ':' or '-' stands two places ahead or a '.' four places ahead, if
        // it holds a hex digit and if no letter or digit comes before it.
        if ((mark_after != ':' && mark_after != '-' && text.code_points[p + 4] != '.') ||
            !is_hex(text.code_points[p]) || (p > 0 && is_letter_or_digit(text.code_points[p - 1]))) {
            ++p;
            continue;
        }
        const std::uint32_t s = at(p + 2);
        if (p + 17 <= n && (s == ':' || s == '-')) {
            bool ok = true;
            // Pair k starts at p + 3k, so from p = 0 the pairs lie at 0, 3, 6, 9, 12 and 15 and
            // the marks at 2, 5, 8, 11 and 14. The last pair has no mark after it, hence the
            // exception for k == 5.
            for (std::size_t k = 0; k < 6 && ok; ++k) {
                const std::size_t g = p + 3 * k;
                ok = is_hex(at(g)) && is_hex(at(g + 1)) && (k == 5 || at(g + 2) == s);
            }
            if (ok && boundary(p + 17)) {
                // After the kind come score, bonus and priority, in that order.
                out.push_back({p, p + 17, KIND_MAC, 0.95, 0, 0});
                // Goes on right behind the address, so its later pairs cannot start a second,
                // overlapping one.
                p += 17;
                continue;
            }
        } else if (p + 14 <= n) {
            // Dots stand at p + 4 and p + 9; the groups of four hex digits start at p, p + 5 and p
            // + 10, and the address ends before p + 14.
            bool ok = at(p + 4) == '.' && at(p + 9) == '.';
            for (std::size_t g = p; g < p + 14 && ok; g += 5)
                for (std::size_t k = g; k < g + 4 && ok; ++k)
                    ok = is_hex(at(k));
            if (ok && boundary(p + 14)) {
                out.push_back({p, p + 14, KIND_MAC, 0.9, 0, 85});
                p += 14;
                continue;
            }
        }
        // Reached when the shape or the boundary fails; the next place may still start an address,
        // for instance when a stray pair stands in front of a whole one.
        ++p;
    }
}

TEST(find_mac_candidates, the_walk_from_mark_to_mark_finds_what_every_position_finds)
{
    std::mt19937 random(3);
    std::size_t found = 0;
    // In the list of pieces the accented letter and the "f" after it are separate literals,
    // because a \x escape takes in every hex digit that follows and would swallow the "f".
    for (int round = 0; round < 4000; ++round) {
        // Addresses cut short, run together, one after another with or
        // without a gap, and hex runs around every kind of mark.
        const std::string utf8 = contact_test::random_text(
            random,
            {"00:1A:2B:3C:4D:5E", "00-1a-2b-3c-4d-5e", "001a.2b3c.4d5e", "ab:cd:ef:01:23:45", "0a:", "1b-", "c2.",
             "dead.", "beef", "f0", "9", "Fe", ":", "-", ".", "g", "\xC3\xA9" "f"},
            static_cast<std::size_t>(random() % 30));
        const decoded_text text(utf8, true);
        std::vector<dlib::contact_candidate> expected;
        mac_addresses_by_window(text, expected);
        std::vector<dlib::contact_candidate> actual;
        // Both walks start from the same decoded text and fill lists of their own, so spans can be
        // compared by position as well as by count.
        dlib::find_mac_candidates(contact_test::all_kinds(), text, actual);
        ASSERT_EQ(contact_test::describe(actual), contact_test::describe(expected)) << utf8;
        found += expected.size();
    }
    // Makes sure the comparison was not won on texts without addresses.
    EXPECT_GT(found, 1000u);
}

}  // namespace

namespace
{

// The walk of the current French form as it was written first: every
// position whose fourth code point is a digit is tested.
void plate_shapes_at_every_position(const decoded_text& text, std::vector<dlib::contact_candidate>& out)
{
    const std::size_t n = text.size();
    const auto at = [&](std::size_t i) { return i < n ? text.code_points[i] : 0; };
    const auto is_digit = [](std::uint32_t c) { return c >= '0' && c <= '9'; };
    const auto is_capital = [](std::uint32_t c) { return c >= 'A' && c <= 'Z'; };
    // The plate is nine code points long. Only p + 9, the place after it, can lie outside the
    // text, and there at gives 0, which counts as a boundary.
    for (std::size_t p = 0; p + 9 <= n; ++p) {
        const std::uint32_t s = at(p + 2);
        // For "AB-123-CD" at p = 0 the capitals lie at 0, 1, 7 and 8, the digits at 3 to 5, and
        // the separator at 2 must come again at 6.
        if (is_capital(at(p)) && (s == '-' || s == ' ') && is_capital(at(p + 1)) &&
            (p == 0 || !is_letter_or_digit(at(p - 1))) && is_digit(at(p + 3)) && is_digit(at(p + 4)) &&
            is_digit(at(p + 5)) && at(p + 6) == s && is_capital(at(p + 7)) && is_capital(at(p + 8)) &&
            !is_letter_or_digit(at(p + 9))) {
            out.push_back({p, p + 9, KIND_PLATE, s == '-' ? 0.9 : 0.7, 0, 0});
            // Together with the loop's own step this moves on by nine, to the place right after
            // the plate. That place holds no letter or digit, so no plate is missed.
            p += 8;
        }
    }
}

TEST(find_plate_shape_candidates, the_walk_past_digit_runs_finds_what_every_position_finds)
{
    std::mt19937 random(5);
    std::size_t found = 0;
    // Plates whole, one after another, run into letters and digits, cut
    // short, and capitals and separators before runs of digits.
    contact_test::expect_walks_agree(
        random, {"AB-123-CD", "AB 123 CD", "XY-999-ZZ", "AB-", "AB ", "-CD", " CD", "123", "1234", "12", "A", "QU"}, 24,
        4000, dlib::find_plate_shape_candidates, plate_shapes_at_every_position, found);
    // Sets a minimum of plates found, without which the agreement would say little.
    EXPECT_GT(found, 1000u);
}

// find_vehicle_plate_candidates tests a capital only where the first digit
// after it follows a capital, or a blank or '-' after a capital: at every
// place of texts of plates of each form, cut short and run together, a
// plate that starts with a capital has its first digit there.
TEST(vehicle_plate_end, capital_forms_reach_their_first_digit_after_a_capital)
{
    // If this property broke, the finder would skip real plates without a sign, so a new plate
    // form has to be added to the pieces here too.
    std::mt19937 random(17);
    std::size_t found = 0;
    const auto is_digit = [](std::uint32_t c) { return c >= '0' && c <= '9'; };
    const auto is_capital = [](std::uint32_t c) { return c >= 'A' && c <= 'Z'; };
    for (int round = 0; round < 4000; ++round) {
        const std::string utf8 = contact_test::random_text(
            random,
            {"1234 BCD", "2454DCX", "AB123CD", "AB12 CDE", "AB12CDE", "M-1234-AB", "MA-1234-B", "B-AB 1234",
             "M AB 123E", "HH AB 12H", "M\u00dc-AB 1234", "G\u00d6 XY 12", "K\u00dcN-A 77E", "\u00d6HR-K 5", "AB",
             "M", "-", " ", "12", "1234", "E"},
            static_cast<std::size_t>(random() % 16));
        const decoded_text text(utf8, true);
        const auto& cp = text.code_points;
        for (std::size_t p = 0; p < text.size(); ++p) {
            // Places that start with a digit belong to the Spanish form, which the property does
            // not cover. No boundary before p is asked for, so starts in the middle of a word are
            // tested as well.
            if (is_digit(cp[p]) || dlib::vehicle_plate_end(text, p) == 0)
                continue;
            // Since cp[p] is no digit, d ends up past p, and reading cp[d - 1] below stays within
            // the plate.
            std::size_t d = p;
            while (d < text.size() && !is_digit(cp[d]))
                ++d;
            ASSERT_LT(d, text.size()) << utf8 << " at " << p;
            // In "AB12 CDE" the first digit follows the B directly; in "B-AB 1234" it follows a
            // blank with a capital before it. The condition d >= p + 2 keeps that capital inside
            // the plate. Umlauts do not count as capitals here, which works because in the German
            // form plain letters stand between the district code and the digits.
            ASSERT_TRUE(is_capital(cp[d - 1]) ||
                        ((cp[d - 1] == ' ' || cp[d - 1] == '-') && d >= p + 2 && is_capital(cp[d - 2])))
                << utf8 << " at " << p;
            ++found;
        }
    }
    EXPECT_GT(found, 1000u);
}

}  // namespace

namespace
{

// The plates at every position that follows no letter or digit, one after
// another, as if a cue stood before each.
void vehicle_plates_at_every_position(const decoded_text& text, std::vector<dlib::contact_candidate>& out)
{
    const auto& cp = text.code_points;
    for (std::size_t p = 0; p < text.size();) {
        // The conditional operator binds more loosely than ||, so the whole boundary test decides
        // whether vehicle_plate_end is asked; a place glued to a letter or digit gets 0, the value
        // for "no plate".
        const std::size_t e = p == 0 || !is_letter_or_digit(cp[p - 1]) ? dlib::vehicle_plate_end(text, p) : 0;
        if (e != 0) {
            out.push_back({p, e, KIND_PLATE, 0.85, 4, 0});
            // Continues at the end of the plate, not one past it. As a plate ends in a letter or
            // digit, the boundary test turns that place down and the walk moves on.
            p = e;
        } else {
            ++p;
        }
    }
}

// Texts after a cue word, short enough for it to stand in the window before
// every place: the walk over the windows before each digit finds what the
// test at every position finds.
TEST(find_vehicle_plate_candidates, the_walk_before_each_digit_finds_what_every_position_finds)
{
    std::mt19937 random(19);
    std::size_t found = 0;
    // The finder needs a cue while the yardstick does not, so "Kennzeichen " is passed along with
    // the pieces. The word holds no digit and cannot be taken for a plate itself.
    contact_test::expect_walks_agree(random,
                                     {"1234 BCD", "1234-BCD", "2454DCX", "AB123CD", "AB12 CDE", "M-1234-AB", "B-AB 1234",
                                      "M AB 123E", "M\u00dc-AB 1234", "G\u00d6 XY 12", "AB", "M", "-", " ", "1", "12",
                                      "1234", "12345", "BCD"},
                                     6, 20000, dlib::find_vehicle_plate_candidates, vehicle_plates_at_every_position,
                                     found, "Kennzeichen ", 32);
    // Guards against an agreement reached on texts that hold hardly a plate.
    EXPECT_GT(found, 1000u);
}

}  // namespace
