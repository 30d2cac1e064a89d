// The installation's 32-byte pseudonymisation key, held while the engine
// builds its pseudonymizer. Its bytes are wiped when the holder goes.
#pragma once

#include <cstddef>
#include <string_view>

namespace dlib
{
    class pseudonymization_key
    {
    public:
        static constexpr std::size_t key_size = 32;

        // Raises crypto_error unless the key is exactly 32 bytes long.
        explicit pseudonymization_key(std::string_view key);
        ~pseudonymization_key();
        pseudonymization_key(const pseudonymization_key&) = delete;
        pseudonymization_key& operator=(const pseudonymization_key&) = delete;

        std::string_view bytes() const noexcept
        {
            return std::string_view(reinterpret_cast<const char*>(bytes_), key_size);
        }

    private:
        unsigned char bytes_[key_size];
    };
}
