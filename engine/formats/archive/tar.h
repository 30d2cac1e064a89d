// Reading and writing of TAR archives held in memory. The reader takes
// POSIX ustar headers, GNU long names ("L") and base-256 numbers, and pax
// extended headers ("x": path and size); it keeps regular files and
// directories and flags every other entry as not safe. The writer writes
// ustar headers, with a pax header in front of names longer than 100 bytes.
#pragma once

#include "engine/formats/archive/archive_entry.h"
#include "engine/formats/archive/zip_reader.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace morvantel
{
    // Uses the largest member, total and member count of limits. Raises
    // morvantel::archive_error ("TAR: ...").
    std::vector<archive_entry> tar_read(std::string_view bytes, const dlib::zip_limits& limits);

    // Applies the records of one pax extended header; a malformed record ends
    // the parsing without error.
    void parse_pax_records(std::string_view data, std::string& path, std::uint64_t& size, bool& has_size);

    bool tar_header_checksum_ok(std::string_view bytes, std::size_t offset);

    std::string tar_write(const std::vector<archive_entry>& entries);

    std::string tar_header(std::string_view name, std::uint64_t size, char typeflag, std::int32_t mode,
                           std::int64_t mtime);

    // value as width - 1 octal digits, zero-padded, then a NUL; higher digits
    // are not written.
    void tar_octal_field(std::string& block, std::size_t offset, std::size_t width, std::uint64_t value);
}
