#include "setup/setup_pending.h"

#include "setup/setup_log.h"

#include <cstdio>

namespace morvantel::setup
{
    namespace
    {
        constexpr const char* not_built = "is not available in this build of the installer";
    }

    bool run_setup_transaction(const setup_options&, bool update, bool, const setup_progress&, setup_outcome& outcome)
    {
        outcome.error = std::string(update ? "the update " : "the installation ") + not_built;
        setup_log(std::string(update ? "update" : "installation") + " failed: " + outcome.error);
        return false;
    }

    bool uninstall_product(bool, const setup_progress&, setup_outcome& outcome)
    {
        outcome.error = std::string("the uninstallation ") + not_built;
        return false;
    }

    int finish_removal()
    {
        setup_log(std::string("the end of a removal ") + not_built);
        return 1;
    }

    void hand_over_removal() {}

    int run_wizard(bool)
    {
        setup_log(std::string("the assistant ") + not_built + ": use /silent");
        return 1;
    }

    void start_tray(const std::string&, const std::string&) {}

    void init_ui() {}

    void show_message(const std::string& text)
    {
        // No window layer yet: the message goes to the standard error stream.
        std::fprintf(stderr, "%s\n", text.c_str());
    }
}
