// Reading an input file whole with an identity that later proves the file
// was not touched in between, the object identifier the service keeps with
// a record, error sentences and percent-encoding of names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace morvantel
{
    // Files larger than this are not read.
    inline constexpr std::uint64_t input_file_limit = 1073741824;
    // Reads go in pieces of at most this size.
    inline constexpr std::size_t input_read_piece = 16777216;

    // Device, inode, size and modification time of a file.
    struct file_identity
    {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::uint64_t size = 0;
        std::int64_t modified_seconds = 0;
        std::int64_t modified_nanoseconds = 0;

        bool operator==(const file_identity&) const = default;
    };

    // Reads the file whole; on failure error_out holds errno (EFBIG above
    // the limit).
    bool read_input_file(const std::string& path, std::string& bytes, file_identity& identity, int& error_out);
    bool read_identity(int fd, file_identity& identity);
    // True when the file at path still has that identity.
    bool same_identity(const std::string& path, const file_identity& identity);
    // 32 lower-case hexadecimal characters, or empty when none can be had.
    std::string file_object_id(const std::string& path);
    // The system's sentence for an error code, without its final period;
    // "error N" when it has none.
    std::string system_error_text(int code);
    // Every byte but the unreserved characters as %XX.
    std::string percent_encode(std::string_view text);
}
