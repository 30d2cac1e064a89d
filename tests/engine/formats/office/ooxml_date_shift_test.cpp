// Serial and ISO date texts of Office parts moved by days: what is moved,
// what is refused and left exactly as it was.
#include "engine/formats/office/ooxml_date_shift.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    // The expected text stays empty in refused rows, since check compares those with the original
    // text instead.
    struct shift_case
    {
        std::string text;
        int days;
        bool moved;
        std::string expected;  // the text afterwards
    };

    // The shift is passed as a function pointer, so serial and ISO texts go through the same two
    // checks: the returned flag and the text left behind.
    void check(const std::vector<shift_case>& cases, bool (*shift)(std::string&, std::int32_t))
    {
        for (const shift_case& c : cases) {
            SCOPED_TRACE(c.text + " by " + std::to_string(c.days));
            std::string text = c.text;
            EXPECT_EQ(shift(text, c.days), c.moved);
            // A refused shift must not leave a half-edited text, so the result is held against the
            // input itself.
            EXPECT_EQ(text, c.moved ? c.expected : c.text);
        }
    }
}

TEST(OoxmlDateShift, SerialDates)
{
    // Only the whole days move: 45000.75 less 7 gives 44993.75. Leading zeros are lost. Day 1 is
    // the lowest result (8 - 7), while 7 - 7 = 0 is refused. Nine digits pass, ten do not.
    check({{"45000", -7, true, "44993"},
           {"45000.75", -7, true, "44993.75"},
           {"45000.", -7, true, "44993."},
           {"00045000", -7, true, "44993"},
           {"44993", 7, true, "45000"},
           {"8", -7, true, "1"},
           {"7", -7, false, ""},
           {"", -7, false, ""},
           {"-45000", -7, false, ""},
           {"+45000", -7, false, ""},
           {" 45000", -7, false, ""},
           {"4.5E4", -7, false, ""},
           {"45000.5.5", -7, false, ""},
           {".5", -7, false, ""},
           {"1234567890", -7, false, ""},
           {"123456789", 7, true, "123456796"}},
          dlib::shift_serial_date_text);
}

TEST(OoxmlDateShift, IsoDates)
{
    // Whatever follows the ten characters of the date is carried over untouched. February 2024 has
    // 29 days, so seven days before March 1 is February 23.
    check({{"2024-03-01", -7, true, "2024-02-23"},
           {"2024-02-23", 7, true, "2024-03-01"},
           {"2024-03-01T12:30:00Z", -7, true, "2024-02-23T12:30:00Z"},
           {"2024-03-01T12:30:00+02:00", -7, true, "2024-02-23T12:30:00+02:00"},
           {"2000-01-03", -7, true, "1999-12-27"},
           {"2024-02-29", 1, true, "2024-03-01"},
           {"2023-02-29", -7, false, ""},
           {"2024-13-01", -7, false, ""},
           {"2024-00-10", -7, false, ""},
           {"2024-04-31", -7, false, ""},
           {"2024-3-01", -7, false, ""},
           {"20240301", -7, false, ""},
           {"2024/03/01", -7, false, ""},
           {"2024-03-0", -7, false, ""},
           // A year that leaves four digits could not be read back.
           {"1000-01-01", -1, false, ""},
           {"9999-12-31", 1, false, ""},
           {"1000-01-02", -1, true, "1000-01-01"}},
          dlib::shift_iso_date_text);
}
