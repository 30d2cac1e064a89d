// Renames of an open file (renames by handle). Linux renames names, not
// open files, so the rename goes through the folders' descriptors with
// renameat2 and is checked afterwards: the name reached must be the open
// file itself.
#pragma once

#include <string>

namespace morvantel::platform
{
    // Gives the open file the name to, never over an existing entry
    // (RENAME_NOREPLACE). from is the name the file is known under. False
    // with errno in error_code: EEXIST for a taken name, ESTALE when the
    // entry at from is not the open file.
    bool rename_open_file(int fd, const std::string& from, const std::string& to, int& error_code);
    // Puts the open file fd (known as from) in the place of the entry at
    // to, in one step, only while to is still the file replaced (its
    // device, inode, size and modification time as replaced_fd shows
    // them). False with errno; ESTALE when either entry is not the file
    // expected. Nothing is lost on failure: both names stay.
    bool replace_with_open_file(int fd, const std::string& from, int replaced_fd, const std::string& to,
                                int& error_code);
    // Renames the entry at from to to, never over an existing entry; false
    // with errno (EEXIST for a taken name).
    bool rename_entry_noreplace(const std::string& from, const std::string& to, int& error_code);
    // Removes the entry at path only while it is the open file.
    bool unlink_open_file(int fd, const std::string& path, int& error_code);
}
