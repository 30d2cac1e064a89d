/*
 * Reads a ZIP archive that lies whole in memory and hands out a member's data piece by piece
 * through a sink. zip_open comes first: it finds the end record, follows it to the central
 * directory, fills archive.members and refuses members whose bytes overlap. zip_extract goes from
 * such an entry to its local header, copies or inflates the data, and compares size and CRC with
 * what the directory listed. The archive keeps only a pointer to the caller's bytes, which must
 * stay in place until the last extraction.
 */
#include "setup/zip_reader.h"

#include <algorithm>
#include <memory>
#include <zlib.h>

namespace morvantel::setup
{
    namespace
    {
        constexpr std::uint32_t end_signature = 0x06054B50;
        constexpr std::uint32_t zip64_locator_signature = 0x07064B50;
        constexpr std::uint32_t zip64_end_signature = 0x06064B50;
        constexpr std::uint32_t central_signature = 0x02014B50;
        constexpr std::uint32_t local_signature = 0x04034B50;
        constexpr std::uint64_t end_length = 22;
        constexpr std::uint64_t max_comment = 65535;
        constexpr std::uint64_t zip64_locator_length = 20;
        constexpr std::uint64_t zip64_end_length = 56;
        constexpr std::uint64_t central_length = 46;
        constexpr std::uint64_t local_length = 30;

        // ZIP numbers are little-endian and may start at any address, so they are put together
        // byte by byte: 50 4B 05 06 reads as 0x06054B50 on every machine. The caller checks the
        // bounds first.
        std::uint16_t u16(const unsigned char* p) { return std::uint16_t(p[0] | (p[1] << 8)); }
        // The upper half is widened before the shift, as 0x8000 or more shifted by 16 would not
        // fit an int.
        std::uint32_t u32(const unsigned char* p) { return std::uint32_t(u16(p)) | (std::uint32_t(u16(p + 2)) << 16); }
        std::uint64_t u64(const unsigned char* p) { return std::uint64_t(u32(p)) | (std::uint64_t(u32(p + 4)) << 32); }

        // Offsets are checked as "a + b <= size" without overflow.
        bool fits(std::uint64_t offset, std::uint64_t length, std::uint64_t size)
        {
            // With size 100, offset 90 and length 20 fail because only 10 bytes remain. The first
            // test keeps the subtraction from wrapping below zero.
            return offset <= size && length <= size - offset;
        }

        // Replaces the fields that the directory marked with 0xFFFFFFFF by the 64-bit values of
        // the extra block with tag 1. That block holds only the marked fields, in the order size,
        // stored size, offset, so reading one that was not marked would shift those after it.
        void read_zip64_extra(zip_entry& entry, const unsigned char* extra, std::uint64_t length,
                              bool size_wide, bool stored_wide, bool offset_wide)
        {
            std::uint64_t at = 0;
            while (at + 4 <= length)
            {
                std::uint16_t tag = u16(extra + at);
                std::uint64_t block = u16(extra + at + 2);
                std::uint64_t data = at + 4;
                // A block that claims more than the extra field holds is cut at the field's end; a
                // marked value without 8 bytes left stays 0xFFFFFFFF.
                std::uint64_t end = std::min(data + block, length);
                if (tag == 1)
                {
                    std::uint64_t p = data;
                    auto take = [&](bool wide, std::uint64_t& field) {
                        if (wide && p + 8 <= end) { field = u64(extra + p); p += 8; }
                    };
                    take(size_wide, entry.size);
                    take(stored_wide, entry.stored_size);
                    take(offset_wide, entry.local_header_offset);
                }
                // Even an empty block advances by its 4 header bytes, so the loop ends.
                at = data + block;
            }
        }

        // Members whose data share bytes would let a small archive announce far more than it holds.
        bool no_overlap(const zip_archive& archive, std::string& error)
        {
            std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;
            spans.reserve(archive.members.size());
            for (const auto& m : archive.members)
            {
                std::uint64_t at = m.local_header_offset;
                if (!fits(at, local_length, archive.size)) continue;   // refused when extracted
                // The name and extra lengths come from the local header, as they may differ from
                // the directory's. A header at 1000 with a name of 8 and no extra puts the data at
                // 1038.
                std::uint64_t data = at + local_length + u16(archive.bytes + at + 26) + u16(archive.bytes + at + 28);
                std::uint64_t end = fits(data, m.stored_size, archive.size) ? data + m.stored_size : archive.size;
                spans.emplace_back(at, end);
            }
            // Once sorted by start, neighbours are enough: a span that reaches into a later one
            // also reaches into the next. (0, 50) and (40, 90) are refused since 40 < 50; (0, 50)
            // and (50, 90) pass. Two entries with the same header offset are refused too.
            std::sort(spans.begin(), spans.end());
            for (std::size_t i = 1; i < spans.size(); ++i)
            {
                if (spans[i].first < spans[i - 1].second)
                {
                    error = "damaged central directory";
                    return false;
                }
            }
            return true;
        }

        // Frees zlib's state on whichever path zip_extract leaves. live is set only after a
        // successful init and cleared by end(), so inflateEnd runs at most once.
        struct inflater
        {
            z_stream stream{};
            bool live = false;
            ~inflater() { end(); }
            void end() { if (live) inflateEnd(&stream); live = false; }
        };
    }

    // The members count only after true: when a header is damaged, the list still holds those read
    // before it.
    bool zip_open(zip_archive& archive, const void* bytes, std::uint64_t size, std::string& error)
    {
        archive.bytes = static_cast<const unsigned char*>(bytes);
        archive.size = size;
        archive.members.clear();
        const unsigned char* b = archive.bytes;
        if (size < end_length) { error = "the archive is empty"; return false; }

        // A comment of up to 65535 bytes may follow the 22-byte end record, so the search goes
        // back no further than that. For 100000 bytes it stops at 34443, for 1000 bytes at 0.
        std::uint64_t lowest = size > end_length + max_comment ? size - end_length - max_comment : 0;
        std::uint64_t end_at = 0;
        bool found = false;
        // The search runs backwards, so the last signature wins. The decrement is part of the
        // test, which lets offset 0 be tried without wrapping: for 100 bytes the first offset
        // tried is 78, the last 0.
        for (std::uint64_t at = size - end_length + 1; at-- > lowest;)
        {
            if (u32(b + at) == end_signature) { end_at = at; found = true; break; }
        }
        if (!found) { error = "not a ZIP archive"; return false; }

        std::uint64_t count = u16(b + end_at + 10);
        std::uint64_t directory_size = u32(b + end_at + 12);
        std::uint64_t directory_offset = u32(b + end_at + 16);
        // The ZIP64 locator, when there is one, lies directly before the end record and gives the
        // offset of the larger record. If that record does not fit or lacks its signature, the
        // values of the plain end record stay.
        if (end_at >= zip64_locator_length && u32(b + end_at - zip64_locator_length) == zip64_locator_signature)
        {
            std::uint64_t record = u64(b + end_at - zip64_locator_length + 8);
            if (fits(record, zip64_end_length, size) && u32(b + record) == zip64_end_signature)
            {
                count = u64(b + record + 32);
                directory_size = u64(b + record + 40);
                directory_offset = u64(b + record + 48);
            }
        }
        if (!fits(directory_offset, directory_size, size))
        {
            error = "the central directory is outside the archive";
            return false;
        }
        // An archive without members opens successfully with an empty list.
        if (count == 0) return true;

        std::uint64_t at = directory_offset;
        for (std::uint64_t i = 0; i < count; ++i)
        {
            // Each header takes at least 46 bytes, so a count beyond what fits is damage, not a reason to loop.
            if (!fits(at, central_length, size) || u32(b + at) != central_signature)
            {
                error = "damaged central directory";
                return false;
            }
            const unsigned char* h = b + at;
            std::uint64_t name_length = u16(h + 28), extra_length = u16(h + 30), comment_length = u16(h + 32);
            if (!fits(at, central_length + name_length + extra_length + comment_length, size))
            {
                error = "damaged central directory";
                return false;
            }
            zip_entry entry;
            entry.method = u16(h + 10);
            entry.crc = u32(h + 16);
            // The file mode, when a Unix system made the member.
            if ((u16(h + 4) >> 8) == 3) entry.unix_mode = u32(h + 38) >> 16;
            entry.stored_size = u32(h + 20);
            entry.size = u32(h + 24);
            entry.local_header_offset = u32(h + 42);
            entry.name.assign(reinterpret_cast<const char*>(h + central_length), name_length);
            // The marks are compared before the call, on the 32-bit values just read; a smaller
            // value is final and needs no extra block.
            if (extra_length > 3)
                read_zip64_extra(entry, h + central_length + name_length, extra_length,
                                 entry.size == 0xFFFFFFFFu, entry.stored_size == 0xFFFFFFFFu,
                                 entry.local_header_offset == 0xFFFFFFFFu);
            std::replace(entry.name.begin(), entry.name.end(), '\\', '/');
            archive.members.push_back(std::move(entry));
            at += central_length + name_length + extra_length + comment_length;
        }
        return no_overlap(archive, error);
    }

    // Adds up the sizes the directory lists; whether the data really yields them shows only in
    // zip_extract.
    std::uint64_t zip_total_size(const zip_archive& archive)
    {
        std::uint64_t total = 0;
        for (const auto& m : archive.members) total += m.size;
        return total;
    }

    // The sink receives pieces before the size and CRC are fully checked, so after false the
    // caller must discard what it took. An empty member succeeds without a call of the sink.
    bool zip_extract(const zip_archive& archive, const zip_entry& member, const zip_sink& sink, std::string& error)
    {
        const unsigned char* b = archive.bytes;
        std::uint64_t at = member.local_header_offset;
        if (!fits(at, local_length, archive.size) || u32(b + at) != local_signature)
        {
            error = member.name + ": damaged local header";
            return false;
        }
        std::uint64_t data = at + local_length + u16(b + at + 26) + u16(b + at + 28);
        if (!fits(data, member.stored_size, archive.size))
        {
            error = member.name + ": truncated";
            return false;
        }
        uLong crc = crc32(0L, Z_NULL, 0);

        if (member.method == 0)
        {
            // A listed size beyond the stored bytes would read past the archive.
            if (member.size != member.stored_size)
            {
                error = member.name + ": wrong size";
                return false;
            }
            std::uint64_t left = member.size;
            const unsigned char* p = b + data;
            while (left > 0)
            {
                // The data goes out in pieces because zlib's lengths are uInt, while a member's
                // size has 64 bits.
                std::size_t piece = std::size_t(std::min<std::uint64_t>(left, zip_chunk_size));
                crc = crc32(crc, p, uInt(piece));
                if (!sink(p, piece))
                {
                    error = member.name + ": cannot be written";
                    return false;
                }
                p += piece;
                left -= piece;
            }
        }
        else if (member.method == 8)
        {
            inflater z;
            // Negative window bits mean raw deflate, as ZIP stores it, without zlib's own header
            // and checksum.
            if (inflateInit2(&z.stream, -15) != Z_OK)
            {
                error = "inflate";
                return false;
            }
            z.live = true;
            std::unique_ptr<unsigned char[]> out(new unsigned char[zip_chunk_size]);
            const unsigned char* next = b + data;
            std::uint64_t handed = 0, produced = 0;
            for (;;)
            {
                // New input is given only when zlib has used up the last piece; handed counts what
                // it was given and never passes stored_size.
                if (z.stream.avail_in == 0 && handed < member.stored_size)
                {
                    std::uint64_t piece = std::min(member.stored_size - handed, zip_input_piece);
                    z.stream.next_in = const_cast<Bytef*>(next + handed);
                    z.stream.avail_in = uInt(piece);
                    handed += piece;
                }
                z.stream.next_out = out.get();
                z.stream.avail_out = uInt(zip_chunk_size);
                int result = inflate(&z.stream, Z_NO_FLUSH);
                // No progress for want of input is the end of the data, not damage.
                if (result == Z_BUF_ERROR && z.stream.avail_in == 0) result = Z_OK;
                if (result != Z_OK && result != Z_STREAM_END)
                {
                    error = member.name + ": damaged data";
                    return false;
                }
                std::size_t got = zip_chunk_size - z.stream.avail_out;
                // produced never exceeds the listed size, so the difference cannot wrap. With 10
                // listed and 8 produced, a piece of 3 is refused because only 2 remain.
                if (got > member.size - produced)
                {
                    // More than listed is refused before the sink sees it.
                    error = member.name + ": wrong size";
                    return false;
                }
                if (got > 0)
                {
                    crc = crc32(crc, out.get(), uInt(got));
                    produced += got;
                    if (!sink(out.get(), got))
                    {
                        error = member.name + ": cannot be written";
                        return false;
                    }
                }
                if (result == Z_STREAM_END)
                {
                    z.end();
                    if (produced != member.size)
                    {
                        error = member.name + ": wrong size";
                        return false;
                    }
                    break;
                }
                // Nothing came out, all input is used and no end mark was seen, so another round
                // could not help. A round that did produce bytes is repeated first, as zlib may
                // still hold output that did not fit the buffer.
                if (got == 0 && z.stream.avail_in == 0 && handed >= member.stored_size)
                {
                    error = member.name + ": truncated data";
                    return false;
                }
            }
        }
        else
        {
            error = member.name + ": unsupported compression";
            return false;
        }
        // The CRC covers the uncompressed bytes handed to the sink, so both methods share this
        // last check.
        if (crc != member.crc)
        {
            error = member.name + ": the CRC does not match";
            return false;
        }
        return true;
    }
}
