/*
 * Runs the detectors for announced encodings, base64 and hexadecimal over tables of short texts,
 * and calls the judge of a single run directly. Many rows sit on either side of a limit, such as
 * 64 and 63 characters, so a shifted threshold shows up as one named row. The generated base64
 * comes from fixed seeds, which gives the same text on each run and keeps the expectations stable.
 */
#include "engine/formats/text/encoded_content.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace
{
    // Letters and digits mixed so that every 64-character line has upper
    // case, lower case, digits and more than 16 distinct bytes.
    std::string base64_line(int seed, std::size_t length = 64)
    {
        // The array has a closing zero as a 65th element; the index below is taken modulo 64 and
        // never reaches it.
        static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        // The standard fixes the output of mt19937 for a given seed, and taking the remainder
        // directly avoids the distributions, whose results may differ between libraries.
        std::mt19937 rng(static_cast<unsigned>(seed));
        std::string line;
        for (std::size_t i = 0; i < length; ++i)
            line.push_back(alphabet[rng() % 64]);
        // Chance alone could leave out a class of characters, so the first three places are set to
        // an upper case letter, a lower case letter and a digit. The length must therefore be at
        // least 3.
        line[0] = 'A';
        line[1] = 'z';
        line[2] = '7';
        return line;
    }

    // The line number is the seed, so the lines differ from each other. The separator also follows
    // the last line.
    std::string lines_of(int count, std::size_t length, const std::string& sep = "\n")
    {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += base64_line(i, length) + sep;
        return text;
    }

    struct row
    {
        const char* what;
        std::string text;
        bool expected;
    };

    // Takes a plain function pointer, so a detector can be passed by name. A mismatch prints the
    // row's label and the loop goes on to the next row.
    void check_rows(const std::vector<row>& rows, bool (*test)(std::string_view))
    {
        for (const auto& r : rows)
            EXPECT_EQ(test(r.text), r.expected) << r.what;
    }
}

TEST(encoded_content, finds_announced_encoded_parts)
{
    // In uuencode the first character gives the byte count: M is 77, less 32 makes 45 bytes, which
    // take 60 characters. A full line is thus 61 long, and the row that cuts it to 60 lacks one
    // data character.
    const std::string uu_line = "M" + std::string(60, '%');
    // Doubled backslashes in these rows put a backslash and a letter into the text, as source code
    // or JSON would show them, not a line end. The ASCII85 rows show what is counted: 40 and 24
    // characters across a line end make the needed 64, while 40 and 30 parted by a space do not.
    // An attribute with two colons counts only together with a dn line, but a dn that itself has
    // two colons is enough.
    check_rows(
        {
            {"PostScript after a mark and blank lines", "\xEF\xBB\xBF\n\n  %!PS-Adobe-3.0\n", true},
            {"PostScript on the second line", "hello\n%!PS-Adobe-3.0\n", false},
            {"registry export", "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER]\r\n", true},
            {"old registry export", "REGEDIT4\n", true},
            {"quoted vCard", "Hello,\n> \xEF\xBB\xBF BEGIN:VCARD\n> VERSION:3.0\n", true},
            {"vCalendar", "begin:vcalendar\n", true},
            {"uuencode header before an empty line", "begin 644 photo.jpg\n\nend\n", false},
            {"uuencode header and a full data line", "begin 644 photo.jpg\n" + uu_line + "\nend\n", true},
            {"uuencode data line too short", "begin 644 photo.jpg\n" + uu_line.substr(0, 60) + "\n", false},
            {"uuencode mode of five digits", "begin 64444 photo.jpg\n" + uu_line + "\n", false},
            {"dn alone", "dn: cn=John Smith,dc=example,dc=com\ncn: John Smith\n", false},
            {"dn and a base64 attribute", "dn: cn=John,dc=example\njpegPhoto:: /9j/4AAQ\n", true},
            {"base64 dn alone", "dn:: Y249Sm9obg==\n", true},
            {"base64 attribute without dn", "description:: SGVsbG8=\n", false},
            {"folded transfer encoding", "Content-Type: image/png\r\nContent-Transfer-Encoding:\r\n base64\r\n", true},
            {"transfer encoding 7bit", "Content-Transfer-Encoding: 7bit\r\n", false},
            {"quoted-printable header", "content-transfer-encoding : Quoted-Printable\n", true},
            {"vCard 3.0 encoding b", "PHOTO;ENCODING=b;TYPE=JPEG:abc\n", true},
            {"vCard 2.1 quoted-printable", "NOTE;encoding=QUOTED-PRINTABLE:=4A\n", true},
            {"vCard 2.1 bare form", "NOTE;QUOTED-PRINTABLE:=4A\n", true},
            {"bare b is not accepted", "PHOTO;b:abc\n", false},
            {"RTF", "{\\rtf1\\ansi hello}", true},
            {"RTF inside a string literal", "x = \"{\\\\rtf1\\\\ansi\";", true},
            {"armored header at a line start", "-----BEGIN PGP MESSAGE-----\n", true},
            {"armored header after quote marks", "> -----BEGIN CERTIFICATE-----\n", true},
            {"armored header inside a string without a body", "key = \"-----BEGIN PUBLIC KEY-----\\nshort\"", false},
            {"armored header inside a string with a body",
             "key = \"-----BEGIN PUBLIC KEY-----\\nMIIBIjANBgkqhkiG9w0BAQEFAAOC\"", true},
            {"armored label too long", "-----BEGIN " + std::string(90, 'X') + "-----\n", false},
            {"begin-base64", "begin-base64 644 file.bin\n", true},
            {"ASCII85 of 64", "<~" + std::string(64, 'a') + "~>", true},
            {"ASCII85 of 63", "<~" + std::string(63, 'a') + "~>", false},
            {"ASCII85 across a line end", "<~" + std::string(40, 'z') + "\n" + std::string(24, 'u') + "~>", true},
            {"ASCII85 stopped by a space", "<~" + std::string(40, 'a') + " " + std::string(30, 'a') + "~>", false},
            {"MIME B word", "Subject: =?UTF-8?B?SGVq?=\n", true},
            {"MIME Q word of one character", "Subject: =?utf-8?q?a?=\n", false},
            {"MIME Q word interrupted by a blank", "Subject: =?utf-8?Q?Caf=C3 A9?=\n", false},
            {"MIME Q word", "Subject: =?iso-8859-1?Q?Caf=E9?=\n", true},
            {"MIME word does not survive a line end", "=?utf-8?B?SGVq\n?=\n", false},
            {"ordinary prose", "Dear John,\nthe meeting is at 10:00; bring the begin-of-year report.\n", false},
        },
        dlib::has_encoded_part);
}

TEST(encoded_content, finds_base64_runs_and_tokens)
{
    const std::string block16 = lines_of(16, 64);
    // Fifteen full lines make 960 characters, so this text stays below the limit of sixteen lines
    // and also below a run of 1024.
    const std::string block15 = lines_of(15, 64) + "short\n";
    // Joined by a backslash and the letter n, so the sixteen lines form one physical line, as
    // inside a JSON string.
    std::string json_block;
    for (int i = 0; i < 16; ++i)
        json_block += base64_line(i) + "\\n";
    const std::string long_run = base64_line(7, 1024);
    // Length alone does not make a run: 1024 copies of A fail, yet 64 of them pass behind a base64
    // data URL, where the prefix announces the encoding. In the row with the escaped slash neither
    // the 600 nor the 500 characters reach 1024, so it holds only if the run continues through the
    // escape.
    check_rows(
        {
            {"sixteen lines of 64", block16, true},
            {"fifteen lines and a short one", block15, false},
            {"sixteen lines in a JSON string", "{\"data\": \"" + json_block + "\"}", true},
            {"sixteen lines of 59", lines_of(16, 59), false},
            {"run of 1024 mixed", long_run, true},
            {"run of 1023 mixed", long_run.substr(0, 1023), false},
            {"1024 copies of one letter", std::string(1024, 'A'), false},
            {"JSON-escaped slashes extend a run", std::string(600, 'a') + "\\/" + base64_line(3, 500), true},
            {"data URL of 64", "<img src=\"data:image/png;base64," + std::string(64, 'A') + "\">", true},
            {"data URL of 63", "<img src=\"data:image/png;BASE64," + std::string(63, 'A') + "\">", false},
            {"token at a word start", "Authorization: Bearer eyJhbGciOiJIUzI1", true},
            {"token inside a word", "the keyJhbGciOiJIUzI1N", false},
            {"token too short", "x eyJhbGciOiJIU", false},
            {"a hash", "sha256 e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855 ok\n", false},
            {"a short base64 word", "The code is SGVsbG8gd29ybGQ= for you.\n", false},
        },
        dlib::has_base64_block);
}

TEST(encoded_content, finds_hex_dumps_and_arrays)
{
    // The four lines have the same length, 30 bytes, because the counter stays a single digit. The
    // rows below rely on this when they cut the dump by quarters and halves: 90 bytes are three
    // whole lines and 60 are two.
    std::string dump;
    for (int i = 0; i < 4; ++i)
        dump += "0000001" + std::to_string(i) + ": 48a5 6c6c 6f20 776f\n";
    // Each pair could be read as hexadecimal, but no letter appears, and the expected answer is
    // no.
    std::string decimals;
    for (int i = 0; i < 4; ++i)
        decimals += "12 34 56 78 90 12 34 56\n";
    // Gives 64 items running 0x01, 0x11 up to 0x91 and then over again, with no line end between
    // them.
    std::string c_array = "unsigned char data[] = {";
    for (int i = 0; i < 64; ++i)
        c_array += "0x" + std::string(1, "0123456789"[i % 10]) + "1, ";
    c_array += "};\n";
    // Writes the four characters of each escape, from \x40 to \x4f, four times over; the text
    // holds the escapes and not the bytes they stand for.
    std::string escaped;
    for (int i = 0; i < 64; ++i)
        escaped += "\\x4" + std::string(1, "0123456789abcdef"[i % 16]);
    std::string od;
    for (int i = 0; i < 4; ++i)
        od += "0000020 6548 6c6c 206f 6f77 6c72 0a64\n";
    check_rows(
        {
            {"four dump lines with offsets", dump, true},
            {"three dump lines", dump.substr(0, dump.size() / 4 * 3), false},
            {"decimal pairs", decimals, false},
            {"a C array on one line", c_array, true},
            {"escaped bytes in a string", "s = \"" + escaped + "\"", true},
            {"od -x lines (offset without colon, letters)", od, true},
            {"short lines end the streak", dump.substr(0, dump.size() / 2) + "x\n" + dump.substr(dump.size() / 2), false},
            {"prose with a number", "The invoice 4711 of 2024-05-12 is due.\n", false},
        },
        dlib::has_hex_block);
    // has_base64_block ends with the dump test.
    EXPECT_TRUE(dlib::has_base64_block(dump));
}

// One scratch object serves the five calls. The run of q comes after two runs rich in different
// characters and must still fail, so counts left over from an earlier call would be noticed.
TEST(encoded_content, judges_a_run)
{
    dlib::run_scratch scratch;
    const std::string mixed = base64_line(1, 60);
    EXPECT_TRUE(dlib::is_encoded_run(mixed, 0, 60, 60, scratch));
    // The same text one character shorter: 60 is accepted and 59 is not.
    EXPECT_FALSE(dlib::is_encoded_run(mixed, 0, 59, 59, scratch));
    // Sixty characters with no upper case letter; the sixteen distinct hexadecimal digits are
    // enough.
    const std::string hex = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789ab";
    EXPECT_TRUE(dlib::is_encoded_run(hex, 0, hex.size(), hex.size(), scratch));
    const std::string lower = std::string(60, 'q');
    EXPECT_FALSE(dlib::is_encoded_run(lower, 0, 60, 60, scratch));
    // Nine distinct hexadecimal digits are too few.
    const std::string nine = "012345678012345678012345678012345678012345678012345678012345";
    EXPECT_FALSE(dlib::is_encoded_run(nine, 0, nine.size(), nine.size(), scratch));
}
