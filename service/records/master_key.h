// The master key of the installation and the working keys derived from it.
//
// The master key is 32 random bytes made at the first start and kept in
// "master.key" of the keys folder: "MVTK1" followed by the key sealed by the
// platform's data protection for the service's account on this machine. The
// pseudonymisation key and the vault's two keys come from it by HKDF-SHA256.
//
// Key folders (keys, vault, db) belong to the service's account or root,
// are reached through no link at their own name and carry mode 0700 with no
// ACL entry.
#pragma once

#include "platform/file_descriptor.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace morvantel
{
    inline constexpr std::size_t master_key_length = 32;
    // Largest master key file read.
    inline constexpr std::uint64_t master_key_file_limit = 65536;
    // The label under which the master key is sealed.
    inline constexpr std::string_view master_key_description = "Morvantel master key";

    // The three working keys of one run, 32 bytes each; wiped when they go.
    struct derived_keys
    {
        std::string pseudonymization_key;
        std::string vault_encryption_key;
        std::string vault_authentication_key;

        derived_keys() = default;
        derived_keys(derived_keys&&) = default;
        // Wipes the keys held before it takes the other's.
        derived_keys& operator=(derived_keys&& other) noexcept;
        derived_keys(const derived_keys&) = delete;
        derived_keys& operator=(const derived_keys&) = delete;
        ~derived_keys();
    };

    // Makes the folder (and its missing parents), or checks an existing
    // one, so that it belongs to the service's account or root, is no link
    // and carries exactly mode 0700; an existing folder's mode is replaced.
    // False with the reason in error_out.
    bool make_key_folder(const std::string& folder, std::string& error_out);

    // The same, giving the folder opened for reading (invalid on failure),
    // so that its entries are reached through what was checked.
    platform::file_descriptor open_key_folder(const std::string& folder, std::string& error_out);

    // "master.key" in the keys folder.
    std::string master_key_path(const std::string& keys_folder);

    // Reads the master key, or makes and saves a new one when there is no
    // file (created is then set). False with the reason in error_out; the
    // key is then empty. A failing random source raises its crypto_error.
    bool load_or_create_master_key(const std::string& keys_folder, std::string& key, bool& created,
                                   std::string& error_out);

    // Seals the key and writes the master key file atomically, readable by
    // the service's account only.
    bool save_master_key(const std::string& keys_folder, std::string_view key, std::string& error_out);

    // An imported key waits for the next start beside the key it replaces:
    // master.key holds the new key, master.key.previous the one it replaced,
    // until a start has built its key chain from the new key (the previous
    // file is then dropped) or failed to (the previous file is put back).
    std::string previous_master_key_path(const std::string& keys_folder);
    // Saves the key in place of the current one, the current file kept as
    // the previous key (a previous key kept already stays: it is the last
    // one known to work). Each file is written atomically.
    bool replace_master_key(const std::string& keys_folder, std::string_view key, std::string& error_out);
    bool has_previous_master_key(const std::string& keys_folder);
    // Puts the previous key file back in place of the current one.
    bool restore_previous_master_key(const std::string& keys_folder, std::string& error_out);
    // Drops the previous key file once the current key works.
    bool drop_previous_master_key(const std::string& keys_folder, std::string& error_out);

    // The working keys of a master key.
    derived_keys derive_keys(std::string_view master_key);
}
