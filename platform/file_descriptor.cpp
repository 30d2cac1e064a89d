#include "platform/file_descriptor.h"

#include <unistd.h>

namespace morvantel::platform
{
    bool file_descriptor::reset(int fd)
    {
        bool ok = true;
        if (fd_ >= 0) ok = ::close(fd_) == 0;
        fd_ = fd;
        return ok;
    }
}
