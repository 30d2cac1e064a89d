#include "setup/service_start_check.h"

#include "foundation/atomic_file.h"
#include "foundation/data_folder.h"
#include "foundation/json.h"
#include "foundation/paths.h"
#include "platform/service_manager.h"
#include "setup/process_ending.h"
#include "setup/service_control.h"
#include "setup/setup_log.h"
#include "setup/setup_options.h"

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace morvantel::setup
{
    namespace
    {
        // The socket inodes of the IPv4 TCP listeners of the port; false when
        // the table cannot be read.
        bool listener_inodes(int port, std::vector<unsigned long>& inodes)
        {
            // The kernel's table tells no size: read it as a stream.
            std::ifstream lines("/proc/net/tcp");
            if (!lines) return false;
            std::string line;
            std::getline(lines, line);   // the heading
            while (std::getline(lines, line))
            {
                std::istringstream f(line);
                std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout;
                unsigned long inode = 0;
                if (!(f >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode))
                    continue;
                std::size_t colon = local.find(':');
                if (colon == std::string::npos || state != "0A") continue;
                if (std::strtol(local.c_str() + colon + 1, nullptr, 16) != port) continue;
                inodes.push_back(inode);
            }
            return true;
        }

        bool socket_inodes_of(pid_t process, std::set<unsigned long>& inodes)
        {
            std::string folder = "/proc/" + std::to_string(process) + "/fd";
            std::vector<std::string> names = list_folder(folder);
            if (names.empty() && !is_directory(folder)) return false;
            for (const auto& name : names)
            {
                char buffer[64];
                ssize_t n = ::readlink((folder + "/" + name).c_str(), buffer, sizeof buffer - 1);
                if (n <= 0) continue;
                buffer[n] = 0;
                unsigned long inode = 0;
                if (std::sscanf(buffer, "socket:[%lu]", &inode) == 1) inodes.insert(inode);
            }
            return true;
        }

        bool connects(int port)
        {
            int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0) return false;
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(std::uint16_t(port));
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
            ::close(fd);
            return ok;
        }

        bool query(platform::service_status& status, pid_t& process, std::string& error)
        {
            if (!platform::query_service(service_name, status))
            {
                error = with_last_error("cannot query the service");
                return false;
            }
            process = platform::service_process_id(service_name);
            return true;
        }
    }

    int port_owned_by(pid_t process, int port)
    {
        std::vector<unsigned long> listeners;
        if (!listener_inodes(port, listeners)) return -1;
        if (listeners.empty()) return 0;
        std::set<unsigned long> own;
        if (!socket_inodes_of(process, own)) return -1;
        int answer = 0;
        for (unsigned long inode : listeners)
        {
            if (own.count(inode) != 0) return 1;
            if (inode == 0) answer = -1;
        }
        return answer;
    }

    int configured_port()
    {
        std::string text;
        if (!read_file(join_path(data_folder(), "settings.json"), text, settings_read_limit)) return default_port;
        json doc = json::parse_or_null(text);
        const json& port = doc.member("port");
        if (!port.is_number()) return default_port;
        std::int64_t n = port.integer_or(-1);
        return n >= 1024 && n <= 65535 ? int(n) : default_port;
    }

    bool wait_for_service_port(int timeout_ms, std::string& error)
    {
        if (!service_exists())
        {
            errno = ENOENT;
            error = with_last_error("cannot open the service");
            return false;
        }
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        platform::service_status status;
        pid_t process = 0;
        if (!query(status, process, error)) return false;
        for (;;)
        {
            if (status.current_state == platform::service_stopped)
            {
                std::uint32_t code = status.win32_exit_code == platform::error_service_specific_error
                                         ? status.service_exit_code
                                         : status.win32_exit_code;
                if (code == 0)
                {
                    setup_log("the service stopped by itself after its start, without an error");
                    return true;
                }
                error = "the service stopped at its start (exit code " + std::to_string(code) + ")";
                return false;
            }
            if (status.current_state == platform::service_running && process > 0)
            {
                int port = configured_port();
                int owner = port_owned_by(process, port);
                if (owner == 1 || (owner == -1 && connects(port))) return true;
            }
            if (std::chrono::steady_clock::now() > deadline)
            {
                error = "the service did not open its port " + std::to_string(configured_port()) + " within " +
                        std::to_string(timeout_ms / 1000) + " seconds";
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(service_poll_ms));
            if (!query(status, process, error)) return false;
        }
    }

    bool start_new_service(const std::string& programs_folder, std::string& error)
    {
        if (service_is_disabled())
        {
            setup_log("the service is disabled: it is not started");
            return true;
        }
        std::string ignored;
        stop_service_and_wait(stop_wait_ms, ignored);
        if (start_service_now(error) && wait_for_service_port(service_port_wait_ms, error)) return true;
        setup_log("the new service does not start: " + error);
        log_service_tail();
        stop_service_and_wait(stop_wait_ms, ignored);
        end_folder_processes(programs_folder, process_end_wait_ms, service_program);
        return false;
    }
}
