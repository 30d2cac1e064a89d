// The classification of files by name and content, file names made valid for
// Windows, picture signatures, placeholders and their finder, and the PNG
// writer checked against zlib and ImageMagick.
#include "engine/interface/file_classification.h"

#include "engine/formats/text/content_class.h"
#include "engine/interface/archive_processing.h"
#include "engine/interface/file_names.h"
#include "engine/interface/pictures.h"
#include "engine/interface/png_writer.h"

#include "../formats/archive/archive_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace morvantel;

namespace
{
    const std::string png_signature("\x89PNG\r\n\x1a\n", 8);
    const std::string pdf = "%PDF-1.4\n1 0 obj\n<<>>\nendobj\n%%EOF\n";
    // The 8 signature bytes and 504 zeros make 512 bytes.
    const std::string compound_file("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + std::string(504, '\0'));

    // One readable line comes before the encoded ones, so the content is neither plain words nor
    // binary; the table below expects verdict 1 for it.
    std::string base64_block()
    {
        std::string s = "Piece jointe:\n";
        for (int i = 0; i < 40; ++i)
            s += "QmFzZTY0IGVuY29kZWQgZGF0YSB0aGF0IGlzIGxvbmcgZW5vdWdoIHRvIGJlIGZvdW5kIGFzIGJsb2Nr\n";
        return s;
    }
}

TEST(file_classification, extensions_and_paths)
{
    // The rows fix the edges of the rule. A dot at the start opens no extension, so .profile has
    // none and .tar.gz gives .gz, while a stem before it keeps .tar.gz whole. Sixteen characters
    // after the dot are accepted and seventeen are not, a blank disqualifies the ending, and a dot
    // in a folder's name does not count.
    const struct
    {
        const char* name;
        const char* extension;
    } rows[] = {
        {"Report.PDF", ".pdf"},      {"a/b\\archive.TAR.GZ", ".tar.gz"}, {".tar.gz", ".gz"},
        {".profile", ""},            {"name.", ""},                      {"x.abcdefghijklmnopq", ""},
        {"x.abcdefghijklmnop", ".abcdefghijklmnop"},                     {"x.a b", ""},
        {"file_v2.tar-x", ".tar-x"}, {"noext", ""},                      {"dir.d/file", ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(file_extension(row.name), row.extension) << row.name;
    // Both slashes separate folders. The directory keeps its last separator, so directory and name
    // joined give the path again.
    EXPECT_EQ(file_name_of_path("a/b\\c.txt"), "c.txt");
    EXPECT_EQ(directory_of_path("a/b\\c.txt"), "a/b\\");
    EXPECT_EQ(directory_of_path("c.txt"), "");
    // Bytes outside ASCII stay as they are: the accented capitals are not lowered. The blank after
    // \x89 also ends the escape, which would otherwise take in the a of abc.
    EXPECT_EQ(to_lower_ascii("ÉtÉ ABC"), "Ét\xc3\x89 abc");
}

TEST(file_classification, classes_by_name_and_content)
{
    const std::string png = png_signature + std::string(32, '\0');
    // The end record of a ZIP with no members: 4 signature bytes and 18 zeros, 22 bytes in all.
    const std::string zip("PK\x05\x06" + std::string(18, '\0'));
    // Where the name has a known extension the content must agree with it, so a PDF called
    // notes.txt has no class. Where it has none, as with photo or bundle, the content decides. For
    // data.bin the verdict on the bytes settles it: 0 for plain words gives a document, 1 for
    // encoded blocks and 2 for binary give no class.
    const struct
    {
        std::string name;
        std::string data;
        int file_class;
        int verdict;
    } rows[] = {
        {"Report.PDF", pdf, file_class_document, 2},
        {"notes.txt", pdf, file_class_none, 2},
        {"photo.jpg", "just text", file_class_none, 2},
        {"photo", png, file_class_picture, 2},
        {"photo.PNG", png, file_class_picture, 2},
        {"data.bin", "plain words of a letter\n", file_class_document, 0},
        {"data.bin", base64_block(), file_class_none, 1},
        {"data.bin", archive_test::random_bytes(4096, 7), file_class_none, 2},
        {"a.zip", zip, file_class_archive, 2},
        {"a.zip", "text", file_class_none, 2},
        {"bundle", zip, file_class_archive, 2},
        // Binary and protected Office files reach the format switch, which
        // says what to do with them.
        {"letter.docx", compound_file, file_class_document, 2},
        {"letter", compound_file, file_class_document, 2},
        {"letter.docx", "plain words", file_class_none, 2},
    };
    for (const auto& row : rows) {
        // No row expects -1, so a call that leaves the verdict unset fails.
        int verdict = -1;
        EXPECT_EQ(classify_file(row.data, row.name, verdict), row.file_class) << row.name;
        EXPECT_EQ(verdict, row.verdict) << row.name;
    }
    // These calls see the name alone. Case .doc has no class here, although the same kind of
    // content under .docx is a document above.
    EXPECT_EQ(kind_of_file_name("x.tgz"), file_class_archive);
    EXPECT_EQ(kind_of_file_name("x.jfif"), file_class_picture);
    EXPECT_EQ(kind_of_file_name("x.ppsm"), file_class_document);
    EXPECT_EQ(kind_of_file_name("x.doc"), file_class_none);
}

TEST(file_names, safe_windows_names)
{
    // The underscore goes before the first dot of the joined name, so NUL.tar with .gz becomes
    // NUL_.tar.gz. Case does not matter, and a blank before the dot does not hide a device name.
    // The whole part must match: console and LPT0 stay. The suffix survives a cut: 251 letters and
    // the 4 bytes of .txt make 255. A cut that ends in dots or blanks loses them too, which is why
    // 250 letters remain in the next row.
    const struct
    {
        std::string name;
        std::string suffix;
        std::string safe;
    } rows[] = {
        {"con", ".txt", "con_.txt"},
        {"COM1", "", "COM1_"},
        {"NUL.tar", ".gz", "NUL_.tar.gz"},
        {"nul .x", "", "nul _.x"},
        {"LPT9.log", "", "LPT9_.log"},
        {"LPT0.log", "", "LPT0.log"},
        {"console", "", "console"},
        {std::string(300, 'a'), ".txt", std::string(251, 'a') + ".txt"},
        {std::string(250, 'a') + "...  x", ".txt", std::string(250, 'a') + ".txt"},
        {" . . ", ".pdf", "_.pdf"},
        {"", "", "_"},
        // A character beyond U+FFFF counts two units and goes whole.
        {std::string(254, 'b') + "\xF0\x9F\x98\x80", "", std::string(254, 'b')},
    };
    for (const auto& row : rows) {
        if (row.safe.empty())
            continue;
        EXPECT_EQ(safe_file_name(row.name, row.suffix), row.safe) << row.name;
    }
    // An ending that is not recognised stays in the stem, as with notes.xyz, and a name that is
    // all extension is a stem. The case of the extension is kept, unlike in file_extension.
    const struct
    {
        const char* name;
        const char* stem;
        const char* extension;
    } splits[] = {
        {"Rapport.PDF", "Rapport", ".PDF"}, {"x.tar.gz", "x", ".tar.gz"}, {".pdf", ".pdf", ""},
        {"notes.xyz", "notes.xyz", ""},     {"a.b.docx", "a.b", ".docx"},
    };
    for (const auto& row : splits) {
        // In each row the stem and the extension joined give back the name, so a caller can change
        // one and keep the other.
        const auto [stem, extension] = split_name(row.name);
        EXPECT_EQ(stem, row.stem) << row.name;
        EXPECT_EQ(extension, row.extension) << row.name;
    }
}

TEST(pictures, media_types_by_signature)
{
    // Rows with zero bytes give their length, since a plain literal would end at the first zero.
    // Two letters are too little to prove a BMP: 15 bytes pass and 14 do not. RIFF is a shared
    // container, so bytes 8 to 11 tell WEBP from WAVE. The EMF mark stands at offset 40, after 4
    // and 36 bytes.
    const struct
    {
        std::string bytes;
        const char* type;
    } rows[] = {
        {png_signature, "image/png"},
        {"\xFF\xD8\xFF\xE0", "image/jpeg"},
        {"GIF87a", "image/gif"},
        {"GIF89a..", "image/gif"},
        {"BM" + std::string(13, '\0'), "image/bmp"},
        {"BM" + std::string(12, '\0'), ""},
        {std::string("II*\0", 4), "image/tiff"},
        {std::string("MM\0*", 4), "image/tiff"},
        {std::string("RIFF\0\0\0\0WEBP", 12), "image/webp"},
        {std::string("RIFF\0\0\0\0WAVE", 12), ""},
        {std::string("\x01\0\0\0", 4) + std::string(36, '\0') + " EMF", "image/x-emf"},
        {std::string("\x01\0\x09\0", 4), "image/x-wmf"},
        {"\xD7\xCD\xC6\x9A", "image/x-wmf"},
        {"\x89PN", ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(picture_kind(row.bytes), row.type) << row.bytes;
}

TEST(pictures, placeholders_and_their_finder)
{
    const std::string id = "0123456789abcdef";
    EXPECT_EQ(picture_placeholder(id, ""), "[Image@" + id + "]");
    // 7 characters for the opening, 16 for the identifier and 1 for the bracket: 24 bytes. The
    // ranges below rest on this length.
    EXPECT_EQ(picture_placeholder(id, "").size(), shortest_placeholder_bytes);
    EXPECT_EQ(picture_placeholder(id, "a cat"), "[Image@" + id + " : a cat]");
    using ranges = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
    // Doubled brackets are allowed inside a description, so a tag in it does not end the
    // placeholder early; a single opening bracket, tested below, voids it.
    const std::string one = "[Image@" + id + " : a [[PERSON:Xy#ABC]] cat]";
    // A description cut short ends in three dots and has no closing bracket. It is still found,
    // with the line end after it, whereas a text that merely stops without the dots is not.
    const std::string cut = "x [Image@" + id + " : a long description...  \r\n";
    // Ranges are half-open byte offsets. In the first row the placeholder covers 2 to 26 and the
    // blank after it moves the end to 27. In the second it covers 5 to 29 and the blank before it
    // moves the start to 4. In the last, the first opening fails and the search resumes inside it,
    // at 7.
    const struct
    {
        std::string text;
        ranges found;
    } rows[] = {
        {"a [Image@" + id + "] b", {{2, 27}}},            // the following blank joins
        {"line [Image@" + id + "]\nnext", {{4, 29}}},      // the preceding blank at a line end
        {"[Image@" + id + "] b", {{0, 25}}},
        {"a[Image@" + id + "]b", {{1, 25}}},
        {one, {{0, one.size()}}},
        {"[Image@0123456789ABCDEF]", {}},                  // upper-case hexadecimal
        {"[Image@0123456789abcde]", {}},                    // 15 characters
        {"[Image@" + id + " : open [ bracket]", {}},
        {cut, {{1, cut.size()}}},  // the text ends after it: the blank before joins
        {"[Image@" + id + " : no end", {}},
        {"[Image@[Image@" + id + "]", {{7, 31}}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(find_picture_placeholders(row.text), row.found) << row.text;

    // Removing a placeholder between two words leaves one blank.
    const std::string sentence = "voir [Image@" + id + " : plan] ici";
    // The range takes the blank after the placeholder and leaves the one before it, so the two
    // words neither touch nor stand two blanks apart.
    const auto found = find_picture_placeholders(sentence);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(sentence.substr(0, found[0].first) + sentence.substr(found[0].second), "voir ici");

    // A byte order mark, blanks and a line end around the placeholder are ignored; other text or a
    // second placeholder is not.
    EXPECT_TRUE(is_single_placeholder("\xEF\xBB\xBF [Image@" + id + " : plan]\r\n"));
    EXPECT_FALSE(is_single_placeholder("[Image@" + id + "] and text"));
    EXPECT_FALSE(is_single_placeholder("[Image@" + id + "][Image@" + id + "]"));
}

TEST(pictures, png_writer_and_placeholder_pictures)
{
    // Two rows of two RGB pixels: colour type 2, an IDAT inflating to 14 bytes.
    const std::string pixels = "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c";
    // The arguments are width, height and channels: 2 x 2 x 3 is exactly the 12 bytes given.
    const std::string png = write_png(pixels, 2, 2, 3);
    ASSERT_EQ(png.substr(0, 8), png_signature);
    // 8 bytes of signature, then 8 of chunk length and type; the colour type is byte 9 of the IHDR
    // data, after width, height and bit depth.
    EXPECT_EQ(png[8 + 8 + 9], '\x02');
    // The IHDR chunk takes 4 + 4 + 13 + 4 = 25 bytes after the signature, so the next chunk starts
    // at 33. Its length is big-endian, and the casts keep a byte above 127 from turning negative
    // before the shift.
    const std::uint32_t idat_length = (static_cast<unsigned char>(png[33]) << 24) |
                                      (static_cast<unsigned char>(png[34]) << 16) |
                                      (static_cast<unsigned char>(png[35]) << 8) | static_cast<unsigned char>(png[36]);
    ASSERT_EQ(png.substr(37, 4), "IDAT");
    std::string raw;
    ASSERT_TRUE(archive_test::zlib_reference_inflate(png.substr(41, idat_length), 15, raw));
    // Each row starts with its filter byte, 0 for none: 2 x (1 + 6) = 14 bytes.
    EXPECT_EQ(raw, std::string("\0\x01\x02\x03\x04\x05\x06\0\x07\x08\x09\x0a\x0b\x0c", 14));

    // A refusal is an empty string: here for 11 bytes where 12 are needed, for no width, and for 5
    // channels.
    EXPECT_EQ(write_png(pixels.substr(1), 2, 2, 3), "");
    EXPECT_EQ(write_png(pixels, 0, 2, 3), "");
    EXPECT_EQ(write_png(pixels, 2, 2, 5), "");
    // Products that overflow are refused before anything is allocated.
    EXPECT_EQ(write_png(pixels, std::uint64_t(1) << 62, 4, 4), "");
    // Both sides are 2^31 - 1, the largest that PNG allows.
    EXPECT_EQ(write_png(pixels, 0x7FFFFFFF, 0x7FFFFFFF, 4), "");

    // The checks above need no tool and have already run; a skip leaves out what follows, the size
    // checks included.
    if (!archive_test::have_tool("identify"))
        GTEST_SKIP() << "ImageMagick is not installed";
    archive_test::temp_folder folder;
    const struct
    {
        std::string name;
        std::string format;
    } rows[] = {{"a.png", "PNG 1x1"}, {"a.GIF", "GIF 1x1"}, {"a.jpeg", "JPEG 1x1"},
                {"a.bmp", "BMP3 1x1"}, {"x", "PNG 1x1"}};
    for (const auto& row : rows) {
        // The name without a dot gets .png on disk, the format its placeholder picture falls back
        // to; the call itself still gets the bare name.
        const auto path = folder / ("p" + row.name + (row.name.find('.') == std::string::npos ? ".png" : ""));
        archive_test::write_file(path, placeholder_picture(row.name));
        std::string out;
        EXPECT_EQ(archive_test::run("identify " + archive_test::quoted(path), &out), 0) << out;
        EXPECT_NE(out.find(row.format), std::string::npos) << out;
    }
    EXPECT_EQ(placeholder_picture("a.gif").size(), 43u);
    EXPECT_EQ(placeholder_picture("a.jpg").size(), 285u);
    EXPECT_EQ(placeholder_picture("a.dib").size(), 58u);
    EXPECT_EQ(placeholder_picture("a.svg").size(), 62u);
    const auto big = folder / "big.png";
    std::string gradient;
    // Rows run from top to bottom, four bytes a pixel. The largest values, 29 x 8 = 232 and 39 x 6
    // = 234, fit a byte, so no colour wraps.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 30; ++x)
            gradient += std::string{static_cast<char>(x * 8), static_cast<char>(y * 6), 0x40, '\xff'};
    archive_test::write_file(big, write_png(gradient, 30, 40, 4));
    std::string out;
    EXPECT_EQ(archive_test::run("identify -format '%w %h %[channels]' " + archive_test::quoted(big), &out), 0) << out;
    // Five characters cover width and height; the channel list after them is shown on failure but
    // not compared.
    EXPECT_EQ(out.substr(0, 5), "30 40") << out;
}

TEST(archive_names, numbered_member_names_and_merged_reports)
{
    // The taken names are in lower case and the comparison ignores case, so Notes.txt collides
    // with notes.txt. Each name handed out is recorded as taken, which is why the second call gets
    // 3 and not 2.
    member_names names;
    names.taken = {"notes.txt", "d.v2/report"};
    EXPECT_EQ(unique_member_name("Notes.txt", names), "Notes (2).txt");
    EXPECT_EQ(unique_member_name("notes.txt", names), "notes (3).txt");
    // The number never goes into a folder's name.
    EXPECT_EQ(unique_member_name("d.v2/report", names), "d.v2/report (2)");
    EXPECT_EQ(unique_member_name("fresh.txt", names), "fresh.txt");

    json archive = json::empty_object();
    // The member lacks most counters and holds a text where tags_restored should be a number: both
    // must count as 0.
    json member = json::parse_or_null(
        R"({"values":{"EMAIL":2},"total":2,"notes":["n"],"dropped":["x"],"tags_restored":"no"})");
    // Merged twice, the counts add up: EMAIL 2 + 2 = 4. The path goes before each note and dropped
    // name, and an empty path adds no prefix.
    merge_member_report(archive, member, "a/b.txt");
    merge_member_report(archive, member, "");
    // Comparing the dump also fixes the order of the members and the presence of counters that are
    // zero.
    EXPECT_EQ(archive.dump(),
              R"({"values":{"EMAIL":4},"total":4,"tags_restored":0,"tags_rejected":0,"dates_shifted":0,)"
              R"("substitutes":0,"substitutes_restored":0,"pictures_removed":0,"notes":["a/b.txt: n","n"],)"
              R"("dropped":["a/b.txt: x","x"]})");
    // A bare .gz holds one stream and no member list, so it is not an archive here, while .tgz is.
    EXPECT_EQ(archive_kind_of_name("X.TGZ"), 3);
    EXPECT_EQ(archive_kind_of_name("x.tar"), 2);
    EXPECT_EQ(archive_kind_of_name("x.Zip"), 1);
    EXPECT_EQ(archive_kind_of_name("x.gz"), 0);
}
