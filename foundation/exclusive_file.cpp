#include "foundation/exclusive_file.h"

#include "foundation/atomic_file.h"
#include "foundation/paths.h"
#include "platform/file_io.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace morvantel
{
    bool exclusive_file::open(const std::string& path)
    {
        if (fd_)
        {
            ::fsync(fd_.get());
            fd_.reset();
        }
        failed_ = false;
        if (path.empty()) return false;
        // O_EXCL refuses every existing name, a link at the name included.
        platform::file_descriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!fd) return false;
        if (!same_final_path(fd.get(), path))
        {
            // A link on the way led the file elsewhere: remove it there.
            std::string landed = platform::descriptor_path(fd.get());
            if (!landed.empty()) ::unlink(landed.c_str());
            return false;
        }
        fd_ = std::move(fd);
        return true;
    }

    bool exclusive_file::write(const void* bytes, std::size_t length)
    {
        const auto* p = static_cast<const char*>(bytes);
        while (fd_ && !failed_ && length > 0)
        {
            ssize_t put = ::write(fd_.get(), p, std::min(length, file_piece_size));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0)
            {
                failed_ = true;
                break;
            }
            p += put;
            length -= static_cast<std::size_t>(put);
        }
        return fd_ && !failed_;
    }

    bool exclusive_file::close()
    {
        if (!fd_) return false;
        bool flushed = ::fsync(fd_.get()) == 0;
        bool closed = fd_.reset();
        bool ok = flushed && closed && !failed_;
        failed_ = false;
        return ok;
    }
}
