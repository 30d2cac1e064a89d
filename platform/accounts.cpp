/*
 * Maps between uids and their SID text, and looks up the gid of the interactive users. The two SID
 * functions share one spelling, so text written by sid_of_uid reads back through uid_of_sid. No
 * state is kept; the process's effective ids are asked for anew on each call.
 */
#include "platform/accounts.h"

#include <grp.h>
#include <limits>
#include <unistd.h>
#include <vector>

namespace morvantel::platform
{
    bool interactive_users_gid(gid_t& gid)
    {
        std::vector<char> buffer(16384);
        group entry{};
        group* found = nullptr;
        // A missing group is not an error to getgrnam_r: it returns 0 and leaves found null, hence
        // both tests.
        if (::getgrnam_r(interactive_users_group, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
            return false;
        gid = found->gr_gid;
        return true;
    }

    uid_t process_uid() { return ::geteuid(); }

    gid_t process_gid() { return ::getegid(); }

    bool is_trusted_uid(uid_t uid) { return uid == 0 || uid == process_uid(); }

    std::string sid_of_uid(uid_t uid)
    {
        if (uid == 0) return std::string(local_system_sid);
        return "S-1-22-1-" + std::to_string(uid);
    }

    bool uid_of_sid(std::string_view sid, uid_t& uid)
    {
        if (sid == local_system_sid)
        {
            uid = 0;
            return true;
        }
        constexpr std::string_view prefix = "S-1-22-1-";
        if (sid.substr(0, prefix.size()) != prefix) return false;
        std::string_view digits = sid.substr(prefix.size());
        // Ten digits are enough for 4294967295, and refusing leading zeros keeps "007" from being
        // a second spelling of 7.
        if (digits.empty() || digits.size() > 10 || (digits.size() > 1 && digits[0] == '0')) return false;
        // Ten digits reach at most 9999999999, which fits here, so the range test after the loop
        // sees the true number.
        unsigned long long value = 0;
        for (char c : digits)
        {
            if (c < '0' || c > '9') return false;
            value = value * 10 + static_cast<unsigned>(c - '0');
        }
        // (uid_t)-1 means "no account" to chown and friends.
        if (value >= std::numeric_limits<uid_t>::max()) return false;
        uid = static_cast<uid_t>(value);
        return true;
    }
}
