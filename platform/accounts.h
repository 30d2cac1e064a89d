// Accounts are uids. The system account and the administrators are uid 0
// and the uid the service runs as (the effective uid of this process); an
// account's text form (its SID) is "S-1-5-18" for root and "S-1-22-1-<uid>"
// for every other uid.
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

namespace morvantel::platform
{
    inline constexpr std::string_view local_system_sid = "S-1-5-18";
    inline constexpr std::string_view administrators_sid = "S-1-5-32-544";
    inline constexpr std::string_view trusted_installer_sid =
        "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";

    // The group of the interactive users: the files the desktop programs
    // of every local user read (the administration token) are given to it.
    inline constexpr const char* interactive_users_group = "users";

    // The gid of the interactive users' group; false when the system has
    // no such group.
    bool interactive_users_gid(gid_t& gid);

    // The account the running process acts as.
    uid_t process_uid();
    gid_t process_gid();

    // True for uid 0 and for the account of the running process.
    bool is_trusted_uid(uid_t uid);

    // "S-1-5-18" for uid 0, else "S-1-22-1-" and the uid in decimal.
    std::string sid_of_uid(uid_t uid);

    // The uid a SID text names: "S-1-5-18" gives 0, "S-1-22-1-<uid>" gives
    // that uid (decimal, no sign, no leading zero). False for any other text.
    bool uid_of_sid(std::string_view sid, uid_t& uid);
}
