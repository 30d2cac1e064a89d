// The times the records database writes itself. A private stand-in until the
// foundation's time routines are in the tree.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace morvantel::records_detail
{
    inline std::int64_t now_seconds()
    {
        return static_cast<std::int64_t>(std::time(nullptr));
    }

    inline std::string format_utc_time(std::int64_t seconds)
    {
        std::time_t t = static_cast<std::time_t>(seconds);
        std::tm parts{};
        if (!gmtime_r(&t, &parts)) return {};
        char text[64];
        std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
        return std::string(text, n);
    }
}
