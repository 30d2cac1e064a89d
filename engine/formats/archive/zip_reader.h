// Reader of ZIP archives held whole in memory: single disk, stored and
// deflated members, ZIP64 end records and extra fields. Every size, count and
// ratio taken from the archive is checked against zip_limits before anything
// is allocated for it.
#pragma once

#include "engine/formats/archive/crc32.h"
#include "engine/interface/engine_errors.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace dlib
{
    struct zip_limits
    {
        std::uint64_t largest_member = 536870912;  // uncompressed bytes of one member
        std::uint64_t total = 2147483648;          // uncompressed bytes of all members
        std::uint64_t member_count = 20000;
        std::uint64_t ratio = 1100;  // bound on uncompressed / compressed for deflated members
    };

    struct zip_member
    {
        std::string name;  // exactly as stored, no code-page conversion
        std::uint16_t method = 0;
        std::uint16_t flags = 0;
        std::uint32_t crc32 = 0;
        std::uint64_t compressed_size = 0;
        std::uint64_t uncompressed_size = 0;
        std::uint64_t local_header_offset = 0;
    };

    // Use: construct, read_central_directory() once (it refuses members
    // whose local headers and data overlap), then extract() and
    // index_of() in any order. Every fault raises dlib::zip_error with a
    // message beginning "zip archive: ".
    class zip_archive_reader
    {
    public:
        zip_archive_reader(std::string_view bytes, const zip_limits& limits);

        void read_central_directory();

        // The uncompressed data of one member, checked against its size and
        // CRC-32 in the central directory.
        std::string extract(std::size_t index) const;

        // The index of the member of exactly this name.
        std::size_t index_of(std::string_view name) const;

        const std::vector<zip_member>& members() const { return members_; }
        std::size_t count() const { return members_.size(); }

        std::uint64_t read_le(std::uint64_t offset, unsigned width) const;
        void check_offset(std::uint64_t offset) const;

    private:
        std::uint64_t find_end_record() const;
        void check_members_apart() const;

        std::string bytes_;
        zip_limits limits_;
        std::vector<zip_member> members_;
        std::map<std::string, std::size_t, std::less<>> index_;
    };
}
