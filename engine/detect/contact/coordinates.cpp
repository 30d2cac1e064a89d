/*
 * Scans decoded text for two neighbouring numbers that read as a latitude and a longitude, and
 * proposes them as one KIND_GEO candidate. The scan jumps to digits followed by '.', ',' or a
 * degree sign, calls read_coordinate at the few positions that could start such a number, then
 * calls it again after the gap. Each reading carries the end, value, digit count and hemisphere
 * that the later tests weigh; nothing is kept between calls. Shape and range tests come first, so
 * the cue search runs only for pairs that pass them.
 */
#include "engine/detect/contact/coordinates.h"

#include "engine/detect/contact/text_marks.h"
#include "engine/detect/frame/code_point_search.h"
#include "engine/detect/frame/decoded_text_positions.h"
#include "engine/interface/text_case.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace dlib
{
namespace
{

// Cues are written in small letters without accents because the window before the pair is folded
// before it is compared.
constexpr std::string_view coordinate_cues[] = {"gps",      "coordonnee*", "coordinate*",  "latitude",
                                                "longitude", "lat",        "position",     "localisation",
                                                "location",  "geoloc*",    "geo:*",        "lieu",
                                                "coordenada*", "koordinate*"};
constexpr std::size_t coordinate_cue_window = 32;

constexpr bool is_digit(std::uint32_t c) noexcept { return c >= '0' && c <= '9'; }

// Gives 0 past the end, which is no digit, blank or symbol, so the readers can look ahead without
// bounds checks of their own.
std::uint32_t at(const decoded_text& text, std::size_t i) noexcept { return i < text.size() ? text.code_points[i] : 0; }

bool is_minute_symbol(std::uint32_t c) noexcept { return c == '\'' || c == 0x2019 || c == 0x2032; }

// Reads 1 or 2 digits at i; count receives their number.
unsigned read_two_digits(const decoded_text& text, std::size_t& i, int& count)
{
    unsigned value = 0;
    count = 0;
    while (count < 2 && is_digit(at(text, i))) {
        value = value * 10 + (at(text, i++) - '0');
        ++count;
    }
    return value;
}

bool ends_with_zero(const decoded_text& text, const coordinate_reading& reading, std::size_t start)
{
    // The last digit of the number, before any symbol or hemisphere letter.
    std::size_t i = reading.end;
    while (i > start && !is_digit(text.code_points[i - 1]))
        --i;
    return i > start && text.code_points[i - 1] == '0';
}

}  // namespace

// The reading is reset first, and its end and value are set only on success; after false,
// degree_form may already be 1. A whole number with neither decimals nor a degree sign is refused.
bool read_coordinate(const decoded_text& text, std::size_t start, coordinate_reading& reading)
{
    reading = {};
    std::size_t i = start;
    bool negative = false;
    if (at(text, i) == '+') {
        ++i;
    } else if (at(text, i) == '-' || at(text, i) == 0x2212) {
        negative = true;
        ++i;
    }
    if (i >= text.size())
        return false;

    double degrees = 0;
    const std::size_t first = i;
    // Three digits are enough for 180. A fourth refuses the number instead of cutting it, so
    // 1234.5 gives nothing.
    while (i - first < 3 && is_digit(at(text, i)))
        degrees = degrees * 10 + (at(text, i++) - '0');
    if (i == first || is_digit(at(text, i)))
        return false;

    double value = degrees;
    const std::uint32_t mark = at(text, i);
    if ((mark == '.' || mark == ',') && is_digit(at(text, i + 1))) {
        reading.separator = static_cast<std::int32_t>(mark);
        ++i;
        double scale = 0.1;
        while (is_digit(at(text, i))) {
            value += (at(text, i++) - '0') * scale;
            scale /= 10;
            ++reading.decimals;
        }
        // The sign is consumed but degree_form stays 0, so 48.85° can pair with a plain 2.35.
        if (at(text, i) == 0xB0)
            ++i;
    } else {
        if (mark != 0xB0)
            return false;
        ++i;
        reading.degree_form = 1;
        // Minutes, then seconds: 48°51'24" gives 48 + 51/60 + 24/3600, about 48.8567. The position
        // i moves only once the closing symbol is found, so a component without one stays out of
        // both the value and the end.
        for (int component = 0; component < 2; ++component) {
            std::size_t j = i;
            while (at(text, j) == ' ')
                ++j;
            int count = 0;
            double part = read_two_digits(text, j, count);
            if (count == 0)
                break;
            if (component == 1 && at(text, j) == '.' && is_digit(at(text, j + 1))) {
                ++j;
                double scale = 0.1;
                while (is_digit(at(text, j))) {
                    part += (at(text, j++) - '0') * scale;
                    scale /= 10;
                }
            }
            if (part >= 60)
                return false;
            if (component == 0) {
                if (!is_minute_symbol(at(text, j)))
                    break;
                value += part / 60;
                i = j + 1;
            } else {
                const std::uint32_t s = at(text, j);
                if (s == '"' || s == 0x201D || s == 0x2033) {
                    i = j + 1;
                } else if (s == '\'' && at(text, j + 1) == '\'') {
                    i = j + 2;
                } else {
                    break;
                }
                value += part / 3600;
            }
        }
    }

    // One blank may precede the letter; without a letter, i stays before that blank. The test of
    // the code point after it keeps the N of a word such as Nord from counting.
    std::size_t h = at(text, i) == ' ' ? i + 1 : i;
    const std::uint32_t letter = at(text, h);
    if ((letter == 'N' || letter == 'S' || letter == 'E' || letter == 'W' || letter == 'O') &&
        !is_letter_or_digit(at(text, h + 1))) {
        reading.hemisphere = static_cast<std::uint8_t>(letter);
        i = h + 1;
        if (letter == 'S' || letter == 'W' || letter == 'O')
            negative = true;  // 'N' and 'E' keep the sign read before
    }
    reading.value = negative ? -value : value;
    reading.end = i;
    return true;
}

void find_coordinate_candidates(const contact_scope& scope, const decoded_text& text,
                                std::vector<contact_candidate>& out)
{
    if (!scope.enabled(KIND_GEO))
        return;
    const std::size_t n = text.size();
    const std::uint32_t* cp = text.code_points.data();
    std::size_t d = 0;
    // A latitude is read only up to a '.', ',' or degree sign after a digit,
    // at most four code points after its start (a sign and three digits):
    // the positions tested are the four before each such mark and the mark;
    // every other one fails read_coordinate.
    std::size_t window_end = 0;
    while (d < n) {
        if (d >= window_end) {
            std::size_t mark = d;
            if (scope.marks != nullptr) {
                // Such a mark follows the last digit of a run: the runs, a
                // few in most texts, are fewer than the marks.
                mark = n;
                // Starting at d - 1 still finds a mark standing at d itself, as the search in the
                // other branch does.
                for (std::size_t last = contact_scan::next_run_end(scope.marks->digits, d > 0 ? d - 1 : 0, n);
                     last + 1 < n; last = contact_scan::next_run_end(scope.marks->digits, last + 1, n))
                    if (cp[last + 1] == '.' || cp[last + 1] == ',' || cp[last + 1] == 0xB0) {
                        mark = last + 1;
                        break;
                    }
            } else {
                while ((mark = code_point_search::next_of<'.', ',', 0xB0>(cp, mark, n)) < n &&
                       (mark == 0 || !is_digit(cp[mark - 1])))
                    ++mark;
            }
            if (mark >= n)
                break;
            // With "-122.41" starting at 10, the mark is at 14 and d jumps to 10. The maximum
            // keeps d from going back to positions already tested.
            d = std::max(d, mark >= 4 ? mark - 4 : 0);
            window_end = mark + 1;
        }
        const std::uint32_t c = text.code_points[d];
        const std::uint32_t before = d > 0 ? text.code_points[d - 1] : 0;
        const bool sign = c == '-' || c == '+' || c == 0x2212;
        // A start inside a longer token is refused, so the 48.85 within 1.48.85 is not read as a
        // latitude.
        if ((!is_digit(c) && !sign) || (d > 0 && (is_letter_or_digit(before) || before == ',' || before == '.')) ||
            ((c == '+' || c == '-') && !is_digit(at(text, d + 1)))) {
            ++d;
            continue;
        }
        coordinate_reading latitude;
        if (!read_coordinate(text, d, latitude)) {
            ++d;
            continue;
        }
        std::size_t j = latitude.end;
        int blanks = 0;
        while (blanks < 3 && at(text, j) == ' ') {
            ++j;
            ++blanks;
        }
        bool separated = false;
        const std::uint32_t s = at(text, j);
        if (s == ',' || s == ';' || s == '/') {
            // After a decimal comma, a comma right behind the number is ambiguous, as in
            // 48,85,2,35, and the position is dropped.
            if (s == ',' && j == latitude.end && latitude.separator == ',') {
                ++d;
                continue;
            }
            separated = true;
            ++j;
            while (at(text, j) == ' ' && j < latitude.end + 6)
                ++j;
            if (j > latitude.end + 6 || at(text, j) == ' ') {
                ++d;
                continue;
            }
        }
        // With neither blank nor separator the numbers touch; 48.85-2.35 would otherwise read as a
        // pair with a negative longitude.
        if (j == latitude.end) {
            ++d;
            continue;
        }
        coordinate_reading longitude;
        if (!read_coordinate(text, j, longitude)) {
            ++d;
            continue;
        }
        const std::size_t e = longitude.end;
        std::size_t after = e;
        while (at(text, after) == ' ')
            ++after;
        const std::uint32_t next = at(text, e);
        const std::uint32_t trailing = at(text, after);
        // Both numbers must share one form, and the second must not run on into a word or a
        // further number. A currency or percent sign after it, even past blanks, marks amounts.
        if (latitude.degree_form != longitude.degree_form || is_letter_or_digit(next) ||
            ((next == '.' || next == ',') && is_digit(at(text, e + 1))) || std::fabs(latitude.value) > 90 ||
            std::fabs(longitude.value) > 180 || trailing == '$' || trailing == '%' || trailing == 0xA3 ||
            trailing == 0x20AC) {
            ++d;
            continue;
        }
        const bool hemispheres = latitude.hemisphere != 0 && longitude.hemisphere != 0;
        const bool cue = has_cue_before(text, d, coordinate_cues, coordinate_cue_window);
        // Only the bare decimal rule below uses this: 10.0000, 20.0000 looks like rounded figures,
        // while one final zero alone is accepted.
        const bool zeros = ends_with_zero(text, latitude, d) && ends_with_zero(text, longitude, j);
        bool propose_pair = false;
        // Degree forms need two hemisphere letters or a cue. Decimals need the same with two
        // places each, so 48.85, 2.35 fails alone, while 48.8566, 2.3522 passes on its four places
        // and its comma.
        if (latitude.degree_form != 0)
            propose_pair = hemispheres || cue;
        else
            propose_pair = (latitude.decimals >= 2 && longitude.decimals >= 2 && (hemispheres || cue)) ||
                           (latitude.decimals >= 4 && longitude.decimals >= 4 && separated && !zeros);
        if (propose_pair) {
            propose(out, d, e, KIND_GEO, 0.9, 0);
            // Resuming after the pair keeps its longitude from serving as the next latitude. A
            // refused position advances by one instead, so the second number can still open a
            // pair.
            d = e;
        } else {
            ++d;
        }
    }
}

}  // namespace dlib
