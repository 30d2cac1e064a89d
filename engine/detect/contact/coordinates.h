// Geographic coordinates: a latitude followed by a longitude, in decimal
// degrees or in degrees, minutes and seconds, with or without hemisphere
// letters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/detect/contact/contact_candidates.h"
#include "engine/interface/utf8_text.h"

namespace dlib
{

// One number of a pair as read by read_coordinate.
struct coordinate_reading
{
    std::uint64_t end = 0;     // after the number, its symbols and hemisphere letter
    double value = 0;          // signed degrees
    std::int32_t decimals = 0;  // digits after the decimal separator
    std::uint8_t hemisphere = 0;  // 'N', 'S', 'E', 'W', 'O' or 0
    std::uint8_t degree_form = 0; // 1 for degrees, minutes and seconds
    std::int32_t separator = 0;   // '.' or ',' of a decimal number, else 0
};

// Reads one coordinate number at start; false when none starts there.
bool read_coordinate(const decoded_text& text, std::size_t start, coordinate_reading& reading);

// GEO candidates (score 0.9) from the latitude's first code point to the end
// of the longitude, for pairs of one form within the ranges of latitudes and
// longitudes that carry hemisphere letters, follow a cue word, or (bare
// decimals) have four decimals and a separator. Nothing when GEO is
// disabled.
void find_coordinate_candidates(const contact_scope& scope, const decoded_text& text,
                                std::vector<contact_candidate>& out);

}  // namespace dlib
