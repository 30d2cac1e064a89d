// The system's random source (getrandom). There is no fallback: a caller
// that needs random bytes and cannot have them must fail.
#pragma once

#include <cstddef>

namespace morvantel::platform
{
    // Fills the buffer with n bytes from the kernel's random source; false
    // when the source does not deliver them all.
    bool system_random_bytes(void* buffer, std::size_t n);

    namespace testing
    {
        // Makes every later system_random_bytes call fail while set, so that
        // tests can see how callers handle a failing source.
        void fail_random_source(bool fail);
    }
}
