// Secure folders: making sure that the data folder is the service's own
// before anything is written there (on a local drive, reached through no
// link that another account made, owned by a trusted account, carrying
// exactly its rule), and telling whether another program's folder could
// only have been written by trusted accounts.
//
// Trusted accounts are root and the account the process runs as; as SIDs,
// LocalSystem, BUILTIN\Administrators, TrustedInstaller and the process's
// own account. Every check and change is made on a descriptor that was
// opened without following links, never on a name looked up again.
#pragma once

#include <string>
#include <string_view>

namespace morvantel
{
    // The suffix of an entry set aside: ".untrusted-" and 8 hexadecimal
    // characters.
    inline constexpr std::string_view untrusted_marker = ".untrusted-";

    // Subfolders are examined down to this depth when content is set aside.
    inline constexpr int untrusted_sweep_depth = 16;

    // True for the SID of a trusted account.
    bool is_trusted_sid(std::string_view sid);

    // True when the owner of the open object is trusted.
    bool is_trusted_owner(int fd);

    // Opens the path itself (a link is not followed) and tells whether its
    // owner is trusted; false when it cannot be opened.
    bool owner_is_trusted(const std::string& path);

    // Creates the data folder, or checks and repairs an existing one; true
    // when it is ready. Otherwise false with one message in error_out. With
    // sweep, content of untrusted owners is set aside even when the folder's
    // rule was intact.
    bool prepare_data_folder(const std::string& path, std::string& error_out, bool sweep);

    // Verifies or repairs an existing folder: local drive, trusted owner (an
    // empty folder of another account is taken over), the data folder's
    // rule (set when it differs, after which untrusted content is set
    // aside). Links on the way are followed.
    bool check_secure_folder(const std::string& path, std::string& error_out, bool sweep);

    // Renames every entry of an untrusted owner inside folder (and inside
    // its trusted subfolders, from depth down to 16) to its name followed by
    // ".untrusted-" and 8 hexadecimal characters; entries already so named
    // are left alone. False with a message when an entry could not be set
    // aside; the others are still set aside.
    bool move_untrusted_aside(const std::string& folder, int depth, std::string& error_out);

    // True when the path is a folder, not a link, with a trusted owner, and
    // no mode bit or ACL entry lets an untrusted account write to it.
    bool is_protected_folder(const std::string& path);

    // Creates or repairs a folder for secrets (keys, vault, database, logs):
    // owned by the account of the process, mode 0700, no ACL entry. A folder
    // of an untrusted account is taken over only when it is empty. Missing
    // parents are created with default permissions; links on the way must
    // have a trusted owner. False with one message in error_out.
    bool make_private_folder(const std::string& path, std::string& error_out);
}
