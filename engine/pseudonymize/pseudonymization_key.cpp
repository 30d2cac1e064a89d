/*
 * Copies a key of checked length into the object's own fixed array, so the copy cannot overrun,
 * and wipes that array on destruction.
 */
#include "engine/pseudonymize/pseudonymization_key.h"

#include "engine/interface/engine_errors.h"
#include "engine/pseudonymize/crypto/secure_wipe.h"

#include <cstring>

namespace dlib
{
    pseudonymization_key::pseudonymization_key(std::string_view key)
    {
        if (key.size() != key_size) throw crypto_error("pseudonymization_key: a key is exactly 32 bytes");
        std::memcpy(bytes_, key.data(), key_size);
    }

    pseudonymization_key::~pseudonymization_key() { secure_wipe(bytes_, sizeof bytes_); }
}
