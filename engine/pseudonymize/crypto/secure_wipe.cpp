/*
 * Clears memory through explicit_bzero, skipping null or empty ranges.
 */
#include "engine/pseudonymize/crypto/secure_wipe.h"

#include <string.h>

namespace dlib
{
    void secure_wipe(void* data, std::size_t count) noexcept
    {
        if (data != nullptr && count != 0) explicit_bzero(data, count);
    }

    void secure_wipe(std::string& text) noexcept
    {
        secure_wipe(text.data(), text.size());
    }

    void secure_release(std::string& text) noexcept
    {
        // The wipe must come first, as it takes its length from size(), which clear() sets to
        // zero.
        secure_wipe(text);
        text.clear();
        text.shrink_to_fit();
    }
}
