#include "setup/service_control.h"

#include "foundation/paths.h"
#include "foundation/atomic_file.h"
#include "platform/sandbox_root.h"
#include "platform/service_manager.h"
#include "setup/setup_options.h"
#include "setup/shell_verbs.h"

#include <cerrno>
#include <chrono>
#include <sys/stat.h>
#include <unistd.h>

namespace morvantel::setup
{
    namespace
    {
        namespace sm = platform;

        void failure_actions(sm::service_registration& r, bool on)
        {
            r.failure_actions.clear();
            r.reset_period_s = 0;
            r.failure_actions_on_non_crash = on;
            if (!on) return;
            r.reset_period_s = failure_reset_period_s;
            r.failure_actions = {{sm::action_restart, 10000}, {sm::action_restart, 60000}, {sm::action_none, 0}};
        }

        void write_failure_actions(bool on)
        {
            sm::service_registration r;
            if (!sm::read_service_registration(service_name, r)) return;
            failure_actions(r, on);
            std::string ignored;
            sm::register_service(service_name, r, ignored);
        }
    }

    std::string with_last_error(const std::string& message)
    {
        int code = errno;
        return message + " (error " + std::to_string(code) + ")";
    }

    bool register_service(const std::string& programs_folder, bool update, std::string& error)
    {
        sm::service_registration r;
        bool exists = sm::read_service_registration(service_name, r);
        // An update keeps the start type a user chose, and its delayed-start flag.
        if (!exists || !update)
        {
            r.start_type = sm::service_auto_start;
            r.delayed_start = false;
        }
        r.display_name = service_name;
        r.description = service_description;
        r.command = {join_path(programs_folder, service_program)};
        failure_actions(r, true);
        r.preshutdown_timeout_ms = preshutdown_timeout_ms;
        if (!exists) r.control_uids.clear();
        std::string reason;
        if (!sm::register_service(service_name, r, reason))
        {
            error = with_last_error(exists ? "cannot configure the service" : "cannot register the service");
            return false;
        }
        return true;
    }

    bool set_service_permissions(std::string& error)
    {
        sm::service_registration r;
        if (!sm::read_service_registration(service_name, r))
        {
            error = with_last_error("cannot set the permissions of the service");
            return false;
        }
        // The service runs as the system account, which may always control it.
        r.control_uids.clear();
        std::string reason;
        if (!sm::register_service(service_name, r, reason))
        {
            error = with_last_error("cannot set the permissions of the service");
            return false;
        }
        return true;
    }

    bool start_service_now(std::string& error)
    {
        if (!sm::service_registered(service_name))
        {
            errno = ENOENT;
            error = with_last_error("cannot open the service");
            return false;
        }
        if (!sm::may_control_service(service_name))
        {
            errno = EACCES;
            error = with_last_error("cannot open the service");
            return false;
        }
        if (service_is_running()) return true;
        std::string reason;
        if (!sm::start_service(service_name, {}, reason))
        {
            error = with_last_error("cannot start the service");
            return false;
        }
        return true;
    }

    bool stop_service_and_wait(int timeout_ms, std::string& error)
    {
        if (!sm::service_registered(service_name)) return true;
        if (!sm::may_control_service(service_name))
        {
            errno = EACCES;
            error = with_last_error("cannot open the service");
            return false;
        }
        std::string reason;
        if (!sm::stop_service(service_name, std::chrono::milliseconds(timeout_ms), reason))
        {
            error = with_last_error("cannot stop the service") + ": " + reason;
            return false;
        }
        return true;
    }

    bool delete_service(std::string& error)
    {
        clear_failure_actions();
        std::string ignored;
        stop_service_and_wait(delete_stop_wait_ms, ignored);
        std::string reason;
        if (!sm::delete_service(service_name, std::chrono::milliseconds(delete_stop_wait_ms), reason))
        {
            error = with_last_error("cannot delete the service");
            return false;
        }
        return true;
    }

    bool service_exists() { return sm::service_registered(service_name); }

    bool service_is_running()
    {
        sm::service_status s;
        return sm::query_service(service_name, s) && s.current_state != sm::service_stopped;
    }

    bool service_is_disabled()
    {
        sm::service_registration r;
        return sm::read_service_registration(service_name, r) && r.start_type == sm::service_disabled;
    }

    bool service_marked_for_deletion(std::string&)
    {
        // The service manager here deletes a record at once: no service is
        // ever left waiting for its deletion.
        return false;
    }

    void clear_failure_actions()
    {
        write_failure_actions(false);
    }

    void restore_failure_actions()
    {
        write_failure_actions(true);
    }

    std::string tray_autostart_path()
    {
        return platform::system_path("etc/xdg/autostart/morvantel-tray.desktop");
    }

    bool tray_autostart_on()
    {
        struct stat st{};
        return ::lstat(tray_autostart_path().c_str(), &st) == 0 && S_ISREG(st.st_mode);
    }

    void set_tray_autostart(const std::string& programs_folder, bool on)
    {
        std::string path = tray_autostart_path();
        if (!on)
        {
            ::unlink(path.c_str());
            return;
        }
        std::string tray = join_path(programs_folder, tray_program);
        // A line break in the path would add keys of its own to the entry.
        if (tray.find_first_of("\r\n") != std::string::npos) return;
        std::string text = "[Desktop Entry]\nType=Application\nName=Morvantel\nExec=" + desktop_exec_quote(tray) +
                           "\nNoDisplay=true\nX-GNOME-Autostart-enabled=true\n";
        if (create_folders(parent_folder(path)) && write_file_atomic(path, text)) ::chmod(path.c_str(), 0644);
    }
}
