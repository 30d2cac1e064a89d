// Setting files aside and putting them back: an existing program file is
// moved to its name + ".old-" + 8 hexadecimal digits before the new one is
// moved onto it, so that a failed run can put every file back; files that
// cannot be deleted now are scheduled for removal at the next run.
#pragma once

#include "setup/payload_staging.h"

#include <string>

namespace morvantel::setup
{
    inline constexpr int move_attempts = 20;
    inline constexpr int move_retry_ms = 250;

    // A rename within the folder's file system, flushed; retried while the
    // system answers that the file is busy. errno is the rename's on failure.
    bool move_file_retrying(const std::string& from, const std::string& to, bool replace_existing);
    std::string set_aside_name(const std::string& path);
    // Deletes the file now if it can, else sets it aside and schedules its removal.
    void remove_or_set_aside(const std::string& path);
    // ".new", ".old-XXXXXXXX" and ".tmp-XXXXXXXX" names an interrupted run may leave.
    bool is_leftover_name(const std::string& name);
    // Puts back the first n entries, last first; appends what stays aside to list.
    bool put_back_entries(staged_files& record, std::size_t n, std::string& list);
    // Adds a removal entry for each installed web and licences file the new payload does not carry.
    void set_aside_removed_files(const std::string& programs_folder, staged_files& record);
    // Removes the leftover files below the folder; answers how many are still there.
    int clean_leftovers(const std::string& folder, bool delete_only);
    void remove_empty_product_folders(const std::string& programs_folder);
}
