#include "service/records/sealing_primitives.h"

#include "engine/pseudonymize/crypto/hkdf_sha256.h"
#include "engine/pseudonymize/crypto/hmac_sha256.h"
#include "service/records/vault_store.h"

namespace morvantel
{
    namespace
    {
        std::string derive(std::string_view key_material, std::string_view salt, std::string_view info,
                           std::size_t length)
        {
            return dlib::hkdf_sha256(key_material, salt, info, length);
        }

        std::string mac(std::string_view key, std::string_view message) { return dlib::hmac_sha256(key, message); }

        void stream_cipher(std::string_view key, const unsigned char counter[16], unsigned char* data,
                           std::size_t length)
        {
            aes_ctr_crypt(key, counter, data, data, length);
        }

        const platform::sealing_primitives own{derive, mac, stream_cipher};
    }

    const platform::sealing_primitives& own_sealing_primitives() { return own; }
}
