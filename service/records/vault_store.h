// The vault: enciphered and authenticated blob files of originals, pictures
// and picture descriptions, each named by a random blob id and kept in a
// shard folder named by the id's first two characters.
//
// A blob file is "MVTV1", a 16-byte nonce, the plaintext under AES-256-CTR
// with that nonce as first counter block, and an HMAC-SHA256 tag over the
// id text followed by everything before the tag (encrypt, then MAC). The id
// is part of the tag's input, so a blob copied to another id's name does
// not open.
//
// The vault holds no lock: every operation touches one file named by a
// random id, and blob files appear only through an atomic rename.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace morvantel
{
    // Bytes a blob file adds to its plaintext: magic, nonce and tag.
    inline constexpr std::size_t vault_blob_overhead = 53;
    // Largest blob file read back.
    inline constexpr std::uint64_t vault_read_limit = 4294967296ull;

    class vault_store
    {
    public:
        // Copies the folder and the two 32-byte keys.
        vault_store(std::string folder, std::string_view encryption_key, std::string_view authentication_key);
        // Overwrites both keys with zeros before their memory goes.
        ~vault_store();
        vault_store(const vault_store&) = delete;
        vault_store& operator=(const vault_store&) = delete;

        // Writes a new blob of the plaintext; its id, or the empty text when
        // the shard folder or the file cannot be made. A failing random
        // source raises its crypto_error.
        std::string seal(std::string_view plaintext) const;

        // True with the plaintext; false with an empty output for an invalid
        // id and for a missing, oversized, short, foreign, altered or wrongly
        // keyed blob.
        bool open(std::string_view id, std::string& plaintext) const;

        // True when the id is valid and a file (not a folder) lies at its path.
        bool exists(std::string_view id) const;

        // True when the id is valid and its file was deleted.
        bool remove(std::string_view id) const;

        // The blob path of a valid id; the empty text for an invalid one, so
        // that no caller can turn an outside text into a path of its choice.
        std::string path_of(std::string_view id) const;

        // The ids of every blob file in the shards, in the order the folders
        // list them. Leftover temporaries of interrupted seals are deleted.
        std::vector<std::string> list() const;

        const std::string& folder() const { return folder_; }

        // Exactly 32 characters, each 0-9 or a-f.
        static bool valid_id(std::string_view id);

    private:
        std::string folder_;
        std::string encryption_key_;
        std::string authentication_key_;
    };

    // Lower-case hexadecimal text of the bytes, high half first.
    std::string bytes_to_hex(const void* bytes, std::size_t length);

    // AES-CTR with a 16-, 24- or 32-byte key from a 16-byte initial counter
    // block, the counter incremented as one 128-bit big-endian number (all
    // ones wraps to zero). output may be input. Enciphering and deciphering
    // are the same operation. A key of another length raises crypto_error.
    void aes_ctr_crypt(std::string_view key, const unsigned char counter_block[16], const unsigned char* input,
                       unsigned char* output, std::size_t length);
}
