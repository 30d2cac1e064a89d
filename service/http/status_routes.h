// The status routes: health, the service's description and counts, the
// drive, the picture describer, the drive's events and the log's last lines.
#pragma once

#include "foundation/json.h"
#include "service/http/route_table.h"

namespace morvantel
{
    // The program's copyright line and author, as the information answer
    // gives them.
    inline constexpr const char* product_copyright = "Copyright 2026 Morvantel";
    inline constexpr const char* product_author = "Morvantel";
    // Events answered in one page.
    inline constexpr std::int64_t events_page_size = 100;

    json info_json(service& owner);
    // The since parameter: leading blanks, an optional sign and digits,
    // saturated at the ends of 64 bits; anything else gives 0.
    std::int64_t signed_parameter(const std::string& text);

    void handle_health(const route_call& call);
    void handle_info(const route_call& call);
    void handle_drive(const route_call& call);
    void handle_describer_status(const route_call& call);
    void handle_events(const route_call& call);
    void handle_logs(const route_call& call);
}
