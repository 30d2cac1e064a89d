/*
 * Checks the ZIP reader on archives that are valid, contradictory, cut short or altered at random.
 * A raw_archive is described, turned into bytes by build and sometimes patched at a known offset,
 * then opened. Reading is done in two stages: the central directory must be read before members
 * are counted, looked up or extracted, and the tests keep faults found while opening apart from
 * those found on extraction. Error messages are compared in full, so a change of wording in the
 * reader shows up here.
 */
#include "engine/formats/archive/zip_reader.h"

#include "tests/engine/formats/archive/archive_test_support.h"
#include "tests/engine/formats/archive/zip_builder.h"

#include <gtest/gtest.h>

#include <functional>

using namespace archive_test;

namespace
{
    // Window bits of -15 ask zlib for a raw deflate stream without header or checksum, which is
    // the form method 8 stores. The plain text is kept so that build can work out the CRC and the
    // uncompressed size.
    raw_member deflated(const std::string& name, const std::string& plain)
    {
        raw_member m;
        m.name = name;
        m.plain = plain;
        m.data = zlib_reference_compress(plain, 6, -15);
        m.method = 8;
        return m;
    }

    // Reads the directory before handing the reader out, so faults in the directory are thrown
    // here and not at the first use of a member.
    dlib::zip_archive_reader opened(const std::string& bytes, dlib::zip_limits limits = {})
    {
        dlib::zip_archive_reader r(bytes, limits);
        r.read_central_directory();
        return r;
    }

    // Catches zip_error only. An exception of another type passes through and fails the test, so
    // the tests also pin down the type the reader throws.
    std::string error_of(const std::function<void()>& f)
    {
        try {
            f();
        } catch (const dlib::zip_error& e) {
            return e.what();
        }
        return "(no error)";
    }

    // Opens without extracting anything, so the error it returns was found before any member was
    // expanded.
    std::string directory_error(const std::string& bytes, dlib::zip_limits limits = {})
    {
        return error_of([&] { opened(bytes, limits); });
    }

    // Opens under the default limits and then extracts. A fault in the directory would be returned
    // as well, so the message has to show which stage refused the archive.
    std::string extract_error(const std::string& bytes, std::size_t index = 0)
    {
        return error_of([&] { opened(bytes).extract(index); });
    }
}

TEST(zip_reader, reads_stored_and_deflated_members_in_directory_order)
{
    raw_archive a;
    // The names are deliberately not in alphabetical order: index 0 must be b.txt, as in the
    // directory. The lookup of "A/c.xml" further down fails because names are matched with their
    // case.
    a.members = {stored("b.txt", "stored bytes"), deflated("a/c.xml", words(20000, 1)), stored("dir/", "")};
    dlib::zip_archive_reader r = opened(build(a));
    ASSERT_EQ(r.count(), 3u);
    EXPECT_EQ(r.members()[0].name, "b.txt");
    EXPECT_EQ(r.members()[1].method, 8);
    EXPECT_EQ(r.extract(0), "stored bytes");
    EXPECT_TRUE(same_bytes(r.extract(r.index_of("a/c.xml")), words(20000, 1)));
    EXPECT_EQ(r.extract(2), "");
    EXPECT_EQ(error_of([&] { r.index_of("A/c.xml"); }), "zip archive: no member named A/c.xml");
    EXPECT_EQ(error_of([&] { r.extract(3); }), "zip archive: member index out of range");
}

TEST(zip_reader, finds_the_end_record)
{
    raw_archive empty;
    const std::string bare = build(empty);
    ASSERT_EQ(bare.size(), 22u);
    EXPECT_EQ(opened(bare).count(), 0u);

    raw_archive with_comment;
    with_comment.members = {stored("x", "1")};
    // The comment puts the end record 322 bytes before the end, so it cannot be found at a fixed
    // distance and has to be searched for.
    with_comment.comment = std::string(300, 'c');
    EXPECT_EQ(opened(build(with_comment)).extract(0), "1");

    // Trailing garbage: the record whose comment stops short is taken.
    raw_archive garbage = with_comment;
    // The 25 bytes after the comment mean that the record and its comment no longer end exactly
    // where the archive does.
    garbage.trailing = "garbage after the archive";
    EXPECT_EQ(opened(build(garbage)).extract(0), "1");

    // A comment claiming more bytes than remain makes the only candidate void.
    raw_archive overlong;
    overlong.comment_length = 10;
    EXPECT_EQ(directory_error(build(overlong)), "zip archive: end of central directory record not found");

    // Four bytes hold the signature but not the 22 bytes of the smallest end record, which gives a
    // different message from a failed search.
    EXPECT_EQ(directory_error("PK\x05\x06"), "zip archive: too short to hold an end of central directory record");
    EXPECT_EQ(directory_error(std::string(100, 'x')), "zip archive: end of central directory record not found");
}

TEST(zip_reader, bounds_compression_ratio)
{
    struct row
    {
        std::uint64_t uncompressed, compressed;
        bool refused;
    };
    // The rows sit on both sides of 1100 * (compressed + 1): one compressed byte allows 2200 and
    // refuses 2201, while none allows 1100 and refuses 1101. The added one keeps the bound usable
    // when the compressed size is 0.
    for (const row& r : {row{2201, 1, true}, row{2200, 1, false}, row{1101, 0, true}, row{1100, 0, false}}) {
        raw_member m = deflated("bomb", "x");
        m.uncompressed_size = r.uncompressed;
        m.compressed_size = r.compressed;
        // Keeps the stored bytes equal to the declared size, so that the ratio is the only thing
        // in question. The cut stream could not be expanded, but only the directory is read here.
        m.data.resize(r.compressed);
        raw_archive a;
        a.members = {m};
        EXPECT_EQ(directory_error(build(a)),
                  r.refused ? "zip archive: implausible compression ratio for bomb" : "(no error)")
            << r.uncompressed << " for " << r.compressed;
    }
}

TEST(zip_reader, refuses_each_bad_directory)
{
    // Builds a new pair of members for each row and applies a single change, so rows do not affect
    // one another.
    auto archive_with = [](const std::function<void(raw_archive&)>& change) {
        raw_archive a;
        a.members = {stored("one", "1"), deflated("two", words(3000, 2))};
        change(a);
        return build(a);
    };
    dlib::zip_limits two_members;
    // The name speaks of the archive, which has two members; the limit itself is 1.
    two_members.member_count = 1;
    dlib::zip_limits small_members;
    small_members.largest_member = 100;
    dlib::zip_limits small_total;
    // The members expand to 1 and 3000 bytes, so their sum passes 2000 while the limit for a
    // single member stays at its default.
    small_total.total = 2000;
    struct row
    {
        std::string archive;
        dlib::zip_limits limits;
        std::string message;
    };
    // Each row isolates one check. With a count of 3 for two records, the reader looks for a third
    // one where the end record begins and finds the wrong signature. With an uncompressed size of
    // 2, "one" contradicts its single stored byte, which is impossible without compression.
    const std::vector<row> rows = {
        {archive_with([](raw_archive& a) { a.members[1].flags = 1; }), {}, "zip archive: encrypted member two"},
        {archive_with([](raw_archive& a) { a.members[0].method = 12; }), {},
         "zip archive: unsupported compression method for one"},
        {archive_with([](raw_archive&) {}), small_members, "zip archive: member too large: two"},
        {archive_with([](raw_archive&) {}), small_total, "zip archive: total uncompressed size exceeds the limit"},
        {archive_with([](raw_archive&) {}), two_members, "zip archive: too many members"},
        {archive_with([](raw_archive& a) { a.members[0].uncompressed_size = 2; }), {},
         "zip archive: stored member with inconsistent sizes: one"},
        {archive_with([](raw_archive& a) { a.members[1].name = "one"; }), {}, "zip archive: duplicate member name one"},
        {archive_with([](raw_archive& a) { a.members[0].disk = 1; }), {},
         "zip archive: multi-disk archives are not supported"},
        {archive_with([](raw_archive& a) { a.disk = 1; }), {}, "zip archive: multi-disk archives are not supported"},
        {archive_with([](raw_archive& a) { a.members[1].compressed_size = 1u << 30; }), {},
         "zip archive: member data extends past the end: two"},
        {archive_with([](raw_archive& a) { a.members[1].local_offset = 1u << 30; }), {},
         "zip archive: member data extends past the end: two"},
        {archive_with([](raw_archive& a) { a.zip64_placeholders_only = true; }), {}, "zip archive: ZIP64 locator missing"},
        {archive_with([](raw_archive& a) { a.central_signature = 0x02014b51; }), {},
         "zip archive: bad central directory signature"},
        {archive_with([](raw_archive& a) { a.count = 3; }), {}, "zip archive: bad central directory signature"},
    };
    for (const auto& r : rows) EXPECT_EQ(directory_error(r.archive, r.limits), r.message);
}

TEST(zip_reader, refuses_a_directory_beyond_the_end)
{
    raw_archive a;
    a.members = {stored("one", "1")};
    std::string bytes = build(a);
    // Directory offset (end record + 16) pointing past the data.
    const std::size_t e = bytes.size() - 22;
    std::string far = bytes;
    // The archive has 105 bytes: 34 for the member, 49 for the directory and 22 for the end
    // record. Changing the low byte of the offset from 34 to 127 puts the directory past all of
    // them.
    far[e + 16] = '\x7F';
    far[e + 19] = '\x00';
    EXPECT_EQ(directory_error(far), "zip archive: central directory extends past the end");
    std::string big = bytes;
    big[e + 15] = '\x01';  // directory size of 16 MiB
    EXPECT_EQ(directory_error(big), "zip archive: central directory extends past the end");
    // A central record cut short: name length claims more than remains.
    std::string cut = bytes;
    // Steps back over the end record, the fixed 46 bytes of the central record and the 3 letters
    // of its name.
    const std::size_t central = bytes.size() - 22 - 46 - 3;
    // The name length is at + 28. It becomes 64, though only 3 bytes of the directory remain after
    // the fixed part.
    cut[central + 28] = '\x40';
    EXPECT_EQ(directory_error(cut), "zip archive: central directory record truncated");
}

TEST(zip_reader, reads_zip64_records_and_extra_fields)
{
    raw_archive a;
    a.members = {stored("small", "abc"), deflated("big.xml", words(50000, 3))};
    a.members[1].zip64 = true;
    a.zip64_end = true;
    dlib::zip_archive_reader r = opened(build(a));
    ASSERT_EQ(r.count(), 2u);
    // The 32-bit field of this member holds 0xFFFFFFFF, so 50000 can only have come from the extra
    // field.
    EXPECT_EQ(r.members()[1].uncompressed_size, 50000u);
    EXPECT_TRUE(same_bytes(r.extract(1), words(50000, 3)));

    std::string bytes = build(a);
    // The locator's offset of the ZIP64 end record (20 bytes before the end record, at + 8).
    const std::size_t locator = bytes.size() - 22 - 20;
    std::string moved = bytes;
    // One byte further on, the signature of the ZIP64 record no longer matches.
    moved[locator + 8] = static_cast<char>(moved[locator + 8] + 1);
    EXPECT_EQ(directory_error(moved), "zip archive: bad ZIP64 end of central directory record");
    std::string beyond = bytes;
    // Byte 6 of the 8-byte offset adds 1 << 48, so the offset itself is refused before a signature
    // could be read there.
    beyond[locator + 14] = '\x01';
    EXPECT_EQ(directory_error(beyond), "zip archive: offset past the end of the archive");
}

TEST(zip_reader, accepts_disk_start_0xffff_and_names_differing_in_case)
{
    raw_archive a;
    a.members = {stored("Name", "1"), stored("name", "2")};
    // Disk 1 is refused in an earlier test, but 0xFFFF is the placeholder for a number kept
    // elsewhere and must be let through.
    a.members[0].disk = 0xFFFF;
    dlib::zip_archive_reader r = opened(build(a));
    EXPECT_EQ(r.extract(r.index_of("Name")), "1");
    EXPECT_EQ(r.extract(r.index_of("name")), "2");
}

TEST(zip_reader, checks_each_member_on_extraction)
{
    // Changes the member before build runs. A declared value can thus contradict the stream, which
    // really expands to 5000 bytes.
    auto one = [](const std::function<void(raw_member&)>& change) {
        raw_archive a;
        raw_member m = deflated("m.txt", words(5000, 4));
        change(m);
        a.members = {m};
        return build(a);
    };
    struct row
    {
        std::string archive;
        std::string message;
    };
    // A declared size one too small stops the expansion at its limit, whereas one too large lets
    // it finish and fails the comparison afterwards, hence two messages. In the last row 0xFF sets
    // the three lowest bits, which reads as a final block of the reserved type 3. Names of equal
    // length, m.txt and M.txt, show that the text is compared and not just the length.
    const std::vector<row> rows = {
        {one([](raw_member& m) { m.uncompressed_size = 4999; }),
         "zip archive: cannot inflate m.txt: inflate_raw(): output exceeds the size limit"},
        {one([](raw_member& m) { m.uncompressed_size = 5001; }), "zip archive: size mismatch for m.txt"},
        {one([](raw_member& m) { m.crc = 12345; }), "zip archive: CRC-32 mismatch for m.txt"},
        {one([](raw_member& m) { m.local_method = 0; }),
         "zip archive: local and central compression methods differ for m.txt"},
        {one([](raw_member& m) { m.local_name = "M.txt"; }), "zip archive: local and central names differ for m.txt"},
        {one([](raw_member& m) { m.local_offset = 1; }), "zip archive: bad local header signature for m.txt"},
        {one([](raw_member& m) { m.data = std::string("\xFF\xFF", 2) + m.data.substr(2); }),
         "zip archive: cannot inflate m.txt: inflate_raw(): invalid block type"},
    };
    for (const auto& r : rows) EXPECT_EQ(extract_error(r.archive), r.message);

    // Member data cut by the start of the central directory still reads
    // (the directory follows), but a compressed size running past the end
    // of the archive is refused.
    raw_archive a;
    raw_member m = stored("s", "abcdef");
    a.members = {m};
    std::string bytes = build(a);
    const std::size_t central = bytes.find("PK\x01\x02");
    std::string longer = bytes;
    // The sizes at + 20 and + 24 are changed together, because unequal sizes of a stored member
    // would be refused first. The data starts at 31, so 96 bytes would end at 127 in an archive of
    // 106.
    longer[central + 20] = '\x60';
    longer[central + 24] = '\x60';  // stored: 96 bytes, past the end of the archive
    EXPECT_EQ(extract_error(longer), "zip archive: member data extends past the end: s");
}

TEST(zip_reader, every_cut_and_corruption_fails_cleanly)
{
    raw_archive a;
    a.members = {stored("a", "alpha"), deflated("b", mixed(4000, 5)), stored("c/", "")};
    const std::string bytes = build(a);
    // Tries each length from nothing up to one byte less than the whole. A cut archive may be read
    // or refused, but a refusal has to be a zip_error with the usual beginning.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        try {
            dlib::zip_archive_reader r(bytes.substr(0, cut), {});
            r.read_central_directory();
            for (std::size_t i = 0; i < r.count(); ++i) r.extract(i);
        } catch (const dlib::zip_error& e) {
            EXPECT_EQ(std::string(e.what()).rfind("zip archive: ", 0), 0u);
        }
    }
    // The fixed seed repeats the same 2000 changes on each run, so a failure can be reproduced.
    std::mt19937 rng(6);
    for (int round = 0; round < 2000; ++round) {
        std::string bad = bytes;
        // Replaces one byte, at times by the value it already had. Reading without an error is
        // therefore accepted too; what would fail is another exception type or a crash.
        bad[rng() % bad.size()] = static_cast<char>(rng());
        try {
            dlib::zip_archive_reader r(bad, {});
            r.read_central_directory();
            for (std::size_t i = 0; i < r.count(); ++i) r.extract(i);
        } catch (const dlib::zip_error&) {
        }
    }
}

TEST(zip_reader, crc32_matches_zlib)
{
    // The length is not a multiple of 8, so the whole buffer ends in a remainder of 3 bytes. The
    // short lengths cover the empty input and both sides of 8.
    const std::string data = random_bytes(100003, 7);
    for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{8}, std::size_t{9}, data.size()}) {
        EXPECT_EQ(dlib::crc32_of(std::string_view(data).substr(0, n)),
                  ::crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(n)));
    }
    // The well-known check value of CRC-32, which ties the result to the standard independently of
    // the zlib call above.
    EXPECT_EQ(dlib::crc32_of("123456789"), 0xCBF43926u);
}

namespace
{
    // Unlike le it has no guard for positions from 8 on, so width must not exceed 8; the calls
    // below use 2 and 4.
    void put_le(std::string& out, std::uint64_t v, int width)
    {
        for (int i = 0; i < width; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }

    // An archive whose members' local headers lie at the given offsets, each
    // written where it stands (a later one inside an earlier one's extra
    // field), every data reaching to one shared stream at data_offset.
    std::string sharing_archive(const std::vector<std::uint64_t>& offsets, std::uint64_t data_offset,
                                const std::string& plain)
    {
        const std::string data = zlib_reference_compress(plain, 9, -15);
        // Zeros reserve the space before the shared stream, and the headers are written over them.
        // The offsets must be at least 31 apart, or one header would overwrite part of another.
        std::string out(data_offset, '\0');
        std::string central;
        for (std::size_t i = 0; i < offsets.size(); ++i) {
            // Letters follow the order of the offsets passed in, not the position in the archive.
            const std::string name(1, static_cast<char>('a' + i));
            std::string header;
            put_le(header, 0x04034b50, 4);
            put_le(header, 20, 2);
            put_le(header, 0, 2);
            put_le(header, 8, 2);
            put_le(header, 0, 4);
            put_le(header, dlib::crc32_of(plain), 4);
            put_le(header, data.size(), 4);
            put_le(header, plain.size(), 4);
            put_le(header, 1, 2);
            // 31 is the fixed 30 bytes plus the one-letter name. With offsets 0 and 31 and data at
            // 62, the first extra field is 31 bytes long and covers the whole second header, while
            // the second is empty. The subtraction is unsigned, so data_offset must be at least 31
            // past each offset.
            put_le(header, data_offset - offsets[i] - 31, 2);  // extra up to the shared data
            header += name;
            out.replace(static_cast<std::size_t>(offsets[i]), header.size(), header);
            put_le(central, 0x02014b50, 4);
            put_le(central, 20, 2);
            put_le(central, 20, 2);
            put_le(central, 0, 2);
            put_le(central, 8, 2);
            put_le(central, 0, 4);
            put_le(central, dlib::crc32_of(plain), 4);
            put_le(central, data.size(), 4);
            put_le(central, plain.size(), 4);
            put_le(central, 1, 2);
            put_le(central, 0, 2);
            put_le(central, 0, 2);
            put_le(central, 0, 2);
            put_le(central, 0, 2);
            put_le(central, 0, 4);
            // Each central record points to its own local header, so the sharing shows only once
            // the extra lengths are followed to the data.
            put_le(central, offsets[i], 4);
            central += name;
        }
        out += data;
        const std::uint64_t central_offset = out.size();
        out += central;
        put_le(out, 0x06054b50, 4);
        // One write of 4 bytes covers both 2-byte disk numbers.
        put_le(out, 0, 4);
        put_le(out, offsets.size(), 2);
        put_le(out, offsets.size(), 2);
        put_le(out, central.size(), 4);
        put_le(out, central_offset, 4);
        put_le(out, 0, 2);
        return out;
    }
}

// Local headers whose data is one shared stream would expand it once per
// member, past the ratio bound: members that overlap are refused.
TEST(zip_reader, refuses_members_whose_data_overlap)
{
    // A mebibyte of zeros compresses to very little, so each further member sharing the stream
    // would add a whole mebibyte of output for a few bytes of headers.
    const std::string plain(1u << 20, '\0');
    // The crafted layout is sound: one member alone reads.
    EXPECT_EQ(opened(sharing_archive({0}, 31, plain)).extract(0), plain);
    EXPECT_EQ(directory_error(sharing_archive({0, 31}, 62, plain)), "zip archive: the data of members a and b overlap");
    // With four members on one stream, the first pair is the one reported.
    EXPECT_EQ(directory_error(sharing_archive({0, 31, 62, 93}, 124, plain)),
              "zip archive: the data of members a and b overlap");
    // Here a lies at 40 and b at 0. The message names b first, so the members are compared by
    // position in the archive and not by directory order.
    EXPECT_EQ(directory_error(sharing_archive({40, 0}, 124, plain)), "zip archive: the data of members b and a overlap");
    // Members one after the other, as every writer lays them, read.
    raw_archive apart;
    // Each member begins exactly where the one before ends, so touching ranges must not count as
    // overlap, even next to a member that expands to nothing.
    apart.members = {deflated("x", words(3000, 1)), stored("y", "abc"), deflated("z", "")};
    const auto r = opened(build(apart));
    EXPECT_EQ(r.extract(1), "abc");
}
