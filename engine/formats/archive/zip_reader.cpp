/*
 * Reads a ZIP archive from its end: it finds the end record, follows it to the central directory
 * and turns each record there into a member with an entry in the name index. Sizes, limits, names
 * and overlaps are checked in that pass, before any member is expanded. extract then relies on
 * those checked values, compares the local header with them, and expands and verifies one member.
 * Numeric fields are read through read_le, which checks bounds, so a truncated archive ends in
 * zip_error.
 */
#include "engine/formats/archive/zip_reader.h"

#include "engine/formats/archive/inflate.h"

#include <algorithm>

namespace dlib
{
    namespace
    {
        [[noreturn]] void fail(const std::string& what) { throw zip_error("zip archive: " + what); }

        constexpr std::uint32_t end_signature = 0x06054b50;
        constexpr std::uint32_t zip64_locator_signature = 0x07064b50;
        constexpr std::uint32_t zip64_end_signature = 0x06064b50;
        constexpr std::uint32_t central_signature = 0x02014b50;
        constexpr std::uint32_t local_signature = 0x04034b50;
    }

    // bytes_ is a std::string, so the reader holds its own copy and the caller's buffer may go
    // away after construction. Nothing is parsed yet.
    zip_archive_reader::zip_archive_reader(std::string_view bytes, const zip_limits& limits)
        : bytes_(bytes), limits_(limits)
    {
    }

    // Takes the highest byte first, so the bytes 50 4B 01 02 become 0x02014b50. width must be at
    // most 8, or the upper bytes are shifted out. Comparing offset first keeps the subtraction
    // from wrapping, even for 64-bit offsets taken from the archive.
    std::uint64_t zip_archive_reader::read_le(std::uint64_t offset, unsigned width) const
    {
        if (offset > bytes_.size() || width > bytes_.size() - offset)
            fail("record extends past the end of the archive");
        std::uint64_t v = 0;
        for (unsigned i = width; i-- > 0;) v = v << 8 | static_cast<unsigned char>(bytes_[offset + i]);
        return v;
    }

    // An offset equal to the size passes, as a later read_le of any byte there fails anyway.
    void zip_archive_reader::check_offset(std::uint64_t offset) const
    {
        if (offset > bytes_.size()) fail("offset past the end of the archive");
    }

    // The end record nearest the end whose comment ends exactly at the end
    // of the data; else the nearest whose comment stops short of it.
    std::uint64_t zip_archive_reader::find_end_record() const
    {
        const std::uint64_t size = bytes_.size();
        if (size < 22) fail("too short to hold an end of central directory record");
        // The record has 22 fixed bytes and a comment of at most 65535, so it cannot start more
        // than 65557 bytes before the end.
        const std::uint64_t lowest = size >= 65557 ? size - 65557 : 0;
        bool have_fallback = false;
        std::uint64_t fallback = 0;
        // pos is lowered in the test itself, so the first position tried is size - 22 and the last
        // is lowest, without an unsigned wrap when lowest is 0.
        for (std::uint64_t pos = size - 22 + 1; pos-- > lowest;) {
            if (read_le(pos, 4) != end_signature) continue;
            const std::uint64_t end = pos + 22 + read_le(pos + 20, 2);
            if (end == size) return pos;
            // The signature may also occur inside a comment, so a match that stops short of the
            // end is only remembered while the search goes on for an exact one. It serves when
            // other bytes follow the archive.
            if (end < size && !have_fallback) {
                have_fallback = true;
                fallback = pos;
            }
        }
        if (!have_fallback) fail("end of central directory record not found");
        return fallback;
    }

    void zip_archive_reader::read_central_directory()
    {
        const std::uint64_t size = bytes_.size();
        const std::uint64_t e = find_end_record();
        if (read_le(e + 4, 2) != 0 || read_le(e + 6, 2) != 0) fail("multi-disk archives are not supported");
        std::uint64_t count = read_le(e + 10, 2);
        std::uint64_t directory_size = read_le(e + 12, 4);
        std::uint64_t directory_offset = read_le(e + 16, 4);
        // A field filled with ones says that the real value is in the ZIP64 record. One such field
        // is enough for all three values to be taken from there.
        if (count == 0xFFFF || directory_size == 0xFFFFFFFF || directory_offset == 0xFFFFFFFF) {
            // The locator is the 20 bytes directly before the end record; its bytes 8 to 15, at e
            // - 12, hold the offset of the ZIP64 end record.
            if (e < 20 || read_le(e - 20, 4) != zip64_locator_signature) fail("ZIP64 locator missing");
            const std::uint64_t record = read_le(e - 12, 8);
            check_offset(record);
            if (read_le(record, 4) != zip64_end_signature) fail("bad ZIP64 end of central directory record");
            count = read_le(record + 32, 8);
            directory_size = read_le(record + 40, 8);
            directory_offset = read_le(record + 48, 8);
        }
        if (count > limits_.member_count) fail("too many members");
        // Written as a subtraction because the sum of two 64-bit values from the archive could
        // wrap and pass.
        if (directory_offset > size || directory_size > size - directory_offset)
            fail("central directory extends past the end");
        if (count == 0) return;

        // Each central record takes at least 46 bytes, so count is bounded
        // by the archive's size as well as by the limit.
        members_.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(count, (size - directory_offset) / 46 + 1)));
        std::uint64_t total = 0;
        std::uint64_t p = directory_offset;
        for (std::uint64_t i = 0; i < count; ++i) {
            if (read_le(p, 4) != central_signature) fail("bad central directory signature");
            // The read above proved p + 4 <= size, so this sum cannot wrap. The three lengths
            // added further down are 16-bit and cannot make it wrap either.
            if (p + 46 > size) fail("central directory record truncated");
            zip_member m;
            m.flags = static_cast<std::uint16_t>(read_le(p + 8, 2));
            m.method = static_cast<std::uint16_t>(read_le(p + 10, 2));
            m.crc32 = static_cast<std::uint32_t>(read_le(p + 16, 4));
            m.compressed_size = read_le(p + 20, 4);
            m.uncompressed_size = read_le(p + 24, 4);
            const std::uint64_t n = read_le(p + 28, 2);
            const std::uint64_t extra_length = read_le(p + 30, 2);
            const std::uint64_t comment_length = read_le(p + 32, 2);
            const std::uint64_t disk = read_le(p + 34, 2);
            m.local_header_offset = read_le(p + 42, 4);
            if (p + 46 + n + extra_length + comment_length > size) fail("central directory record truncated");
            m.name.assign(bytes_, static_cast<std::size_t>(p + 46), static_cast<std::size_t>(n));

            // ZIP64 extended information: each 64-bit value stands in for a
            // 32-bit field that holds 0xFFFFFFFF, in this order.
            std::uint64_t x = p + 46 + n;
            const std::uint64_t extra_end = x + extra_length;
            // Walks the extra fields, each an id and a length of two bytes followed by its data. A
            // field running past the extra area ends the walk without an error.
            while (x + 4 <= extra_end) {
                const std::uint64_t id = read_le(x, 2);
                const std::uint64_t len = read_le(x + 2, 2);
                const std::uint64_t data = x + 4;
                if (data + len > extra_end) break;
                if (id == 1) {
                    std::uint64_t at = data;
                    const std::uint64_t field_end = data + len;
                    // Only fields holding the marker have a slot here. If uncompressed_size is
                    // ordinary and the other two are marked, the first 8 bytes belong to
                    // compressed_size and the next 8 to local_header_offset.
                    for (std::uint64_t* field : {&m.uncompressed_size, &m.compressed_size, &m.local_header_offset}) {
                        if (*field == 0xFFFFFFFF && at + 8 <= field_end) {
                            *field = read_le(at, 8);
                            at += 8;
                        }
                    }
                }
                x = data + len;
            }

            // 0xFFFF is the marker for a disk number moved to the ZIP64 field, so it is not taken
            // for a second disk.
            if (disk != 0 && disk != 0xFFFF) fail("multi-disk archives are not supported");
            if (m.flags & 1) fail("encrypted member " + m.name);
            if (m.method != 0 && m.method != 8) fail("unsupported compression method for " + m.name);
            if (m.uncompressed_size > limits_.largest_member) fail("member too large: " + m.name);
            if (m.compressed_size > size || m.local_header_offset > size)
                fail("member data extends past the end: " + m.name);
            // Adding 1 to the divisor allows a compressed size of 0, and the test for 0 keeps the
            // subtraction from wrapping. With ratio 1100 and 9 compressed bytes, 11000 bytes pass
            // (10999 / 10 = 1099) and 11001 are refused (11000 / 10 = 1100).
            if (m.method == 8 && m.uncompressed_size != 0 &&
                (m.uncompressed_size - 1) / (m.compressed_size + 1) >= limits_.ratio)
                fail("implausible compression ratio for " + m.name);
            if (m.method == 0 && m.compressed_size != m.uncompressed_size)
                fail("stored member with inconsistent sizes: " + m.name);
            // The remaining allowance is compared rather than total plus the new size, so the test
            // holds even when the limits are near the 64-bit maximum.
            if (m.uncompressed_size > limits_.total - std::min(total, limits_.total))
                fail("total uncompressed size exceeds the limit");
            total += m.uncompressed_size;
            if (index_.count(m.name)) fail("duplicate member name " + m.name);

            // The index is the position the member is about to take, so this must come before
            // push_back, which also moves the name away.
            index_.emplace(m.name, members_.size());
            members_.push_back(std::move(m));
            p += 46 + n + extra_length + comment_length;
        }
        check_members_apart();
    }

    // Members whose local headers and data share bytes would expand one
    // stream many times over, past every ratio bound: each member's header
    // and data must lie apart from every other's. A member whose local
    // header cannot be read is left to extract() to refuse.
    void zip_archive_reader::check_members_apart() const
    {
        // A half-open byte range: a member may begin exactly where the previous one ends.
        struct extent
        {
            std::uint64_t begin, end;
            std::size_t member;
        };
        const std::uint64_t size = bytes_.size();
        std::vector<extent> extents;
        extents.reserve(members_.size());
        for (std::size_t i = 0; i < members_.size(); ++i) {
            const zip_member& m = members_[i];
            const std::uint64_t offset = m.local_header_offset;
            if (offset > size || size - offset < 30 || read_le(offset, 4) != local_signature) continue;
            // The name and extra lengths come from the local header, because its extra field may
            // differ in length from the central one. extract finds the start of the data in the
            // same way.
            const std::uint64_t start = offset + 30 + read_le(offset + 26, 2) + read_le(offset + 28, 2);
            if (start > size || m.compressed_size > size - start) continue;
            extents.push_back({offset, start + m.compressed_size, i});
        }
        std::sort(extents.begin(), extents.end(),
                  [](const extent& a, const extent& b) { return a.begin != b.begin ? a.begin < b.begin : a.member < b.member; });
        // Comparing neighbours is enough once sorted by begin: if each range ends by the start of
        // the next, no two ranges further apart can meet.
        for (std::size_t i = 1; i < extents.size(); ++i)
            if (extents[i].begin < extents[i - 1].end)
                fail("the data of members " + members_[extents[i - 1].member].name + " and " +
                     members_[extents[i].member].name + " overlap");
    }

    // Needs read_central_directory to have run; before that there are no members and every index
    // is refused. Sizes and CRC-32 come from the central directory, and those in the local header
    // are not consulted.
    std::string zip_archive_reader::extract(std::size_t index) const
    {
        if (index >= members_.size()) fail("member index out of range");
        const zip_member& m = members_[index];
        const std::uint64_t size = bytes_.size();
        const std::uint64_t offset = m.local_header_offset;
        check_offset(offset);
        if (read_le(offset, 4) != local_signature) fail("bad local header signature for " + m.name);
        if (read_le(offset + 8, 2) != m.method) fail("local and central compression methods differ for " + m.name);
        const std::uint64_t n = read_le(offset + 26, 2);
        const std::uint64_t extra_length = read_le(offset + 28, 2);
        // The reads above reached offset + 30, so the subtraction cannot wrap.
        if (n > size - offset - 30 ||
            std::string_view(bytes_).substr(static_cast<std::size_t>(offset + 30), static_cast<std::size_t>(n)) != m.name)
            fail("local and central names differ for " + m.name);
        const std::uint64_t start = offset + 30 + n + extra_length;
        if (start > size || m.compressed_size > size - start) fail("member data extends past the end: " + m.name);

        const char* data = bytes_.data() + start;
        const auto compressed = static_cast<std::size_t>(m.compressed_size);
        std::string out;
        if (m.method == 0) {
            out.assign(data, compressed);
        } else {
            try {
                // The declared size is the output limit. A stream producing more raises
                // inflate_limit_error, which derives from deflate_error and so becomes a zip_error
                // below; one producing less is caught by the size test after it.
                inflate_raw(data, compressed, static_cast<std::size_t>(m.uncompressed_size), nullptr, out);
            } catch (const deflate_error& e) {
                fail("cannot inflate " + m.name + ": " + e.what());
            }
        }
        if (out.size() != m.uncompressed_size) fail("size mismatch for " + m.name);
        // Compared last, over the uncompressed bytes, so wrong content of the right length is
        // refused instead of returned.
        if (crc32_of(out) != m.crc32) fail("CRC-32 mismatch for " + m.name);
        return out;
    }

    std::size_t zip_archive_reader::index_of(std::string_view name) const
    {
        // The map's std::less<> lets find take the string_view without building a string. The
        // match is byte for byte, case included.
        const auto it = index_.find(name);
        if (it == index_.end()) fail("no member named " + std::string(name));
        return it->second;
    }
}
