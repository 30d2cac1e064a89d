// Expansion of environment references ("%NAME%") against the process's
// own environment, as the system does for values of the expandable string
// type.
#pragma once

#include <string>
#include <string_view>

namespace morvantel::platform
{
    // Every "%NAME%" whose NAME is set in the environment becomes its value;
    // a reference to an unset or empty name, and a lone "%", stay as written.
    std::string expand_environment_strings(std::string_view text);
}
