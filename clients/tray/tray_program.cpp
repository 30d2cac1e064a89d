#include "clients/common/text_table.h"
#include "clients/common/tray_message.h"
#include "clients/tray/tray.h"
#include "foundation/data_folder.h"
#include "foundation/paths.h"
#include "foundation/program_version.h"
#include "platform/accounts.h"
#include "platform/sandbox_root.h"
#include "platform/service_manager.h"
#include "platform/user_runtime.h"

#include <atomic>
#include <csignal>
#include <ctime>
#include <fstream>
#include <iostream>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace morvantel
{
    namespace
    {
        volatile std::sig_atomic_t close_requested = 0;

        // Starts a program with an argument vector (never through a shell)
        // and does not wait for it; the child is reaped by a thread.
        bool spawn_detached(const std::vector<std::string>& argv)
        {
            std::vector<char*> args;
            for (const std::string& a : argv)
                args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            pid_t pid = 0;
            if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0)
                return false;
            std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
            return true;
        }

        std::string program_on_path(const std::string& name)
        {
            const char* path = std::getenv("PATH");
            std::string rest = path ? path : "/usr/bin:/bin";
            while (!rest.empty()) {
                const std::size_t colon = rest.find(':');
                const std::string folder = rest.substr(0, colon);
                rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
                const std::string candidate = join_path(folder, name);
                if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0)
                    return candidate;
            }
            return "";
        }

        std::uint64_t boot_ms()
        {
            timespec t{};
            ::clock_gettime(CLOCK_BOOTTIME, &t);
            return static_cast<std::uint64_t>(t.tv_sec) * 1000 + static_cast<std::uint64_t>(t.tv_nsec / 1000000);
        }

        json service_manager_state()
        {
            json view = json::empty_object();
            view["state"] = "missing";
            platform::service_status status;
            if (!platform::query_service(tray_service_name, status))
                return view;
            switch (status.current_state) {
            case platform::service_stopped: view["state"] = "stopped"; break;
            case platform::service_start_pending: view["state"] = "starting"; break;
            case platform::service_stop_pending: view["state"] = "stopping"; break;
            case platform::service_running: view["state"] = "running"; break;
            default: view["state"] = "other"; break;
            }
            platform::service_registration record;
            if (platform::read_service_registration(tray_service_name, record))
                view["auto"] = record.start_type == platform::service_auto_start;
            return view;
        }

        bool manager_stop()
        {
            std::string error;
            return platform::may_control_service(tray_service_name) &&
                   platform::stop_service(tray_service_name, std::chrono::seconds(30), error);
        }

        bool manager_start(bool restart)
        {
            if (!platform::may_control_service(tray_service_name))
                return false;
            std::string error;
            if (restart)
                (void)platform::stop_service(tray_service_name, std::chrono::seconds(30), error);
            if (platform::start_service(tray_service_name, {}, error))
                return true;
            // A service that runs already counts as started.
            return platform::service_process_id(tray_service_name) != 0;
        }

        // The installer with administrator rights: pkexec asks the user;
        // inside a sandbox the sandbox's own account runs it.
        void setup_elevated(const std::vector<std::string>& arguments)
        {
            std::vector<std::string> argv;
            const std::string setup = join_path(install_folder(), "morvantel-setup");
            // Outside a sandbox root the installer needs root: ask for it.
            if (platform::system_root() == "/" && ::geteuid() != 0) {
                const std::string pkexec = program_on_path("pkexec");
                if (pkexec.empty()) {
                    std::cerr << "tray: pkexec is not installed, the installer cannot be started with administrator rights\n";
                    return;
                }
                argv.push_back(pkexec);
            }
            argv.push_back(setup);
            argv.insert(argv.end(), arguments.begin(), arguments.end());
            (void)spawn_detached(argv);
        }

        void relaunch_self(const std::vector<std::string>& arguments)
        {
            std::vector<std::string> argv{module_path()};
            argv.insert(argv.end(), arguments.begin(), arguments.end());
            (void)spawn_detached(argv);
        }

        void on_sigterm(int) { close_requested = 1; }

        bool forward(const std::string& request)
        {
            json message = json::empty_object();
            message["request"] = request;
            const std::string path = platform::local_socket_path(tray_socket_name);
            return !path.empty() && platform::send_local_message(path, message.dump(), tray_send_timeout);
        }
    }

    tray_system tray_system::standard()
    {
        tray_system s;
        s.tick_ms = boot_ms;
        s.now_s = [] { return static_cast<std::int64_t>(std::time(nullptr)); };
        s.query_service_state = service_manager_state;
        s.stop_service = manager_stop;
        s.start_service = manager_start;
        s.run_setup_elevated = setup_elevated;
        s.relaunch = relaunch_self;
        // The version section the installer's payload gives each program.
        s.own_file_version = [] { return program_version(module_path()); };
        s.open = [](const std::string& target) { return shell_open(target); };
        // The desktop learns of mounts by itself; nothing to tell it.
        s.drive_notice = [](bool, const std::string&) {};
        s.user_sid = [] { return platform::sid_of_uid(::geteuid()); };
        return s;
    }

    int run_tray_program(const std::string& command_line)
    {
        const bool open = command_line.find("--open") != std::string::npos;
        const bool about = command_line.find("--about") != std::string::npos;
        const bool relaunched = command_line.find("--relaunched") != std::string::npos;

        platform::turn instance;
        if (!instance.take(tray_lock_name, 1, relaunched ? relaunch_wait : std::chrono::milliseconds(0))) {
            // Only the first instance acts; this one hands over its requests.
            if (open)
                forward(forward_open);
            if (about)
                forward(forward_about);
            return 0;
        }

        choose_language(read_language_setting());
        init_ui();
        tray t;
        t.state().show_setup_result_always = command_line.find("--setup-result") != std::string::npos;
        ui::backend& b = ui::current_backend();

        struct sigaction action{};
        action.sa_handler = on_sigterm;
        ::sigaction(SIGTERM, &action, nullptr);

        const std::string socket_path = platform::local_socket_path(tray_socket_name);
        platform::file_descriptor listener = platform::listen_local(socket_path);
        std::atomic<bool> stop{false};
        std::thread listening;
        if (listener) {
            listening = std::thread([&] {
                while (!stop)
                    receive_command_result(listener.get(), std::chrono::milliseconds(200), [&](json&& m) {
                        b.post([&t, m = std::move(m)] { t.on_socket_message(m); });
                    });
            });
        }

        t.start();
        if (open)
            t.request_open();
        if (about)
            t.show_about();
        while (!t.closed()) {
            b.run_pending(t.next_timer_wait(std::chrono::milliseconds(100)));
            if (close_requested)
                t.close();
            else
                t.run_due_timers();
        }
        stop = true;
        if (listening.joinable())
            listening.join();
        if (listener)
            ::unlink(socket_path.c_str());
        // Results that jobs still post are dropped with the process.
        return 0;
    }
}
