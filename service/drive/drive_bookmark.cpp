/*
 * Keeps one line of a user's GTK bookmarks file in step with the drive's letter. The file work
 * runs in one callback executed as that account: it opens the folder step by step, reads the whole
 * file into a string, lets the add or remove function edit that string, and writes it back in one
 * atomic step only if it changed. Lines are matched by address alone, so a label the user has
 * edited does not hide the drive's line.
 */
#include "service/drive/drive_bookmark.h"

#include "foundation/atomic_file.h"
#include "foundation/paths.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvantel
{
    namespace
    {
        constexpr mode_t new_folder_mode = 0700;
        constexpr mode_t new_file_mode = 0600;

        // The address of a line: the text before its first blank.
        std::string_view line_uri(std::string_view line)
        {
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            return line.substr(0, line.find(' '));
        }

        // Opens (and with create makes) the folder of the bookmarks file.
        int open_bookmarks_folder(const std::string& home, bool create)
        {
            int fd = ::open(home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd < 0) return -1;
            std::string_view rest = bookmarks_folder;
            while (!rest.empty())
            {
                const std::size_t slash = rest.find('/');
                const std::string part(rest.substr(0, slash));
                rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
                // Folders are made one level at a time, ".config" and then "gtk-3.0". One that
                // exists already gives EEXIST and keeps its own mode.
                if (create && ::mkdirat(fd, part.c_str(), new_folder_mode) != 0 && errno != EEXIST)
                {
                    ::close(fd);
                    return -1;
                }
                const int next = ::openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                ::close(fd);
                if (next < 0) return -1;
                fd = next;
            }
            return fd;
        }
    }

    std::string bookmark_uri(std::string_view folder)
    {
        static const char hex[] = "0123456789ABCDEF";
        std::string out = "file://";
        for (const char c : folder)
        {
            // Plain char may be signed. A byte above 127 would then be negative and its shifted
            // value would index hex out of range.
            const unsigned char u = static_cast<unsigned char>(c);
            if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-' || u == '.' ||
                u == '_' || u == '~' || u == '/')
            {
                out += c;
                continue;
            }
            // A space is byte 0x20: the high half gives '2' and the low half '0', so "My Drive"
            // becomes "My%20Drive".
            out += '%';
            out += hex[u >> 4];
            out += hex[u & 15];
        }
        return out;
    }

    bool add_bookmark_line(std::string& content, const std::string& uri, const std::string& label)
    {
        for (std::size_t at = 0; at < content.size();)
        {
            const std::size_t end = content.find('\n', at);
            const std::string_view line =
                std::string_view(content).substr(at, end == std::string::npos ? std::string::npos : end - at);
            if (line_uri(line) == uri) return false;
            if (end == std::string::npos) break;
            at = end + 1;
        }
        // A last line without a line end would otherwise run together with the new one.
        if (!content.empty() && content.back() != '\n') content += '\n';
        content += uri;
        if (!label.empty()) content += " " + label;
        content += '\n';
        return true;
    }

    bool remove_bookmark_lines(std::string& content, const std::string& uri)
    {
        std::string kept;
        bool changed = false;
        for (std::size_t at = 0; at < content.size();)
        {
            const std::size_t end = content.find('\n', at);
            // next lies behind the line end, so a kept line is copied with its own ending. For
            // "a\nb" the pieces are [0,2) and [2,3), and the missing last line end stays missing.
            const std::size_t next = end == std::string::npos ? content.size() : end + 1;
            const std::string_view line =
                std::string_view(content).substr(at, (end == std::string::npos ? content.size() : end) - at);
            if (line_uri(line) == uri) changed = true;
            else kept.append(content, at, next - at);
            at = next;
        }
        if (changed) content.swap(kept);
        return changed;
    }

    bool set_desktop_bookmark(const platform::user_account& account, const std::string& folder,
                              const std::string& label, bool present, std::string& error)
    {
        error.clear();
        const std::string file = join_path(join_path(account.home, bookmarks_folder), bookmarks_name);
        bool ok = false;
        const bool ran = platform::run_as_account(account, [&] {
            // Nothing is made in a home folder that does not exist.
            const platform::file_descriptor dir(open_bookmarks_folder(account.home, present));
            if (!dir.valid())
            {
                // With no folder there is no bookmark to remove, which counts as success. When
                // adding, the same error is a failure.
                ok = !present && errno == ENOENT;
                if (!ok) error = file + ": " + std::strerror(errno);
                return;
            }
            struct stat st{};
            std::string content;
            mode_t mode = new_file_mode;
            if (::fstatat(dir.get(), bookmarks_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
            {
                if (!S_ISREG(st.st_mode))
                {
                    error = file + " is not a plain file";
                    return;
                }
                if (static_cast<std::uint64_t>(st.st_size) > bookmarks_limit ||
                    !read_file_at(dir.get(), bookmarks_name, content, bookmarks_limit))
                {
                    error = file + " cannot be read";
                    return;
                }
                // The rewritten file gets the mode the user's file had; new_file_mode serves only
                // a file that is made now.
                mode = st.st_mode & 07777;
            }
            else if (errno != ENOENT)
            {
                error = file + ": " + std::strerror(errno);
                return;
            }
            else if (!present)
            {
                // Returning here keeps a removal from creating an empty bookmarks file.
                ok = true;
                return;
            }
            const std::string uri = bookmark_uri(folder);
            const bool changed = present ? add_bookmark_line(content, uri, label) : remove_bookmark_lines(content, uri);
            ok = !changed || write_file_atomic_at(dir.get(), bookmarks_name, content, mode);
            if (!ok) error = file + " cannot be written";
        });
        if (!ran) error = "the files of the account " + std::to_string(account.uid) + " cannot be reached";
        return ran && ok;
    }
}
