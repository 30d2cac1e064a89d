#include "platform/random_source.h"

#include <atomic>
#include <cerrno>
#include <sys/random.h>

namespace morvantel::platform
{
    namespace
    {
        std::atomic<bool> forced_failure{false};
    }

    bool system_random_bytes(void* buffer, std::size_t n)
    {
        if (forced_failure.load()) return false;
        auto* out = static_cast<unsigned char*>(buffer);
        while (n > 0)
        {
            ssize_t got = getrandom(out, n, 0);
            if (got < 0)
            {
                if (errno == EINTR) continue;
                return false;
            }
            if (got == 0) return false;
            out += got;
            n -= static_cast<std::size_t>(got);
        }
        return true;
    }

    namespace testing
    {
        void fail_random_source(bool fail) { forced_failure.store(fail); }
    }
}
