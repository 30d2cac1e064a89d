#include "service/records/vault_store.h"

#include "engine/pseudonymize/crypto/aes_block_cipher.h"
#include "engine/pseudonymize/crypto/hmac_sha256.h"
#include "engine/pseudonymize/crypto/secure_random.h"
#include "engine/pseudonymize/crypto/secure_wipe.h"
#include "foundation/atomic_file.h"
#include "foundation/paths.h"
#include "platform/file_descriptor.h"
#include "platform/file_security.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvantel
{
    namespace
    {
        constexpr std::string_view blob_magic = "MVTV1";
        constexpr std::size_t nonce_offset = 5;
        constexpr std::size_t cipher_offset = 21;  // magic and nonce
        constexpr std::size_t tag_length = 32;
        constexpr std::size_t id_length = 32;
        constexpr std::string_view blob_suffix = ".bin";
        constexpr std::string_view temporary_infix = ".bin.tmp-";

        using platform::file_descriptor;

        unsigned char* bytes_of(std::string& s) { return reinterpret_cast<unsigned char*>(s.data()); }

        // The vault folder and its shards are opened without following a
        // link at their own names, and blobs are reached through the opened
        // shard: a link planted in the vault leads nowhere.
        file_descriptor open_folder_nofollow(int at, const std::string& name)
        {
            return file_descriptor(::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        }

        std::string shard_of(std::string_view id) { return std::string(id.substr(0, 2)); }

        std::string blob_name(std::string_view id) { return std::string(id) + std::string(blob_suffix); }

        // The shard folder of a valid id, invalid when it is missing, a link
        // or no folder.
        file_descriptor open_shard(const std::string& folder, std::string_view id)
        {
            const file_descriptor vault = open_folder_nofollow(AT_FDCWD, folder);
            return vault ? open_folder_nofollow(vault.get(), shard_of(id)) : file_descriptor();
        }

        // The entry is a regular file (a link is not followed).
        bool is_blob_file(int shard, const std::string& name)
        {
            struct stat st;
            return ::fstatat(shard, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
        }

        // The tag of a blob: HMAC over the id text, then the bytes before the tag.
        void blob_tag(const std::string& key, std::string_view id, const unsigned char* data, std::size_t length,
                      unsigned char tag[32])
        {
            dlib::hmac_sha256_context mac(key);
            mac.update(id);
            mac.update(data, length);
            dlib::hmac_sha256_final(mac, tag);
            dlib::wipe_hmac_state(mac);
        }

        // Compares two 32-byte tags in time independent of where they differ.
        bool same_tag(const unsigned char* a, const unsigned char* b)
        {
            unsigned char diff = 0;
            for (std::size_t i = 0; i < tag_length; ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
            return diff == 0;
        }
    }

    vault_store::vault_store(std::string folder, std::string_view encryption_key, std::string_view authentication_key)
        : folder_(std::move(folder)), encryption_key_(encryption_key), authentication_key_(authentication_key)
    {
    }

    vault_store::~vault_store()
    {
        dlib::secure_release(encryption_key_);
        dlib::secure_release(authentication_key_);
    }

    bool vault_store::valid_id(std::string_view id)
    {
        if (id.size() != id_length) return false;
        for (char c : id)
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
        return true;
    }

    std::string vault_store::path_of(std::string_view id) const
    {
        if (!valid_id(id)) return {};
        return join_path(join_path(folder_, id.substr(0, 2)), std::string(id) + std::string(blob_suffix));
    }

    std::string vault_store::seal(std::string_view plaintext) const
    {
        const std::string id_bytes = dlib::generate_secure_random_bytes(16);
        const std::string id = bytes_to_hex(id_bytes.data(), id_bytes.size());
        const std::string nonce = dlib::generate_secure_random_bytes(16);

        const std::size_t n = plaintext.size();
        std::string blob;
        blob.reserve(n + vault_blob_overhead);
        blob.append(blob_magic);
        blob.append(nonce);
        blob.resize(cipher_offset + n);
        if (n != 0)
            aes_ctr_crypt(encryption_key_, reinterpret_cast<const unsigned char*>(nonce.data()),
                          reinterpret_cast<const unsigned char*>(plaintext.data()), bytes_of(blob) + cipher_offset, n);
        unsigned char tag[tag_length];
        blob_tag(authentication_key_, id, bytes_of(blob), blob.size(), tag);
        blob.append(reinterpret_cast<const char*>(tag), tag_length);

        file_descriptor vault = open_folder_nofollow(AT_FDCWD, folder_);
        if (!vault && errno == ENOENT && create_folders(folder_)) vault = open_folder_nofollow(AT_FDCWD, folder_);
        if (!vault) return {};
        const std::string shard_name = shard_of(id);
        file_descriptor shard = open_folder_nofollow(vault.get(), shard_name);
        if (!shard)
        {
            if (errno != ENOENT) return {};  // a link or a file in its place
            if (::mkdirat(vault.get(), shard_name.c_str(), platform::private_folder_mode) != 0 && errno != EEXIST)
                return {};
            shard = open_folder_nofollow(vault.get(), shard_name);
            // The umask or a default ACL must not widen the new folder; its
            // entry is flushed too, so that a blob written into it does not
            // vanish with the folder after a crash.
            if (!shard || !platform::set_exact_mode(shard.get(), platform::private_folder_mode) ||
                (::fsync(vault.get()) != 0 && errno != EINVAL && errno != EROFS))
                return {};
        }
        if (!write_file_atomic_at(shard.get(), blob_name(id), blob, platform::private_file_mode)) return {};
        return id;
    }

    bool vault_store::open(std::string_view id, std::string& plaintext) const
    {
        plaintext.clear();
        if (!valid_id(id)) return false;
        std::string blob;
        const file_descriptor shard = open_shard(folder_, id);
        if (!shard || !read_file_at(shard.get(), blob_name(id), blob, vault_read_limit)) return false;
        const std::size_t size = blob.size();
        if (size < vault_blob_overhead || std::string_view(blob).substr(0, blob_magic.size()) != blob_magic)
            return false;
        unsigned char tag[tag_length];
        blob_tag(authentication_key_, id, bytes_of(blob), size - tag_length, tag);
        const bool authentic = same_tag(tag, bytes_of(blob) + size - tag_length);
        dlib::secure_wipe(tag, sizeof tag);
        if (!authentic) return false;

        const std::size_t n = size - vault_blob_overhead;
        if (n != 0)
        {
            unsigned char* data = bytes_of(blob) + cipher_offset;
            aes_ctr_crypt(encryption_key_, bytes_of(blob) + nonce_offset, data, data, n);
        }
        blob.erase(0, cipher_offset);
        blob.resize(n);
        plaintext = std::move(blob);
        return true;
    }

    bool vault_store::exists(std::string_view id) const
    {
        if (!valid_id(id)) return false;
        const file_descriptor shard = open_shard(folder_, id);
        return shard && is_blob_file(shard.get(), blob_name(id));
    }

    bool vault_store::remove(std::string_view id) const
    {
        if (!valid_id(id)) return false;
        const file_descriptor shard = open_shard(folder_, id);
        const std::string name = blob_name(id);
        return shard && is_blob_file(shard.get(), name) && ::unlinkat(shard.get(), name.c_str(), 0) == 0;
    }

    std::vector<std::string> vault_store::list() const
    {
        std::vector<std::string> ids;
        const file_descriptor vault = open_folder_nofollow(AT_FDCWD, folder_);
        std::vector<std::string> shards, names;
        if (!vault || !list_folder_at(vault.get(), shards)) return ids;
        for (const std::string& shard : shards)
        {
            if (shard.size() != 2) continue;
            const file_descriptor shard_folder = open_folder_nofollow(vault.get(), shard);
            if (!shard_folder || !list_folder_at(shard_folder.get(), names)) continue;
            for (const std::string& name : names)
            {
                const std::string_view head = std::string_view(name).substr(0, id_length);
                if (name.size() == id_length + blob_suffix.size() &&
                    std::string_view(name).substr(id_length) == blob_suffix && valid_id(head) &&
                    head.substr(0, 2) == shard)
                {
                    ids.emplace_back(head);
                }
                else if (name.size() > id_length + temporary_infix.size() &&
                         std::string_view(name).substr(id_length, temporary_infix.size()) == temporary_infix &&
                         valid_id(head))
                {
                    ::unlinkat(shard_folder.get(), name.c_str(), 0);
                }
            }
        }
        return ids;
    }

    std::string bytes_to_hex(const void* bytes, std::size_t length)
    {
        static constexpr char digits[] = "0123456789abcdef";
        const auto* in = static_cast<const unsigned char*>(bytes);
        std::string out(length * 2, '\0');
        for (std::size_t i = 0; i < length; ++i)
        {
            out[2 * i] = digits[in[i] >> 4];
            out[2 * i + 1] = digits[in[i] & 15];
        }
        return out;
    }

    void aes_ctr_crypt(std::string_view key, const unsigned char counter_block[16], const unsigned char* input,
                       unsigned char* output, std::size_t length)
    {
        dlib::aes_block_cipher cipher(key.data(), key.size());
        unsigned char counter[16];
        std::memcpy(counter, counter_block, sizeof counter);
        dlib::aes_ctr_xor(cipher, counter, input, output, length);
        dlib::secure_wipe(counter, sizeof counter);
        cipher.wipe();
    }
}
