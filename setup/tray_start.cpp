#include "setup/tray_start.h"

#include "foundation/paths.h"
#include "platform/sandbox_root.h"
#include "setup/setup_log.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace morvantel::setup
{
    namespace
    {
        std::string variable_or(const char* name, const char* fallback)
        {
            const char* v = std::getenv(name);
            return v && *v ? v : fallback;
        }

        void write_all(int fd, const void* data, std::size_t n)
        {
            while (::write(fd, data, n) < 0 && errno == EINTR) {}
        }
    }

    bool start_tray(const std::string& program, const std::vector<std::string>& arguments)
    {
        uid_t uid = 0;
        std::string runtime;
        struct stat st{};
        bool ready = desktop_user(uid);
        if (ready)
        {
            runtime = runtime_folder_of(uid);
            ready = ::lstat(runtime.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid;
        }
        // A user without an entry of the account database gets no extra
        // groups, the group of the runtime folder and / as home.
        passwd entry{}, *found = nullptr;
        char buffer[4096];
        if (ready && (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) != 0 || !found)) found = nullptr;
        // Without a desktop user of its own the tray is not started at all:
        // never as root.
        if (!ready || (::geteuid() != 0 && ::geteuid() != uid))
        {
            setup_log("the shell of the desktop did not start " + program);
            return false;
        }
        std::string name = found ? entry.pw_name : std::to_string(uid);
        std::string home = found && entry.pw_dir && *entry.pw_dir ? entry.pw_dir : "/";
        gid_t gid = found ? entry.pw_gid : st.st_gid;
        bool named = found != nullptr;

        std::vector<std::string> environment = {
            "HOME=" + home, "USER=" + name, "LOGNAME=" + name, "PATH=/usr/local/bin:/usr/bin:/bin",
            "XDG_RUNTIME_DIR=" + runtime, "DISPLAY=" + variable_or("DISPLAY", ":0"),
            "DBUS_SESSION_BUS_ADDRESS=unix:path=" + join_path(runtime, "bus"),
        };
        if (const char* w = std::getenv("WAYLAND_DISPLAY"); w && *w) environment.push_back(std::string("WAYLAND_DISPLAY=") + w);
        if (const char* root = std::getenv("MORVANTEL_ROOT"); root && *root)
            environment.push_back(std::string("MORVANTEL_ROOT=") + root);
        std::vector<std::string> args = {program};
        args.insert(args.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv, envp;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : environment) envp.push_back(e.data());
        envp.push_back(nullptr);

        int report[2];
        if (::pipe2(report, O_CLOEXEC) != 0)
        {
            setup_log("the shell of the desktop did not start " + program);
            return false;
        }
        pid_t child = ::fork();
        if (child == 0)
        {
            // The tray outlives the installer: a session of its own, then a
            // second fork so that init adopts it.
            ::close(report[0]);
            ::setsid();
            if (::fork() != 0) ::_exit(0);
            int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
            if (null >= 0)
                for (int fd = 0; fd < 3; ++fd) ::dup2(null, fd);
            int error = 0;
            if (::geteuid() == 0 &&
                ((named ? ::initgroups(name.c_str(), gid) : ::setgroups(0, nullptr)) != 0 || ::setgid(gid) != 0 ||
                 ::setuid(uid) != 0))
                error = errno;
            if (error == 0 && (::getuid() != uid || ::geteuid() != uid)) error = EPERM;
            if (error == 0 && ::chdir(home.c_str()) != 0 && ::chdir("/") != 0) error = errno;
            if (error == 0)
            {
                ::execve(argv[0], argv.data(), envp.data());
                error = errno;
            }
            write_all(report[1], &error, sizeof error);
            ::_exit(127);
        }
        ::close(report[1]);
        int error = child < 0 ? errno : 0;
        if (child > 0)
        {
            int status = 0;
            while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
            ssize_t n;
            while ((n = ::read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {}
            if (n != ssize_t(sizeof error)) error = 0;
        }
        ::close(report[0]);
        if (error != 0)
        {
            setup_log("the shell of the desktop did not start " + program + " (error " + std::to_string(error) + ")");
            return false;
        }
        return true;
    }
}
