/*
 * Checks the tar reader, the tar writer and their helpers against archives assembled in memory as
 * strings. A test joins header blocks, padded data and extended headers in the order a reader
 * meets them, passes the bytes to read, and looks at the entries returned or, through error_of, at
 * the message thrown. Extended headers must stand before the entry they describe. Header blocks
 * carry a checksum, so a test that edits one by hand has to recompute the sum, unless the damage
 * is the point of the test.
 */
#include "engine/formats/archive/tar.h"

#include "tests/engine/formats/archive/archive_test_support.h"

#include <gtest/gtest.h>

#include <functional>

using namespace archive_test;
using morvantel::archive_entry;

namespace
{
    // A header block with its checksum, written as 6 digits, NUL, space.
    std::string header(const std::string& name, std::size_t size, char type, const std::string& prefix = "")
    {
        // Mode 0640 and time 1700000000 are fixed here, and the attribute test expects exactly
        // these two values back.
        std::string b = morvantel::tar_header(name, size, type, 0640, 1700000000);
        if (!prefix.empty()) {
            // The prefix field starts at byte 345. Writing to it makes the checksum from
            // tar_header stale, so the sum is taken again over all 512 bytes, with the checksum
            // field itself (148 to 155) counted as eight spaces.
            b.replace(345, prefix.size(), prefix);
            std::uint64_t sum = 0;
            for (std::size_t i = 0; i < 512; ++i) sum += (i >= 148 && i < 156) ? 0x20 : static_cast<unsigned char>(b[i]);
            // Width 7 gives six digits and a NUL at 154; the space at 155 completes the eight-byte
            // field.
            morvantel::tar_octal_field(b, 148, 7, sum);
            b[155] = ' ';
        }
        return b;
    }

    // Fills data up to a whole number of 512-byte blocks. The outer modulo matters when the size
    // is already a multiple: 5 bytes get 507 zeros, while 0 or 512 bytes get none instead of a
    // full extra block.
    std::string padded(const std::string& data)
    {
        return data + std::string((512 - data.size() % 512) % 512, '\0');
    }

    // The size field is taken from the data, so header and content agree. Tests that need them to
    // disagree call header and padded separately.
    std::string member(const std::string& name, const std::string& data, char type = '0')
    {
        return header(name, data.size(), type) + padded(data);
    }

    std::string pax(const std::string& records) { return member("PaxHeaders/x", records, 'x'); }

    // Makes one pax record, "length key=value\n", where the length counts its own digits as well.
    std::string record(const std::string& key, const std::string& value)
    {
        const std::string body = " " + key + "=" + value + "\n";
        // Starts with room for one digit and grows until the number fits itself. For path=abc the
        // body has 10 bytes: 11 fails because 2 + 10 is 12, and 12 then holds, giving "12
        // path=abc\n".
        std::size_t length = body.size() + 1;
        while (std::to_string(length).size() + body.size() != length) ++length;
        return std::to_string(length) + body;
    }

    const std::string end_of_archive(1024, '\0');

    std::vector<archive_entry> read(const std::string& bytes, dlib::zip_limits limits = {})
    {
        return morvantel::tar_read(bytes, limits);
    }

    // Turns the outcome into a string, so a missing exception shows up as a readable mismatch.
    // Only archive_error is caught; an exception of another type leaves the helper and fails the
    // test.
    std::string error_of(const std::function<void()>& f)
    {
        try {
            f();
        } catch (const morvantel::archive_error& e) {
            return e.what();
        }
        return "(no error)";
    }
}

TEST(tar, reads_files_directories_and_their_attributes)
{
    // Type '5' is a directory. The NUL type of old archives and the contiguous type '7' must both
    // come out as ordinary files with their data.
    const std::string bytes = member("docs/", "", '5') + member("docs/a.txt", "alpha") + member("b", "beta", '\0') +
                              member("c", "contig", '7') + end_of_archive;
    const auto e = read(bytes);
    ASSERT_EQ(e.size(), 4u);
    EXPECT_TRUE(e[0].is_directory);
    EXPECT_TRUE(e[0].safe);
    EXPECT_EQ(e[1].name, "docs/a.txt");
    EXPECT_EQ(e[1].data, "alpha");
    EXPECT_EQ(e[1].mode, 0640);
    EXPECT_EQ(e[1].mtime, 1700000000);
    EXPECT_EQ(e[2].data, "beta");
    EXPECT_EQ(e[3].data, "contig");
}

TEST(tar, one_zero_block_ends_the_archive)
{
    EXPECT_EQ(read(member("a", "1") + std::string(512, '\0') + "garbage that follows").size(), 1u);
    EXPECT_TRUE(read("").empty());
    // Fewer than 512 bytes cannot hold a header, so the rest is taken as the end of the archive
    // and not as an error.
    EXPECT_TRUE(read(std::string(511, 'x')).empty());
    // A last entry without its padding or end blocks still reads.
    EXPECT_EQ(read(header("a", 3, '0') + "abc").at(0).data, "abc");
}

TEST(tar, accepts_both_checksum_layouts)
{
    std::string posix = member("a", "1");
    std::string seven = posix;
    // Rewrite the checksum as 7 digits and a NUL.
    const std::string six = seven.substr(148, 6);
    // Only the layout changes, not the number: the checksum field counts as spaces in the sum, so
    // rewriting it leaves the sum of the block as it was.
    seven.replace(148, 8, std::string("0") + six + std::string(1, '\0'));
    EXPECT_TRUE(morvantel::tar_header_checksum_ok(posix, 0));
    EXPECT_TRUE(morvantel::tar_header_checksum_ok(seven, 0));
    std::string blank = posix;
    blank.replace(148, 8, "        ");
    EXPECT_FALSE(morvantel::tar_header_checksum_ok(blank, 0));
    EXPECT_FALSE(morvantel::tar_header_checksum_ok(posix.substr(0, 511), 0));
    std::string damaged = member("a", "1") + member("b", "2");
    // Member a takes two blocks, so the header of b starts at 1024, the offset the message must
    // name. Byte 3 lies in the name field, which changes the sum without touching the stored
    // checksum.
    damaged[512 + 512 + 3] = 'X';
    EXPECT_EQ(error_of([&] { read(damaged); }), "TAR: damaged header at offset 1024");
}

TEST(tar, flags_links_and_unsafe_names)
{
    // The first three are refused for their type (symbolic link, hard link, FIFO) although their
    // names are harmless; the next four are plain files refused for their names. The reader still
    // has to step over the data blocks of the refused files, or the entries after them would not
    // be found.
    const std::string bytes = member("link", "", '2') + member("hard", "", '1') + member("fifo", "", '6') +
                              member("../escape", "x") + member("/etc/passwd", "x") + member("a\\b", "x") +
                              member("c:d", "x") + member("./ok/./name", "fine") + member("dir-link/", "", '2') +
                              end_of_archive;
    const auto e = read(bytes);
    ASSERT_EQ(e.size(), 9u);
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_FALSE(e[i].safe) << e[i].name;
        EXPECT_TRUE(e[i].data.empty());
    }
    EXPECT_TRUE(e[7].safe);
    EXPECT_EQ(e[7].data, "fine");
    EXPECT_TRUE(e[8].safe) << "a name ending in / is a directory";
}

TEST(tar, applies_long_names_pax_records_and_prefixes)
{
    const std::string long_path = std::string(120, 'p') + "/file.txt";
    const std::string gnu_name = std::string(150, 'g');
    // Nine headers make five entries, because the two pax and two GNU name headers only describe
    // what follows them. In the third group both kinds precede x, and the pax path is expected to
    // win although the GNU name was also given.
    const std::string bytes =
        pax(record("path", long_path) + record("mtime", "1.5")) + member("short", "one") +  // pax path
        member("././@LongLink", gnu_name + std::string(1, '\0'), 'L') + member("cut", "two") +  // GNU name
        member("././@LongLink", "overridden", 'L') + pax(record("path", "pax/wins")) + member("x", "three") +
        header("name.txt", 4, '0', "pre/fix") + padded("four") + member("after", "five") + end_of_archive;
    const auto e = read(bytes);
    ASSERT_EQ(e.size(), 5u);
    EXPECT_EQ(e[0].name, long_path);
    EXPECT_EQ(e[1].name, gnu_name);
    EXPECT_EQ(e[2].name, "pax/wins");
    EXPECT_EQ(e[3].name, "pre/fix/name.txt");
    EXPECT_EQ(e[4].name, "after") << "pending names are cleared by an entry";
}

TEST(tar, a_pax_size_belongs_to_the_entry_not_to_a_long_name_header)
{
    // x (size 5) -> L -> file: the L header keeps its own size, the file
    // takes the pax size over its size field (written as 0 here).
    const std::string long_name = std::string(130, 'n');
    // If the L header took the pax size, the long name would be cut to 5 characters. If the file
    // ignored it, its size of 0 would make the reader take the block with "hello" for the next
    // header.
    const std::string bytes = pax(record("size", "5")) + member("././@LongLink", long_name + std::string(1, '\0'), 'L') +
                              header("n", 0, '0') + padded("hello") + member("next", "ok") + end_of_archive;
    const auto e = read(bytes);
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].name, long_name);
    EXPECT_EQ(e[0].data, "hello");
    EXPECT_EQ(e[1].name, "next");
    EXPECT_EQ(e[1].data, "ok");
}

TEST(tar, reads_base_256_numbers)
{
    // The size starts as 0 and is overwritten below, so the data is found only if the binary form
    // is understood.
    std::string h = header("big", 0, '0');
    // Size 3 as base-256 over the 12 bytes of the field, mtime likewise.
    const std::string size_field = std::string("\x80", 1) + std::string(10, '\0') + "\x03";
    h.replace(124, 12, size_field);
    // The leading 0x80 marks a binary number, and the last three bytes 01 00 00 give 65536, which
    // is 1 << 16. The explicit lengths are needed because a plain literal would end at its first
    // NUL.
    const std::string mtime_field = std::string("\x80", 1) + std::string(8, '\0') + std::string("\x01\x00\x00", 3);
    h.replace(136, 12, mtime_field);
    // The header was edited after its checksum was written, so the sum has to be redone or the
    // block would be reported as damaged.
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < 512; ++i) sum += (i >= 148 && i < 156) ? 0x20 : static_cast<unsigned char>(h[i]);
    morvantel::tar_octal_field(h, 148, 7, sum);
    h[155] = ' ';
    const auto e = read(h + padded("abc") + end_of_archive);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].data, "abc");
    EXPECT_EQ(e[0].mtime, 1LL << 16);
}

TEST(tar, refuses_hostile_archives)
{
    // Each of these three changes one limit and leaves the others at their defaults, so the row
    // that uses it can fail for one reason only.
    dlib::zip_limits two;
    two.member_count = 2;
    dlib::zip_limits small;
    small.largest_member = 4;
    dlib::zip_limits total;
    total.total = 6;
    struct row
    {
        std::string bytes;
        dlib::zip_limits limits;
        std::string message;
    };
    // In the first row the header promises 600 bytes and one block of 512 follows. In the last,
    // both entries have 4 bytes and pass alone, but the running total of 8 exceeds 6.
    const std::vector<row> rows = {
        {header("a", 600, '0') + padded("short"), {}, "TAR: an entry goes past the end of the archive"},
        {member("././@LongLink", std::string(70000, 'L'), 'L'), {}, "TAR: a header of names is too long"},
        {member("PaxHeaders/big", std::string(65537, ' '), 'x'), {}, "TAR: a header of names is too long"},
        {pax(record("size", "99999999999")) + member("a", "1"), {}, "TAR: an entry goes past the end of the archive"},
        {member("a", "1") + member("b", "2") + member("c", "3"), two, "TAR: too many entries"},
        {member("a", "12345"), small, "TAR: the archive exceeds the size limits"},
        {member("a", "1234") + member("b", "1234"), total, "TAR: the archive exceeds the size limits"},
    };
    for (const auto& r : rows) EXPECT_EQ(error_of([&] { read(r.bytes, r.limits); }), r.message);
    // Unsafe entries carry no data, so they do not count against the sizes.
    EXPECT_EQ(read(member("../a", "12345") + end_of_archive, small).size(), 1u);
}

TEST(tar, pax_records_stop_at_the_first_malformed_one)
{
    struct row
    {
        std::string data;
        std::string path;
        bool has_size;
    };
    const std::vector<row> rows = {
        {record("path", "a") + record("size", "7"), "a", true},
        {"12 path=abc\n", "abc", false},
        {"11 path=abc\n", "", false},          // length too short: last byte not a line feed
        {"13 path=abc\n", "", false},          // longer than what remains
        {"x2 path=a\n", "", false},            // not digits
        {"nospace", "", false},
        {"3 \n", "", false},                   // length not above digits + 1... 3 > 2, empty body
        {"11 novalue\n" + record("path", "b"), "b", false},  // a record without "=" is skipped
        {record("path", "a") + "99 garbage", "a", false},
    };
    for (const auto& r : rows) {
        // The outputs start out empty for every row, so an empty path in the result means that no
        // record was accepted before parsing stopped.
        std::string path;
        std::uint64_t size = 0;
        bool has_size = false;
        morvantel::parse_pax_records(r.data, path, size, has_size);
        EXPECT_EQ(path, r.path) << r.data;
        EXPECT_EQ(has_size, r.has_size) << r.data;
    }
}

TEST(tar, writes_ustar_with_pax_names_and_reads_back)
{
    // The fields are name, data, directory flag, safe flag, mode and time. The writer must add the
    // slash to "folder" and leave out the fourth entry, whose safe flag is false.
    std::vector<archive_entry> entries(5);
    entries[0] = {"folder", "", true, true, 0700, 5};
    entries[1] = {"folder/file.txt", "content", false, true, 0, 1700000000};
    entries[2] = {std::string(150, 'L'), "long", false, true, 0600, -4};
    entries[3] = {"../unsafe", "dropped", false, false, 0644, 0};
    entries[4] = {"empty", "", false, true, 0644, 0};
    const std::string tar = morvantel::tar_write(entries);
    // folder: 1 block; file: 2; long: pax header + record + header + data = 4; empty: 1; end: 2.
    EXPECT_EQ(tar.size(), 512u * 10);
    EXPECT_EQ(tar[156], '5');
    EXPECT_EQ(tar.substr(100, 8), std::string("0000755\0", 8)) << "directories always 0755";
    EXPECT_EQ(tar.substr(512 + 100, 8), std::string("0000644\0", 8)) << "mode 0 written as 0644";
    // Counted in blocks: folder is 0, the file 1 and 2, the pax header 3, its record 4, the real
    // header of the long name 5 and its data 6. The 150-character name makes a record of 160
    // bytes, so one block holds it.
    EXPECT_EQ(tar[3 * 512 + 156], 'x');
    EXPECT_EQ(tar.substr(3 * 512, 11), "PaxHeaders/");
    EXPECT_EQ(tar.substr(5 * 512, 100), std::string(100, 'L')) << "last 100 bytes of the name";
    EXPECT_EQ(tar.substr(5 * 512 + 136, 12), std::string("00000000000\0", 12)) << "negative time as 0";
    const auto back = morvantel::tar_read(tar, {});
    ASSERT_EQ(back.size(), 4u);
    EXPECT_EQ(back[0].name, "folder/");
    EXPECT_EQ(back[1].data, "content");
    EXPECT_EQ(back[1].mtime, 1700000000);
    EXPECT_EQ(back[2].name, std::string(150, 'L'));
    EXPECT_EQ(back[2].data, "long");
    EXPECT_EQ(back[2].mode, 0600);
    EXPECT_EQ(back[3].name, "empty");
}

TEST(tar, octal_fields_keep_the_low_digits)
{
    std::string b(12, 'x');
    morvantel::tar_octal_field(b, 0, 8, 0644);
    EXPECT_EQ(b.substr(0, 8), std::string("0000644\0", 8));
    // Width 4 leaves three digits and the NUL, so 12345 loses its leading 12 without an error.
    morvantel::tar_octal_field(b, 0, 4, 012345);
    EXPECT_EQ(b.substr(0, 4), std::string("345\0", 4));
}

TEST(tar, safe_entry_names)
{
    struct row
    {
        std::string name;
        bool safe;
    };
    // Names are judged by component: ".." is refused only when it is a whole component, so
    // "..a/b.." passes, and empty or "." components do no harm. The name with a NUL needs its
    // length given, or the string would end after "a".
    const std::vector<row> rows = {
        {"a/b.txt", true}, {"./a", true},        {"a//b", true},          {"a/./b", true},  {"..a/b..", true},
        {"", false},       {"/abs", false},      {"a/../b", false},       {"..", false},    {"a/..", false},
        {"a\\b", false},   {"c:x", false},       {std::string("a\0b", 3), false},
    };
    for (const auto& r : rows) EXPECT_EQ(morvantel::is_safe_entry_name(r.name), r.safe) << r.name;
}
