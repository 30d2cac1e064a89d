/*
 * Checks zip_open and zip_extract on archives from two sources: real ones made by the zip and
 * python3 command line tools, and small ones that zip_builder assembles byte by byte. Tool
 * archives go through check_all_members, which extracts each member and compares it with the map
 * the files were written from. Built archives can contradict themselves in one chosen place, and
 * the tests then compare the exact error text. Extraction runs through extract, whose sink records
 * both the content and how it was delivered. The tool tests need a POSIX shell and are skipped
 * when their tool is missing.
 */
#include "setup/zip_reader.h"

#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <zlib.h>

namespace
{
    using namespace morvantel::setup;

    // ZIP fields are little-endian, so the low byte goes first whatever the host order. Higher
    // bits are dropped: put16 of 0x12345 appends 45 23. put32 and put64 build on this, low half
    // first, so put32 of 0x04034B50 appends 50 4B 03 04, the bytes "PK" 3 4.
    void put16(std::string& s, unsigned v) { s += char(v & 0xFF); s += char((v >> 8) & 0xFF); }
    void put32(std::string& s, std::uint32_t v) { put16(s, v & 0xFFFF); put16(s, v >> 16); }
    void put64(std::string& s, std::uint64_t v) { put32(s, std::uint32_t(v)); put32(s, std::uint32_t(v >> 32)); }

    // Compresses in one deflate call, which works because the output buffer is sized from
    // deflateBound for the whole input.
    std::string raw_deflate(const std::string& in)
    {
        z_stream z{};
        // Negative window bits ask zlib for a bare deflate stream without its own header and
        // checksum, which is the form a ZIP member holds. With plain 15 the member data would
        // begin with a zlib header.
        deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
        std::string out(deflateBound(&z, in.size()) + 16, '\0');
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        z.avail_in = uInt(in.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = uInt(out.size());
        deflate(&z, Z_FINISH);
        // total_out must be read before deflateEnd releases the stream state. The resize drops the
        // unused tail, so the string length is the stored size the builder lists.
        out.resize(z.total_out);
        deflateEnd(&z);
        return out;
    }

    // Taken over the uncompressed content, as ZIP requires, whatever method the member uses.
    std::uint32_t crc_of(const std::string& s)
    {
        return std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(s.data()), uInt(s.size())));
    }

    // Writes small archives member by member, with room to lie in the directory.
    struct zip_builder
    {
        // With the defaults a member is consistent and deflated. For the signed overrides -1 means
        // "use the real value", so 0 is still a usable override. They are 64 bits wide so that the
        // full 32-bit CRC range fits beside -1.
        struct member
        {
            std::string name, content;
            std::uint16_t method = 8;
            bool zip64 = false;
            // Overrides of what the directory lists.
            std::int64_t listed_size = -1;
            std::int64_t listed_crc = -1;
            std::int64_t data_cut = -1;   // length the compressed data are cut to
        };
        std::vector<member> members;
        // Offsets in the directory count from the start of the prefix, not from the first local
        // header, so a 13-byte prefix gives the first member offset 13.
        std::string prefix;               // bytes before the archive (a program file)
        // With two members and a value of 1 the end record announces 3 while the directory holds 2
        // records.
        int extra_count = 0;              // added to the announced count
        // Independent of member::zip64: this one moves the count, directory size and directory
        // offset into a ZIP64 end record, while the member flag moves that member's own values
        // into an extra field.
        bool zip64_end = false;
        std::string comment;

        // Appends local headers and data to out while collecting the directory records in a second
        // string, because the directory must follow the last member and its offset is known only
        // then. Being const, it can be called repeatedly and gives the same bytes for the same
        // settings.
        std::string build() const
        {
            std::string out = prefix, directory;
            for (const auto& m : members)
            {
                // Only method 8 is compressed. Any other number gets the plain content, so an
                // unsupported method such as 12 still yields a well-formed archive.
                std::string data = m.method == 8 ? raw_deflate(m.content) : m.content;
                if (m.data_cut >= 0) data.resize(std::size_t(m.data_cut));
                // Measured after the cut, so the directory lists the shortened length. With
                // data_cut at 100 the archive layout stays consistent and just the deflate stream
                // inside ends too early.
                std::uint64_t stored = data.size();
                std::uint64_t offset = out.size();
                std::uint64_t size = m.listed_size >= 0 ? std::uint64_t(m.listed_size) : m.content.size();
                std::uint32_t crc = m.listed_crc >= 0 ? std::uint32_t(m.listed_crc) : crc_of(m.content);
                // The local header takes 30 bytes before the name. Its two size fields are written
                // as zero, so a reader has to take the sizes from the directory.
                put32(out, 0x04034B50); put16(out, 20); put16(out, 0); put16(out, m.method);
                put32(out, 0); put32(out, crc); put32(out, 0); put32(out, 0);
                put16(out, unsigned(m.name.size())); put16(out, 0);
                out += m.name;
                out += data;
                std::string extra;
                if (m.zip64)
                {
                    // The extra field is 28 bytes: a 2-byte id, a 2-byte length of 24, then three
                    // 64-bit values. Their order is fixed as uncompressed size, compressed size,
                    // offset, and each is present because its 32-bit field below holds 0xFFFFFFFF.
                    put16(extra, 1); put16(extra, 24);
                    put64(extra, size); put64(extra, stored); put64(extra, offset);
                }
                // A directory record takes 46 bytes plus name and extra field, so a one-letter
                // name without ZIP64 values gives 47. The overlap test relies on this layout.
                put32(directory, 0x02014B50); put16(directory, 45); put16(directory, 20);
                put16(directory, 0); put16(directory, m.method); put32(directory, 0);
                put32(directory, crc);
                put32(directory, m.zip64 ? 0xFFFFFFFFu : std::uint32_t(stored));
                put32(directory, m.zip64 ? 0xFFFFFFFFu : std::uint32_t(size));
                put16(directory, unsigned(m.name.size())); put16(directory, unsigned(extra.size()));
                put16(directory, 0); put16(directory, 0); put16(directory, 0); put32(directory, 0);
                put32(directory, m.zip64 ? 0xFFFFFFFFu : std::uint32_t(offset));
                directory += m.name;
                directory += extra;
            }
            std::uint64_t directory_offset = out.size();
            out += directory;
            std::uint64_t count = members.size() + extra_count;
            if (zip64_end)
            {
                // The locator written after this record must point back at it, so its position is
                // kept before anything is appended.
                std::uint64_t record = out.size();
                // The length 44 leaves out the signature and the length field itself: 2 + 2 + 4 +
                // 4 + 8 + 8 + 8 + 8.
                put32(out, 0x06064B50); put64(out, 44); put16(out, 45); put16(out, 45);
                put32(out, 0); put32(out, 0); put64(out, count); put64(out, count);
                put64(out, directory.size()); put64(out, directory_offset);
                put32(out, 0x07064B50); put32(out, 0); put64(out, record); put32(out, 1);
            }
            // The classic end record is 22 bytes plus the comment. With zip64_end its count, size
            // and offset are filled with ones, which sends the reader to the ZIP64 record.
            put32(out, 0x06054B50); put16(out, 0); put16(out, 0);
            put16(out, zip64_end ? 0xFFFF : unsigned(count)); put16(out, zip64_end ? 0xFFFF : unsigned(count));
            put32(out, zip64_end ? 0xFFFFFFFFu : std::uint32_t(directory.size()));
            put32(out, zip64_end ? 0xFFFFFFFFu : std::uint32_t(directory_offset));
            put16(out, unsigned(comment.size()));
            out += comment;
            return out;
        }
    };

    struct extracted
    {
        bool ok = false;
        std::string error, content;
        std::size_t calls = 0, largest = 0;
    };

    // The sink appends instead of assigning because a large member arrives in several calls. It
    // returns true to ask for more, and it notes the number of calls and the largest chunk so
    // tests can check delivery as well as content.
    extracted extract(const zip_archive& archive, const zip_entry& member)
    {
        extracted r;
        r.ok = zip_extract(archive, member, [&](const unsigned char* p, std::size_t n) {
            ++r.calls;
            r.largest = std::max(r.largest, n);
            r.content.append(reinterpret_cast<const char*>(p), n);
            return true;
        }, r.error);
        return r;
    }

    // Uses EXPECT_FALSE because the fatal ASSERT macros can be used only in functions returning
    // void.
    std::string open_error(const std::string& bytes)
    {
        zip_archive archive;
        std::string error;
        EXPECT_FALSE(zip_open(archive, bytes.data(), bytes.size(), error));
        return error;
    }

    // A linear congruential generator that keeps bits 16 to 23 of each state. Unsigned arithmetic
    // wraps, so a given seed yields the same bytes on every run, and deflate can hardly shrink
    // them, which keeps the compressed data about as long as the input.
    std::string pseudo_random(std::size_t n, unsigned seed)
    {
        std::string s(n, '\0');
        for (auto& c : s) { seed = seed * 1103515245u + 12345u; c = char(seed >> 16); }
        return s;
    }

    // Contents that exercise stored, short, repetitive and several-chunk members.
    std::map<std::string, std::string> sample_contents()
    {
        std::map<std::string, std::string> files;
        files["empty.txt"] = "";
        files["readme.txt"] = "Morvantel payload\n";
        files["web/js/app.js"] = std::string(300000, 'a') + "tail";
        files["bin/random.bin"] = pseudo_random(2500000, 7);
        return files;
    }

    // A file that cannot be opened gives an empty string, so the failure surfaces in the zip_open
    // assertion of the caller.
    std::string read_file(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    // A fatal assertion here leaves only this helper. A caller that loops, such as the Python
    // test, goes on with its next pass.
    void check_all_members(const std::string& bytes, const std::map<std::string, std::string>& files)
    {
        zip_archive archive;
        std::string error;
        ASSERT_TRUE(zip_open(archive, bytes.data(), bytes.size(), error)) << error;
        std::size_t checked = 0;
        std::uint64_t total = 0;
        for (const auto& m : archive.members)
        {
            auto r = extract(archive, m);
            ASSERT_TRUE(r.ok) << m.name << ": " << r.error;
            EXPECT_LE(r.largest, zip_chunk_size);
            // Directory entries written by zip -r are still extracted above, but they have no
            // counterpart in files.
            if (m.name.ends_with("/")) continue;
            auto it = files.find(m.name);
            ASSERT_NE(it, files.end()) << m.name;
            EXPECT_EQ(r.content, it->second) << m.name;
            if (it->second.empty()) { EXPECT_EQ(r.calls, 0u); }
            total += it->second.size();
            ++checked;
        }
        // The loop looks up archive names in files, not the reverse, so a member missing from the
        // archive shows up only in this count.
        EXPECT_EQ(checked, files.size());
        EXPECT_EQ(zip_total_size(archive), total);
    }

    // Each test gets a new fixture object and therefore its own box and its own copy of the sample
    // files.
    class zip_tools : public ::testing::Test
    {
    protected:
        morvantel::testing::sandbox box;
        std::map<std::string, std::string> files = sample_contents();

        void write_tree()
        {
            for (const auto& [name, content] : files)
            {
                auto path = box / ("tree/" + name);
                // An ofstream does not create directories, so "web/js" must exist before app.js is
                // opened. The temporary stream closes at the end of its statement, so the content
                // is on disk before a tool runs.
                std::filesystem::create_directories(path.parent_path());
                std::ofstream(path, std::ios::binary) << content;
            }
        }
        // Relies on the shell's exit status, with both output streams discarded.
        static bool have(const char* tool)
        {
            return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
        }
    };

    TEST_F(zip_tools, reads_every_member_of_a_zip_tool_archive)
    {
        if (!have("zip")) GTEST_SKIP() << "zip is not installed";
        write_tree();
        // Level 0 for one member, so stored and deflated both occur.
        std::string cmd = "cd '" + (box / "tree").string() + "' && zip -q -r -X ../a.zip . -x readme.txt"
                          " && zip -q -0 -X ../a.zip readme.txt";
        // The archive is written beside the tree, not inside it, so zip cannot pick up its own
        // output as a member that files does not know.
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        check_all_members(read_file((box / "a.zip").string()), files);
    }

    TEST_F(zip_tools, reads_an_archive_appended_to_a_program_with_adjusted_offsets)
    {
        if (!have("zip")) GTEST_SKIP() << "zip is not installed";
        write_tree();
        std::string cmd = "cd '" + (box / "tree").string() + "' && zip -q -r -X ../a.zip .";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        // The literal is split because E is a hexadecimal digit: written in one piece, the escape
        // would swallow it.
        std::string program = "\x7f" "ELF" + pseudo_random(100000, 3);
        std::ofstream((box / "prog").string(), std::ios::binary) << program << read_file((box / "a.zip").string());
        // Plain concatenation leaves every offset 100004 bytes too small. The -A option rewrites
        // them to count from the start of the combined file, the same convention zip_builder
        // follows with its prefix.
        ASSERT_EQ(std::system(("zip -q -A '" + (box / "prog").string() + "'").c_str()), 0);
        check_all_members(read_file((box / "prog").string()), files);
    }

    TEST_F(zip_tools, reads_every_member_of_a_python_zipfile_archive)
    {
        if (!have("python3")) GTEST_SKIP() << "python3 is not installed";
        write_tree();
        // Stored and deflated members, the second pass with ZIP64 records forced.
        for (const char* zip64 : {"False", "True"})
        {
            std::string script =
                "import zipfile,os\n"
                "z=zipfile.ZipFile('out.zip','w',allowZip64=True)\n"
                "for d,_,fs in os.walk('tree'):\n"
                "  for f in sorted(fs):\n"
                "    p=os.path.join(d,f); n=os.path.relpath(p,'tree')\n"
                "    m=zipfile.ZIP_STORED if f=='readme.txt' else zipfile.ZIP_DEFLATED\n"
                "    with open(p,'rb') as i, z.open(zipfile.ZipInfo(n),'w',force_zip64=" + std::string(zip64) + ") as o:\n"
                "      o.write(i.read())\n"
                "    z.getinfo(n).compress_type=m\n"
                "z.close()\n";
            // ZipInfo.compress_type must be set before writing; rebuild with it.
            script =
                "import zipfile,os\n"
                "z=zipfile.ZipFile('out.zip','w',allowZip64=True)\n"
                "for d,_,fs in os.walk('tree'):\n"
                "  for f in sorted(fs):\n"
                "    p=os.path.join(d,f); n=os.path.relpath(p,'tree')\n"
                "    i=zipfile.ZipInfo(n); i.compress_type=zipfile.ZIP_STORED if f=='readme.txt' else zipfile.ZIP_DEFLATED\n"
                "    with open(p,'rb') as s, z.open(i,'w',force_zip64=" + std::string(zip64) + ") as o:\n"
                "      o.write(s.read())\n"
                "z.close()\n";
            std::ofstream((box / "make.py").string()) << script;
            // The script uses relative names, so it must run in the directory that holds tree.
            // Both passes write the same out.zip, and mode 'w' replaces the previous one.
            std::string cmd = "cd '" + box.root().string() + "' && python3 make.py";
            ASSERT_EQ(std::system(cmd.c_str()), 0);
            check_all_members(read_file((box / "out.zip").string()), files);
        }
    }

    TEST(zip_reader, finds_the_directory_or_says_why_not)
    {
        // An end record needs 22 bytes, so 21 are too few to hold one, while 22 bytes without its
        // signature are a different error.
        EXPECT_EQ(open_error(std::string(21, '\0')), "the archive is empty");
        EXPECT_EQ(open_error(std::string(22, 'x')), "not a ZIP archive");

        zip_builder empty;
        zip_archive archive;
        std::string error, bytes = empty.build();
        ASSERT_TRUE(zip_open(archive, bytes.data(), bytes.size(), error)) << error;
        EXPECT_TRUE(archive.members.empty());

        zip_builder longest;
        longest.members.push_back({"a.txt", "hello"});
        // The comment length is a 16-bit field, so 65535 is its maximum and the end record starts
        // 65557 bytes before the end of the file, the farthest back it may lie.
        longest.comment = std::string(65535, 'c');
        bytes = longest.build();
        ASSERT_TRUE(zip_open(archive, bytes.data(), bytes.size(), error)) << error;
        EXPECT_EQ(archive.members.size(), 1u);
        // One byte more after the end record puts it out of reach.
        bytes += 'c';
        EXPECT_EQ(open_error(bytes), "not a ZIP archive");

        zip_builder too_many;
        too_many.members = {{"a", "1"}, {"b", "2"}};
        too_many.extra_count = 1;
        EXPECT_EQ(open_error(too_many.build()), "damaged central directory");

        // Built again because the extra byte appended above would shift the position computed
        // next.
        bytes = longest.build();
        // The directory offset of the end record pointed past the end.
        std::size_t end = bytes.size() - 22 - 65535;
        // Bytes 16 to 19 of the end record hold the directory offset. Setting the highest one to
        // 0xF0 makes the offset at least 0xF0000000, far past this small archive.
        bytes[end + 19] = char(0xF0);
        EXPECT_EQ(open_error(bytes), "the central directory is outside the archive");
    }

    TEST(zip_reader, reads_zip64_values_and_turns_backslashes_into_slashes)
    {
        zip_builder b;
        b.prefix = "program bytes";
        b.members.push_back({"bin\\tool.so", std::string(5000, 'z')});
        // With both flags set, the 32-bit fields for sizes, offsets and count hold only filler, so
        // the values checked below must have come from the 64-bit ones.
        b.members.back().zip64 = true;
        b.zip64_end = true;
        std::string bytes = b.build();
        zip_archive archive;
        std::string error;
        ASSERT_TRUE(zip_open(archive, bytes.data(), bytes.size(), error)) << error;
        ASSERT_EQ(archive.members.size(), 1u);
        const auto& m = archive.members[0];
        EXPECT_EQ(m.name, "bin/tool.so");
        EXPECT_EQ(m.size, 5000u);
        // Expects 13, the prefix length, since offsets count from the first byte of the whole
        // file.
        EXPECT_EQ(m.local_header_offset, b.prefix.size());
        EXPECT_EQ(m.stored_size, raw_deflate(std::string(5000, 'z')).size());
        EXPECT_EQ(extract(archive, m).content, std::string(5000, 'z'));
    }

    TEST(zip_reader, refuses_damaged_members_with_their_name)
    {
        const std::string text = pseudo_random(40000, 11);
        // make changes the member before the archive is built, damage changes the finished bytes.
        // Either may be null, which leaves an empty std::function and is tested before the call.
        // what only labels a failure, while message must match exactly.
        struct fault
        {
            const char* what;
            std::function<void(zip_builder::member&)> make;
            std::function<void(std::string&)> damage;
            std::string message;
        };
        // The text has 40000 bytes, so the listed sizes 40001 and 10 miss the real length from
        // both sides. The last case overwrites byte 0, which is the local header signature because
        // there is no prefix.
        std::vector<fault> faults = {
            {"cut deflate stream", [](auto& m) { m.data_cut = 100; }, nullptr, "m: truncated data"},
            {"stream shorter than listed", [&](auto& m) { m.listed_size = std::int64_t(text.size()) + 1; }, nullptr, "m: wrong size"},
            {"stream longer than listed", [&](auto& m) { m.listed_size = 10; }, nullptr, "m: wrong size"},
            {"wrong CRC", [](auto& m) { m.listed_crc = 1234; }, nullptr, "m: the CRC does not match"},
            {"method 12", [](auto& m) { m.method = 12; }, nullptr, "m: unsupported compression"},
            {"stored size beyond the data", [](auto& m) { m.method = 0; m.listed_size = 1 << 20; }, nullptr, "m: wrong size"},
            {"no local header", nullptr, [](std::string& s) { s[0] = 'X'; }, "m: damaged local header"},
        };
        for (const auto& f : faults)
        {
            zip_builder b;
            b.members.push_back({"m", text});
            if (f.make) f.make(b.members[0]);
            std::string bytes = b.build();
            if (f.damage) f.damage(bytes);
            zip_archive archive;
            std::string error;
            // Opening must succeed for every fault: the directory itself is well formed, and the
            // contradiction is expected to be reported only when the member is extracted.
            ASSERT_TRUE(zip_open(archive, bytes.data(), bytes.size(), error)) << f.what << ": " << error;
            auto r = extract(archive, archive.members[0]);
            EXPECT_FALSE(r.ok) << f.what;
            EXPECT_EQ(r.error, f.message) << f.what;
        }
    }

    TEST(zip_reader, a_flipped_data_byte_is_caught)
    {
        const std::string text = pseudo_random(40000, 5);
        zip_builder b;
        b.members.push_back({"m", text});
        std::string clean = b.build();
        // Positions count from the start of the compressed data. The random text barely shrinks,
        // so 40000 still falls inside the stream and not in the directory.
        for (std::size_t at : {31u, 500u, 20000u, 40000u})
        {
            std::string bytes = clean;
            // Skips the 30-byte local header and the one-letter name.
            bytes[30 + 1 + at] ^= 0x10;
            zip_archive archive;
            std::string error;
            ASSERT_TRUE(zip_open(archive, bytes.data(), bytes.size(), error));
            auto r = extract(archive, archive.members[0]);
            EXPECT_FALSE(r.ok) << at;
            // Which check trips first depends on what the flipped bit meant to the decoder, so
            // several messages are accepted, but success is not.
            EXPECT_TRUE(r.error == "m: damaged data" || r.error == "m: the CRC does not match" ||
                        r.error == "m: wrong size" || r.error == "m: truncated data") << r.error;
        }
    }

    TEST(zip_reader, a_truncated_archive_refuses_the_member)
    {
        zip_builder b;
        b.members.push_back({"m", pseudo_random(5000, 1)});
        std::string bytes = b.build();
        zip_archive archive;
        std::string error;
        ASSERT_TRUE(zip_open(archive, bytes.data(), bytes.size(), error));
        // The archive is opened whole and only the copy is shortened, so extraction itself has to
        // compare the member's range with the archive size. The data start at byte 31 and run to
        // about 5000, well past 1000.
        zip_archive cut = archive;
        cut.size = 1000;   // the data end beyond the bytes still there
        EXPECT_EQ(extract(cut, cut.members[0]).error, "m: truncated");
    }

    TEST(zip_reader, overlapping_members_are_refused)
    {
        // Two directory records naming one local header: the data would be read twice.
        zip_builder b;
        b.members.push_back({"a", std::string(100000, 'q')});
        std::string bytes = b.build();
        zip_archive archive;
        std::string error;
        ASSERT_TRUE(zip_open(archive, bytes.data(), bytes.size(), error));
        std::size_t end = bytes.size() - 22;
        // The directory starts after the 30-byte local header, the one-letter name and the stored
        // data.
        std::uint32_t dir = std::uint32_t(archive.members[0].stored_size + 31);
        std::string record = bytes.substr(dir, end - dir);
        std::string doubled = bytes.substr(0, end) + record;
        std::string eocd;
        // The count of 2 and the size of 94 bytes, twice 47, agree with the doubled directory.
        // That leaves the shared local header as the only contradiction.
        put32(eocd, 0x06054B50); put16(eocd, 0); put16(eocd, 0); put16(eocd, 2); put16(eocd, 2);
        put32(eocd, std::uint32_t(record.size() * 2)); put32(eocd, dir); put16(eocd, 0);
        EXPECT_EQ(open_error(doubled + eocd), "damaged central directory");
    }

    TEST(zip_reader, a_refusing_sink_stops_at_the_first_chunk)
    {
        for (std::uint16_t method : {0, 8})
        {
            zip_builder b;
            // Random content of three chunks keeps both the stored and the deflated form long
            // enough for several sink calls, so a reader ignoring the refusal would raise the
            // count above 1.
            b.members.push_back({"big", pseudo_random(3 * zip_chunk_size, 9)});
            b.members.back().method = method;
            std::string bytes = b.build();
            zip_archive archive;
            std::string error;
            ASSERT_TRUE(zip_open(archive, bytes.data(), bytes.size(), error));
            int calls = 0;
            EXPECT_FALSE(zip_extract(archive, archive.members[0], [&](const unsigned char*, std::size_t) {
                ++calls;
                return false;
            }, error));
            EXPECT_EQ(calls, 1);
            EXPECT_EQ(error, "big: cannot be written");
        }
    }

    TEST(zip_reader, an_empty_stored_member_never_calls_the_sink)
    {
        zip_builder b;
        b.members.push_back({"empty", ""});
        b.members.back().method = 0;
        std::string bytes = b.build();
        zip_archive archive;
        std::string error;
        ASSERT_TRUE(zip_open(archive, bytes.data(), bytes.size(), error));
        auto r = extract(archive, archive.members[0]);
        EXPECT_TRUE(r.ok) << r.error;
        // Success without a call is part of the contract: a sink that creates its output file on
        // the first chunk would produce nothing for an empty member.
        EXPECT_EQ(r.calls, 0u);
    }
}
