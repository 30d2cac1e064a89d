// Random bytes from the operating system's random source.
#pragma once

#include <cstddef>
#include <string>

namespace dlib
{
    // count random bytes; raises crypto_error when the system source fails.
    std::string generate_secure_random_bytes(std::size_t count);
}
