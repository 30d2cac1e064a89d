/*
 * Turns the master key into a passphrase-protected JSON document and back. Both directions derive
 * the same pair of keys from passphrase, salt and iteration count, then use one for AES in counter
 * mode and the other for the MAC. Import goes from cheap to costly checks: format, then sizes and
 * ranges, then the key derivation and the MAC, and it deciphers only after the MAC matched. The
 * names, lengths and MAC order used by export and import must stay in step, or existing documents
 * no longer open.
 */
#include "service/records/key_export.h"

#include "engine/interface/engine_errors.h"
#include "engine/pseudonymize/crypto/hmac_sha256.h"
#include "engine/pseudonymize/crypto/secure_random.h"
#include "engine/pseudonymize/crypto/secure_wipe.h"
#include "foundation/json.h"
#include "service/records/digests.h"
#include "service/records/vault_store.h"

#include <cstring>

namespace morvantel
{
    namespace
    {
        // Written into the document and compared exactly on import, so another value here makes
        // earlier exports unrecognisable.
        constexpr std::string_view export_format = "morvantel-master-key";
        constexpr std::size_t salt_length = 16;
        constexpr std::size_t iv_length = 16;
        constexpr std::size_t key_length = 32;
        constexpr std::size_t mac_length = 32;

        // The encryption key and MAC key of a passphrase, wiped when they go.
        struct passphrase_keys
        {
            std::string encryption;
            std::string mac;

            // Derives 64 bytes, which are two PBKDF2 blocks: bytes 0 to 31 encipher and bytes 32
            // to 63 authenticate, so neither job shares a key. The joint buffer is wiped at once
            // because the members hold their own copies.
            passphrase_keys(std::string_view passphrase, std::string_view salt, std::uint32_t iterations)
            {
                std::string derived = pbkdf2_hmac_sha256(passphrase, salt, iterations, 64);
                encryption.assign(derived, 0, 32);
                mac.assign(derived, 32, 32);
                dlib::secure_release(derived);
            }
            ~passphrase_keys()
            {
                dlib::secure_release(encryption);
                dlib::secure_release(mac);
            }
            passphrase_keys(const passphrase_keys&) = delete;
            passphrase_keys& operator=(const passphrase_keys&) = delete;
        };

        // The pieces are hashed one after another without lengths between them. That stays
        // unambiguous because salt and counter block are 16 bytes each, which import checks before
        // it calls this.
        std::string document_mac(const passphrase_keys& keys, std::string_view salt, std::string_view iv,
                                 std::string_view enciphered)
        {
            dlib::hmac_sha256_context mac(keys.mac);
            mac.update(salt);
            mac.update(iv);
            mac.update(enciphered);
            std::string out(mac_length, '\0');
            dlib::hmac_sha256_final(mac, reinterpret_cast<unsigned char*>(out.data()));
            // The state is derived from the MAC key, so it is wiped like the key itself.
            dlib::wipe_hmac_state(mac);
            return out;
        }

        // The whole value of a number member, as the document's readers
        // count it: integers exactly, fractions truncated toward zero; 0 for
        // anything else and for values out of the 64-bit range.
        std::int64_t whole_number(const json& value)
        {
            return value.is_number() ? value.integer_or(0) : 0;
        }

        // A value that is no string, or no valid base64, becomes the empty text, which then fails
        // the length check in import_master_key; no separate error is needed here.
        std::string decoded_member(const json& doc, std::string_view name)
        {
            const json& value = doc.member(name);
            return value.is_string() ? base64_decode(value.text) : std::string();
        }
    }

    std::string pbkdf2_hmac_sha256(std::string_view password, std::string_view salt, std::uint32_t iterations,
                                   std::size_t length)
    {
        if (iterations == 0) throw dlib::crypto_error("pbkdf2_hmac_sha256(): the iteration count must be positive");
        if (length == 0) throw dlib::crypto_error("pbkdf2_hmac_sha256(): the output length must be positive");
        // This is the zero-based number of the last block, computed without the overflow that
        // rounding length up could cause: 64 bytes give 1. The block number has to fit the four
        // bytes appended to the salt.
        if ((length - 1) / 32 >= 0xffffffffull)
            throw dlib::crypto_error("pbkdf2_hmac_sha256(): the output length is too large");

        // The key state is set up once; each HMAC starts again from it.
        dlib::hmac_sha256_context prf(password);
        std::string out(length, '\0');
        unsigned char u[32], t[32];
        // Blocks are numbered from 1 as PBKDF2 requires, while done counts the bytes already
        // written.
        for (std::uint64_t block = 1, done = 0; done < length; ++block)
        {
            // Big-endian block number: block 2 becomes 0, 0, 0, 2.
            const unsigned char index[4] = {static_cast<unsigned char>(block >> 24),
                                            static_cast<unsigned char>(block >> 16),
                                            static_cast<unsigned char>(block >> 8), static_cast<unsigned char>(block)};
            prf.update(salt);
            prf.update(index, sizeof index);
            dlib::hmac_sha256_final(prf, u);
            std::memcpy(t, u, sizeof t);
            // The first HMAC is already in t, so the loop adds iterations - 1 more by XOR, each
            // computed over the one before. With one iteration it does not run.
            for (std::uint32_t j = 1; j < iterations; ++j)
            {
                prf.update(u, sizeof u);
                dlib::hmac_sha256_final(prf, u);
                for (std::size_t i = 0; i < sizeof t; ++i) t[i] ^= u[i];
            }
            // The last block may be cut: a length of 40 copies 32 bytes and then 8.
            const std::size_t piece = length - done < 32 ? length - done : 32;
            std::memcpy(out.data() + done, t, piece);
            done += piece;
        }
        // Both buffers hold key material when the output is used as keys, so they do not stay on
        // the stack.
        dlib::secure_wipe(u, sizeof u);
        dlib::secure_wipe(t, sizeof t);
        dlib::wipe_hmac_state(prf);
        return out;
    }

    // The count is used as given, but import_master_key refuses documents outside its own limits,
    // for example one made with 1000 iterations.
    std::string key_export_detail::export_master_key(std::string_view master_key, std::string_view passphrase,
                                                     std::uint32_t iterations)
    {
        // A new salt gives new keys for each export, so two exports under one passphrase do not
        // share a key stream.
        const std::string salt = dlib::generate_secure_random_bytes(salt_length);
        const std::string iv = dlib::generate_secure_random_bytes(iv_length);
        // Counter mode keeps the length. The length of master_key is not tested here, and import
        // accepts 32 bytes only, so the caller must pass exactly that.
        std::string enciphered(master_key.size(), '\0');
        std::string mac;
        {
            // The inner block ends the life of the derived keys before the document is built.
            const passphrase_keys keys(passphrase, salt, iterations);
            aes_ctr_crypt(keys.encryption, reinterpret_cast<const unsigned char*>(iv.data()),
                          reinterpret_cast<const unsigned char*>(master_key.data()),
                          reinterpret_cast<unsigned char*>(enciphered.data()), master_key.size());
            mac = document_mac(keys, salt, iv, enciphered);
        }
        json doc = json::empty_object();
        doc["format"] = export_format;
        doc["version"] = 1;
        doc["kdf"] = "pbkdf2-sha256";
        doc["iterations"] = iterations;
        doc["salt"] = base64_encode(salt);
        doc["iv"] = base64_encode(iv);
        doc["key"] = base64_encode(enciphered);
        doc["mac"] = base64_encode(mac);
        std::string out;
        doc.write_indented(out, 2, 0);
        out += '\n';
        return out;
    }

    std::string export_master_key(std::string_view master_key, std::string_view passphrase)
    {
        return key_export_detail::export_master_key(master_key, passphrase, export_iterations);
    }

    bool import_master_key(std::string_view document, std::string_view passphrase, std::string& key,
                           std::string& error_out)
    {
        // Emptied first, so that each failing return below leaves no earlier key with the caller.
        dlib::secure_release(key);
        json doc;
        const bool parsed = json::parse(document, doc, nullptr, json_max_depth, json_max_values);
        const json& format = doc.member("format");
        if (!parsed || !format.is_string() || format.text != export_format || whole_number(doc.member("version")) != 1)
        {
            error_out = "not an export of a Morvantel key";
            return false;
        }
        // Anything but a number counts as 0 here, which lies below the minimum and is reported as
        // damage.
        const std::int64_t iterations = whole_number(doc.member("iterations"));
        const std::string salt = decoded_member(doc, "salt");
        const std::string iv = decoded_member(doc, "iv");
        const std::string enciphered = decoded_member(doc, "key");
        const std::string mac = decoded_member(doc, "mac");
        // The upper limit bounds the time a document can cost and keeps the cast to 32 bits below
        // exact. The sizes checked here also keep the comparison loop inside mac.
        if (iterations < import_min_iterations || iterations > import_max_iterations || salt.size() != salt_length ||
            iv.size() != iv_length || enciphered.size() != key_length || mac.size() != mac_length)
        {
            error_out = "the export is damaged";
            return false;
        }
        const passphrase_keys keys(passphrase, salt, static_cast<std::uint32_t>(iterations));
        const std::string expected = document_mac(keys, salt, iv, enciphered);
        unsigned char diff = 0;
        // Differences are gathered over all 32 bytes instead of stopping at the first, so the time
        // taken does not tell how many bytes matched.
        for (std::size_t i = 0; i < mac_length; ++i) diff |= static_cast<unsigned char>(expected[i] ^ mac[i]);
        // A wrong passphrase gives another MAC key and altered bytes give another MAC; the two
        // cannot be told apart, hence the one message.
        if (diff != 0)
        {
            error_out = "wrong passphrase, or a damaged export";
            return false;
        }
        std::string out(key_length, '\0');
        // Counter mode deciphers with the same operation that enciphers. The caller's key is set
        // only after this has finished.
        aes_ctr_crypt(keys.encryption, reinterpret_cast<const unsigned char*>(iv.data()),
                      reinterpret_cast<const unsigned char*>(enciphered.data()),
                      reinterpret_cast<unsigned char*>(out.data()), key_length);
        key = std::move(out);
        return true;
    }
}
