// The desktop user: the account whose session shows the desktop, for the
// programs that run as root and act for that user (the installer starting
// the tray, the service's drive bookmark). The user is the one who raised
// the program (pkexec or sudo), else the program's own account when it is
// not root, else the one user with a runtime folder of a session.
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>

namespace morvantel::platform
{
    // The desktop user's uid; false when there is none but root.
    bool desktop_user(uid_t& uid);
    // The runtime folder of the user's session (below the sandbox root).
    std::string runtime_folder_of(uid_t uid);

    struct user_account
    {
        uid_t uid = 0;
        gid_t gid = 0;
        std::string name;
        // The home folder of the account database, below the sandbox root.
        std::string home;
    };
    // The account database's entry of uid; false when it has none (or no
    // home folder).
    bool account_of(uid_t uid, user_account& account);

    // Runs work as the account: on a thread of its own that takes the
    // account's uid, gid and groups (the kernel keeps them per thread), so
    // that what work does to the user's files the user could do alone, and
    // the rest of the process keeps its own. Runs work on the calling thread
    // when the process already is that account. False, without running it,
    // when the process can be neither.
    bool run_as_account(const user_account& account, const std::function<void()>& work);
}
