#include "platform/service_manager.h"

#include "platform/console_control.h"
#include "platform/file_descriptor.h"
#include "platform/file_io.h"
#include "platform/sandbox_root.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <string_view>
#include <mutex>
#include <sstream>
#include <linux/close_range.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace morvantel::platform
{
    namespace
    {
        // Largest command file read.
        constexpr std::size_t command_file_limit = 65536;
        constexpr std::chrono::milliseconds poll_interval{20};

        std::mutex handler_mutex;
        std::string dispatched_name;
        service_control_function control_handler;

        std::string file_of(const std::string& name, const char* suffix)
        {
            return service_folder() + "/" + name + suffix;
        }

        bool valid_name(const std::string& name)
        {
            if (name.empty() || name.size() > 64) return false;
            for (char c : name)
                if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '_'))
                    return false;
            return true;
        }

        bool read_text(const std::string& path, std::string& out)
        {
            std::ifstream in(path, std::ios::binary);
            if (!in) return false;
            std::ostringstream text;
            text << in.rdbuf();
            out = text.str();
            return out.size() <= command_file_limit;
        }

        bool write_text(const std::string& path, const std::string& text)
        {
            const std::string temp = path + ".tmp-" + std::to_string(::getpid());
            file_descriptor fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644));
            if (!fd) return false;
            std::size_t done = 0;
            while (done < text.size())
            {
                const ssize_t n = ::write(fd.get(), text.data() + done, text.size() - done);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0)
                {
                    fd.reset();
                    ::unlink(temp.c_str());
                    return false;
                }
                done += static_cast<std::size_t>(n);
            }
            if (::fsync(fd.get()) != 0 || !fd.reset())
            {
                ::unlink(temp.c_str());
                return false;
            }
            return rename_replacing(temp, path);
        }

        bool make_service_folder()
        {
            std::string path;
            for (const std::string& part : {std::string("run"), std::string("run/morvantel")})
            {
                path = system_path(part);
                if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) return false;
            }
            struct stat info{};
            return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
        }

        // Field 22 of /proc/<pid>/stat, and whether the process is a zombie
        // (ended, not yet reaped).
        bool process_start_time(pid_t pid, std::string& start, bool& ended)
        {
            std::string text;
            if (!read_text("/proc/" + std::to_string(pid) + "/stat", text)) return false;
            const auto close = text.rfind(')');
            if (close == std::string::npos) return false;
            std::istringstream fields(text.substr(close + 2));
            std::string field;
            for (int i = 3; i <= 22 && fields >> field; ++i)
            {
                if (i == 3) ended = field == "Z" || field == "X";
                if (i == 22) start = field;
            }
            return !start.empty();
        }

        // The live process of the service, or 0.
        pid_t live_pid(const std::string& name)
        {
            std::string text;
            if (!read_text(file_of(name, ".pid"), text)) return 0;
            std::istringstream in(text);
            long long pid = 0;
            std::string start;
            if (!(in >> pid >> start) || pid <= 1) return 0;
            std::string now_start;
            bool ended = false;
            if (!process_start_time(static_cast<pid_t>(pid), now_start, ended) || ended || now_start != start)
                return 0;
            return static_cast<pid_t>(pid);
        }

        std::string status_text(const service_status& s)
        {
            std::ostringstream out;
            out << s.service_type << ' ' << s.current_state << ' ' << s.controls_accepted << ' ' << s.win32_exit_code
                << ' ' << s.service_exit_code << ' ' << s.checkpoint << ' ' << s.wait_hint << '\n';
            return out.str();
        }

        bool read_status(const std::string& name, service_status& s)
        {
            std::string text;
            if (!read_text(file_of(name, ".status"), text)) return false;
            std::istringstream in(text);
            return static_cast<bool>(in >> s.service_type >> s.current_state >> s.controls_accepted >>
                                     s.win32_exit_code >> s.service_exit_code >> s.checkpoint >> s.wait_hint);
        }

        // Arguments are kept one after the other, each ended by a NUL byte.
        std::string command_text(const std::vector<std::string>& command)
        {
            std::string text;
            for (const std::string& arg : command) text += arg + '\0';
            return text;
        }

        std::vector<std::string> command_of(const std::string& text)
        {
            std::vector<std::string> args;
            std::size_t start = 0;
            for (std::size_t i = 0; i < text.size(); ++i)
                if (text[i] == '\0')
                {
                    args.push_back(text.substr(start, i - start));
                    start = i + 1;
                }
            return args;
        }

        bool read_all(int fd, void* buffer, std::size_t size)
        {
            auto* bytes = static_cast<char*>(buffer);
            std::size_t done = 0;
            while (done < size)
            {
                const ssize_t n = ::read(fd, bytes + done, size - done);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) return false;
                done += static_cast<std::size_t>(n);
            }
            return true;
        }

        // Starts the command twice forked, so that the service belongs to no
        // caller's process group and leaves no zombie behind. The pid of
        // the service, or -1 with errno of its failed start.
        pid_t spawn_detached(const std::string& name, const std::vector<std::string>& command, int& failure)
        {
            std::vector<char*> argv;
            for (const std::string& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            // The environment is made before the fork: the child of a
            // process with threads may only make async-signal-safe calls.
            const std::string service_variable = std::string(service_name_variable) + "=" + name;
            std::vector<char*> envp;
            const std::string prefix = std::string(service_name_variable) + "=";
            for (char** e = environ; e && *e; ++e)
                if (std::string_view(*e).substr(0, prefix.size()) != prefix) envp.push_back(*e);
            envp.push_back(const_cast<char*>(service_variable.c_str()));
            envp.push_back(nullptr);
            int report[2];
            if (::pipe2(report, O_CLOEXEC) != 0)
            {
                failure = errno;
                return -1;
            }
            const pid_t child = ::fork();
            if (child < 0)
            {
                failure = errno;
                ::close(report[0]);
                ::close(report[1]);
                return -1;
            }
            if (child == 0)
            {
                ::close(report[0]);
                ::setsid();
                const pid_t service = ::fork();
                if (service != 0)
                {
                    const pid_t sent = service;
                    (void)!::write(report[1], &sent, sizeof(sent));
                    ::_exit(0);
                }
                reset_stop_signals();
                // The service inherits no descriptor of its starter: every one
                // above the standard streams closes at the exec.
                ::close_range(3, ~0u, CLOSE_RANGE_CLOEXEC);
                const int null = ::open("/dev/null", O_RDWR);
                if (null >= 0)
                {
                    ::dup2(null, 0);
                    ::dup2(null, 1);
                    ::dup2(null, 2);
                }
                ::execve(argv[0], argv.data(), envp.data());
                const int error = errno;
                (void)!::write(report[1], &error, sizeof(error));
                ::_exit(127);
            }
            ::close(report[1]);
            int status = 0;
            while (::waitpid(child, &status, 0) < 0 && errno == EINTR)
            {
            }
            pid_t service = -1;
            if (!read_all(report[0], &service, sizeof(service)))
            {
                failure = ECHILD;
                ::close(report[0]);
                return -1;
            }
            int error = 0;
            if (read_all(report[0], &error, sizeof(error)))
            {
                failure = error;
                service = -1;
            }
            ::close(report[0]);
            return service;
        }
    }

    std::string service_folder() { return system_path("run/morvantel"); }

    namespace
    {
        constexpr std::size_t control_uid_limit = 64;
        constexpr std::size_t failure_action_limit = 16;

        std::string one_line(std::string text)
        {
            for (char& c : text)
                if (c == '\n' || c == '\r') c = ' ';
            return text;
        }

        bool refuse_caller(const std::string& name, std::string& error)
        {
            if (may_control_service(name)) return false;
            error = "the service " + name + " may not be controlled by this account";
            errno = EACCES;
            return true;
        }
    }

    bool register_service(const std::string& name, const service_registration& record, std::string& error)
    {
        if (!valid_name(name) || record.control_uids.size() > control_uid_limit ||
            record.failure_actions.size() > failure_action_limit)
        {
            error = "no such service: " + name;
            errno = EINVAL;
            return false;
        }
        if (::geteuid() != 0)
        {
            error = "only the system account registers services";
            errno = EACCES;
            return false;
        }
        if (!make_service_folder())
        {
            error = "cannot make " + service_folder();
            return false;
        }
        std::ostringstream out;
        out << "display_name " << one_line(record.display_name) << '\n'
            << "description " << one_line(record.description) << '\n'
            << "start_type " << record.start_type << '\n'
            << "delayed_start " << record.delayed_start << '\n'
            << "reset_period " << record.reset_period_s << '\n'
            << "non_crash_failures " << record.failure_actions_on_non_crash << '\n'
            << "preshutdown_timeout " << record.preshutdown_timeout_ms << '\n'
            << "failure_actions";
        for (const auto& a : record.failure_actions) out << ' ' << a.type << ' ' << a.delay_ms;
        out << "\ncontrol_uids";
        for (uid_t u : record.control_uids) out << ' ' << u;
        out << '\n';
        if (!write_text(file_of(name, ".service"), out.str()) ||
            !write_text(file_of(name, ".command"), command_text(record.command)))
        {
            error = "cannot write " + file_of(name, ".service");
            return false;
        }
        return true;
    }

    bool read_service_registration(const std::string& name, service_registration& record)
    {
        std::string text;
        if (!valid_name(name) || !read_text(file_of(name, ".service"), text)) return false;
        service_registration r;
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line))
        {
            const std::size_t blank = line.find(' ');
            const std::string key = line.substr(0, blank);
            const std::string rest = blank == std::string::npos ? std::string() : line.substr(blank + 1);
            std::istringstream v(rest);
            if (key == "display_name") r.display_name = rest;
            else if (key == "description") r.description = rest;
            else if (key == "start_type") v >> r.start_type;
            else if (key == "delayed_start") v >> r.delayed_start;
            else if (key == "reset_period") v >> r.reset_period_s;
            else if (key == "non_crash_failures") v >> r.failure_actions_on_non_crash;
            else if (key == "preshutdown_timeout") v >> r.preshutdown_timeout_ms;
            else if (key == "failure_actions")
            {
                service_failure_action a;
                while (r.failure_actions.size() < failure_action_limit && v >> a.type >> a.delay_ms)
                    r.failure_actions.push_back(a);
            }
            else if (key == "control_uids")
            {
                uid_t u = 0;
                while (r.control_uids.size() < control_uid_limit && v >> u) r.control_uids.push_back(u);
            }
        }
        std::string command;
        if (read_text(file_of(name, ".command"), command)) r.command = command_of(command);
        record = r;
        return true;
    }

    bool service_registered(const std::string& name)
    {
        struct stat info{};
        if (!valid_name(name)) return false;
        // A record the caller may not even look at counts as there, so that it is not taken for none.
        return ::lstat(file_of(name, ".service").c_str(), &info) == 0 || errno != ENOENT;
    }

    bool may_control_service(const std::string& name)
    {
        if (!service_registered(name)) return true;
        const uid_t caller = ::geteuid();
        if (caller == 0) return true;
        service_registration r;
        // A record the caller cannot read allows nobody but root.
        if (!read_service_registration(name, r)) return false;
        for (uid_t u : r.control_uids)
            if (u == caller) return true;
        return false;
    }

    bool delete_service(const std::string& name, std::chrono::milliseconds wait, std::string& error)
    {
        if (!service_registered(name)) return true;
        if (::geteuid() != 0)
        {
            error = "only the system account deletes services";
            errno = EACCES;
            return false;
        }
        if (!stop_service(name, wait, error)) return false;
        for (const char* suffix : {".service", ".command", ".status", ".pid"}) ::unlink(file_of(name, suffix).c_str());
        return true;
    }

    bool start_service(const std::string& name, const std::vector<std::string>& given, std::string& error)
    {
        if (!valid_name(name))
        {
            error = "no such service: " + name;
            return false;
        }
        if (refuse_caller(name, error)) return false;
        if (!make_service_folder())
        {
            error = "cannot make " + service_folder();
            return false;
        }
        if (live_pid(name) != 0)
        {
            error = "the service " + name + " runs already";
            return false;
        }
        std::vector<std::string> command = given;
        if (command.empty())
        {
            std::string text;
            if (read_text(file_of(name, ".command"), text)) command = command_of(text);
        }
        if (command.empty() || command.front().empty() || command.front().front() != '/')
        {
            error = "the service " + name + " has no program to start";
            return false;
        }
        if (!given.empty() && !write_text(file_of(name, ".command"), command_text(command)))
        {
            error = "cannot write " + file_of(name, ".command");
            return false;
        }
        service_status pending;
        pending.current_state = service_start_pending;
        write_text(file_of(name, ".status"), status_text(pending));
        int failure = 0;
        const pid_t pid = spawn_detached(name, command, failure);
        if (pid <= 0)
        {
            service_status stopped;
            stopped.win32_exit_code = error_process_aborted;
            write_text(file_of(name, ".status"), status_text(stopped));
            error = "the service " + name + " cannot be started: " + std::strerror(failure);
            return false;
        }
        std::string start;
        bool ended = false;
        process_start_time(pid, start, ended);
        if (!write_text(file_of(name, ".pid"), std::to_string(pid) + " " + (start.empty() ? "0" : start) + "\n"))
        {
            ::kill(pid, SIGTERM);
            error = "cannot write " + file_of(name, ".pid");
            return false;
        }
        return true;
    }

    bool stop_service(const std::string& name, std::chrono::milliseconds wait, std::string& error)
    {
        if (valid_name(name) && refuse_caller(name, error)) return false;
        const pid_t pid = valid_name(name) ? live_pid(name) : 0;
        if (pid == 0) return true;
        if (::kill(pid, SIGTERM) != 0 && errno != ESRCH)
        {
            error = "the service " + name + " cannot be stopped: " + std::strerror(errno);
            return false;
        }
        const auto deadline = std::chrono::steady_clock::now() + wait;
        while (live_pid(name) == pid)
        {
            if (std::chrono::steady_clock::now() >= deadline)
            {
                error = "the service " + name + " did not stop in time";
                return false;
            }
            std::this_thread::sleep_for(poll_interval);
        }
        return true;
    }

    bool query_service(const std::string& name, service_status& status)
    {
        if (!valid_name(name)) return false;
        service_status reported;
        const bool has_status = read_status(name, reported);
        std::string pid_text;
        if (!has_status && !read_text(file_of(name, ".pid"), pid_text)) return false;
        if (live_pid(name) != 0)
        {
            status = has_status ? reported : service_status{};
            if (!has_status) status.current_state = service_start_pending;
            return true;
        }
        status = service_status{};
        if (has_status && reported.current_state == service_stopped)
        {
            status = reported;
            return true;
        }
        status.win32_exit_code = error_process_aborted;
        return true;
    }

    pid_t service_process_id(const std::string& name)
    {
        return valid_name(name) ? live_pid(name) : 0;
    }

    bool restart_service(const std::string& name, std::chrono::milliseconds wait, std::string& error)
    {
        return stop_service(name, wait, error) && start_service(name, {}, error);
    }

    std::uint32_t run_service_dispatcher(const std::string& name, const std::function<void()>& service_main)
    {
        const char* as = std::getenv(service_name_variable);
        if (!as || name != as || !valid_name(name)) return error_failed_service_controller_connect;
        {
            std::lock_guard<std::mutex> hold(handler_mutex);
            dispatched_name = name;
        }
        const bool watched = watch_stop_signals([](int) {
            service_control_function handler;
            {
                std::lock_guard<std::mutex> hold(handler_mutex);
                handler = control_handler;
            }
            if (handler) handler(control_stop);
        });
        if (!watched) return error_failed_service_controller_connect;
        std::thread(service_main).join();
        return no_error;
    }

    bool register_service_control_handler(const std::string& name, service_control_function handler)
    {
        std::lock_guard<std::mutex> hold(handler_mutex);
        if (dispatched_name.empty() || name != dispatched_name) return false;
        control_handler = std::move(handler);
        return true;
    }

    bool set_service_status(const std::string& name, const service_status& status)
    {
        if (!valid_name(name) || !make_service_folder()) return false;
        return write_text(file_of(name, ".status"), status_text(status));
    }
}
