// Archives checked against the real tools: Info-ZIP zip and unzip, Python's
// zipfile, GNU tar and gzip. Each test skips when its tool is missing.
#include "engine/formats/archive/archive.h"

#include "tests/engine/formats/archive/archive_test_support.h"

#include <gtest/gtest.h>

#include <map>

using namespace archive_test;
using morvantel::archive_entry;

namespace
{
    // A small tree: nested folders, a UTF-8 name, an empty file, text and
    // binary content, and a path longer than 100 bytes.
    const std::map<std::string, std::string>& tree()
    {
        // Built once, on the first call, and shared by reference, so what is written and what is
        // expected come from the same data. The last name is 60 + 1 + 70 + 1 + 18 = 150 bytes,
        // more than the 100-byte name field of a tar header holds.
        static const std::map<std::string, std::string> t = {
            {"readme.txt", "Morvantel archive test\n"},
            {"docs/report.xml", words(60000, 1)},
            {"docs/r\xC3\xA9sum\xC3\xA9.txt", "accented name\n"},
            {"data/blob.bin", random_bytes(30000, 2)},
            {"data/empty.dat", ""},
            {std::string(60, 'd') + "/" + std::string(70, 'e') + "/long-file-name.txt", "deep\n"},
        };
        return t;
    }

    void write_tree(const std::filesystem::path& root)
    {
        for (const auto& [name, data] : tree()) write_file(root / name, data);
    }

    std::vector<archive_entry> tree_entries()
    {
        // The folder comes before the files under it. Its name has no trailing slash here, whereas
        // the folder entries read back from Info-ZIP archives are looked up as "docs/".
        std::vector<archive_entry> entries = {{"docs", "", true, true, 0755, 0}};
        for (const auto& [name, data] : tree()) entries.push_back({name, data, false, true, 0644, 1700000000});
        return entries;
    }

    // The files of an entry list, by name.
    std::map<std::string, std::string> files_of(const std::vector<archive_entry>& entries)
    {
        std::map<std::string, std::string> files;
        // Folders and entries not marked safe, such as the symbolic link in the GNU tar test, are
        // dropped. If a name occurs twice, the later entry wins.
        for (const auto& e : entries)
            if (e.safe && !e.is_directory) files[e.name] = e.data;
        return files;
    }

    void expect_tree(const std::map<std::string, std::string>& files, const std::string& prefix = "")
    {
        // Walks the expected tree, so extra files in the archive are not reported. ASSERT_NE
        // leaves only this helper when a file is missing; the calling test goes on. The prefix
        // covers archives made from ".", where readme.txt is stored as "./readme.txt".
        for (const auto& [name, data] : tree()) {
            const auto it = files.find(prefix + name);
            ASSERT_NE(it, files.end()) << name;
            EXPECT_TRUE(same_bytes(it->second, data)) << name;
        }
    }

    void expect_extracted(const std::filesystem::path& root)
    {
        // Compares by the expected names, so other files under root go unnoticed.
        for (const auto& [name, data] : tree()) EXPECT_TRUE(same_bytes(read_file(root / name), data)) << name;
    }

    std::vector<archive_entry> read_file_archive(int kind, const std::filesystem::path& p)
    {
        // The kinds used in these tests are 1 for zip, 2 for tar and 3 for gzip-compressed tar;
        // write_archive takes the same numbers.
        return morvantel::read_archive(kind, read_file(p), {});
    }

// This has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper it
// would not stop the test itself.
#define REQUIRE_TOOL(name)                                             \
    if (!have_tool(name)) GTEST_SKIP() << name << " is not installed"
}

TEST(archive_tools, our_zip_passes_unzip_and_python)
{
    REQUIRE_TOOL("unzip");
    temp_folder tmp;
    const auto zip = tmp / "ours.zip";
    write_file(zip, morvantel::write_archive(1, tree_entries()));
    std::string out;
    // The -t run checks each member against its stored CRC without writing files, so a damaged
    // archive shows up here before the extraction.
    EXPECT_EQ(run("unzip -t " + quoted(zip), &out), 0) << out;
    // With -o, unzip overwrites without asking, so it cannot stop to wait for an answer.
    EXPECT_EQ(run("unzip -q -o " + quoted(zip) + " -d " + quoted(tmp / "x"), &out), 0) << out;
    // Info-ZIP unzip 6.0 ignores the UTF-8 flag and reads the names of
    // archives made on MS-DOS hosts as code page 437, so only the ASCII
    // names are compared here; Python checks the UTF-8 name below.
    for (const auto& [name, data] : tree()) {
        bool ascii = true;
        // One byte of 0x80 or more clears the flag for good. The cast matters where char is
        // signed: the bytes of an accented letter would be negative there and pass as ASCII.
        for (char c : name) ascii &= static_cast<unsigned char>(c) < 0x80;
        if (ascii) {
            EXPECT_TRUE(same_bytes(read_file(tmp / "x" / name), data)) << name;
        }
    }
    EXPECT_TRUE(std::filesystem::is_directory(tmp / "x" / "docs"));

    // A plain return keeps the unzip results above as a pass or a failure; a skip would mark the
    // whole test as skipped although half of it ran.
    if (!have_tool("python3")) return;
    // Flag bit 0x800 marks a UTF-8 name and must be set exactly for the names that need it. Each
    // entry must also carry 1980-01-01, the earliest date a zip timestamp can hold, although the
    // file entries are written with 1700000000.
    write_file(tmp / "check.py",
               "import sys, zipfile\n"
               "z = zipfile.ZipFile(sys.argv[1])\n"
               "assert z.testzip() is None\n"
               "for i in z.infolist():\n"
               "    assert i.date_time == (1980, 1, 1, 0, 0, 0), i.date_time\n"
               "    utf8 = bool(i.flag_bits & 0x800)\n"
               "    assert utf8 == any(ord(c) > 127 for c in i.filename), i.filename\n"
               "    if not i.is_dir():\n"
               "        sys.stdout.buffer.write(i.filename.encode() + b' %d\\n' % len(z.read(i)))\n");
    EXPECT_EQ(run("python3 " + quoted(tmp / "check.py") + " " + quoted(zip), &out), 0) << out;
    // The script prints one "name size" line per file, for example "data/empty.dat 0". The newline
    // in the search string keeps a size from matching the first digits of a longer one.
    for (const auto& [name, data] : tree())
        EXPECT_NE(out.find(name + " " + std::to_string(data.size()) + "\n"), std::string::npos) << name;
}

TEST(archive_tools, reads_info_zip_archives)
{
    REQUIRE_TOOL("zip");
    temp_folder tmp;
    write_tree(tmp / "src");
    struct row
    {
        const char* what;
        std::string command;
    };
    // Each command changes into the source folder first, so the names are stored relative to it
    // and expect_tree needs no prefix.
    const std::vector<row> rows = {
        {"deflated", "cd " + quoted(tmp / "src") + " && zip -q -r -9 " + quoted(tmp / "a.zip") + " ."},
        {"stored", "cd " + quoted(tmp / "src") + " && zip -q -r -0 " + quoted(tmp / "b.zip") + " ."},
        // Written to a pipe: sizes follow the data in data descriptors.
        {"streamed", "cd " + quoted(tmp / "src") + " && zip -q -r - . > " + quoted(tmp / "c.zip")},
    };
    // Runs parallel to rows: entry i must be the file that command i writes.
    const char* names[] = {"a.zip", "b.zip", "c.zip"};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].what);
        std::string out;
        // Stops the test if zip fails, since there would be no sound archive to read afterwards.
        ASSERT_EQ(run(rows[i].command, &out), 0) << out;
        const auto entries = read_file_archive(1, tmp / names[i]);
        expect_tree(files_of(entries));
        bool has_folder = false;
        // zip -r stores folders as entries of their own, and the reader keeps the trailing slash
        // of their names.
        for (const auto& e : entries) has_folder |= e.is_directory && e.name == "docs/";
        EXPECT_TRUE(has_folder);
    }
}

TEST(archive_tools, reads_python_zipfile_archives_including_zip64)
{
    REQUIRE_TOOL("python3");
    temp_folder tmp;
    write_tree(tmp / "src");
    // ZIP64 records are forced by lowering the module's limits, so that
    // small archives carry the ZIP64 end record, locator and extra fields.
    write_file(tmp / "make.py",
               "import os, sys, zipfile\n"
               "src, out, mode = sys.argv[1], sys.argv[2], sys.argv[3]\n"
               "if mode == 'zip64':\n"
               "    zipfile.ZIP64_LIMIT = 1000\n"
               "    zipfile.ZIP_FILECOUNT_LIMIT = 2\n"
               "method = zipfile.ZIP_STORED if mode == 'stored' else zipfile.ZIP_DEFLATED\n"
               "with zipfile.ZipFile(out, 'w', method) as z:\n"
               "    for d, _, files in sorted(os.walk(src)):\n"
               "        for f in sorted(files):\n"
               "            p = os.path.join(d, f)\n"
               "            z.write(p, os.path.relpath(p, src))\n");
    // The mode serves as script argument, archive name and trace text. In zip64 mode the tree's
    // six files exceed the lowered count limit of 2, which brings in the ZIP64 end record.
    for (const char* mode : {"stored", "deflated", "zip64"}) {
        SCOPED_TRACE(mode);
        const auto zip = tmp / (std::string(mode) + ".zip");
        std::string out;
        ASSERT_EQ(run("python3 " + quoted(tmp / "make.py") + " " + quoted(tmp / "src") + " " + quoted(zip) + " " + mode,
                      &out),
                  0)
            << out;
        const std::string bytes = read_file(zip);
        // Proves that the lowered limits took effect; otherwise this mode would pass while reading
        // an ordinary zip.
        if (std::string(mode) == "zip64") {
            ASSERT_NE(bytes.find(std::string("PK\x06\x06", 4)), std::string::npos) << "ZIP64 end record";
            ASSERT_NE(bytes.find(std::string("PK\x06\x07", 4)), std::string::npos) << "ZIP64 locator";
        }
        expect_tree(files_of(morvantel::read_archive(1, bytes, {})));
    }
}

TEST(archive_tools, reads_an_office_like_package_from_python)
{
    REQUIRE_TOOL("python3");
    temp_folder tmp;
    write_file(tmp / "make.py",
               "import sys, zipfile\n"
               "parts = {\n"
               "  '[Content_Types].xml': '<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>',\n"
               "  '_rels/.rels': '<?xml version=\"1.0\"?><Relationships/>',\n"
               "  'word/document.xml': '<w:document><w:body>' + '<w:p><w:r><w:t>Jean Dupont, 12 rue de la Paix</w:t></w:r></w:p>' * 2000 + '</w:body></w:document>',\n"
               "  'word/media/image1.png': bytes(range(256)) * 40,\n"
               "}\n"
               "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
               "    for name, data in parts.items():\n"
               "        z.writestr(name, data)\n");
    std::string out;
    ASSERT_EQ(run("python3 " + quoted(tmp / "make.py") + " " + quoted(tmp / "doc.docx"), &out), 0) << out;
    dlib::zip_archive_reader r(read_file(tmp / "doc.docx"), {});
    // The directory is read before count, members, index_of and extract are used.
    r.read_central_directory();
    // An assertion, because members()[0] below needs at least one entry.
    ASSERT_EQ(r.count(), 4u);
    EXPECT_EQ(r.members()[0].name, "[Content_Types].xml");
    const std::string document = r.extract(r.index_of("word/document.xml"));
    // The opening tags take 20 bytes and the closing ones 22. Each paragraph is 15 bytes of
    // opening tags, 30 of text and 18 of closing tags, so 63, which makes 126042 in all.
    EXPECT_EQ(document.size(), 20u + 2000u * 63u + 22u);
    // The 256 byte values repeated 40 times give 10240 bytes and cover every byte value.
    EXPECT_EQ(r.extract(r.index_of("word/media/image1.png")).size(), 10240u);
}

TEST(archive_tools, our_tar_and_tar_gz_list_and_extract_with_gnu_tar)
{
    REQUIRE_TOOL("tar");
    temp_folder tmp;
    const auto entries = tree_entries();
    write_file(tmp / "ours.tar", morvantel::write_archive(2, entries));
    write_file(tmp / "ours.tar.gz", morvantel::write_archive(3, entries));
    std::string out;
    // Only this extra check depends on gzip being found; the loop below runs either way.
    if (have_tool("gzip")) {
        EXPECT_EQ(run("gzip -t " + quoted(tmp / "ours.tar.gz"), &out), 0) << out;
    }
    for (const char* name : {"ours.tar", "ours.tar.gz"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(run("tar -tvf " + quoted(tmp / name), &out), 0) << out;
        for (const auto& [file, data] : tree()) EXPECT_NE(out.find(file), std::string::npos) << file;
        // Each archive gets its own folder, so the second cannot pass on files left by the first.
        // The folder must exist before tar runs, as -C changes into it.
        const auto dest = tmp / (std::string(name) + ".out");
        std::filesystem::create_directories(dest);
        // No -z is given for the compressed archive: GNU tar recognizes gzip data by itself when
        // it reads a file.
        ASSERT_EQ(run("tar -xf " + quoted(tmp / name) + " -C " + quoted(dest), &out), 0) << out;
        expect_extracted(dest);
    }
}

TEST(archive_tools, reads_gnu_tar_in_every_format)
{
    REQUIRE_TOOL("tar");
    temp_folder tmp;
    write_tree(tmp / "src");
    // The target is relative and is stored as text. It gives the reader an entry that is neither a
    // file nor a folder.
    std::filesystem::create_symlink("readme.txt", tmp / "src" / "link");
    struct row
    {
        const char* format;
        int kind;
        std::string file;
        // Ends with the f option, so the archive path has to follow it directly in the command.
        std::string options;
    };
    const std::vector<row> rows = {
        {"ustar", 2, "u.tar", "--format=ustar -cf"},
        {"gnu", 2, "g.tar", "--format=gnu -cf"},
        {"pax", 2, "p.tar", "--format=pax -cf"},
        {"gnu, gzip", 3, "g.tar.gz", "--format=gnu -czf"},
        {"pax, gzip", 3, "p.tar.gz", "--format=pax -czf"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.format);
        std::string out;
        ASSERT_EQ(run("tar " + r.options + " " + quoted(tmp / r.file) + " -C " + quoted(tmp / "src") + " .", &out), 0)
            << out;
        const auto entries = read_file_archive(r.kind, tmp / r.file);
        // tar is told to pack ".", so its names start with "./".
        expect_tree(files_of(entries), "./");
        // files_of drops the link, so it is checked on the raw entries: it must still be listed,
        // marked as not safe and without data.
        bool saw_link = false;
        for (const auto& e : entries) {
            if (e.name == "./link") {
                saw_link = true;
                EXPECT_FALSE(e.safe);
                EXPECT_TRUE(e.data.empty());
            }
        }
        EXPECT_TRUE(saw_link);
    }
}
