// Whether the installer runs with the rights its modes need, and what it
// does when it does not: it says so, or, started from the desktop, asks
// for the rights again through pkexec and runs once more with them.
#pragma once

#include <string>
#include <vector>

namespace morvantel::setup
{
    inline constexpr const char* pkexec_program = "/usr/bin/pkexec";
    inline constexpr const char* env_program = "/usr/bin/env";

    // Root; inside a sandbox root (MORVANTEL_ROOT) also the account that owns it.
    bool has_admin_rights();

    // For a mode that needs the rights when the installer lacks them. From
    // the desktop with pkexec present: the installer runs again through it
    // with the same arguments and its exit code is the answer. Otherwise
    // the log says that nothing was done, a message tells the user unless
    // the run is silent, and the answer is 1.
    int refuse_without_admin_rights(const std::vector<std::string>& args, bool silent, bool desktop);
}
