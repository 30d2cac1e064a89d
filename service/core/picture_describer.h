// The client of the outside picture-description server as the protect
// operation uses it. This build describes no picture: describe answers the
// empty text with the reason.
#pragma once

#include <atomic>
#include <string>
#include <string_view>

namespace morvantel
{
    class picture_describer
    {
    public:
        void set_enabled(bool enabled) { enabled_ = enabled; }
        bool enabled() const { return enabled_; }

        // The description of the picture in the language; empty with the
        // reason filled when there is none.
        std::string describe(std::string_view picture, std::string_view media_type, std::string_view language,
                             std::string& reason);

    private:
        std::atomic<bool> enabled_{false};
    };
}
