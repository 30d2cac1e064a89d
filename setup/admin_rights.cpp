#include "setup/admin_rights.h"

#include "clients/common/text_table.h"
#include "clients/common/ui_routines.h"
#include "foundation/data_folder.h"
#include "platform/sandbox_root.h"
#include "setup/setup_log.h"

#include <cstdlib>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace morvantel::setup
{
    namespace
    {
        constexpr int pkexec_dismissed = 126;
        constexpr int pkexec_not_authorized = 127;

        // The installer again, as root through pkexec; -1 when it could not run.
        int run_through_pkexec(const std::vector<std::string>& args)
        {
            // pkexec clears the environment: the display goes along as arguments of env.
            std::vector<std::string> argv{pkexec_program, env_program};
            for (const char* name : {"DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"})
                if (const char* value = std::getenv(name); value != nullptr && *value != '\0')
                    argv.push_back(std::string(name) + "=" + value);
            argv.push_back(module_path());
            argv.insert(argv.end(), args.begin(), args.end());
            std::vector<char*> pointers;
            for (std::string& a : argv)
                pointers.push_back(a.data());
            pointers.push_back(nullptr);
            pid_t pid = 0;
            if (posix_spawn(&pid, pkexec_program, nullptr, nullptr, pointers.data(), environ) != 0)
                return -1;
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0)
                if (errno != EINTR)
                    return -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
    }

    bool has_admin_rights()
    {
        const uid_t self = ::geteuid();
        if (self == 0)
            return true;
        const char* sandbox = std::getenv("MORVANTEL_ROOT");
        if (sandbox == nullptr || *sandbox == '\0' || platform::system_root() == "/")
            return false;
        struct stat root{};
        return ::stat(platform::system_root().c_str(), &root) == 0 && root.st_uid == self;
    }

    int refuse_without_admin_rights(const std::vector<std::string>& args, bool silent, bool desktop)
    {
        if (!silent && desktop && ::access(pkexec_program, X_OK) == 0) {
            const int code = run_through_pkexec(args);
            if (code >= 0 && code != pkexec_dismissed && code != pkexec_not_authorized)
                return code;
        }
        setup_log("administrator rights are needed: nothing done");
        if (!silent)
            show_message(lookup_text_wide("setup_needs_admin"), ui::message_icon::warning);
        return 1;
    }
}
