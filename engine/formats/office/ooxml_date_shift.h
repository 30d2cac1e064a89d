// Dates stored as values in Office parts (spreadsheet serial numbers, ISO
// text of property values, attributes and cells) moved by a number of days.
#pragma once

#include <cstdint>
#include <string>

namespace dlib
{
    // A serial day number with an optional fraction ("45000", "45000.75"):
    // true when it was moved; refused (false, text unchanged) when it is no
    // such number or the sum falls below 1.
    bool shift_serial_date_text(std::string& text, std::int32_t days);

    // A text beginning with YYYY-MM-DD: the date moved, the rest kept as it
    // stands. Refused when the date is no calendar date or when the moved
    // year leaves 1000 to 9999, which could not be read back as a date.
    bool shift_iso_date_text(std::string& text, std::int32_t days);
}
