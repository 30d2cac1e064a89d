/*
 * Answers from a cached set of device and inode pairs, filled by walking the numeric entries of
 * /proc and the fd folder of each process. The set is shared by all callers under one mutex and
 * rebuilt once it is too old, so an answer can lag behind the real state by about
 * open_files_sweep_ms.
 */
#include "platform/open_files.h"

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include <dirent.h>
#include <sys/stat.h>

namespace morvantel::platform
{
    namespace
    {
        using file_key = std::pair<dev_t, ino_t>;

        // Digits only, which passes over ".", ".." and names such as "self".
        bool is_number(const char* name)
        {
            if (!*name) return false;
            for (; *name; ++name)
                if (*name < '0' || *name > '9') return false;
            return true;
        }

        std::set<file_key> sweep()
        {
            std::set<file_key> out;
            DIR* proc = ::opendir("/proc");
            if (!proc) return out;
            while (const dirent* process = ::readdir(proc))
            {
                if (!is_number(process->d_name)) continue;
                const std::string fds = std::string("/proc/") + process->d_name + "/fd";
                DIR* dir = ::opendir(fds.c_str());
                // The process may have ended since it was listed, or its descriptors may not be
                // readable; it is skipped.
                if (!dir) continue;
                while (const dirent* fd = ::readdir(dir))
                {
                    if (!is_number(fd->d_name)) continue;
                    const std::string link = fds + "/" + fd->d_name;
                    struct stat mode{}, target{};
                    // The link's own mode carries the open mode's write bit.
                    if (::lstat(link.c_str(), &mode) != 0 || !(mode.st_mode & S_IWUSR)) continue;
                    // Unlike lstat above, stat follows the link to the open file; pipes, sockets
                    // and devices drop out here.
                    if (::stat(link.c_str(), &target) != 0 || !S_ISREG(target.st_mode)) continue;
                    out.emplace(target.st_dev, target.st_ino);
                }
                ::closedir(dir);
            }
            ::closedir(proc);
            return out;
        }
    }

    bool is_open_for_writing(dev_t device, ino_t inode)
    {
        static std::mutex mutex;
        static std::set<file_key> writing;
        static std::chrono::steady_clock::time_point taken{};
        // Held during the sweep too, so callers arriving meanwhile wait and then use its result.
        std::lock_guard<std::mutex> hold(mutex);
        const auto now = std::chrono::steady_clock::now();
        if (taken == std::chrono::steady_clock::time_point{} ||
            now - taken > std::chrono::milliseconds(open_files_sweep_ms))
        {
            writing = sweep();
            // Read again after the sweep, so that a slow sweep does not use up its own lifetime.
            taken = std::chrono::steady_clock::now();
        }
        return writing.count({device, inode}) != 0;
    }
}
