/*
 * Turns inotify events into a plain "something changed" wake-up that a stop_signal can interrupt.
 * open watches the folder and lets watch_tree add the folders below it; wait then sleeps on the
 * stop descriptor and the inotify descriptor together. On a wake-up it empties the event queue and
 * lays the watches again when a folder appeared or events were lost. open must have succeeded
 * before wait is called.
 */
#include "platform/change_watch.h"

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <system_error>
#include <vector>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace morvantel::platform
{
    namespace
    {
        // IN_ONLYDIR makes adding a watch fail when the path is no longer a folder, such as one
        // replaced between the listing and the call.
        constexpr std::uint32_t watched_changes = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY |
                                                  IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_ONLYDIR;
        constexpr std::size_t event_buffer_size = 65536;
        // Folders below the watched folder given a watch of their own.
        constexpr std::size_t most_watched_folders = 100000;
    }

    stop_signal::stop_signal() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

    void stop_signal::raise()
    {
        // Adds one to the eventfd counter. Nothing here reads it back, so the descriptor stays
        // readable and later waits stop at once too.
        const std::uint64_t one = 1;
        if (fd_.valid()) [[maybe_unused]] auto written = ::write(fd_.get(), &one, sizeof one);
    }

    bool change_watch::open(const std::string& folder)
    {
        folder_ = folder;
        fd_.reset(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
        if (!fd_.valid()) return false;
        // Only a failure on the top folder is reported; watch_tree ignores folders that cannot be
        // watched.
        if (::inotify_add_watch(fd_.get(), folder.c_str(), watched_changes) < 0)
        {
            fd_.reset();
            return false;
        }
        watch_tree(folder);
        return true;
    }

    void change_watch::watch_tree(const std::string& folder)
    {
        std::error_code ec;
        std::size_t count = 0;
        std::filesystem::recursive_directory_iterator it(folder, std::filesystem::directory_options::skip_permission_denied,
                                                         ec);
        for (; !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        {
            // is_directory follows links, so links are ruled out separately and no watch leaves
            // the tree through one.
            if (!it->is_directory(ec) || it->is_symlink(ec)) continue;
            if (++count > most_watched_folders) break;
            ::inotify_add_watch(fd_.get(), it->path().c_str(), watched_changes);
        }
    }

    change_watch::outcome change_watch::wait(const stop_signal& stop)
    {
        pollfd fds[2] = {{stop.fd(), POLLIN, 0}, {fd_.get(), POLLIN, 0}};
        for (;;)
        {
            const int n = ::poll(fds, 2, -1);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return outcome::failed;
            // Tested before the inotify descriptor, so stop wins when both are ready.
            if (fds[0].revents) return outcome::stopped;
            if (fds[1].revents & (POLLERR | POLLHUP | POLLNVAL)) return outcome::failed;
            if (fds[1].revents) break;
        }
        // Drain what is queued; new folders (and a lost queue) get watches.
        alignas(inotify_event) char buffer[event_buffer_size];
        bool relay = false;
        for (;;)
        {
            // The descriptor is non-blocking, so an empty queue ends the loop with an error
            // instead of hanging. Emptying it merges a burst of events into one wake-up.
            const ssize_t got = ::read(fd_.get(), buffer, sizeof buffer);
            if (got <= 0) break;
            for (ssize_t at = 0; at < got;)
            {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->mask & IN_Q_OVERFLOW) relay = true;
                if ((event->mask & IN_ISDIR) && (event->mask & (IN_CREATE | IN_MOVED_TO))) relay = true;
                // Events vary in length: the fixed part is 16 bytes, and len counts the padded
                // name after it. With len 16 the next event starts 32 bytes on.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        // Adding a watch for a folder that already has one updates that watch, so walking the
        // whole tree again makes no duplicates.
        if (relay)
        {
            ::inotify_add_watch(fd_.get(), folder_.c_str(), watched_changes);
            watch_tree(folder_);
        }
        return outcome::changed;
    }
}
