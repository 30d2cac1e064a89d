// What a restore operation gives back: the file, its name, how it came back
// ("original", "picture" or "tags"), the report and the record that served.
#pragma once

#include "foundation/json.h"

#include <cstdint>
#include <string>

namespace morvantel
{
    struct restore_result
    {
        std::string bytes;
        std::string name;
        std::string kind;
        json report;
        std::int64_t record = 0;
    };
}
