#include "platform/desktop_user.h"

#include "platform/sandbox_root.h"

#include <cerrno>
#include <cstdlib>
#include <thread>
#include <vector>

#include <dirent.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace morvantel::platform
{
    namespace
    {
        bool uid_from(const char* variable, uid_t& uid)
        {
            const char* text = std::getenv(variable);
            if (!text || !*text) return false;
            char* end = nullptr;
            errno = 0;
            const unsigned long n = std::strtoul(text, &end, 10);
            if (errno != 0 || *end != 0 || n > 0x7fffffffUL) return false;
            uid = uid_t(n);
            return true;
        }

        std::vector<std::string> session_folders()
        {
            std::vector<std::string> out;
            DIR* dir = ::opendir(system_path("run/user").c_str());
            if (!dir) return out;
            while (const dirent* item = ::readdir(dir)) out.emplace_back(item->d_name);
            ::closedir(dir);
            return out;
        }

        // The raw calls change the calling thread alone; the library's
        // wrappers would change every thread of the process.
        bool take_identity(const user_account& account)
        {
            std::vector<gid_t> groups(64);
            int count = static_cast<int>(groups.size());
            if (!account.name.empty() &&
                ::getgrouplist(account.name.c_str(), account.gid, groups.data(), &count) < 0)
            {
                groups.resize(static_cast<std::size_t>(count));
                if (::getgrouplist(account.name.c_str(), account.gid, groups.data(), &count) < 0) count = 0;
            }
            if (account.name.empty()) count = 0;
            if (count == 0)
            {
                groups.assign(1, account.gid);
                count = 1;
            }
            return ::syscall(SYS_setgroups, static_cast<std::size_t>(count), groups.data()) == 0 &&
                   ::syscall(SYS_setresgid, account.gid, account.gid, account.gid) == 0 &&
                   ::syscall(SYS_setresuid, account.uid, account.uid, account.uid) == 0 &&
                   ::syscall(SYS_geteuid) == static_cast<long>(account.uid);
        }
    }

    std::string runtime_folder_of(uid_t uid) { return system_path("run/user/" + std::to_string(uid)); }

    bool desktop_user(uid_t& uid)
    {
        if (uid_from("PKEXEC_UID", uid) || uid_from("SUDO_UID", uid)) return uid != 0;
        if (::geteuid() != 0)
        {
            uid = ::geteuid();
            return true;
        }
        bool found = false;
        for (const std::string& name : session_folders())
        {
            if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos || name.size() > 9) continue;
            const uid_t candidate = uid_t(std::strtoul(name.c_str(), nullptr, 10));
            struct stat st{};
            if (candidate == 0 || ::lstat(runtime_folder_of(candidate).c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
                st.st_uid != candidate)
                continue;
            // More than one session: no user is the desktop's.
            if (found) return false;
            uid = candidate;
            found = true;
        }
        return found;
    }

    bool account_of(uid_t uid, user_account& account)
    {
        passwd entry{}, *found = nullptr;
        std::vector<char> buffer(16384);
        if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !entry.pw_dir ||
            entry.pw_dir[0] != '/')
            return false;
        account.uid = uid;
        account.gid = entry.pw_gid;
        account.name = entry.pw_name ? entry.pw_name : "";
        const std::string home = entry.pw_dir;
        account.home = home == "/" ? system_root() : system_path(home.substr(1));
        return true;
    }

    bool run_as_account(const user_account& account, const std::function<void()>& work)
    {
        if (::geteuid() == account.uid)
        {
            work();
            return true;
        }
        if (::geteuid() != 0) return false;
        bool ran = false;
        std::thread worker([&] {
            if (!take_identity(account)) return;
            ran = true;
            work();
        });
        worker.join();
        return ran;
    }
}
