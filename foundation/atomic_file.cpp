#include "foundation/atomic_file.h"

#include "platform/file_descriptor.h"
#include "platform/file_io.h"
#include "platform/file_security.h"
#include "platform/random_source.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace morvantel
{
    namespace
    {
        // Writes everything in pieces of at most 1 GiB; a failed write or
        // one that writes nothing stops it.
        bool write_all(int fd, std::string_view content)
        {
            while (!content.empty())
            {
                std::size_t piece = std::min(content.size(), file_piece_size);
                ssize_t put = ::write(fd, content.data(), piece);
                if (put < 0 && errno == EINTR) continue;
                if (put <= 0) return false;
                content.remove_prefix(static_cast<std::size_t>(put));
            }
            return true;
        }

        // The temporary name of an atomic write; empty when no random name
        // can be made.
        std::string temporary_name(const std::string& path)
        {
            try
            {
                return path + ".tmp-" + random_hex(8);
            }
            catch (const random_source_error&)
            {
                return {};
            }
        }

        // Writes and flushes content into the new file fd at temp, closes it
        // and moves it over path; removes the temporary on any failure.
        bool finish_atomic(platform::file_descriptor fd, const std::string& temp, const std::string& path,
                           std::string_view content)
        {
            bool ok = write_all(fd.get(), content) && ::fsync(fd.get()) == 0;
            ok = fd.reset() && ok;
            ok = ok && move_file_replacing(temp, path);
            if (!ok) ::unlink(temp.c_str());
            return ok;
        }
    }

    std::string random_hex(std::size_t n)
    {
        static constexpr char digits[] = "0123456789abcdef";
        std::vector<unsigned char> bytes((n + 1) / 2);
        if (!bytes.empty() && !platform::system_random_bytes(bytes.data(), bytes.size())) throw random_source_error();
        std::string out;
        out.reserve(bytes.size() * 2);
        for (unsigned char b : bytes)
        {
            out += digits[b >> 4];
            out += digits[b & 15];
        }
        out.resize(n);
        return out;
    }

    namespace
    {
        // Reads the whole of an open file into out, as read_file tells.
        bool read_open_file(int fd, std::string& out, std::uint64_t limit)
        {
            struct stat st;
            if (::fstat(fd, &st) != 0)
            {
                out.clear();
                return false;
            }
            if (!S_ISREG(st.st_mode)) return false;  // a folder or a device: not a file to read
            if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > limit)
            {
                out.clear();
                return false;
            }
            ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
            auto size = static_cast<std::size_t>(st.st_size);
            out.resize(size);
            std::size_t done = 0;
            while (done < size)
            {
                ssize_t got = ::read(fd, out.data() + done, std::min(size - done, file_piece_size));
                if (got < 0 && errno == EINTR) continue;
                if (got <= 0)  // a failure, or the file shrank
                {
                    out.clear();
                    return false;
                }
                done += static_cast<std::size_t>(got);
            }
            return true;
        }
    }

    bool read_file(const std::string& path, std::string& out, std::uint64_t limit)
    {
        if (path.empty()) return false;
        // Non-blocking so that a FIFO at the path cannot hang the caller.
        platform::file_descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
        if (!fd) return false;
        return read_open_file(fd.get(), out, limit);
    }

    bool read_file_at(int folder_fd, const std::string& name, std::string& out, std::uint64_t limit)
    {
        if (name.empty()) return false;
        platform::file_descriptor fd(::openat(folder_fd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
        if (!fd) return false;
        return read_open_file(fd.get(), out, limit);
    }

    bool delete_file(const std::string& path) { return !path.empty() && ::unlink(path.c_str()) == 0; }

    bool move_file_replacing(const std::string& from, const std::string& to)
    {
        return platform::rename_replacing(from, to);
    }

    bool write_file_atomic(const std::string& path, std::string_view content)
    {
        if (path.empty()) return false;
        std::string temp = temporary_name(path);
        if (temp.empty()) return false;
        platform::file_descriptor fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
        if (!fd) return false;
        return finish_atomic(std::move(fd), temp, path, content);
    }

    bool write_file_atomic_secured(const std::string& path, std::string_view content,
                                   bool readable_by_interactive_user)
    {
        if (path.empty()) return false;
        std::string temp = temporary_name(path);
        if (temp.empty()) return false;
        const mode_t mode =
            readable_by_interactive_user ? platform::user_readable_file_mode : platform::private_file_mode;
        platform::file_descriptor fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
        if (!fd) return false;
        // The creation mode is cut by the umask and a default ACL of the
        // folder may add entries: set the exact rule before any byte lands.
        if (!platform::set_exact_mode(fd.get(), mode))
        {
            fd.reset();
            ::unlink(temp.c_str());
            return false;
        }
        return finish_atomic(std::move(fd), temp, path, content);
    }

    bool write_file_atomic_at(int folder_fd, const std::string& name, std::string_view content, mode_t mode)
    {
        if (name.empty()) return false;
        std::string temp = temporary_name(name);
        if (temp.empty()) return false;
        platform::file_descriptor fd(
            ::openat(folder_fd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
        if (!fd) return false;
        bool ok = platform::set_exact_mode(fd.get(), mode) && write_all(fd.get(), content) && ::fsync(fd.get()) == 0;
        ok = fd.reset() && ok;
        ok = ok && ::renameat(folder_fd, temp.c_str(), folder_fd, name.c_str()) == 0;
        if (!ok)
        {
            ::unlinkat(folder_fd, temp.c_str(), 0);
            return false;
        }
        // The rename is on the disk once the folder is; a file system that
        // cannot flush a folder counts as flushed.
        return ::fsync(folder_fd) == 0 || errno == EINVAL || errno == EROFS;
    }
}
