/*
 * Reads the clock and formats times through gmtime_r and strftime with local buffers only, so
 * concurrent calls share no result.
 */
#include "foundation/time_stamps.h"

#include <ctime>
#include <limits>

namespace morvantel
{
    std::int64_t now_seconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

    std::string format_utc_time(std::int64_t seconds)
    {
        // Where time_t is narrower than 64 bits, the cast below would alter an outsized value.
        if (seconds < std::numeric_limits<std::time_t>::min() || seconds > std::numeric_limits<std::time_t>::max())
            return {};
        std::time_t t = static_cast<std::time_t>(seconds);
        std::tm parts{};
        if (!gmtime_r(&t, &parts)) return {};
        char text[64];
        std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
        return std::string(text, n);
    }
}
