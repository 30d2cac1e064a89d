/*
 * Builds a ZIP archive in one growing string. Each add() writes a local header, the name and the
 * member's data, and keeps a record of sizes, checksum and offset; finish() writes those records
 * again as the central directory, adds the end record and hands the string over. Calls to add()
 * must therefore all come before finish(). Size, count and name limits are checked before a byte
 * is written, because the header fields are only 16 or 32 bits wide.
 */
#include "engine/formats/archive/zip_writer.h"

#include "engine/formats/archive/deflate.h"
#include "engine/interface/utf8_text.h"

namespace dlib
{
    namespace
    {
        [[noreturn]] void fail(const std::string& what) { throw zip_error("zip_archive_writer: " + what); }

        // The largest value of a 32-bit field, which ZIP reserves as the ZIP64 marker. The checks
        // use ">=", so 4294967294 is the largest size accepted.
        constexpr std::uint64_t below_4gib = 4294967295u;
        constexpr std::uint16_t utf8_name_flag = 0x0800;

        // The UTF-8 flag is set only for names that are UTF-8: a name in a
        // legacy code page keeps its bytes and no flag, so readers go on
        // decoding it as before.
        std::uint16_t name_flags(std::string_view name)
        {
            // A pure ASCII name reads the same with or without the flag, so it gets 0.
            bool high = false;
            for (char c : name) high |= static_cast<unsigned char>(c) >= 0x80;
            return high && ::is_valid_utf8(name) ? utf8_name_flag : 0;
        }
    }

    // Byte i is the value shifted right by 8 * i, so 0x0021 with width 2 gives the bytes 21 00.
    // Higher bytes are dropped silently, so callers check ranges first; width must not exceed 8.
    void append_le(std::string& output, std::uint64_t value, unsigned width)
    {
        for (unsigned i = 0; i < width; ++i) output.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }

    void zip_archive_writer::add(std::string_view name, std::string_view data, bool compress)
    {
        if (names_.count(name)) fail("duplicate member name " + std::string(name));
        if (name.size() > 65535) fail("member name too long: " + std::string(name.substr(0, 64)));
        // The end record holds the count in two bytes and 65535 is reserved for ZIP64, so the last
        // member accepted is number 65534.
        if (members_.size() >= 65534) fail("too many members for a ZIP32 archive");
        if (data.size() >= below_4gib) fail("members of 4 GiB or more are not supported");

        zip_member m;
        m.name = std::string(name);
        m.crc32 = crc32_of(data);
        m.uncompressed_size = data.size();
        // Taken before the header is appended, so it points at the header's first byte, as the
        // central directory needs.
        m.local_header_offset = output_.size();
        // Declared outside the branch because stored may view it until the data is appended.
        std::string deflated;
        std::string_view stored = data;
        m.method = 0;
        if (compress && !data.empty()) {
            deflated = deflate_compress(data, level_);
            // Only a strictly smaller result is used; at equal size the member stays stored with
            // method 0.
            if (deflated.size() < data.size()) {
                m.method = 8;
                stored = deflated;
            }
        }
        m.compressed_size = stored.size();
        m.flags = name_flags(name);
        // 30 is the fixed part of a local header. This last check still comes before output_
        // changes.
        if (output_.size() + 30 + name.size() + m.compressed_size >= below_4gib)
            fail("archives above 4 GiB are not supported");

        output_.reserve(output_.size() + 30 + name.size() + stored.size());
        append_le(output_, 0x04034b50, 4);
        append_le(output_, m.method == 8 ? 20 : 10, 2);
        append_le(output_, m.flags, 2);
        append_le(output_, m.method, 2);
        append_le(output_, 0, 2);       // time 00:00
        append_le(output_, 0x0021, 2);  // date 1 January 1980
        append_le(output_, m.crc32, 4);
        append_le(output_, m.compressed_size, 4);
        append_le(output_, m.uncompressed_size, 4);
        append_le(output_, name.size(), 2);
        append_le(output_, 0, 2);
        output_.append(name);
        output_.append(stored);
        names_.insert(m.name);
        members_.push_back(std::move(m));
    }

    std::string zip_archive_writer::finish()
    {
        std::uint64_t directory = 0;
        // A directory entry has 46 fixed bytes plus the name, so a member named "a.txt" takes 51;
        // the end record below takes 22.
        for (const auto& m : members_) directory += 46 + m.name.size();
        if (output_.size() + 22 + directory >= below_4gib) fail("archives above 4 GiB are not supported");

        // The directory's offset, and the base from which its size is measured once the entries
        // are written.
        const std::uint64_t start = output_.size();
        output_.reserve(output_.size() + directory + 22);
        for (const auto& m : members_) {
            append_le(output_, 0x02014b50, 4);
            append_le(output_, 20, 2);  // made by: version 2.0, MS-DOS attributes
            append_le(output_, m.method == 8 ? 20 : 10, 2);
            append_le(output_, m.flags, 2);
            append_le(output_, m.method, 2);
            append_le(output_, 0, 2);
            append_le(output_, 0x0021, 2);
            append_le(output_, m.crc32, 4);
            append_le(output_, m.compressed_size, 4);
            append_le(output_, m.uncompressed_size, 4);
            append_le(output_, m.name.size(), 2);
            append_le(output_, 0, 2);  // extra field
            append_le(output_, 0, 2);  // comment
            append_le(output_, 0, 2);  // disk number start
            append_le(output_, 0, 2);  // internal attributes
            append_le(output_, 0, 4);  // external attributes
            append_le(output_, m.local_header_offset, 4);
            output_.append(m.name);
        }
        const std::uint64_t size = output_.size() - start;
        append_le(output_, 0x06054b50, 4);
        append_le(output_, 0, 2);
        append_le(output_, 0, 2);
        append_le(output_, members_.size(), 2);
        append_le(output_, members_.size(), 2);
        append_le(output_, size, 4);
        append_le(output_, start, 4);
        append_le(output_, 0, 2);

        std::string archive = std::move(output_);
        // A moved-from string has unspecified contents, so it is cleared explicitly before the
        // writer is used again.
        output_.clear();
        members_.clear();
        names_.clear();
        return archive;
    }
}
