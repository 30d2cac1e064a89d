/*
 * Converts number text to a double regardless of the process locale.
 */
#include "foundation/json_numbers.h"

#include <charconv>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace morvantel
{
    double text_to_double(const char* first, const char* last)
    {
        double value = 0.0;
        auto r = std::from_chars(first, last, value);
        if (r.ec == std::errc() && r.ptr == last) return value;
        // Made once and kept; the string copy below supplies the terminating null byte strtod_l
        // needs.
        static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
        std::string copy(first, last);
        return strtod_l(copy.c_str(), nullptr, c_locale);
    }
}
