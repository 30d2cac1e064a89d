// Overwriting of key material with zero bytes in a way the compiler may not
// remove as a dead store.
#pragma once

#include <cstddef>
#include <string>

namespace dlib
{
    // Overwrites count bytes at data with zeros.
    void secure_wipe(void* data, std::size_t count) noexcept;

    // Overwrites the bytes of the text (its size, not its capacity) with zeros.
    void secure_wipe(std::string& text) noexcept;

    // Overwrites the text with zeros and then releases it.
    void secure_release(std::string& text) noexcept;
}
