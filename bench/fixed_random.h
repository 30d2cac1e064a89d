// The random nonces of attribute tags come from a fixed sequence in the
// program that includes this (once), so that two runs write the same tags:
// this definition takes the place of the C library's.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <random>

extern "C" ssize_t getrandom(void* buffer, size_t count, unsigned int)
{
    static std::mt19937_64 sequence(7);
    auto* out = static_cast<unsigned char*>(buffer);
    for (size_t k = 0; k < count; ++k)
        out[k] = static_cast<unsigned char>(sequence());
    return static_cast<ssize_t>(count);
}
