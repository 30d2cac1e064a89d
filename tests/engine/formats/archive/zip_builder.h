// Builds ZIP archives field by field, so tests can state exactly which
// record is damaged and how.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <zlib.h>

namespace archive_test
{
    // Appends the low width bytes of v, lowest first; higher bytes are dropped silently. Positions
    // from 8 on are written as zero, since shifting a 64-bit value by 64 or more is undefined. The
    // 12-byte zero run in build relies on this.
    inline void le(std::string& out, std::uint64_t v, int width)
    {
        for (int i = 0; i < width; ++i) out.push_back(static_cast<char>(i < 8 ? (v >> (8 * i)) & 0xFF : 0));
    }

    // Describes one member. An optional left unset means that build derives the value, and a set
    // one is written as it is, even if it contradicts the data.
    struct raw_member
    {
        std::string name;
        std::string data;  // the bytes as stored (already deflated for method 8)
        std::uint16_t method = 0;
        std::uint16_t flags = 0;
        std::optional<std::uint32_t> crc;               // default: CRC-32 of plain
        std::string plain;                              // uncompressed content, for the CRC
        std::optional<std::uint64_t> compressed_size;   // default: data size
        std::optional<std::uint64_t> uncompressed_size; // default: plain size (or data size)
        std::uint16_t disk = 0;
        bool zip64 = false;  // sizes and offset through a ZIP64 extra field
        // This and the next field change only the local header, so that it can disagree with the
        // central record.
        std::optional<std::string> local_name;
        std::optional<std::uint16_t> local_method;
        std::optional<std::uint64_t> local_offset;  // overrides the real offset in the central record
    };

    struct raw_archive
    {
        std::vector<raw_member> members;
        std::optional<std::uint64_t> count;  // entries in the end record
        bool zip64_end = false;              // ZIP64 end record and locator, 0xFFFF placeholders
        bool zip64_placeholders_only = false;  // 0xFFFF count without ZIP64 records
        std::uint16_t disk = 0;
        std::string comment;
        // Replaces only the length field; the comment itself is written in full.
        std::optional<std::uint16_t> comment_length;
        std::string trailing;
        // Used for every central record, not just for one.
        std::optional<std::uint32_t> central_signature;
    };

    // Writes the local headers with their data, then the central directory, then the end records.
    // Nothing is checked, so contradictory fields reach the output unchanged.
    inline std::string build(const raw_archive& a)
    {
        std::string out;
        std::vector<std::uint64_t> offsets;
        for (const auto& m : a.members) {
            // Taken before the header is written. A local header has 30 bytes plus the name, so
            // after a member "one" holding "1" the next offset is 34.
            offsets.push_back(out.size());
            const std::string& name = m.local_name ? *m.local_name : m.name;
            le(out, 0x04034b50, 4);
            le(out, 20, 2);
            le(out, m.flags, 2);
            le(out, m.local_method ? *m.local_method : m.method, 2);
            le(out, 0, 4);
            // CRC and both sizes stay zero in the local header; the real values stand only in the
            // central record.
            le(out, 0, 12);
            le(out, name.size(), 2);
            le(out, 0, 2);
            out += name;
            out += m.data;
        }
        const std::uint64_t directory = out.size();
        for (std::size_t i = 0; i < a.members.size(); ++i) {
            const auto& m = a.members[i];
            // A stored member without plain content is its own plain content. For method 8 an
            // empty plain means that the member really expands to nothing.
            const std::string& plain = m.plain.empty() && m.method == 0 ? m.data : m.plain;
            const std::uint32_t crc =
                m.crc ? *m.crc
                      : static_cast<std::uint32_t>(::crc32(0, reinterpret_cast<const Bytef*>(plain.data()),
                                                           static_cast<uInt>(plain.size())));
            const std::uint64_t csize = m.compressed_size ? *m.compressed_size : m.data.size();
            const std::uint64_t usize = m.uncompressed_size ? *m.uncompressed_size : plain.size();
            const std::uint64_t offset = m.local_offset ? *m.local_offset : offsets[i];
            std::string extra;
            if (m.zip64) {
                // Extra field 1 with 24 bytes, three numbers of 8. The uncompressed size comes
                // first here, while the fixed part of the record has the compressed size first.
                le(extra, 1, 2);
                le(extra, 24, 2);
                le(extra, usize, 8);
                le(extra, csize, 8);
                le(extra, offset, 8);
            }
            le(out, a.central_signature ? *a.central_signature : 0x02014b50, 4);
            le(out, 20, 2);
            le(out, 20, 2);
            le(out, m.flags, 2);
            le(out, m.method, 2);
            le(out, 0, 4);
            le(out, crc, 4);
            le(out, m.zip64 ? 0xFFFFFFFF : csize, 4);
            le(out, m.zip64 ? 0xFFFFFFFF : usize, 4);
            le(out, m.name.size(), 2);
            le(out, extra.size(), 2);
            le(out, 0, 2);
            le(out, m.disk, 2);
            le(out, 0, 2);
            le(out, 0, 4);
            le(out, m.zip64 ? 0xFFFFFFFF : offset, 4);
            out += m.name;
            out += extra;
        }
        // Measured before the ZIP64 records are appended, as they do not belong to the directory.
        const std::uint64_t directory_size = out.size() - directory;
        const std::uint64_t count = a.count ? *a.count : a.members.size();
        if (a.zip64_end) {
            const std::uint64_t record = out.size();
            le(out, 0x06064b50, 4);
            // Counts the bytes after this field: 2 + 2 + 8 + 8 + 8 + 8 + 8 = 44.
            le(out, 44, 8);
            le(out, 45, 2);
            le(out, 45, 2);
            le(out, 0, 8);
            le(out, count, 8);
            le(out, count, 8);
            le(out, directory_size, 8);
            le(out, directory, 8);
            // The locator has 20 bytes with the record's offset at + 8, positions that the ZIP64
            // test patches directly.
            le(out, 0x07064b50, 4);
            le(out, 0, 4);
            le(out, record, 8);
            le(out, 1, 4);
        }
        const bool placeholders = a.zip64_end || a.zip64_placeholders_only;
        le(out, 0x06054b50, 4);
        le(out, a.disk, 2);
        le(out, 0, 2);
        // Placeholders send a reader to the ZIP64 record. With zip64_placeholders_only set they
        // stand here although no such record was written.
        le(out, placeholders ? 0xFFFF : count, 2);
        le(out, placeholders ? 0xFFFF : count, 2);
        le(out, placeholders ? 0xFFFFFFFF : directory_size, 4);
        le(out, placeholders ? 0xFFFFFFFF : directory, 4);
        le(out, a.comment_length ? *a.comment_length : a.comment.size(), 2);
        out += a.comment;
        out += a.trailing;
        return out;
    }

    // Leaves plain empty and the method at 0, so build takes CRC and size from data.
    inline raw_member stored(const std::string& name, const std::string& data)
    {
        raw_member m;
        m.name = name;
        m.data = data;
        return m;
    }
}
