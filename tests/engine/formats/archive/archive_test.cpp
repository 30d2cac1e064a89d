/*
 * Exercises the gzip reader and the archive layer that reads, writes and recognizes ZIP, TAR and
 * TAR.GZ under one integer kind. Input comes from three sides: zlib itself, ZIP records built by
 * hand, and the archive writer, whose output is read back and compared with the entries that went
 * in. Refusals are turned into text by one helper and compared word for word, so rewording an
 * error message breaks these tests. The size checks pair a limit that just fits or just fails with
 * inputs of known length, which ties the numbers here to the sizes of the sample data.
 */
#include "engine/formats/archive/archive.h"

#include "engine/formats/archive/gzip.h"
#include "engine/formats/archive/tar.h"
#include "engine/formats/archive/zip_writer.h"
#include "tests/engine/formats/archive/archive_test_support.h"
#include "tests/engine/formats/archive/zip_builder.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace archive_test;
using morvantel::archive_entry;

namespace
{
    // Stands for no limit, so that a refusal in a test using it must have another cause than size.
    constexpr std::size_t unlimited = std::numeric_limits<std::size_t>::max();

    // A gzip member written by zlib.
    std::string gzip_of(const std::string& data, int level = 6)
    {
        // 31 is 15 + 16: the 32 KiB window, plus zlib's switch for a gzip header and trailer
        // instead of its own wrapper.
        return zlib_reference_compress(data, level, 31);
    }

    // Turns the outcome of f into a string to compare. A call that refuses nothing gives "(no
    // error)" and so fails the comparison; an exception of another type passes through and fails
    // the test.
    std::string error_of(const std::function<void()>& f)
    {
        try {
            f();
        } catch (const morvantel::archive_error& e) {
            return e.what();
        }
        return "(no error)";
    }

    std::vector<archive_entry> sample_entries()
    {
        // "../outside" is the one entry marked unsafe, so a written archive holds four of the
        // five. The data adds up to 30000 + 5000 = 35000 bytes, which the limit tests below rely
        // on.
        return {
            {"docs", "", true, true, 0755, 0},
            {"docs/report.txt", words(30000, 1), false, true, 0644, 1700000000},
            {"data.bin", random_bytes(5000, 2), false, true, 0600, 1600000000},
            {"../outside", "", false, false, 0644, 0},
            {"empty.txt", "", false, true, 0644, 0},
        };
    }
}

TEST(gzip, reads_one_or_more_members)
{
    const std::string a = words(40000, 3), b = mixed(20000, 4);
    EXPECT_TRUE(same_bytes(morvantel::gzip_decompress(gzip_of(a), unlimited), a));
    EXPECT_TRUE(same_bytes(morvantel::gzip_decompress(gzip_of(a) + gzip_of(b, 1), unlimited), a + b));
    // Bytes after a complete member that do not start another one end the reading without an
    // error.
    EXPECT_TRUE(same_bytes(morvantel::gzip_decompress(gzip_of(a) + "not another member, ignored", unlimited), a));
    // Empty input counts as zero members, not as a damaged stream.
    EXPECT_EQ(morvantel::gzip_decompress("", unlimited), "");
}

TEST(gzip, an_empty_member_is_a_member)
{
    // gzip of an empty file: 20 bytes, no output; what follows it is judged
    // as after any member.
    const std::string empty = gzip_of("");
    // 10 bytes of header, 2 of DEFLATE for an empty block, 8 of trailer.
    ASSERT_EQ(empty.size(), 20u);
    EXPECT_EQ(morvantel::gzip_decompress(empty, unlimited), "");
    EXPECT_EQ(morvantel::gzip_decompress(empty + "trailing", unlimited), "");
    EXPECT_EQ(morvantel::gzip_decompress(empty + gzip_of("x"), unlimited), "x");
}

TEST(gzip, skips_optional_header_fields)
{
    // FEXTRA, FNAME, FCOMMENT and FHCRC before the DEFLATE data.
    const std::string data = words(3000, 5);
    const std::string plain = gzip_of(data);
    // zlib's header here is the bare 10 bytes, so the optional fields can be inserted between it
    // and the DEFLATE data.
    std::string h = plain.substr(0, 10);
    h[3] = static_cast<char>(0x04 | 0x08 | 0x10 | 0x02);
    // The fields must stand in this order. The lengths 5, 9 and 10 keep the NUL bytes inside the
    // strings, and the split literal stops "abc" from being read as more hex digits of \x00. "HC"
    // fills the two bytes of the header checksum.
    h += std::string("\x03\x00" "abc", 5) + std::string("name.tar\0", 9) + std::string("a comment\0", 10) + "HC";
    EXPECT_TRUE(same_bytes(morvantel::gzip_decompress(h + plain.substr(10), unlimited), data));
}

TEST(gzip, refuses_each_damaged_stream)
{
    const std::string good = gzip_of(words(5000, 6));
    std::string bad_crc = good;
    // The trailer is a 4-byte CRC and a 4-byte length, so the eighth byte from the end is the
    // first of the CRC.
    bad_crc[bad_crc.size() - 8] = static_cast<char>(bad_crc[bad_crc.size() - 8] ^ 0x01);
    // The flag 0x08 announces a file name, but no NUL follows to end it.
    std::string unterminated_name = good.substr(0, 10) + std::string(20, 'n');
    unterminated_name[3] = 0x08;
    std::string many;
    // Empty members add no output, so only their number can cause the refusal.
    for (int i = 0; i < 4097; ++i) many += gzip_of("");
    struct row
    {
        std::string bytes;
        std::size_t limit;
        std::string message;
    };
    // Cutting 3 bytes damages just the trailer, while 12 bytes leave the header and the start of
    // the data. The limit 4999 is one below the 5000 bytes of output. A first data byte of 0xFF
    // sets both block type bits, and type 3 is reserved in DEFLATE.
    const std::vector<row> rows = {
        {bad_crc, unlimited, "gzip: the checksum does not match"},
        {good.substr(0, good.size() - 3), unlimited, "gzip: the stream is cut short"},
        {good.substr(0, 12), unlimited, "gzip: the stream is cut short"},
        {std::string(30, 'x'), unlimited, "gzip: not a gzip stream"},
        {unterminated_name, unlimited, "gzip: damaged header"},
        {good, 4999, "gzip: inflate_raw(): output exceeds the size limit"},
        {good.substr(0, 10) + std::string("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 10), unlimited,
         "gzip: inflate_raw(): invalid block type"},
        {many, unlimited, "gzip: too many members"},
    };
    for (const auto& r : rows) EXPECT_EQ(error_of([&] { morvantel::gzip_decompress(r.bytes, r.limit); }), r.message);
    // The limit spans all members together.
    const std::string two = gzip_of("abc") + gzip_of("def");
    // 3 + 3 bytes fit a limit of 6 exactly; with 5 the first member still fits and the second does
    // not.
    EXPECT_EQ(morvantel::gzip_decompress(two, 6), "abcdef");
    EXPECT_EQ(error_of([&] { morvantel::gzip_decompress(two, 5); }), "gzip: inflate_raw(): output exceeds the size limit");
}

TEST(archive, sniffs_kinds_and_names_them)
{
    struct row
    {
        std::string bytes;
        int kind;
    };
    // The first row is an empty ZIP, just its 22-byte end record. ZIP needs its whole 4-byte
    // signature, gzip is recognized from three bytes, and a block of zeros is not taken for a TAR.
    const std::vector<row> rows = {
        {std::string("PK\x05\x06", 4) + std::string(18, '\0'), 1},
        {std::string("PK\x03\x04", 4) + "rest", 1},
        {"PK", 0},
        {std::string("PK\x03", 3), 0},
        {"\x1F\x8B\x08", 3},
        {"", 0},
        {morvantel::tar_write({{"a", "1", false, true, 0644, 0}}), 2},
        {std::string(512, '\0'), 0},
    };
    for (const auto& r : rows) EXPECT_EQ(morvantel::sniff_archive_kind(r.bytes), r.kind) << r.bytes.size();
    EXPECT_EQ(morvantel::archive_kind_name(1), "zip");
    EXPECT_EQ(morvantel::archive_kind_name(2), "tar");
    EXPECT_EQ(morvantel::archive_kind_name(3), "tar.gz");
    EXPECT_EQ(morvantel::archive_kind_name(0), "none");
    EXPECT_EQ(morvantel::archive_kind_name(7), "none");
}

TEST(archive, every_kind_writes_and_reads_back_the_safe_entries)
{
    const auto entries = sample_entries();
    for (int kind : {1, 2, 3}) {
        SCOPED_TRACE(morvantel::archive_kind_name(kind));
        const std::string bytes = morvantel::write_archive(kind, entries);
        EXPECT_EQ(morvantel::sniff_archive_kind(bytes), kind);
        const auto back = morvantel::read_archive(kind, bytes, {});
        // The unsafe "../outside" is left out on writing, so the indexes of back and entries part
        // after the third.
        ASSERT_EQ(back.size(), 4u);
        // Directories come back with a trailing slash, although the entry was given as "docs".
        EXPECT_EQ(back[0].name, "docs/");
        EXPECT_TRUE(back[0].is_directory);
        EXPECT_TRUE(same_bytes(back[1].data, entries[1].data));
        EXPECT_TRUE(same_bytes(back[2].data, entries[2].data));
        EXPECT_EQ(back[3].name, "empty.txt");
        for (const auto& e : back) EXPECT_TRUE(e.safe);
        // Through ZIP the mode reads as 0644 and the time as 0 whatever the entry held; the TAR
        // kinds keep both.
        if (kind == 1) {
            EXPECT_EQ(back[1].mode, 0644);
            EXPECT_EQ(back[1].mtime, 0);
        } else {
            EXPECT_EQ(back[2].mode, 0600);
            EXPECT_EQ(back[1].mtime, 1700000000);
        }
    }
    const std::string gz = morvantel::write_archive(3, entries);
    // The four time bytes are zero and the system byte is 0xFF (unknown), so the header does not
    // depend on when or where it is written.
    EXPECT_EQ(gz.substr(0, 10), std::string("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\xFF", 10));
    EXPECT_EQ(error_of([&] { morvantel::write_archive(0, entries); }), "not an archive");
    EXPECT_EQ(error_of([&] { morvantel::read_archive(4, gz, {}); }), "not an archive");
}

TEST(archive, zip_members_with_unsafe_names_carry_no_data)
{
    // Built by hand because write_archive drops unsafe names and could not produce this input.
    raw_archive a;
    a.members = {stored("../evil.txt", "payload"), stored("ok.txt", "fine"), stored("folder/", "")};
    const auto entries = morvantel::read_archive(1, build(a), {});
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_FALSE(entries[0].safe);
    EXPECT_TRUE(entries[0].data.empty());
    EXPECT_TRUE(entries[2].is_directory);
    // Reading lists the unsafe member with its flag and no data; writing the same list again drops
    // it, so three entries become two.
    const auto rewritten = morvantel::read_archive(1, morvantel::write_archive(1, entries), {});
    ASSERT_EQ(rewritten.size(), 2u);
    EXPECT_EQ(rewritten[0].name, "ok.txt");
    EXPECT_EQ(rewritten[1].name, "folder/");
}

TEST(archive, wraps_zip_errors_and_applies_the_limits)
{
    raw_archive encrypted;
    encrypted.members = {stored("secret.txt", "x")};
    // Bit 0 of the flags marks a ZIP member as encrypted.
    encrypted.members[0].flags = 1;
    EXPECT_EQ(error_of([&] { morvantel::read_archive(1, build(encrypted), {}); }),
              "ZIP: zip archive: encrypted member secret.txt");

    // The ratio is always 1,100, whatever the caller's record says.
    raw_archive bomb;
    raw_member m;
    m.name = "bomb";
    m.method = 8;
    m.data = "\x03";
    // One compressed byte claims to expand to 2201, far above 1,100 to 1.
    m.uncompressed_size = 2201;
    bomb.members = {m};
    dlib::zip_limits lax;
    lax.ratio = 1u << 30;
    EXPECT_EQ(error_of([&] { morvantel::read_archive(1, build(bomb), lax); }),
              "ZIP: zip archive: implausible compression ratio for bomb");

    // Members adding up past the total.
    const auto entries = sample_entries();
    dlib::zip_limits tight;
    // The largest file is exactly 30000 bytes and passes alone; the next 5000 bring the sum over
    // the limit.
    tight.total = 30000;
    EXPECT_EQ(error_of([&] { morvantel::read_archive(1, morvantel::write_archive(1, entries), tight); }),
              "ZIP: zip archive: total uncompressed size exceeds the limit");
    EXPECT_EQ(error_of([&] { morvantel::read_archive(2, morvantel::write_archive(2, entries), tight); }),
              "TAR: the archive exceeds the size limits");
    // Same message as for the plain TAR: the expanded bytes stay within the extra 1 MiB that the
    // gzip layer allows, so the refusal comes from the TAR layer.
    EXPECT_EQ(error_of([&] { morvantel::read_archive(3, morvantel::write_archive(3, entries), tight); }),
              "TAR: the archive exceeds the size limits");
    // A TAR.GZ whose TAR exceeds the total by more than 1 MiB stops at the gzip layer.
    tight.total = 100;
    const std::string big = morvantel::write_archive(3, {{"z", std::string(3u << 20, 'z'), false, true, 0644, 0}});
    EXPECT_EQ(error_of([&] { morvantel::read_archive(3, big, tight); }),
              "gzip: the archive expands beyond the size limit of archives (1048676 bytes)");
}

// What an archive expands to is bounded by the call's budget as well: a
// small TAR.GZ of a long run stops at the budget, not at the 2 GiB limit,
// and the refusal names the budget.
TEST(archive, the_size_budget_bounds_what_an_archive_expands_to)
{
    const std::string run = morvantel::write_archive(3, {{"z", std::string(8u << 20, '\0'), false, true, 0644, 0}});
    // Shows that the input itself is far below the budget, so only its expansion can exceed it.
    ASSERT_LT(run.size(), 20000u);
    const std::uint64_t budget = 1u << 20;
    // The budget applies at the gzip layer as it stands, 1 << 20 = 1048576, without the extra 1
    // MiB added to the total limit.
    EXPECT_EQ(error_of([&] { morvantel::read_archive(3, run, {}, budget); }),
              "gzip: the archive expands beyond the size budget of this call (1048576 bytes)");
    // 9 MiB leaves room for the TAR blocks around the 8 MiB of data.
    EXPECT_EQ(morvantel::read_archive(3, run, {}, 9u << 20).size(), 1u);

    const auto entries = sample_entries();
    EXPECT_EQ(error_of([&] { morvantel::read_archive(1, morvantel::write_archive(1, entries), {}, 30000); }),
              "ZIP: zip archive: total uncompressed size exceeds the limit");
    EXPECT_EQ(error_of([&] { morvantel::read_archive(2, morvantel::write_archive(2, entries), {}, 30000); }),
              "TAR: the archive exceeds the size limits");
    EXPECT_EQ(morvantel::read_archive(1, morvantel::write_archive(1, entries), {}, 1u << 20).size(), 4u);
}

TEST(archive, tar_gz_of_two_gzip_members_reads_as_one_tar)
{
    // Each entry takes a 512-byte header and one 512-byte block of padded data, so the second
    // begins at offset 1024.
    const std::string tar = morvantel::tar_write({{"a.txt", "first", false, true, 0644, 0},
                                                  {"b.txt", "second", false, true, 0644, 0}});
    // Cut the TAR between the two entries, each half its own gzip member.
    const std::string both = gzip_of(tar.substr(0, 1024)) + gzip_of(tar.substr(1024));
    const auto entries = morvantel::read_archive(3, both, {});
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].data, "second");
}

TEST(archive, sanitizes_entry_names)
{
    EXPECT_EQ(morvantel::sanitize_entry_name("a/b\tc"), "a_b_c");
    // Nine characters give nine underscores: each is replaced by itself, and runs are not merged.
    EXPECT_EQ(morvantel::sanitize_entry_name("<>:\"/\\|?*"), "_________");
    // Only the colon changes; brackets and # stay.
    EXPECT_EQ(morvantel::sanitize_entry_name("[[PERSON:AB12x#Q]]"), "[[PERSON_AB12x#Q]]");
    // Bytes of UTF-8 sequences pass unchanged.
    EXPECT_EQ(morvantel::sanitize_entry_name("r\xC3\xA9sum\xC3\xA9"), "r\xC3\xA9sum\xC3\xA9");
}
