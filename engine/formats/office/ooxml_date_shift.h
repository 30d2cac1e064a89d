// Dates written as ISO text in Office parts (property values, attributes)
// moved by a number of days.
#pragma once

#include <cstdint>
#include <string>

namespace dlib
{
    // True when the text held a date it moved by days.
    bool shift_iso_date_text(std::string& text, std::int32_t days);
}
