#include "platform/object_id.h"

#include "platform/random_source.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace morvantel::platform
{
    bool create_or_get_object_id(const std::string& path, object_id& out, int& error_out)
    {
        // Through a descriptor, so the attribute is read and made on one file.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) {
            error_out = errno;
            return false;
        }
        bool done = false;
        for (int attempt = 0; attempt < 2 && !done; ++attempt) {
            const ssize_t got = ::fgetxattr(fd, object_id_attribute, out.data(), out.size());
            if (got == static_cast<ssize_t>(out.size())) {
                done = true;
                break;
            }
            if (got >= 0 || errno == ERANGE) {
                // A value of another size was not made here.
                error_out = EINVAL;
                break;
            }
            if (errno != ENODATA) {
                error_out = errno;
                break;
            }
            if (!system_random_bytes(out.data(), out.size())) {
                error_out = EIO;
                break;
            }
            // Never replaces an identifier another process made meanwhile:
            // that one is read on the second pass.
            if (::fsetxattr(fd, object_id_attribute, out.data(), out.size(), XATTR_CREATE) == 0)
                done = true;
            else if (errno != EEXIST) {
                error_out = errno;
                break;
            }
        }
        ::close(fd);
        return done;
    }
}
