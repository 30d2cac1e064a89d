#include "setup/process_ending.h"

#include "foundation/paths.h"
#include "setup/folder_validation.h"
#include "setup/service_control.h"
#include "setup/setup_log.h"

#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <poll.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace morvantel::setup
{
    namespace
    {
        constexpr std::string_view deleted_suffix = " (deleted)";

        // The program file a process runs; a replaced file still counts by its old path.
        std::string image_of(pid_t pid)
        {
            char buffer[4096];
            std::string link = "/proc/" + std::to_string(pid) + "/exe";
            ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer);
            if (n <= 0 || std::size_t(n) >= sizeof buffer) return {};
            std::string image(buffer, std::size_t(n));
            if (image.size() > deleted_suffix.size() &&
                image.compare(image.size() - deleted_suffix.size(), deleted_suffix.size(), deleted_suffix) == 0)
                image.resize(image.size() - deleted_suffix.size());
            return image;
        }

        // The folder as the system names program files: links resolved.
        std::string resolved_folder(const std::string& folder_path)
        {
            std::string folder = full_folder_path(folder_path);
            std::string resolved = final_path(folder);
            return resolved.empty() ? folder : resolved;
        }

        bool matches(const std::string& image, const std::string& folder, const std::string& program)
        {
            if (image.empty()) return false;
            return program.empty() ? is_same_or_inside(image, folder) : image == join_path(folder, program);
        }

        // A descriptor of the process, taken only while it still runs the matching program.
        int open_matching(pid_t pid, const std::string& folder, const std::string& program)
        {
            int fd = int(::syscall(SYS_pidfd_open, pid, 0));
            if (fd < 0) return -1;
            if (!matches(image_of(pid), folder, program))
            {
                ::close(fd);
                return -1;
            }
            return fd;
        }

        bool wait_for_end(int pidfd, int timeout_ms)
        {
            pollfd p{pidfd, POLLIN, 0};
            return ::poll(&p, 1, timeout_ms) == 1;
        }

        void send(int pidfd, int signal)
        {
            ::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0);
        }
    }

    std::vector<pid_t> processes_in_folder(const std::string& full_folder, const std::string& program)
    {
        std::vector<pid_t> found;
        DIR* proc = ::opendir("/proc");
        if (!proc) return found;
        pid_t self = ::getpid();
        while (dirent* e = ::readdir(proc))
        {
            if (!std::isdigit(static_cast<unsigned char>(e->d_name[0]))) continue;
            pid_t pid = pid_t(std::strtol(e->d_name, nullptr, 10));
            if (pid <= 0 || pid == self) continue;
            if (matches(image_of(pid), full_folder, program)) found.push_back(pid);
        }
        ::closedir(proc);
        return found;
    }

    bool close_tray(const std::string& programs_folder, int timeout_ms)
    {
        std::string folder = resolved_folder(programs_folder);
        std::vector<int> trays;
        for (pid_t pid : processes_in_folder(folder, tray_program))
        {
            int fd = open_matching(pid, folder, tray_program);
            if (fd < 0) continue;
            send(fd, SIGTERM);
            trays.push_back(fd);
        }
        for (int fd : trays)
        {
            if (!wait_for_end(fd, timeout_ms)) send(fd, SIGKILL);
            ::close(fd);
        }
        return !trays.empty();
    }

    bool end_folder_processes(const std::string& folder_path, int timeout_ms, const std::string& program)
    {
        std::string folder = resolved_folder(folder_path);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        auto listed = processes_in_folder(folder, program);
        while (!listed.empty() && std::chrono::steady_clock::now() < deadline)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            listed = processes_in_folder(folder, program);
        }
        if (listed.empty()) return true;
        for (pid_t pid : listed)
        {
            int fd = open_matching(pid, folder, program);
            if (fd < 0) continue;
            setup_log("the process " + std::to_string(pid) + " of " + folder + " is ended");
            send(fd, SIGKILL);
            wait_for_end(fd, process_end_wait_ms);
            ::close(fd);
        }
        listed = processes_in_folder(folder, program);
        for (pid_t pid : listed) setup_log("the process " + std::to_string(pid) + " of " + folder + " still runs");
        return listed.empty();
    }
}
