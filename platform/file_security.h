// Access rules in place of the access lists of files and folders. A list
// becomes a fixed owner and mode with no extended ACL entry; an object
// carries a rule when its permission bits (special bits included) are
// exactly the rule's mode and it holds neither an extended access ACL nor a
// default ACL. The group is not part of any rule: no mode used here gives
// the group more than it gives everyone else.
#pragma once

#include <sys/types.h>

namespace morvantel::platform
{
    // The data folder: full control for the owner (the system account or
    // the service), read and traverse for every local user.
    inline constexpr mode_t data_folder_mode = 0755;
    // Folders of secrets (keys, vault, database, logs): the owner only.
    inline constexpr mode_t private_folder_mode = 0700;
    // Files of secrets: the owner only.
    inline constexpr mode_t private_file_mode = 0600;
    // Secured files the desktop programs read: the owner writes, every
    // local user reads.
    inline constexpr mode_t user_readable_file_mode = 0644;
    // Secured files of the interactive users' group (accounts.h): the owner
    // writes, that group reads, nobody else.
    inline constexpr mode_t group_readable_file_mode = 0640;

    // True when the open object carries exactly this mode and no extended
    // or default ACL. False also when its state cannot be read.
    bool has_exact_mode(int fd, mode_t mode);

    // Removes every extended and default ACL of the open object and sets its
    // mode; false when any of it fails (what was changed stays changed).
    bool set_exact_mode(int fd, mode_t mode);

    // Tells in `grants` whether an account other than the trusted ones may
    // write to the open object: a group or other write bit, or an ACL entry
    // granting write to a group or to an untrusted named user. Answers false
    // when the object's mode or ACL cannot be read.
    bool grants_write_to_untrusted(int fd, bool& grants);

    // True when an account other than the trusted ones could move entries
    // of the folder aside or put others in their place: the folder belongs
    // to an untrusted account, or its mode or ACL lets an untrusted account
    // write to it, unless it is a sticky folder of root's (where an entry is
    // renamed by its owner only). fd may be an O_PATH descriptor. True also
    // when the folder's state cannot be read.
    bool others_may_replace_entries(int folder_fd);
}
