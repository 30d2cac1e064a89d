/*
 * Recognises, reads and writes ZIP, TAR and gzipped TAR behind one integer kind and one list of
 * entries. sniff_archive_kind finds the kind from the leading bytes, read_archive passes the bytes
 * to the matching reader under size limits, and write_archive goes the other way. A gzipped TAR
 * takes two steps, with the whole TAR held in memory between them. No state is kept between calls.
 */
#include "engine/formats/archive/archive.h"

#include "engine/formats/archive/crc32.h"
#include "engine/formats/archive/deflate.h"
#include "engine/formats/archive/gzip.h"
#include "engine/formats/archive/tar.h"
#include "engine/formats/archive/zip_writer.h"

#include <algorithm>
#include <limits>
#include <new>

namespace morvantel
{
    namespace
    {
        // The TAR inside a TAR.GZ may exceed the entries' total by its
        // headers and padding.
        constexpr std::uint64_t tar_overhead = 1048576;

        // An entry whose name fails the name check is still listed, with safe false and its data
        // left empty, and is not extracted.
        std::vector<archive_entry> read_zip(std::string_view bytes, const dlib::zip_limits& limits)
        {
            dlib::zip_limits zip = limits;
            // Replaces the caller's ratio in a local copy; the other limits stay as given.
            zip.ratio = 1100;
            dlib::zip_archive_reader reader(bytes, zip);
            reader.read_central_directory();
            std::vector<archive_entry> entries;
            entries.reserve(reader.count());
            for (std::size_t i = 0; i < reader.count(); ++i) {
                archive_entry e;
                e.name = reader.members()[i].name;
                // A trailing slash marks a directory in a ZIP, which is why write_archive adds
                // one.
                e.is_directory = !e.name.empty() && e.name.back() == '/';
                e.safe = is_safe_entry_name(e.name);
                if (e.safe && !e.is_directory) e.data = reader.extract(i);
                // Fixed values: the mode and time of a ZIP member are not read.
                e.mode = 0644;
                e.mtime = 0;
                entries.push_back(std::move(e));
            }
            return entries;
        }

        void append_le32(std::string& out, std::uint32_t v)
        {
            for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        }
    }

    std::vector<archive_entry> read_archive(int kind, std::string_view bytes, const dlib::zip_limits& given,
                                            std::uint64_t budget)
    {
        // The members together, and each one, stay within the budget too.
        dlib::zip_limits limits = given;
        limits.total = std::min(limits.total, budget);
        limits.largest_member = std::min(limits.largest_member, budget);
        switch (kind) {
            case archive_tar: return tar_read(bytes, limits);
            case archive_tar_gz: {
                // Saturates, since a total near the 64-bit maximum would wrap to a tiny bound. It
                // starts from given.total because the budget is applied separately below, without
                // the allowance for headers.
                const std::uint64_t bound = given.total > std::numeric_limits<std::uint64_t>::max() - tar_overhead
                                                ? std::numeric_limits<std::uint64_t>::max()
                                                : given.total + tar_overhead;
                // Chooses the limit an error names. A total of 10 MiB gives a bound of 11 MiB, so
                // a budget of 5 MiB is named; on a tie it is the archive limit.
                const bool by_budget = budget < bound;
                const std::uint64_t limit =
                    std::min<std::uint64_t>(std::min(bound, budget), std::numeric_limits<std::size_t>::max());
                const std::string tar = gzip_decompress(bytes, static_cast<std::size_t>(limit),
                                                        by_budget ? "the size budget of this call"
                                                                  : "the size limit of archives");
                return tar_read(tar, limits);
            }
            case archive_zip:
                try {
                    return read_zip(bytes, limits);
                } catch (const archive_error&) {
                    // Passed on as it is, without the ZIP prefix added below.
                    throw;
                } catch (const std::bad_alloc&) {
                    throw;  // memory, not a damaged archive
                } catch (const std::exception& e) {
                    throw archive_error(std::string("ZIP: ") + e.what());
                }
            default: throw archive_error("not an archive");
        }
    }

    std::string write_archive(int kind, const std::vector<archive_entry>& entries)
    {
        switch (kind) {
            case archive_tar: return tar_write(entries);
            case archive_tar_gz: {
                const std::string tar = tar_write(entries);
                // The length is explicit because the header contains zero bytes, where a plain C
                // string would end.
                std::string out("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\xFF", 10);
                out += dlib::deflate_compress(tar, 6);
                // The gzip trailer describes the uncompressed TAR: its CRC-32, then its size
                // modulo 2^32, both lowest byte first.
                append_le32(out, dlib::crc32_of(tar));
                append_le32(out, static_cast<std::uint32_t>(tar.size() & 0xFFFFFFFFu));
                return out;
            }
            case archive_zip: {
                dlib::zip_archive_writer writer(6);
                for (const auto& e : entries) {
                    // Unsafe entries are left out of a ZIP without an error; the TAR kinds hand
                    // the whole list to tar_write.
                    if (!e.safe) continue;
                    if (e.is_directory) {
                        std::string name = e.name;
                        if (name.empty() || name.back() != '/') name += '/';
                        writer.add(name, "", false);
                    } else {
                        writer.add(e.name, e.data, true);
                    }
                }
                return writer.finish();
            }
            default: throw archive_error("not an archive");
        }
    }

    int sniff_archive_kind(std::string_view bytes)
    {
        // The second signature opens a ZIP without members, where the end record comes first.
        if (bytes.size() > 3 &&
            (bytes.substr(0, 4) == std::string_view("PK\x03\x04", 4) || bytes.substr(0, 4) == std::string_view("PK\x05\x06", 4)))
            return archive_zip;
        // Any deflate gzip stream counts as tar.gz here; its content is not looked at.
        if (bytes.size() >= 3 && bytes.substr(0, 3) == std::string_view("\x1F\x8B\x08", 3)) return archive_tar_gz;
        if (tar_header_checksum_ok(bytes, 0)) return archive_tar;
        return archive_none;
    }

    std::string archive_kind_name(int kind)
    {
        switch (kind) {
            case archive_zip: return "zip";
            case archive_tar: return "tar";
            case archive_tar_gz: return "tar.gz";
            default: return "none";
        }
    }

    std::string sanitize_entry_name(std::string_view text)
    {
        std::string out(text);
        for (char& c : out) {
            // Compared as unsigned, so UTF-8 bytes from 0x80 up are kept where a signed char would
            // be negative and be replaced. "a/b:c" becomes "a_b_c", with the length unchanged.
            const auto b = static_cast<unsigned char>(c);
            if (b < 0x20 || std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos) c = '_';
        }
        return out;
    }
}
