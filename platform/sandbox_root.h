// The sandbox root below which every system location of the platform layer
// lies. It is read from MORVANTEL_ROOT at each call (default "/"), so a test
// can give itself a private root while it runs.
#pragma once

#include <string>
#include <string_view>

namespace morvantel::platform
{
    // The root without a trailing slash, except for "/" itself.
    std::string system_root();

    // The root joined with a location given relative to it, for example
    // system_path("var/lib") is "/var/lib" under the default root.
    std::string system_path(std::string_view relative);
}
