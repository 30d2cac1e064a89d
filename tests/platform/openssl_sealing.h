// Sealing primitives made of OpenSSL, as the reference against which the
// data-protection layer and the service's own primitives are checked.
#pragma once

#include "platform/data_protection.h"

#include <openssl/evp.h>
#include <openssl/kdf.h>

#include <string>
#include <string_view>

namespace morvantel::testing
{
    inline std::string openssl_hkdf(std::string_view ikm, std::string_view salt, std::string_view info,
                                    std::size_t length)
    {
        std::string out(length, '\0');
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr);
        std::size_t len = length;
        const bool ok = ctx && EVP_PKEY_derive_init(ctx) > 0 && EVP_PKEY_CTX_set_hkdf_md(ctx, EVP_sha256()) > 0 &&
                        EVP_PKEY_CTX_set1_hkdf_salt(ctx, reinterpret_cast<const unsigned char*>(salt.data()),
                                                    static_cast<int>(salt.size())) > 0 &&
                        EVP_PKEY_CTX_set1_hkdf_key(ctx, reinterpret_cast<const unsigned char*>(ikm.data()),
                                                   static_cast<int>(ikm.size())) > 0 &&
                        EVP_PKEY_CTX_add1_hkdf_info(ctx, reinterpret_cast<const unsigned char*>(info.data()),
                                                    static_cast<int>(info.size())) > 0 &&
                        EVP_PKEY_derive(ctx, reinterpret_cast<unsigned char*>(out.data()), &len) > 0;
        EVP_PKEY_CTX_free(ctx);
        if (!ok || len != length) out.clear();
        return out;
    }

    inline std::string openssl_hmac(std::string_view key, std::string_view message)
    {
        std::string out(32, '\0');
        std::size_t len = 0;
        if (!EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA256", nullptr, key.data(), key.size(),
                       reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                       reinterpret_cast<unsigned char*>(out.data()), out.size(), &len))
            out.clear();
        return out;
    }

    inline void openssl_ctr(std::string_view key, const unsigned char counter[16], unsigned char* data,
                            std::size_t length)
    {
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        int len = 0;
        EVP_EncryptInit_ex(ctx, EVP_aes_256_ctr(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                           counter);
        if (length != 0) EVP_EncryptUpdate(ctx, data, &len, data, static_cast<int>(length));
        EVP_CIPHER_CTX_free(ctx);
    }

    inline const platform::sealing_primitives openssl_sealing{openssl_hkdf, openssl_hmac, openssl_ctr};
}
