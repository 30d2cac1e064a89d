/*
 * Resolves a path by keeping an O_PATH descriptor of the folder reached in step with its resolved
 * text, while a queue holds the names still to visit. Each name is opened relative to that folder:
 * a folder becomes the new starting point, a link's target is split and put at the front of the
 * queue, and the last name yields the result. The folder filter is asked before a name is looked
 * up in a folder, the link filter before a link's target is read.
 */
#include "platform/path_walk.h"

#include <cerrno>
#include <climits>
#include <deque>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvantel::platform
{
    namespace
    {
        struct component
        {
            std::string name;
            // Being empty also marks the component as coming from a link: such a component is
            // never created when missing, and failures then show the resolved path.
            std::string written;  // the caller's text up to here; empty inside a link's target
            bool within_last = false;
        };

        std::deque<component> split(const std::string& path, bool caller_text, bool within_last)
        {
            std::deque<component> parts;
            std::string prefix;
            std::size_t at = 0;
            while (at < path.size())
            {
                std::size_t slash = path.find('/', at);
                if (slash == std::string::npos) slash = path.size();
                // Leading, doubled and trailing slashes produce no component, so "/a//b/" is
                // walked like "/a/b".
                if (slash > at)
                {
                    std::string name = path.substr(at, slash - at);
                    // For "/a/b" the components carry "/a" and then "/a/b", the caller's own
                    // spelling up to each name.
                    prefix = path.substr(0, slash);
                    parts.push_back({name, caller_text ? prefix : std::string(), within_last});
                }
                at = slash + 1;
            }
            if (caller_text && !parts.empty()) parts.back().within_last = true;
            return parts;
        }

        std::string join(const std::string& folder, const std::string& name)
        {
            return folder == "/" ? "/" + name : folder + "/" + name;
        }

        std::string parent_of(const std::string& path)
        {
            auto slash = path.find_last_of('/');
            // "/a/b" gives "/a"; "/a" and "/" both give "/". Cutting the text is enough because
            // the walk passes a path with its links already resolved.
            return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
        }

        bool read_link(int link_fd, std::string& target)
        {
            target.assign(PATH_MAX, '\0');
            // The empty name makes readlinkat read the very link the descriptor holds, the one
            // shown to the filter.
            ssize_t n = ::readlinkat(link_fd, "", target.data(), target.size());
            // A completely filled buffer may hold a target cut short, so it counts as a failure.
            if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return false;
            target.resize(static_cast<std::size_t>(n));
            return true;
        }

        walk_result stop(walk_outcome outcome, const component& c, const std::string& resolved, int error = 0)
        {
            walk_result r;
            r.outcome = outcome;
            r.failed_path = c.written.empty() ? resolved : c.written;
            r.within_last = c.within_last;
            r.caller_entry = !c.written.empty();
            r.error = error;
            return r;
        }
    }

    file_descriptor open_folder_of(int path_fd)
    {
        // An O_PATH descriptor cannot be read from; opening "." relative to it gives a readable
        // one for the same folder.
        return file_descriptor(::openat(path_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }

    walk_result walk_path(const std::string& absolute_path, const walk_options& options)
    {
        walk_result bad;
        if (absolute_path.empty() || absolute_path.front() != '/')
        {
            bad.error = EINVAL;
            bad.failed_path = absolute_path;
            return bad;
        }
        file_descriptor dir(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!dir)
        {
            bad.error = errno;
            bad.failed_path = "/";
            return bad;
        }
        std::string current = "/";
        std::deque<component> pending = split(absolute_path, true, false);
        int links = 0;
        bool dir_checked = false;

        while (!pending.empty())
        {
            component c = std::move(pending.front());
            pending.pop_front();
            // Judged on the queue as it stands now: when the caller's last component is a link,
            // the last name of its target becomes the last entry.
            const bool last = pending.empty();
            if (c.name == ".") continue;
            if (c.name == "..")
            {
                // The kernel finds the real parent of the folder held; at "/" that is "/" again,
                // matching parent_of.
                file_descriptor up(::openat(dir.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
                if (!up) return stop(walk_outcome::failed, c, current, errno);
                dir = std::move(up);
                current = parent_of(current);
                dir_checked = false;
                continue;
            }
            const std::string here = join(current, c.name);
            // After a relative link the walk is still in the same folder and the flag is still
            // set, so the filter is not asked twice in a row.
            if (!dir_checked && options.accept_folder)
            {
                if (!options.accept_folder(dir.get(), current))
                {
                    walk_result r = stop(walk_outcome::folder_refused, c, current);
                    // Names the folder itself; stop filled in the component about to be looked up
                    // in it.
                    r.failed_path = current;
                    return r;
                }
            }
            dir_checked = true;
            // Together with O_PATH, O_NOFOLLOW opens a link itself instead of failing, so it can
            // be examined below.
            file_descriptor fd(::openat(dir.get(), c.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
            if (!fd && errno == ENOENT && !last && options.create_folders && !c.written.empty())
            {
                // EEXIST means that something else made the entry meanwhile; it is opened without
                // following links and examined like any other.
                if (::mkdirat(dir.get(), c.name.c_str(), options.create_mode) != 0 && errno != EEXIST)
                    return stop(walk_outcome::failed, c, here, errno);
                fd.reset(::openat(dir.get(), c.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
            }
            if (!fd)
            {
                if (errno != ENOENT) return stop(walk_outcome::failed, c, here, errno);
                walk_result r = stop(walk_outcome::missing, c, here);
                // The folder descriptor goes along, so the caller can create the name there
                // without walking again. The missing entry need not be the path's last one.
                r.parent = std::move(dir);
                r.name = c.name;
                r.path = here;
                return r;
            }
            struct stat st;
            if (::fstat(fd.get(), &st) != 0) return stop(walk_outcome::failed, c, here, errno);
            if (S_ISLNK(st.st_mode))
            {
                const std::string shown = c.written.empty() ? here : c.written;
                if (options.accept_link && !options.accept_link(fd.get(), shown))
                    return stop(walk_outcome::link_refused, c, here);
                std::string target;
                // The fortieth link is still followed, the forty-first ends the walk with ELOOP;
                // this also stops links that point at each other.
                if (++links > walk_link_limit || !read_link(fd.get(), target))
                    return stop(walk_outcome::failed, c, here, links > walk_link_limit ? ELOOP : errno);
                std::deque<component> inner = split(target, false, c.within_last);
                pending.insert(pending.begin(), inner.begin(), inner.end());
                // A relative target goes on from the folder holding the link: "/a/l" pointing to
                // "../b" leads to "/b". An absolute one starts over at "/".
                if (target.front() == '/')
                {
                    dir.reset(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
                    if (!dir) return stop(walk_outcome::failed, c, "/", errno);
                    current = "/";
                    dir_checked = false;
                }
                continue;
            }
            if (last)
            {
                walk_result r;
                r.outcome = walk_outcome::opened;
                r.object = std::move(fd);
                r.parent = std::move(dir);
                r.name = c.name;
                r.path = here;
                r.within_last = c.within_last;
                r.caller_entry = !c.written.empty();
                return r;
            }
            if (!S_ISDIR(st.st_mode)) return stop(walk_outcome::not_a_folder, c, here, ENOTDIR);
            dir = std::move(fd);
            current = here;
            dir_checked = false;
        }

        // The path ended in a folder reached through "." or "..", or is "/".
        walk_result r;
        // Also reached for "/a/." and for a final link to "/", which adds no component. Opening
        // "." and ".." gives object and parent descriptors of their own.
        r.object.reset(::openat(dir.get(), ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
        r.parent.reset(::openat(dir.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!r.object || !r.parent)
        {
            bad.error = errno;
            bad.failed_path = current;
            return bad;
        }
        r.outcome = walk_outcome::opened;
        r.path = current;
        r.name = current == "/" ? "/" : current.substr(current.find_last_of('/') + 1);
        r.within_last = true;
        return r;
    }
}
