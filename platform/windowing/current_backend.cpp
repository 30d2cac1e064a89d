/*
 * Holds the one backend the program draws through and picks it on first use: a recorder when
 * MORVANTEL_WINDOWING starts with "record:", else GTK, else a recorder on the standard error. A
 * backend given to set_current_backend before that first use keeps the choice from being made; a
 * later one destroys the backend it replaces.
 */
#include "platform/windowing/windowing.h"

#include <cstdlib>
#include <string_view>

namespace morvantel::platform::windowing
{
    namespace
    {
        std::unique_ptr<backend>& slot()
        {
            static std::unique_ptr<backend> current;
            return current;
        }

        std::unique_ptr<backend> from_environment()
        {
            const char* choice = std::getenv("MORVANTEL_WINDOWING");
            const std::string_view text = choice == nullptr ? "" : choice;
            if (text.starts_with("record:")) {
                auto made = std::make_unique<recorder>();
                // The 7 characters of "record:" are cut off: "record:/tmp/a" logs to "/tmp/a".
                made->log_to(std::string(text.substr(7)));
                return made;
            }
            if (auto gtk = make_gtk_backend())
                return gtk;
            // No display: what would have been shown goes to the standard
            // error as log lines, so it is not lost.
            auto fallback = std::make_unique<recorder>();
            fallback->log_to("/dev/stderr");
            return fallback;
        }
    }

    backend& current_backend()
    {
        if (!slot())
            slot() = from_environment();
        return *slot();
    }

    void set_current_backend(std::unique_ptr<backend> replacement) { slot() = std::move(replacement); }
}
