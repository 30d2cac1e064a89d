/*
 * Builds a string of random bytes by asking getrandom() for one piece at a time until the
 * requested count is reached. The result is all or nothing: a failure wipes what was already
 * filled before the exception leaves, and a count of zero returns an empty string without a system
 * call.
 */
#include "engine/pseudonymize/crypto/secure_random.h"

#include "engine/interface/engine_errors.h"
#include "engine/pseudonymize/crypto/secure_wipe.h"

#include <algorithm>
#include <cerrno>
#include <sys/random.h>

namespace dlib
{
    namespace
    {
        // The bytes are requested in pieces of at most 256 MiB, front to back.
        constexpr std::size_t max_piece = 268435456;

        // Fills the range from the kernel's random source; false on failure.
        bool fill_random(unsigned char* out, std::size_t count) noexcept
        {
            while (count != 0) {
                // The kernel may give fewer bytes than asked, so the loop moves on by what came; a
                // call interrupted by a signal is repeated.
                const ssize_t got = getrandom(out, count, 0);
                if (got < 0) {
                    if (errno == EINTR) continue;
                    return false;
                }
                out += got;
                count -= static_cast<std::size_t>(got);
            }
            return true;
        }
    }

    std::string generate_secure_random_bytes(std::size_t count)
    {
        std::string bytes(count, '\0');
        auto out = reinterpret_cast<unsigned char*>(bytes.data());
        for (std::size_t done = 0; done < count;) {
            const std::size_t piece = std::min(max_piece, count - done);
            if (!fill_random(out + done, piece)) {
                secure_release(bytes);
                throw crypto_error("generate_secure_random_bytes(): RtlGenRandom failed");
            }
            done += piece;
        }
        return bytes;
    }
}
