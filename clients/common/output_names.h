// Names of the outputs of the command program, and the two ways it writes
// them: a new file that must not exist yet, and the replacement of an
// existing file through a temporary file and a backup beside it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace morvantel
{
    // Outputs are written in pieces of at most this size.
    inline constexpr std::size_t output_write_piece = 16777216;
    // Numbers tried for a taken name: " (2)" to " (9999)".
    inline constexpr int highest_name_number = 9999;
    // Tries of a replacement (and of the clean-up), this far apart.
    inline constexpr int replace_tries = 10;
    inline constexpr int replace_retry_ms = 200;

    // The extension in lower case with its dot (".tar.gz" as one), or empty.
    std::string extension_of(std::string_view name);
    // name with " (suffix)" before its extension.
    std::string suffixed_name(std::string_view original, std::string_view new_name, std::string_view suffix);
    // name without a trailing copy suffix (in any language) and number.
    std::string strip_copy_suffix(std::string_view name);
    // name when free in folder, else the first free "stem (N).ext".
    std::string free_name_in_folder(std::string_view folder, std::string_view name);
    // The part after the last "/".
    std::string leaf_name(std::string_view path);
    // The absolute form of a path; the path itself when it has none.
    std::string full_path(std::string_view path);

    // Creates path, never over an existing file, writes the bytes and
    // flushes them; hidden is for temporary files (read and write for the
    // owner only). On failure nothing is left and error_out holds errno.
    bool write_new_file(const std::string& path, std::string_view bytes, bool hidden, int& error_out);
    // Replaces the content of an existing file: a temporary file beside it
    // takes the bytes, a backup link keeps the original until the temporary
    // has taken its name, then the backup goes. On failure the original is
    // unchanged and error_out holds errno.
    bool replace_safely(const std::string& path, std::string_view bytes, int& error_out);

    // Asks the user where an output goes: a save dialog for the suggested
    // file name (asking before overwriting), a folder picker without one;
    // starts in the Documents folder. Empty when cancelled.
    std::string choose_output(const std::u16string& title, std::string_view suggested_name);
}
