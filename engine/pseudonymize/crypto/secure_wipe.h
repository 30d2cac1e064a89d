// Overwriting of key material with zero bytes in a way the compiler may not
// remove as a dead store.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace dlib
{
    // Overwrites count bytes at data with zeros.
    void secure_wipe(void* data, std::size_t count) noexcept;

    // Overwrites the bytes of the text (its size, not its capacity) with zeros.
    void secure_wipe(std::string& text) noexcept;

    // Overwrites the text with zeros and then releases it.
    void secure_release(std::string& text) noexcept;

    // An allocator whose storage is overwritten with zeros when it is
    // released, for containers of values in clear or key material.
    template <typename T>
    struct wiping_allocator
    {
        using value_type = T;
        wiping_allocator() noexcept = default;
        template <typename U>
        wiping_allocator(const wiping_allocator<U>&) noexcept
        {
        }
        T* allocate(std::size_t count) { return std::allocator<T>{}.allocate(count); }
        void deallocate(T* data, std::size_t count) noexcept
        {
            secure_wipe(data, count * sizeof(T));
            std::allocator<T>{}.deallocate(data, count);
        }
        friend bool operator==(const wiping_allocator&, const wiping_allocator&) noexcept { return true; }
        friend bool operator!=(const wiping_allocator&, const wiping_allocator&) noexcept { return false; }
    };
}
