// The engine's archive layer: ZIP, TAR and TAR.GZ archives held in memory
// turned into flat lists of entries and back.
#pragma once

#include "engine/formats/archive/archive_entry.h"
#include "engine/formats/archive/zip_reader.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace morvantel
{
    // Archive kinds.
    constexpr int archive_none = 0;
    constexpr int archive_zip = 1;
    constexpr int archive_tar = 2;
    constexpr int archive_tar_gz = 3;

    // No size budget beyond the limits.
    inline constexpr std::uint64_t no_size_budget = ~std::uint64_t{0};

    // Uses the largest member, total and member count of limits (ZIP reading
    // always applies the ratio 1,100). What the archive expands to is also
    // bounded by budget, the bytes the call may still produce, checked as
    // the output grows so that memory follows the budget; the refusal names
    // the limit reached. ZIP archives whose members' data overlap are
    // refused. Raises morvantel::archive_error.
    std::vector<archive_entry> read_archive(int kind, std::string_view bytes, const dlib::zip_limits& limits,
                                            std::uint64_t budget = no_size_budget);

    // Entries that are not safe are left out. Raises morvantel::archive_error
    // for an unknown kind; errors of the ZIP writer pass through.
    std::string write_archive(int kind, const std::vector<archive_entry>& entries);

    int sniff_archive_kind(std::string_view bytes);

    // "zip", "tar", "tar.gz", or "none".
    std::string archive_kind_name(int kind);

    // Control bytes and the characters < > : " / \ | ? * become "_", so that
    // a text put into a file or entry name leaves it a valid name.
    std::string sanitize_entry_name(std::string_view text);
}
