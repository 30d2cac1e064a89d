// Real files made by reference tools at test time (python3, openssl, xxd, od,
// hexdump, zip), with the format and the class each must get.
#include "engine/formats/text/content_class.h"
#include "engine/formats/text/document_format.h"
#include "engine/formats/text/text_decoding.h"

#include "tests/engine/formats/text/text_test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

using dlib::document_format;

namespace
{
    // Lies in an unnamed namespace, so the function of the same name in another test program
    // source does not clash with it. A format without a case here reads as "unknown".
    const char* name_of(document_format f)
    {
        switch (f) {
        case document_format::txt: return "txt";
        case document_format::csv: return "csv";
        case document_format::xml: return "xml";
        case document_format::docx: return "docx";
        case document_format::xlsx: return "xlsx";
        case document_format::pptx: return "pptx";
        case document_format::pdf: return "pdf";
        case document_format::legacy_office: return "legacy-office";
        default: return "unknown";
        }
    }

    // Writes every fixture of the table into the folder given as argument.
    constexpr const char* make_fixtures = R"PY(
import base64, binascii, email.mime.application, email.mime.multipart, email.mime.text
import os, random, struct, sys, zipfile, zlib
d = sys.argv[1]
def put(name, data):
    with open(os.path.join(d, name), 'wb') as f:
        f.write(data)

prose = ('Chère Zoë, le café est à 3 € près de la gare.\r\n'
         'Rendez-vous lundi avec M. Dupont à Lyon.\r\n') * 3
put('utf8.txt', prose.encode('utf-8'))
put('utf8-bom.txt', b'\xef\xbb\xbf' + prose.encode('utf-8'))
put('utf16le-bom.txt', b'\xff\xfe' + prose.encode('utf-16-le'))
put('utf16be-bom.txt', b'\xfe\xff' + prose.encode('utf-16-be'))
put('utf16le.txt', prose.encode('utf-16-le'))
put('utf16be.txt', prose.encode('utf-16-be'))
put('cp1252.txt', prose.encode('cp1252'))
astral = 'Smile \U0001F600 and \U0001F680 in a line.\n' * 4
put('astral-utf16le-bom.txt', b'\xff\xfe' + astral.encode('utf-16-le'))

put('people.csv', ('Name,City,Note\r\n"Doe, John",Paris,"said ""hi"""\r\n'
                   '"Martin, Anne",Lyon,"two\r\nlines"\r\nSmith,Nice,plain\r\n').encode('utf-8'))
put('people-cp1252.csv', 'Nom;Ville\r\nRené;Besançon\r\nZoë;Nîmes\r\n'.encode('cp1252'))
put('people-utf16.csv', b'\xff\xfe' + 'Nom;Ville\r\nRené;Besançon\r\n'.encode('utf-16-le'))
put('people.tsv', b'Name\tCity\r\nDoe\tParis\r\n')
put('page.html', b'<!DOCTYPE html>\n<html lang="fr"><head><title>x</title></head>'
                 b'<body><p>Bonjour Jean Dupont</p></body></html>\n')
put('data.xml', b'<?xml version="1.0" encoding="UTF-8"?>\n<people><p name="Jean"/></people>\n')
put('image.svg', b'<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10">'
                 b'<text x="1" y="5">Jean</text></svg>\n')
put('head.pdf', b'%PDF-1.7\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n')

types = ('<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/'
         'package/2006/content-types"><Override PartName="/word/document.xml" ContentType="application/'
         'vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>')
with zipfile.ZipFile(os.path.join(d, 'report.docx'), 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('[Content_Types].xml', types)
    z.writestr('_rels/.rels', '<Relationships/>')
    z.writestr('word/document.xml', '<w:document><w:body><w:p/></w:body></w:document>' * 20)
os.makedirs(os.path.join(d, 'book', 'xl'))
with open(os.path.join(d, 'book', '[Content_Types].xml'), 'w') as f:
    f.write(types.replace('wordprocessingml.document', 'spreadsheetml.sheet'))
with open(os.path.join(d, 'book', 'xl', 'workbook.xml'), 'w') as f:
    f.write('<workbook/>')
with zipfile.ZipFile(os.path.join(d, 'plain.zip'), 'w') as z:
    z.writestr('notes.txt', 'just a zip')

def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
put('dot.png', b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 1, 1, 8, 2, 0, 0, 0))
    + chunk(b'IDAT', zlib.compress(b'\x00\xff\x00\x00')) + chunk(b'IEND', b''))

put('contact.vcf', b'BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Jean Dupont\r\nTEL:+33 1 23 45 67 89\r\nEND:VCARD\r\n')

rng = random.Random(7)
blob = bytes(rng.randrange(256) for _ in range(3000))
msg = email.mime.multipart.MIMEMultipart()
msg['Subject'] = 'Scan'
msg.attach(email.mime.text.MIMEText('Please find the scan attached.'))
msg.attach(email.mime.application.MIMEApplication(blob, Name='scan.bin'))
put('mail.eml', msg.as_bytes())
put('bare-base64.txt', base64.encodebytes(blob))

uu = b'begin 644 scan.bin\n'
for i in range(0, 900, 45):
    uu += binascii.b2a_uu(blob[i:i + 45])
put('scan.uu', uu + b'`\nend\n')

put('dump-source.bin', b'The quick brown fox jumps over the lazy dog. ' * 8)
put('note.txt', b'Hello Anne,\nthe voucher code is SGVsbG8= and the file digest is\n'
                b'e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855.\n'
                b'Commit 9fceb02d0ae598e95dc970b74767f19372d61af8 fixed it; ticket id '
                b'123e4567-e89b-12d3-a456-426614174000.\nRegards\n')
put('config.json', b'{"name": "Jean", "token_hint": "abc", "sha1": "9fceb02d0ae598e95dc970b74767f19372d61af8",\n'
                   b' "path": "C:\\\\Users\\\\jean\\\\notes.txt", "ratio": 0.75}\n')
)PY";

    // One made file and the three answers expected for it. The class is 0 for ordinary text, 1 for
    // text carrying an encoded part or a dump, and 2 for content that is not text, office packages
    // and PDF included.
    struct fixture
    {
        // Relative to the scratch folder, and also handed to the sniffer and the classifier as the
        // document's name.
        const char* file;
        const char* format;
        int content_class;
        // The rows use 0 for UTF-8 and 1 for UTF-8 with a mark, 2 and 3 for little and big endian
        // UTF-16 with a mark, 4 and 5 for the same two without one, and 6 for Windows-1252.
        int encoding;  // -1 when not a text
    };
}

namespace
{
    // Makes the fixtures in the folder; skips the test when a tool is missing.
    void make_all(const textfmt_test::scratch_folder& folder)
    {
        // Both GTEST_SKIP and the ASSERT below work by returning from the current function, which
        // is why this helper returns void and why its callers must ask afterwards how it ended.
        for (const char* tool : {"python3", "openssl", "xxd", "od", "hexdump", "zip", "sha256sum"})
            if (!textfmt_test::have_tool(tool))
                GTEST_SKIP() << tool << " is not installed";
        const std::string dir = folder.path().string();
        // The script goes to a file and gets the folder as its first argument. It has accented
        // literals in it, which python3 reads as UTF-8 by default.
        textfmt_test::write_file(folder / "make.py", make_fixtures);
        // The quotes enclose the folder alone; the shell joins them with what follows, so
        // '/tmp/x'/make.py is one word.
        const std::string q = "'" + dir + "'";
        bool ok;
        // The order matters: the script comes first because it writes dump-source.bin for the
        // three dump tools, the book folder for zip and the texts for sha256sum. The pattern-like
        // name [Content_Types].xml is quoted so that the shell does not expand its brackets. Each
        // element is already a std::string through the concatenation, which lets the loop deduce
        // one list type.
        for (const std::string& command : {
                 "python3 " + q + "/make.py " + q,
                 "openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -out " + q + "/key.pem 2>/dev/null",
                 "openssl genpkey -algorithm ED25519 -out " + q + "/ed25519.pem 2>/dev/null",
                 "xxd " + q + "/dump-source.bin > " + q + "/dump-xxd.txt",
                 "od -A x -t x2 " + q + "/dump-source.bin > " + q + "/dump-od.txt",
                 "hexdump -C " + q + "/dump-source.bin > " + q + "/dump-hexdump.txt",
                 "cd " + q + "/book && zip -q -X -r ../book.xlsx '[Content_Types].xml' xl",
                 "cd " + q + " && sha256sum utf8.txt people.csv page.html data.xml > sums.txt",
             }) {
            textfmt_test::run_command(command, ok);
            // Stops at the first command that fails, since later ones and the tests themselves
            // need its output.
            ASSERT_TRUE(ok) << command;
        }
        // The first 64 KiB of this test program: an ELF binary.
        {
            // On Linux this path leads to the running executable, so a real binary is at hand
            // without adding one to the sources.
            std::ifstream self("/proc/self/exe", std::ios::binary);
            std::string head(65536, '\0');
            self.read(head.data(), static_cast<std::streamsize>(head.size()));
            // A program smaller than 64 KiB makes the read end early. Cutting to the count
            // actually read keeps the zeros the buffer was filled with out of the sample.
            head.resize(static_cast<std::size_t>(self.gcount()));
            textfmt_test::write_file(folder / "program", head);
        }
    }
}

TEST(real_files, give_the_formats_and_classes_of_their_kind)
{
    textfmt_test::scratch_folder folder;
    make_all(folder);
    // A skip or a fatal failure in make_all leaves only that function, so without this check the
    // test would go on to read files that were never made.
    if (testing::Test::IsSkipped() || testing::Test::HasFatalFailure())
        return;

    // Several rows are near misses that must stay in class 0: note.txt holds a short base64 word,
    // two digests and a UUID, config.json a digest and escaped backslashes, and sums.txt one
    // digest per line. contact.vcf is the opposite case, readable throughout and yet class 1.
    // plain.zip is a sound archive, but without office members its format is unknown. head.pdf has
    // no end marker and is still a PDF, as its header stands at offset 0.
    const std::vector<fixture> table = {
        {"utf8.txt", "txt", 0, 0},
        {"utf8-bom.txt", "txt", 0, 1},
        {"utf16le-bom.txt", "txt", 0, 2},
        {"utf16be-bom.txt", "txt", 0, 3},
        {"utf16le.txt", "txt", 0, 4},
        {"utf16be.txt", "txt", 0, 5},
        {"cp1252.txt", "txt", 0, 6},
        {"astral-utf16le-bom.txt", "txt", 0, 2},
        {"people.csv", "csv", 0, 0},
        {"people-cp1252.csv", "csv", 0, 6},
        {"people-utf16.csv", "csv", 0, 2},
        {"people.tsv", "csv", 0, 0},
        {"page.html", "xml", 0, 0},
        {"data.xml", "xml", 0, 0},
        {"image.svg", "xml", 0, 0},
        {"head.pdf", "pdf", 2, -1},
        {"plain.zip", "unknown", 2, -1},
        {"program", "unknown", 2, -1},
        {"dot.png", "unknown", 2, -1},
        {"contact.vcf", "txt", 1, 0},
        {"key.pem", "txt", 1, 0},
        {"ed25519.pem", "txt", 1, 0},
        {"mail.eml", "txt", 1, 0},
        {"bare-base64.txt", "txt", 1, 0},
        {"scan.uu", "txt", 1, 0},
        {"dump-xxd.txt", "txt", 1, 0},
        {"dump-od.txt", "txt", 1, 0},
        {"dump-hexdump.txt", "txt", 1, 0},
        {"note.txt", "txt", 0, 0},
        {"config.json", "txt", 0, 0},
        {"sums.txt", "txt", 0, 0},
    };
    for (const auto& f : table) {
        const std::string bytes = textfmt_test::read_file(folder / f.file);
        // An empty result would mean that the file is missing or was not filled; the test ends
        // here, before the sniffer is asked about nothing.
        ASSERT_FALSE(bytes.empty()) << f.file;
        EXPECT_STREQ(name_of(dlib::sniff_document_format(bytes, f.file)), f.format) << f.file;
        EXPECT_EQ(dlib::classify_content(bytes, f.file), f.content_class) << f.file;
        if (f.encoding < 0)
            continue;
        // Starts at a value that no text row expects, so a decoder that left it alone would fail
        // the comparison.
        int code = -1;
        const std::string text = dlib::decode_text_to_utf8(bytes, code);
        EXPECT_EQ(code, f.encoding) << f.file;
        // Encodes with the code just reported, so text and code together must carry all that the
        // file held. The é of cp1252.txt is the single byte E9, becomes C3 A9 in UTF-8 and has to
        // return as E9; byte order marks and CR LF line ends must come back as well.
        EXPECT_EQ(encode_from_utf8(text, code), bytes) << f.file << ": not written back byte for byte";
    }
}

// Packages made by python3's zipfile (deflated) and by the zip tool (stored
// and deflated) are told apart by their members.
TEST(real_files, office_packages)
{
    textfmt_test::scratch_folder folder;
    make_all(folder);
    if (testing::Test::IsSkipped() || testing::Test::HasFatalFailure())
        return;
    // The content types of book.xlsx are those of the word file with the type name exchanged, and
    // they still mention /word/document.xml as a part name. The archive has no such member but
    // does have xl/workbook.xml, and the expected answer is xlsx.
    for (const auto& [file, format] : {std::pair{"report.docx", "docx"}, std::pair{"book.xlsx", "xlsx"}}) {
        const std::string bytes = textfmt_test::read_file(folder / file);
        EXPECT_STREQ(name_of(dlib::sniff_document_format(bytes, file)), format) << file;
        // Packages share class 2 with the images and programs of the other test, although their
        // format is known.
        EXPECT_EQ(dlib::classify_content(bytes, file), 2) << file;
    }
}
