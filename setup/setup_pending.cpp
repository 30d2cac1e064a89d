#include "setup/setup_pending.h"

#include "setup/setup_log.h"

#include <cstdio>

namespace morvantel::setup
{
    int run_wizard(bool)
    {
        setup_log("the assistant is not available in this build of the installer: use /silent");
        return 1;
    }

    void init_ui() {}

    void show_message(const std::string& text)
    {
        // No window layer yet: the message goes to the standard error stream.
        std::fprintf(stderr, "%s\n", text.c_str());
    }
}
