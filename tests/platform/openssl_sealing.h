// Sealing primitives made of OpenSSL, as the reference against which the
// data-protection layer and the service's own primitives are checked.
#pragma once

#include "platform/data_protection.h"

#include <openssl/evp.h>
#include <openssl/kdf.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <sys/types.h>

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

    // A blob sealed for another account, laid out by hand from the format
    // with OpenSSL and the machine secret file: "MVDP1", the uid, a nonce,
    // the cipher text and the tag. Empty when the machine secret cannot be
    // read.
    inline std::string seal_for_account(uid_t uid, std::string_view purpose, std::string_view secret)
    {
        std::ifstream in(platform::machine_secret_path(), std::ios::binary);
        const std::string machine((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (machine.size() != 32) return {};
        const auto u = static_cast<std::uint32_t>(uid);
        const std::string account{static_cast<char>(u >> 24), static_cast<char>(u >> 16), static_cast<char>(u >> 8),
                                  static_cast<char>(u)};
        const std::string nonce(16, '\x5a');
        std::string info("morvantel data protection", 25);
        info.push_back('\0');
        info += account;
        info += purpose;
        const std::string keys = openssl_hkdf(machine, nonce, info, 80);
        std::string text(secret);
        openssl_ctr(std::string_view(keys).substr(0, 32), reinterpret_cast<const unsigned char*>(keys.data()) + 64,
                    reinterpret_cast<unsigned char*>(text.data()), text.size());
        std::string blob = std::string(platform::sealed_magic) + account + nonce + text;
        return blob + openssl_hmac(std::string_view(keys).substr(32, 32), blob);
    }
}
