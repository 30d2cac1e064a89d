// Starting the tray program in the desktop user's session from an installer
// that runs as root: the program runs as that user, with the user's display
// and runtime folder, never as root. The user is the one who raised the
// installer (pkexec or sudo), else the installer's own account when it is
// not root, else the one user with a runtime folder of a session.
#pragma once

#include "platform/desktop_user.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace morvantel::setup
{
    using platform::desktop_user;
    using platform::runtime_folder_of;
    // Starts the program detached, as the desktop user; true when it was started.
    bool start_tray(const std::string& program, const std::vector<std::string>& arguments);
}
