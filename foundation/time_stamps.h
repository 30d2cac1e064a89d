// Time stamps: seconds since 1970-01-01 00:00:00 UTC, as the records keep
// them, and their ISO 8601 text in UTC, as the answers give them.
#pragma once

#include <cstdint>
#include <string>

namespace morvantel
{
    // The current time from the C library clock.
    std::int64_t now_seconds();

    // The time in UTC as "%Y-%m-%dT%H:%M:%SZ", e.g. 2026-11-11T14:34:17Z; the
    // empty text for a time the C library cannot break down.
    std::string format_utc_time(std::int64_t seconds);
}
