/*
 * Stores the master key sealed in a file, inside a folder whose owner and mode are checked, and
 * derives the working keys from it. Operations on the key files first go through open_key_folder
 * and then use file names relative to the descriptor it returns. A replacement keeps the earlier
 * sealed file beside the new one until it is put back or dropped. Strings that held key material
 * are wiped before they are given up, on failing paths too.
 */
#include "service/records/master_key.h"

#include "engine/pseudonymize/crypto/hkdf_sha256.h"
#include "engine/pseudonymize/crypto/secure_random.h"
#include "engine/pseudonymize/crypto/secure_wipe.h"
#include "foundation/atomic_file.h"
#include "foundation/paths.h"
#include "platform/accounts.h"
#include "platform/data_protection.h"
#include "platform/file_security.h"
#include "platform/path_walk.h"
#include "service/records/sealing_primitives.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvantel
{
    namespace
    {
        using platform::file_descriptor;
        using platform::walk_outcome;

        // Stands in clear before the sealed bytes. Loading refuses a file without it, so a changed
        // value makes existing key files unreadable.
        constexpr std::string_view key_file_magic = "MVTK1";
        // The fixed salt of the working keys: the three keys of an
        // installation depend on it as much as on the master key.
        constexpr std::string_view derivation_salt = "Zezevorud-orb-windhollow-4";

        // Builds the one message shared by all folder failures; the reason in brackets is added
        // only where a caller knows one.
        std::string cannot_make(const std::string& folder, std::string_view why = {})
        {
            std::string text = "cannot make " + folder + " a folder of SYSTEM and the administrators";
            if (!why.empty()) text.append(" (").append(why).append(")");
            return text;
        }

        // Checks an opened entry: a folder of a trusted owner, then gives it
        // exactly the private mode; the folder opened for reading, or an
        // invalid descriptor with the reason in error_out.
        file_descriptor settle(int path_fd, const std::string& folder, std::string& error_out)
        {
            struct stat st;
            if (::fstat(path_fd, &st) != 0 || !S_ISDIR(st.st_mode))
            {
                error_out = cannot_make(folder);
                return {};
            }
            // An owner can change the mode back at any time, so a folder of an untrusted account
            // is refused and not merely given the private mode.
            if (!platform::is_trusted_uid(st.st_uid))
            {
                error_out = cannot_make(folder, "it belongs to another account");
                return {};
            }
            // The descriptor passed in may be an O_PATH one, which can neither be read nor have
            // its mode changed, so the same folder is opened again through it. The mode is then
            // set only if it differs.
            file_descriptor dir = platform::open_folder_of(path_fd);
            if (!dir || (!platform::has_exact_mode(dir.get(), platform::private_folder_mode) &&
                         !platform::set_exact_mode(dir.get(), platform::private_folder_mode)))
            {
                error_out = cannot_make(folder);
                return {};
            }
            return dir;
        }

        constexpr const char* master_key_name = "master.key";
        constexpr const char* previous_master_key_name = "master.key.previous";

        // Links are not followed, so even a link that leads nowhere counts as an entry. Any
        // failure of the lookup counts as no entry.
        bool entry_exists(int dir, const char* name)
        {
            struct stat st;
            return ::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
        }

        // Seals the key, puts the magic before it and replaces the file atomically, so a failed
        // write does not leave a half-written key in place of the old one. The length of the key
        // is not checked here.
        bool save_master_key_at(int dir, const std::string& keys_folder, std::string_view key, std::string& error_out)
        {
            std::string blob;
            if (!platform::seal_secret(own_sealing_primitives(), master_key_description, key, blob))
            {
                error_out = "DPAPI cannot protect the master key";
                return false;
            }
            std::string content(key_file_magic);
            content += blob;
            dlib::secure_release(blob);
            const bool written = write_file_atomic_at(dir, master_key_name, content, platform::private_file_mode);
            // Wiped before the result is looked at, so that success and failure both leave no
            // copy.
            dlib::secure_release(content);
            if (!written)
            {
                error_out = "cannot write " + master_key_path(keys_folder);
                return false;
            }
            return true;
        }
    }

    // A string frees its memory without clearing it, so the three keys are wiped first.
    derived_keys::~derived_keys()
    {
        dlib::secure_release(pseudonymization_key);
        dlib::secure_release(vault_encryption_key);
        dlib::secure_release(vault_authentication_key);
    }

    derived_keys& derived_keys::operator=(derived_keys&& other) noexcept
    {
        // A defaulted move would hand the old key buffers to other, emptied
        // but not wiped, and they would be freed with the key still in them.
        if (this != &other)
        {
            // Assignment to itself must stay excluded: these wipes would destroy the very keys
            // that are about to be moved.
            dlib::secure_release(pseudonymization_key);
            dlib::secure_release(vault_encryption_key);
            dlib::secure_release(vault_authentication_key);
            pseudonymization_key = std::move(other.pseudonymization_key);
            vault_encryption_key = std::move(other.vault_encryption_key);
            vault_authentication_key = std::move(other.vault_authentication_key);
        }
        return *this;
    }

    bool make_key_folder(const std::string& folder, std::string& error_out)
    {
        // The descriptor is closed again at once; what remains is a folder that was checked or
        // newly made.
        return open_key_folder(folder, error_out).valid();
    }

    // Walks the path with the rules set below, then either settles the folder found or makes the
    // missing last one and settles that. The caller gets an open descriptor and should reach the
    // files through it, since a second lookup by path could end elsewhere.
    platform::file_descriptor open_key_folder(const std::string& folder, std::string& error_out)
    {
        const std::string u = full_long_path(folder);
        // An empty path and the root "/" cannot serve as a key folder.
        if (u.size() <= 1)
        {
            error_out = cannot_make(folder);
            return {};
        }
        platform::walk_options options;
        // Links on the way must be trusted; the folder itself is never a link.
        options.accept_link = [&u](int link_fd, const std::string& link_path) {
            struct stat st;
            return link_path != u && ::fstat(link_fd, &st) == 0 && platform::is_trusted_uid(st.st_uid);
        };
        // A folder on the way that another account can write to would let it
        // move the folder aside and have a new one made in its place.
        options.accept_folder = [](int folder_fd, const std::string&) {
            return !platform::others_may_replace_entries(folder_fd);
        };
        options.create_folders = true;
        // Missing parents are made readable by all but writable by the
        // service's account only, whatever the umask.
        options.create_mode = platform::data_folder_mode;
        // A second round for a folder that appeared between the walk and the
        // creation: it is then checked like any existing one.
        for (int round = 0; round < 2; ++round)
        {
            platform::walk_result w = platform::walk_path(u, options);
            if (w.outcome == walk_outcome::opened) return settle(w.object.get(), folder, error_out);
            if (w.outcome == walk_outcome::link_refused)
            {
                // The accept_link rule refuses in two cases, and the failed path tells which: the
                // key folder itself is a link, or a link before it has an untrusted owner.
                error_out = cannot_make(folder, w.failed_path == u ? "it is a link" : "a link on its way is not trusted");
                return {};
            }
            if (w.outcome == walk_outcome::folder_refused)
            {
                error_out = cannot_make(folder, w.failed_path + " on its way can be written by another account");
                return {};
            }
            // Only a missing entry with both flags set goes on to be created; all other outcomes
            // end here.
            if (w.outcome != walk_outcome::missing || !w.within_last || !w.caller_entry)
            {
                error_out = cannot_make(folder);
                return {};
            }
            // Made relative to the parent descriptor from the walk, so the checked parent is the
            // one that receives the folder.
            if (::mkdirat(w.parent.get(), w.name.c_str(), platform::private_folder_mode) != 0)
            {
                // Something took the name after the walk. The next round walks again and judges
                // it; if this happens in the second round too, the loop ends with the general
                // error.
                if (errno == EEXIST) continue;
                error_out = cannot_make(folder);
                return {};
            }
            // If a link or a file has taken the name since mkdirat, O_NOFOLLOW and O_DIRECTORY
            // make this open fail instead of using it.
            file_descriptor made(::openat(w.parent.get(), w.name.c_str(), O_PATH | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC));
            // The umask and a default ACL of the parent must not change the mode.
            if (!made)
            {
                error_out = cannot_make(folder);
                return {};
            }
            // A new folder passes the same owner check as an existing one and gets the exact mode
            // here.
            return settle(made.get(), folder, error_out);
        }
        error_out = cannot_make(folder);
        return {};
    }

    std::string master_key_path(const std::string& keys_folder) { return join_path(keys_folder, master_key_name); }

    // Loads the stored key, or makes one only when the file is certainly absent. In all other
    // failures the existing file is left as it is, because a new key in its place would lose the
    // old one for good.
    bool load_or_create_master_key(const std::string& keys_folder, std::string& key, bool& created,
                                   std::string& error_out)
    {
        // Both results are reset first, so a failing return leaves an empty key and created false.
        created = false;
        dlib::secure_release(key);
        // The file is read and written through the checked folder, so that
        // no path is looked up again after the check.
        const file_descriptor dir = open_key_folder(keys_folder, error_out);
        if (!dir) return false;
        const std::string path = master_key_path(keys_folder);
        struct stat st;
        if (::fstatat(dir.get(), master_key_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        {
            // Only ENOENT proves that there is no key file; after any other error one may still
            // exist, so no key is made.
            if (errno != ENOENT)
            {
                error_out = path + " cannot be read";
                return false;
            }
            std::string fresh = dlib::generate_secure_random_bytes(master_key_length);
            // Stored before it is handed out: the caller never works with a new key that a later
            // start could not load.
            if (!save_master_key_at(dir.get(), keys_folder, fresh, error_out))
            {
                dlib::secure_release(fresh);
                return false;
            }
            key = std::move(fresh);
            created = true;
            return true;
        }
        // The lookup above did not follow the link, so a link is refused even when it leads to a
        // valid key file.
        if (S_ISLNK(st.st_mode))
        {
            error_out = path + " cannot be read (it is a link)";
            return false;
        }

        std::string file;
        if (!read_file_at(dir.get(), master_key_name, file, master_key_file_limit) ||
            file.size() < key_file_magic.size() ||
            std::string_view(file).substr(0, key_file_magic.size()) != key_file_magic)
        {
            dlib::secure_release(file);
            error_out = path + " cannot be read";
            return false;
        }
        // The sealed part is all that follows the five characters of the magic: a file of 105
        // bytes leaves 100.
        std::string blob = file.substr(key_file_magic.size());
        dlib::secure_release(file);
        std::string opened;
        const platform::unseal_outcome outcome =
            platform::open_secret(own_sealing_primitives(), master_key_description, blob, opened);
        dlib::secure_release(blob);
        // The output is wiped here as well, in case a failed opening left something in it.
        if (outcome != platform::unseal_outcome::opened)
        {
            dlib::secure_release(opened);
            error_out = "DPAPI cannot open the master key (another account or another computer made it)";
            return false;
        }
        // Content can open correctly and still have the wrong length; it is refused before it can
        // be used as a key.
        if (opened.size() != master_key_length)
        {
            dlib::secure_release(opened);
            error_out = path + " holds no key of 32 bytes";
            return false;
        }
        key = std::move(opened);
        return true;
    }

    // Overwrites the current key without keeping it; replace_master_key is the variant that can be
    // undone.
    bool save_master_key(const std::string& keys_folder, std::string_view key, std::string& error_out)
    {
        const file_descriptor dir = open_key_folder(keys_folder, error_out);
        return dir && save_master_key_at(dir.get(), keys_folder, key, error_out);
    }

    std::string previous_master_key_path(const std::string& keys_folder)
    {
        return join_path(keys_folder, previous_master_key_name);
    }

    // Keeps the current file as the previous one, then saves the new key. An existing previous
    // file is not touched: after replacing A by B and B by C, the kept key is still A, and
    // restoring brings back A, not B.
    bool replace_master_key(const std::string& keys_folder, std::string_view key, std::string& error_out)
    {
        const file_descriptor dir = open_key_folder(keys_folder, error_out);
        if (!dir) return false;
        if (!entry_exists(dir.get(), previous_master_key_name) && entry_exists(dir.get(), master_key_name))
        {
            std::string current;
            // The sealed file is copied as it stands, without being opened. The copy must succeed
            // before the new key is written, otherwise the current key would be lost.
            const bool kept = read_file_at(dir.get(), master_key_name, current, master_key_file_limit) &&
                              write_file_atomic_at(dir.get(), previous_master_key_name, current,
                                                   platform::private_file_mode);
            dlib::secure_release(current);
            if (!kept)
            {
                error_out = "cannot keep the current key as " + previous_master_key_path(keys_folder);
                return false;
            }
        }
        return save_master_key_at(dir.get(), keys_folder, key, error_out);
    }

    // False also when the folder cannot be opened, and the reason is then dropped. Like the other
    // calls, this one makes the folder if it is missing.
    bool has_previous_master_key(const std::string& keys_folder)
    {
        std::string error;
        const file_descriptor dir = open_key_folder(keys_folder, error);
        return dir && entry_exists(dir.get(), previous_master_key_name);
    }

    bool restore_previous_master_key(const std::string& keys_folder, std::string& error_out)
    {
        const file_descriptor dir = open_key_folder(keys_folder, error_out);
        if (!dir) return false;
        // One rename both replaces the current key and removes the previous name, so there is no
        // moment without a key file. Without a previous file it fails and the current key stays.
        // The fsync after it makes the rename last through a crash; its result is ignored because
        // the rename has already taken effect.
        if (::renameat(dir.get(), previous_master_key_name, dir.get(), master_key_name) != 0)
        {
            error_out = "cannot put " + previous_master_key_path(keys_folder) + " back";
            return false;
        }
        (void)::fsync(dir.get());
        return true;
    }

    bool drop_previous_master_key(const std::string& keys_folder, std::string& error_out)
    {
        const file_descriptor dir = open_key_folder(keys_folder, error_out);
        if (!dir) return false;
        // A file that is already gone counts as success, so the call can be repeated. Afterwards
        // restore_previous_master_key has nothing to put back.
        if (::unlinkat(dir.get(), previous_master_key_name, 0) != 0 && errno != ENOENT)
        {
            error_out = "cannot remove " + previous_master_key_path(keys_folder);
            return false;
        }
        return true;
    }

    // The same master key gives the same three keys each time, so they need not be stored. Only
    // the label separates them; changing a label or the salt yields a different key, and data made
    // under the earlier one no longer matches.
    derived_keys derive_keys(std::string_view master_key)
    {
        derived_keys keys;
        keys.pseudonymization_key = dlib::hkdf_sha256(master_key, derivation_salt, "pseudonymization", 32);
        keys.vault_encryption_key = dlib::hkdf_sha256(master_key, derivation_salt, "vault encryption", 32);
        keys.vault_authentication_key = dlib::hkdf_sha256(master_key, derivation_salt, "vault authentication", 32);
        return keys;
    }
}
