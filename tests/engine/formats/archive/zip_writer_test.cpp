/*
 * Checks the ZIP writer both at byte level and through the reader. A test adds members to a
 * writer, takes the archive string from finish, then reads header fields at fixed offsets with
 * le_at or hands the string to zip_archive_reader. central_of reaches a central directory entry by
 * way of the end record, while the local headers are walked with a running offset. Refusals go
 * through error_of, which turns a zip_error into its message and lets other exceptions reach the
 * test.
 */
#include "engine/formats/archive/zip_writer.h"

#include "tests/engine/formats/archive/archive_test_support.h"

#include <gtest/gtest.h>

#include <functional>

using namespace archive_test;

namespace
{
    // Reads a little-endian number by taking the highest byte first: bytes 50 4B give 0x4B50. An
    // offset past the end makes s.at throw, so a wrong offset fails the test.
    std::uint64_t le_at(const std::string& s, std::size_t at, int width)
    {
        std::uint64_t v = 0;
        for (int i = width; i-- > 0;) v = v << 8 | static_cast<unsigned char>(s.at(at + static_cast<std::size_t>(i)));
        return v;
    }

    std::string error_of(const std::function<void()>& f)
    {
        try {
            f();
        } catch (const dlib::zip_error& e) {
            return e.what();
        }
        return "(no error)";
    }

    // The end record without a comment has 22 bytes, and its field at 16 holds the start of the
    // central directory. Each step adds the fixed 46 bytes and the name length, which is right
    // only while entries carry no extra field or comment.
    std::size_t central_of(const std::string& archive, std::size_t member)
    {
        std::size_t at = static_cast<std::size_t>(le_at(archive, archive.size() - 22 + 16, 4));
        for (std::size_t i = 0; i < member; ++i) at += 46 + le_at(archive, at + 28, 2);
        return at;
    }
}

TEST(zip_writer, an_empty_writer_gives_the_bare_end_record)
{
    dlib::zip_archive_writer w(6);
    EXPECT_EQ(w.finish(), std::string("PK\x05\x06", 4) + std::string(18, '\0'));
}

TEST(zip_writer, stores_what_deflate_cannot_shrink)
{
    dlib::zip_archive_writer w(6);
    w.add("random.bin", random_bytes(20, 1), true);
    w.add("empty", "", true);
    w.add("text.txt", words(10000, 2), true);
    w.add("plain.txt", words(10000, 2), false);
    w.add("folder/", "", false);
    const std::string zip = w.finish();
    struct expected
    {
        std::uint64_t method, version;
    };
    // Rows 0 and 1 ask for deflate but are stored, as 20 random bytes and an empty member do not
    // shrink. Row 2 is deflated (method 8, version 20).
    const expected rows[] = {{0, 10}, {0, 10}, {8, 20}, {0, 10}, {0, 10}};
    std::size_t local = 0;
    for (std::size_t i = 0; i < 5; ++i) {
        const std::size_t c = central_of(zip, i);
        EXPECT_EQ(le_at(zip, c + 10, 2), rows[i].method) << i;
        EXPECT_EQ(le_at(zip, c + 6, 2), rows[i].version) << i;
        EXPECT_EQ(le_at(zip, c + 38, 4), 0u) << "external attributes " << i;
        // A DOS date packs the month above five bits of day, so 0x21 is month 1, day 1 of 1980,
        // whatever the clock says.
        EXPECT_EQ(le_at(zip, c + 14, 2), 0x21u) << "date";
        EXPECT_EQ(le_at(zip, c + 42, 4), local) << "local header offset " << i;
        EXPECT_EQ(le_at(zip, local + 4, 2), rows[i].version);
        EXPECT_EQ(le_at(zip, local + 8, 2), rows[i].method);
        local += 30 + le_at(zip, local + 26, 2) + le_at(zip, local + 18, 4);
    }
    EXPECT_EQ(le_at(zip, central_of(zip, 1) + 16, 4), 0u) << "CRC-32 of the empty member";
    EXPECT_EQ(le_at(zip, central_of(zip, 1) + 20, 4), 0u);

    dlib::zip_archive_reader r(zip, {});
    r.read_central_directory();
    ASSERT_EQ(r.count(), 5u);
    EXPECT_EQ(r.extract(0), random_bytes(20, 1));
    EXPECT_TRUE(same_bytes(r.extract(2), words(10000, 2)));
    EXPECT_TRUE(same_bytes(r.extract(3), words(10000, 2)));
    EXPECT_EQ(r.members()[4].name, "folder/");
}

TEST(zip_writer, sets_the_utf8_flag_only_for_utf8_names)
{
    struct row
    {
        std::string name;
        std::uint64_t flags;
    };
    const std::vector<row> rows = {
        {"plain.txt", 0},
        {"r\xC3\xA9sum\xC3\xA9.docx", 0x0800},           // UTF-8
        {"\xE6\x97\xA5\xE6\x9C\xAC.txt", 0x0800},        // UTF-8
        {"r\x82sum\x82.doc", 0},                          // code page 437
        {"caf\xE9.txt", 0},                               // Windows-1252
        {"\xED\xA0\x80.txt", 0},                          // a UTF-16 surrogate in UTF-8 form
        {"\xC0\xAF.txt", 0},                              // overlong
    };
    dlib::zip_archive_writer w(6);
    for (const auto& r : rows) w.add(r.name, "x", false);
    const std::string zip = w.finish();
    std::size_t local = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(le_at(zip, central_of(zip, i) + 8, 2), rows[i].flags) << i;
        EXPECT_EQ(le_at(zip, local + 6, 2), rows[i].flags) << i;
        local += 30 + le_at(zip, local + 26, 2) + le_at(zip, local + 18, 4);
    }
}

TEST(zip_writer, refuses_bad_members_and_stays_usable)
{
    dlib::zip_archive_writer w(6);
    w.add("a", "1", true);
    EXPECT_EQ(error_of([&] { w.add("a", "2", true); }), "zip_archive_writer: duplicate member name a");
    // The name length field has 16 bits, so 65536 is one byte too many.
    const std::string long_name(65536, 'n');
    EXPECT_EQ(error_of([&] { w.add(long_name, "2", true); }),
              "zip_archive_writer: member name too long: " + std::string(64, 'n'));
    const std::string zip = w.finish();
    dlib::zip_archive_reader r(zip, {});
    r.read_central_directory();
    ASSERT_EQ(r.count(), 1u);
    EXPECT_EQ(r.extract(0), "1");

    // After finish the writer starts a fresh archive.
    w.add("b", "2", true);
    const std::string second = w.finish();
    dlib::zip_archive_reader r2(second, {});
    r2.read_central_directory();
    ASSERT_EQ(r2.count(), 1u);
    EXPECT_EQ(r2.members()[0].name, "b");
    // Offset 0 shows that the writer dropped the offsets and names of the first archive.
    EXPECT_EQ(r2.members()[0].local_header_offset, 0u);
}

TEST(zip_writer, holds_at_most_65534_members)
{
    dlib::zip_archive_writer w(6);
    for (int i = 0; i < 65534; ++i) w.add(std::to_string(i), "", false);
    EXPECT_EQ(error_of([&] { w.add("one more", "", false); }), "zip_archive_writer: too many members for a ZIP32 archive");
    const std::string zip = w.finish();
    dlib::zip_limits limits;
    // The limit lies above 65534, so the reader's own member limit does not decide this check.
    limits.member_count = 70000;
    dlib::zip_archive_reader r(zip, limits);
    r.read_central_directory();
    EXPECT_EQ(r.count(), 65534u);
}
