/*
 * Keeps paths to be deleted later in one text file, a path per line in the order they were
 * scheduled. Scheduling appends a line, listing leaves the file as it is, and carrying out deletes
 * the entries and then empties the file. Each of these opens the file through open_list and
 * requests a flock on it, shared for listing and exclusive for changes, which ends when the
 * descriptor is closed.
 */
#include "platform/pending_removals.h"

#include "platform/sandbox_root.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvantel::platform
{
    namespace
    {
        // In bytes; tested after each block, so the text can pass it by at most one buffer.
        constexpr std::size_t list_limit = 16777216;

        std::string list_folder_path()
        {
            return system_path("var/lib/morvantel");
        }

        bool make_folder(const std::string& path)
        {
            std::string partial;
            // For "/a/b" this makes "/a" and then "/a/b"; starting at 1 steps over the leading
            // slash.
            for (std::size_t i = 1; i <= path.size(); ++i)
            {
                if (i < path.size() && path[i] != '/') continue;
                partial = path.substr(0, i);
                if (::mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) return false;
            }
            struct stat st{};
            // mkdir also answers EEXIST for a file or a link, so the last component must prove to
            // be a real folder.
            return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        }

        // The list opened without following a link, and only when it is the
        // caller's own file that nobody else may write.
        int open_list(int flags)
        {
            int fd = ::open(pending_removals_path().c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd < 0) return -1;
            struct stat st{};
            if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
                (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
            {
                ::close(fd);
                return -1;
            }
            return fd;
        }

        std::vector<std::string> read_lines(int fd)
        {
            std::string text;
            char buffer[65536];
            for (;;)
            {
                ssize_t n = ::read(fd, buffer, sizeof buffer);
                // A read interrupted by a signal is simply repeated.
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                text.append(buffer, std::size_t(n));
                if (text.size() > list_limit) break;
            }
            std::vector<std::string> lines;
            std::size_t start = 0;
            while (start < text.size())
            {
                std::size_t end = text.find('\n', start);
                if (end == std::string::npos) break;   // a line cut short is not taken
                if (end > start) lines.push_back(text.substr(start, end - start));
                start = end + 1;
            }
            return lines;
        }
    }

    std::string pending_removals_path()
    {
        return list_folder_path() + "/pending-removals";
    }

    bool schedule_removal(const std::string& path)
    {
        // A newline would split the path into two entries, and a NUL would cut it short in the
        // system calls.
        if (path.empty() || path.find('\n') != std::string::npos || path.find('\0') != std::string::npos) return false;
        if (!make_folder(list_folder_path())) return false;
        int fd = open_list(O_WRONLY | O_CREAT | O_APPEND);
        if (fd < 0) return false;
        ::flock(fd, LOCK_EX);
        std::string line = path + "\n";
        bool ok = ::write(fd, line.data(), line.size()) == ssize_t(line.size());
        ::close(fd);
        return ok;
    }

    std::vector<std::string> pending_removals()
    {
        int fd = open_list(O_RDONLY);
        // No list yet means nothing is pending.
        if (fd < 0) return {};
        ::flock(fd, LOCK_SH);
        auto lines = read_lines(fd);
        ::close(fd);
        return lines;
    }

    int carry_out_pending_removals()
    {
        // Read and write, since the list is emptied through the same descriptor. The exclusive
        // lock spans both steps, so a path scheduled meanwhile is not wiped unread.
        int fd = open_list(O_RDWR);
        if (fd < 0) return 0;
        ::flock(fd, LOCK_EX);
        int removed = 0;
        for (const auto& path : read_lines(fd))
        {
            struct stat st{};
            // An entry already gone is passed over and not counted.
            if (::lstat(path.c_str(), &st) != 0) continue;
            // A link is removed itself, not its target. rmdir takes only an empty folder, so its
            // contents have to be scheduled before it.
            int r = S_ISDIR(st.st_mode) ? ::rmdir(path.c_str()) : ::unlink(path.c_str());
            if (r == 0) ++removed;
        }
        // A list that cannot be emptied is carried out again at the next run.
        int emptied = ::ftruncate(fd, 0);
        (void)emptied;
        ::close(fd);
        return removed;
    }
}
