// The drive's place in the desktop user's file manager: one line of the GTK
// bookmarks file (~/.config/gtk-3.0/bookmarks, which GTK file managers and
// file dialogs show in their side bar) naming the drive's letter. The file
// is the user's own, so it is read and written as that user, and only the
// drive's own line is ever added or taken out.
#pragma once

#include "platform/desktop_user.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace morvantel
{
    // The bookmarks file below a home folder.
    inline constexpr const char* bookmarks_folder = ".config/gtk-3.0";
    inline constexpr const char* bookmarks_name = "bookmarks";
    // Bookmarks files larger than this are left alone.
    inline constexpr std::uint64_t bookmarks_limit = 1048576;

    // "file://" and the absolute path, each byte outside the unreserved
    // characters and "/" percent-encoded.
    std::string bookmark_uri(std::string_view folder);

    // Adds the line "uri label" at the end unless a line of that address is
    // there already; true when content changed. Other lines stay as they
    // were, byte for byte.
    bool add_bookmark_line(std::string& content, const std::string& uri, const std::string& label);
    // Takes out every line of that address; true when content changed.
    bool remove_bookmark_lines(std::string& content, const std::string& uri);

    // Adds (present) or removes the bookmark of folder in the account's
    // bookmarks file, working as that account; a file that is a link or no
    // plain file is left alone. False with the reason in error.
    bool set_desktop_bookmark(const platform::user_account& account, const std::string& folder,
                              const std::string& label, bool present, std::string& error);
}
