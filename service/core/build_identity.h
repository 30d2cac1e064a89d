// The version and build stamp of this build. The engine builds made with it
// answer the same text from mvt_build, which is how the service knows an
// engine of its own build.
#pragma once

#include <string_view>

namespace morvantel
{
    inline constexpr std::string_view product_version = "1.0.11";
    inline constexpr std::string_view build_stamp = "20261111143417-e002cb54";
    // The version, "+" and the build stamp.
    inline constexpr std::string_view build_text = "1.0.11+20261111143417-e002cb54";
    static_assert(build_text.size() == product_version.size() + 1 + build_stamp.size());
}
