/*
 * Reads a file together with the device, inode, size and modification time that identify it, and
 * turns object identifiers, error codes and names into text. One conversion from stat fills the
 * identity for an open descriptor and for a path alike, so the two compare field by field. A
 * caller keeps the identity from the reading and passes it to same_identity later.
 */
#include "clients/common/file_identity.h"

#include "platform/object_id.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvantel
{
    namespace
    {
        file_identity identity_of(const struct stat& info)
        {
            file_identity identity;
            identity.device = static_cast<std::uint64_t>(info.st_dev);
            identity.inode = static_cast<std::uint64_t>(info.st_ino);
            identity.size = static_cast<std::uint64_t>(info.st_size);
            identity.modified_seconds = static_cast<std::int64_t>(info.st_mtim.tv_sec);
            identity.modified_nanoseconds = static_cast<std::int64_t>(info.st_mtim.tv_nsec);
            return identity;
        }

        constexpr char hex_digits[] = "0123456789abcdef";
        constexpr char upper_hex_digits[] = "0123456789ABCDEF";
    }

    bool read_identity(int fd, file_identity& identity)
    {
        struct stat info{};
        if (::fstat(fd, &info) != 0)
            return false;
        identity = identity_of(info);
        return true;
    }

    bool read_input_file(const std::string& path, std::string& bytes, file_identity& identity, int& error_out)
    {
        // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO, which the
        // S_ISREG check then refuses with EINVAL.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) {
            error_out = errno;
            return false;
        }
        // The code comes in as an argument, so errno is read before close can change it.
        const auto fail = [&](int code) {
            ::close(fd);
            error_out = code;
            return false;
        };
        struct stat info{};
        if (::fstat(fd, &info) != 0)
            return fail(errno);
        if (!S_ISREG(info.st_mode))
            return fail(S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
        // Taken before the first byte is read, so a write during the reading that moves the
        // modification time makes a later same_identity false. It is set even when a later step
        // fails, while bytes changes only on success.
        identity = identity_of(info);
        posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
        if (identity.size > input_file_limit)
            return fail(EFBIG);
        std::string buffer(static_cast<std::size_t>(identity.size), '\0');
        std::size_t done = 0;
        while (done < buffer.size()) {
            // With full reads, 40000000 bytes come as 16777216, 16777216 and 6445568; a short read
            // only moves done less far.
            const std::size_t piece = std::min(input_read_piece, buffer.size() - done);
            const ssize_t got = ::read(fd, buffer.data() + done, piece);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return fail(errno);
            if (got == 0)
                return fail(EIO); // the file shrank while it was read
            done += static_cast<std::size_t>(got);
        }
        ::close(fd);
        bytes = std::move(buffer);
        return true;
    }

    bool same_identity(const std::string& path, const file_identity& identity)
    {
        struct stat info{};
        if (::stat(path.c_str(), &info) != 0)
            return false;
        return identity_of(info) == identity;
    }

    std::string file_object_id(const std::string& path)
    {
        platform::object_id id{};
        int error = 0;
        if (!platform::create_or_get_object_id(path, id, error))
            return "";
        std::string text;
        for (std::uint8_t b : id) {
            text += hex_digits[b >> 4];
            text += hex_digits[b & 15];
        }
        return text;
    }

    std::string system_error_text(int code)
    {
        char buffer[256] = {};
        // This strerror_r returns the message, which need not lie in buffer, so only the returned
        // pointer is used.
        const char* message = ::strerror_r(code, buffer, sizeof buffer);
        std::string text = message == nullptr ? "" : message;
        // glibc names codes it does not know "Unknown error N".
        if (text.starts_with("Unknown error"))
            text.clear();
        while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ' || text.back() == '.'))
            text.pop_back();
        if (text.empty())
            return "error " + std::to_string(static_cast<unsigned>(code));
        return text;
    }

    std::string percent_encode(std::string_view text)
    {
        std::string out;
        out.reserve(text.size());
        for (const char ch : text) {
            // Unsigned, so bytes above 127 give valid table indexes: 0xE9 gives 14 and 9, hence
            // "%E9".
            const auto c = static_cast<unsigned char>(ch);
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
                c == '_' || c == '~') {
                out += ch;
            } else {
                out += '%';
                out += upper_hex_digits[c >> 4];
                out += upper_hex_digits[c & 15];
            }
        }
        return out;
    }
}
