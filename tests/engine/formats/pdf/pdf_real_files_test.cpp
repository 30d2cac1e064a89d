// Real files made at test time by reportlab, qpdf, ghostscript and
// LibreOffice, with damaged copies: every object must read as qpdf's JSON
// gives it, the page count must match qpdf's, and encrypted files must be
// refused. Each file skips when its tool is missing.
#include "engine/formats/pdf/pdf_filters.h"
#include "engine/formats/pdf/pdf_reader.h"

#include "engine/interface/engine_errors.h"
#include "engine/interface/utf8_text.h"
#include "foundation/json.h"
#include "tests/engine/formats/pdf/pdf_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace dlib::pdf_impl;
using namespace pdf_test;
using morvantel::json;

namespace
{
    // Writes the reportlab documents: three pages of text with links, an
    // outline and an information dictionary with accented text; the same
    // without compression; and a 40-page one.
    constexpr const char* reportlab_script = R"PY(
import sys
from reportlab.pdfgen import canvas
from reportlab.lib.pagesizes import A4
d = sys.argv[1]
def make(name, pages, compress):
    c = canvas.Canvas(d + '/' + name, pagesize=A4, pageCompression=compress)
    c.setTitle('Relevé de compte — Zoë Dupont')
    c.setAuthor('Zoë Dupont')
    c.setSubject('(parenthèses) et \\ barres')
    for p in range(pages):
        c.bookmarkPage('p%d' % p)
        c.addOutlineEntry('Page %d' % (p + 1), 'p%d' % p)
        c.setFont('Helvetica', 12)
        for line in range(30):
            c.drawString(72, 800 - 24 * line, 'Page %d, ligne %d : Zoë Dupont, 12 rue de la Paix, Paris' % (p + 1, line))
        c.linkURL('https://example.org/%d' % p, (72, 72, 200, 90))
        c.setFillColorRGB(0.2, 0.4, 0.6)
        c.rect(300, 100, 100, 50, fill=1)
        c.showPage()
    c.save()
make('reportlab.pdf', 3, 1)
make('reportlab-plain.pdf', 3, 0)
make('reportlab-long.pdf', 40, 1)
)PY";

    // One set of fixtures. The names in the vectors are relative to folder, so a file is opened as
    // folder / name. The first test walks names, the second walks encrypted. An empty vector is
    // the signal to skip, and missing only supplies the text of that skip message.
    struct files
    {
        temp_folder folder;
        std::vector<std::string> names;  // readable files
        // The undamaged original of each damaged copy: qpdf's reading of
        // it is the control (qpdf cannot recover every copy itself).
        std::map<std::string, std::string> original;
        std::vector<std::string> encrypted;
        std::string missing;             // tools that were absent
    };

    // The search runs from the end, so the last occurrence of the marker decides where the cut
    // falls, and the marker itself goes too. When the marker does not occur, the bytes come back
    // unchanged.
    std::string cut_before(const std::string& bytes, const std::string& marker)
    {
        const std::size_t at = bytes.rfind(marker);
        return at == std::string::npos ? bytes : bytes.substr(0, at);
    }

    // The files, made once per program; the slow converters (ghostscript,
    // LibreOffice) only when asked for, the encrypted copies in a second
    // set of their own.
    files& fixtures(bool converters)
    {
        // The static initialiser runs on the first call alone, so the converters flag of that call
        // settles what the set holds. A later call with another value gets the same set back.
        static files* made = [&] {
            auto* f = new files;
            const auto dir = f->folder.path();
            const std::string python = debian_python();
            // Both tools are needed: reportlab writes the base files, and qpdf makes the variants
            // and serves as the control. Returning here leaves names empty, which makes the test
            // skip instead of fail.
            if (python.empty() || !have_tool("qpdf")) {
                f->missing = "python3-reportlab or qpdf";
                return f;
            }
            write_file(dir / "make.py", reportlab_script);
            if (run(python + " " + quoted(dir / "make.py") + " " + quoted(dir)) != 0) {
                f->missing = "a working reportlab";
                return f;
            }
            for (const char* n : {"reportlab.pdf", "reportlab-plain.pdf", "reportlab-long.pdf"}) f->names.push_back(n);

            // Adds the output to names only when qpdf wrote it. Exit status 3 means qpdf succeeded
            // with warnings, so it counts like 0. A variant that fails is simply left out of the
            // comparison.
            auto qpdf = [&](const std::string& options, const std::string& in, const std::string& out) {
                const int status = run("qpdf " + options + " " + quoted(dir / in) + " " + quoted(dir / out));
                if (status == 0 || status == 3) f->names.push_back(out);
            };
            // The variants cover different layouts. Generating object streams packs objects into
            // compressed containers and needs a cross-reference stream to address them, while
            // linearizing splits the cross-reference data into two sections joined by /Prev.
            qpdf("--object-streams=generate", "reportlab-long.pdf", "objstm.pdf");
            qpdf("--qdf --object-streams=disable", "reportlab.pdf", "qdf.pdf");
            qpdf("--linearize", "reportlab-long.pdf", "linearized.pdf");
            qpdf("--linearize --object-streams=generate", "reportlab.pdf", "linearized-objstm.pdf");
            qpdf("--compress-streams=n --decode-level=generalized", "reportlab.pdf", "uncompressed.pdf");
            qpdf("--object-streams=generate --newline-before-endstream", "reportlab-plain.pdf", "objstm-plain.pdf");

            // Damaged copies: the table cut away, every object shifted, the
            // startxref value wrong, a cross-reference stream cut.
            const std::string plain = read_file(dir / "reportlab-plain.pdf");
            write_file(dir / "cut-table.pdf", cut_before(plain, "xref"));
            std::string shifted = plain;
            // The inserted line is a PDF comment of 39 bytes: the percent sign, 37 dashes and the
            // newline. Everything from the first object on moves by 39, while the offsets in the
            // table and after startxref keep their old values.
            shifted.insert(shifted.find("1 0 obj"), "%" + std::string(37, '-') + "\n");
            write_file(dir / "shifted.pdf", shifted);
            std::string wrong = plain;
            // The word startxref has nine letters and a newline follows, so + 10 lands on the
            // first digit of the offset. Replacing one character by one keeps the length, so
            // nothing else in the file moves.
            wrong.replace(wrong.rfind("startxref") + 10, 1, "9");
            write_file(dir / "wrong-startxref.pdf", wrong);
            for (const char* n : {"cut-table.pdf", "shifted.pdf", "wrong-startxref.pdf"}) {
                f->names.push_back(n);
                // The damage touches only the way to the objects, not their contents, so the
                // undamaged file gives the right expected values for the copy.
                f->original[n] = "reportlab-plain.pdf";
            }
            // objstm.pdf is in names only if qpdf produced it. Without this check the damaged
            // copies would be built from a file that may not exist.
            if (std::find(f->names.begin(), f->names.end(), "objstm.pdf") != f->names.end()) {
                const std::string objstm = read_file(dir / "objstm.pdf");
                write_file(dir / "objstm-cut.pdf", cut_before(objstm, "startxref"));
                std::string objstm_shifted = objstm;
                // In a header such as "1 0 obj" the four characters before obj are "1 0 ", so
                // stepping back four puts the newlines ahead of the whole header. This holds for a
                // one-digit object number with generation 0. The stored offsets are then 25 too
                // small.
                objstm_shifted.insert(objstm_shifted.find("obj") - 4, std::string(25, '\n'));
                write_file(dir / "objstm-shifted.pdf", objstm_shifted);
                for (const char* n : {"objstm-cut.pdf", "objstm-shifted.pdf"}) {
                    f->names.push_back(n);
                    f->original[n] = "objstm.pdf";
                }
            }

            if (converters && have_tool("gs")) {
                if (run("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -sOutputFile=" + quoted(dir / "gs.pdf") + " " +
                        quoted(dir / "reportlab.pdf")) == 0)
                    f->names.push_back("gs.pdf");
            } else {
                f->missing += " gs";
            }

            if (converters && have_tool("soffice")) {
                write_file(dir / "letter.html",
                           "<html><body><h1>Lettre</h1><p>Madame Zo\xC3\xAB Dupont, 12 rue de la Paix, Paris.</p>"
                           "<table border=1><tr><td>IBAN</td><td>FR76 3000 6000 0112 3456 7890 189</td></tr></table>"
                           "<p style='page-break-before: always'>Seconde page.</p></body></html>");
                // A profile inside the fixture folder keeps the conversion apart from the user's
                // own LibreOffice settings and from an instance that is already running, which
                // would hold the lock on the default profile.
                const std::string profile = "file://" + (dir / "lo-profile").string();
                // A zero exit status alone does not prove that a PDF was written, so the output
                // must also exist. LibreOffice derives its name from the input, which turns
                // letter.html into letter.pdf.
                if (run("soffice -env:UserInstallation=" + profile + " --headless --convert-to pdf:writer_pdf_Export --outdir " +
                        quoted(dir) + " " + quoted(dir / "letter.html")) == 0 &&
                    std::filesystem::exists(dir / "letter.pdf"))
                    f->names.push_back("letter.pdf");
            } else {
                f->missing += " soffice";
            }

            return f;
        }();
        return *made;
    }

    files& encrypted_fixtures()
    {
        // Built once, like the other set, but in a folder of its own. Each early return leaves
        // encrypted empty, and the test then skips.
        static files* made = [] {
            auto* f = new files;
            const auto dir = f->folder.path();
            const std::string python = debian_python();
            if (python.empty() || !have_tool("qpdf")) return f;
            write_file(dir / "make.py", reportlab_script);
            if (run(python + " " + quoted(dir / "make.py") + " " + quoted(dir)) != 0) return f;
            for (const char* bits : {"40", "128", "256"}) {
                const std::string out = std::string("encrypted-") + bits + ".pdf";
                // RC4 keys need qpdf's consent to be written.
                if (run("qpdf --allow-weak-crypto --encrypt user owner " + std::string(bits) + " -- " + quoted(dir / "reportlab.pdf") + " " +
                        quoted(dir / out)) == 0)
                    f->encrypted.push_back(out);
            }
            // With an empty user password a viewer opens this file without asking, yet the file is
            // still encrypted. It checks that the refusal does not depend on whether a password
            // would be needed.
            if (run("qpdf --encrypt '' owner 256 -- " + quoted(dir / "reportlab.pdf") + " " +
                    quoted(dir / "encrypted-open.pdf")) == 0)
                f->encrypted.push_back("encrypted-open.pdf");
            return f;
        }();
        return *made;
    }

    // PDFDocEncoding's bytes 0x80 to 0xA0 that differ from Latin-1.
    std::uint32_t pdfdoc_code_point(unsigned char c)
    {
        static const std::uint32_t high[] = {0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044,
                                             0x2039, 0x203A, 0x2212, 0x2030, 0x201E, 0x201C, 0x201D, 0x2018,
                                             0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141, 0x0152, 0x0160,
                                             0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, 0xFFFD,
                                             0x20AC};
        // The table has 33 entries, one for each byte from 0x80 to 0xA0, so the index runs from 0
        // to 32. A byte outside that range is its own code point: 0xE9 stays U+00E9.
        return c >= 0x80 && c <= 0xA0 ? high[c - 0x80] : c;
    }

    // A string as qpdf's JSON gives a text string.
    std::string as_text(const std::string& bytes)
    {
        // The bytes FE FF at the start mark UTF-16BE; they are dropped before conversion. A string
        // without them is taken as PDFDocEncoding, one byte per character, so the byte 0xEB
        // becomes the two UTF-8 bytes of U+00EB.
        if (bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF') return utf16be_to_utf8(bytes.substr(2));
        std::string out;
        for (const unsigned char c : bytes) append_code_point(out, pdfdoc_code_point(c));
        return out;
    }

    // A name of qpdf's JSON ("/A#20B") as bytes.
    std::string name_bytes(const std::string& text)
    {
        std::string out;
        // Starting at 1 drops the slash. In "/A#20B" the # stands at index 2, "20" is read as
        // hexadecimal 0x20, and i moves past both digits, giving "A B". The bound i + 2 < size
        // makes sure that two characters follow the #.
        for (std::size_t i = 1; i < text.size(); ++i) {
            if (text[i] == '#' && i + 2 < text.size()) {
                out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                out += text[i];
            }
        }
        return out;
    }

    // Compares one of our values with qpdf's JSON form; appends the
    // differences with their path.
    void compare(const object& ours, const json& theirs, const std::string& path, std::vector<std::string>& out)
    {
        // Differences are collected, not asserted, so one run reports how many there are and where
        // the first lies, with a path such as "obj 3/Kids[0]". Where the shapes do not match, the
        // function returns at once, as there are no children to pair up.
        auto differ = [&](const std::string& what) { out.push_back(path + ": " + what); };
        if (theirs.is_null()) {
            if (!ours.is_null()) differ("expected null");
        } else if (theirs.is_boolean()) {
            if (ours.kind != boolean_kind || ours.boolean != theirs.flag) differ("boolean");
        } else if (theirs.is_number()) {
            // The tolerance is relative for large values and absolute below 1: 1e-9 for 0.2, but
            // 0.001 for 1,000,000. It absorbs the rounding between two separate conversions of
            // decimal text.
            if (!ours.is_number() || std::fabs(ours.number - theirs.number) > 1e-9 * std::max(1.0, std::fabs(theirs.number)))
                differ("number " + std::to_string(ours.number) + " vs " + std::to_string(theirs.number));
        } else if (theirs.is_array()) {
            // The sizes must agree before the loop, because it indexes both arrays with the same
            // i.
            if (!ours.is_array() || ours.items.size() != theirs.items().size()) return differ("array");
            for (std::size_t i = 0; i < ours.items.size(); ++i)
                compare(ours.items[i], theirs.items()[i], path + "[" + std::to_string(i) + "]", out);
        } else if (theirs.is_object()) {
            const json* dict = &theirs;
            // qpdf wraps a stream as a "stream" member holding "dict". A PDF key keeps its slash
            // in this JSON, so a dictionary with a key /stream is not mistaken for one. Only the
            // dictionary is compared here; the test checks the data separately.
            if (theirs.has_member("stream")) {
                if (!ours.is_stream()) return differ("stream");
                dict = &theirs.member("stream").member("dict");
            } else if (!ours.is_dictionary()) {
                return differ("dictionary");
            }
            // Holds the decoded key names, in the form used by ours.entries, so that the second
            // pass can find keys which only our side has. The first pass alone would miss them.
            std::set<std::string> seen;
            for (const auto& m : dict->members()) {
                const std::string key = name_bytes(m.name);
                seen.insert(key);
                const object* value = ours.find(key);
                if (!value) differ("missing key " + m.name);
                else compare(*value, m.value, path + m.name, out);
            }
            // qpdf leaves out keys whose value is null.
            for (const auto& [key, value] : ours.entries)
                if (!seen.count(key) && !value.is_null()) differ("extra key /" + key);
        } else if (theirs.is_string()) {
            const std::string& t = theirs.text;
            // qpdf writes several PDF types as JSON strings and tells them apart by their start:
            // "u:" for text, "b:" for bytes in hexadecimal, "/" for a name, and otherwise a
            // reference such as "12 0 R".
            if (t.rfind("u:", 0) == 0) {
                if (ours.kind != string_kind || as_text(ours.text) != t.substr(2)) differ("text string " + t);
            } else if (t.rfind("b:", 0) == 0) {
                if (ours.kind != string_kind || hex(ours.text, false) != t.substr(2)) differ("binary string " + t);
            } else if (!t.empty() && t[0] == '/') {
                if (!ours.is_name() || ours.text != name_bytes(t)) differ("name " + t);
            } else {
                int number = 0, generation = 0;
                char r = 0;
                // All three fields must be read and the letter must be R. Any other string is a
                // form this function does not know, and it is reported instead of being passed
                // over.
                if (std::sscanf(t.c_str(), "%d %d %c", &number, &generation, &r) != 3 || r != 'R') return differ("? " + t);
                if (!ours.is_reference() || ours.object_number != number || ours.generation != generation)
                    differ("reference " + t);
            }
        }
    }

    // Counts leaves by walking the tree itself, without trusting /Count. A node without a /Kids
    // array, or one typed /Page, is one page. The visited set lets each object be entered as a kid
    // only once, so a cycle ends and a shared kid is not counted twice.
    int count_pages(pdf_reader& reader, const object& node, std::set<int>& visited, int depth)
    {
        const object* kids = reader.lookup(node, "Kids");
        const object* type = reader.lookup(node, "Type");
        if (!kids || !kids->is_array() || (type && type->is_name("Page"))) return 1;
        if (depth > 64) return 0;
        int pages = 0;
        for (const object& kid : kids->items) {
            if (!kid.is_reference() || !visited.insert(kid.object_number).second) continue;
            const object& value = reader.object_at(kid.object_number);
            if (value.is_dictionary()) pages += count_pages(reader, value, visited, depth + 1);
        }
        return pages;
    }

    // Returns qpdf's map of objects, or a null value when qpdf fails or its output does not parse;
    // the caller asserts on that. The "qpdf" member is an array of two: general information first,
    // then the map with keys such as "obj:3 0 R" and "trailer".
    json qpdf_objects(const std::filesystem::path& file)
    {
        std::string text;
        const int status = run(quiet("qpdf --json --json-key=qpdf --json-stream-data=none " + quoted(file)), &text);
        json value;
        if ((status != 0 && status != 3) || !json::parse(text, value, nullptr, 1000, 100000000)) return json();
        return value.member("qpdf").items().size() == 2 ? value.member("qpdf").items()[1] : json();
    }
}

// Checks each file in four ways: objects against qpdf's JSON, every stream for clean decoding, the
// catalog and page count, and then the bytes of some decoded streams.
TEST(pdf_real_files, every_object_and_stream_reads_as_qpdf_gives_it)
{
    files& f = fixtures(true);
    if (f.names.empty()) GTEST_SKIP() << f.missing << " missing";
    for (const char* tool : {"gs.pdf", "letter.pdf"})
        if (std::find(f.names.begin(), f.names.end(), tool) == f.names.end()) std::printf("note: no %s\n", tool);
    for (const std::string& name : f.names) {
        SCOPED_TRACE(name);
        const auto path = f.folder / name;
        const std::string bytes = read_file(path);
        // Held by pointer so that construction can happen inside the ASSERT_NO_THROW statement
        // while the reader stays usable after it.
        std::unique_ptr<pdf_reader> reader;
        ASSERT_NO_THROW(reader = std::make_unique<pdf_reader>(bytes));
        // For a damaged copy, all qpdf calls below read the original, while our reader works on
        // the copy. Any other file is its own control.
        const auto damaged = f.original.find(name);
        const auto control = damaged == f.original.end() ? path : f.folder / damaged->second;
        const json objects = qpdf_objects(control);
        ASSERT_TRUE(objects.is_object());
        std::vector<std::string> differences;
        std::size_t compared = 0;
        for (const auto& m : objects.members()) {
            int number = 0, generation = 0;
            // Keys that do not have the form "obj:3 0 R", such as "trailer", are passed over here.
            if (std::sscanf(m.name.c_str(), "obj:%d %d R", &number, &generation) != 2) continue;
            // A stream entry is handed over whole, because compare recognises it by its "stream"
            // member. For other objects the content lies under "value".
            compare(reader->object_at(number), m.value.has_member("stream") ? m.value : m.value.member("value"),
                    "obj " + std::to_string(number), differences);
            ++compared;
        }
        // Guards against an empty pass: if no key matched the pattern, the list of differences
        // would be empty as well.
        EXPECT_GT(compared, 10u);
        EXPECT_TRUE(differences.empty()) << differences.size() << " differences, first: "
                                         << (differences.empty() ? "" : differences.front());

        // Every stream decodes without damage, and the catalog is qpdf's.
        for (const auto& [number, entry] : reader->xref()) {
            const object& value = reader->object_at(number);
            if (value.is_stream()) {
                EXPECT_NO_THROW(decode_stream(*reader, value)) << number;
            }
        }
        // Read after the loop, so that it covers every stream decoded above, including damage that
        // did not surface as an exception.
        EXPECT_EQ(reader->damaged_streams, 0u);
        const object* root = reader->trailer.find("Root");
        ASSERT_TRUE(root && root->is_reference());
        const std::string theirs = objects.member("trailer").member("value").member("/Root").text;
        // Rebuilds the reference in qpdf's notation, such as "1 0 R", so that number and
        // generation are compared together.
        EXPECT_EQ(std::to_string(root->object_number) + " " + std::to_string(root->generation) + " R", theirs);

        std::string pages;
        run(quiet("qpdf --show-npages " + quoted(control)), &pages);
        std::set<int> visited;
        const object& catalog = reader->resolve(*root, 1);
        const object* tree = reader->lookup(catalog, "Pages");
        ASSERT_NE(tree, nullptr);
        EXPECT_EQ(count_pages(*reader, *tree, visited, 0), std::stoi(pages));

        // A sample of the streams, decoded by qpdf as the control.
        int checked = 0;
        for (const auto& [number, entry] : reader->xref()) {
            const object& value = reader->object_at(number);
            if (!value.is_stream() || checked >= 12) continue;
            const object* filter = value.find("Filter");
            const object* type = value.find("Type");
            // Cross-reference and object streams carry the structure of the file, not its content.
            // Streams skipped here do not use up the limit of 12, since checked rises only after a
            // comparison has been made.
            if ((filter && filter->is_name("DCTDecode")) || (type && (type->is_name("XRef") || type->is_name("ObjStm"))))
                continue;
            // File name plus object number keeps the outputs apart. Redirecting to a file lets the
            // binary data be read back like any other fixture.
            const auto out = f.folder / (name + "." + std::to_string(number));
            const int status = run(quiet("qpdf --show-object=" + std::to_string(number) + " --filtered-stream-data " +
                                         quoted(control) + " > " + quoted(out)));
            if (status != 0 && status != 3) continue;
            EXPECT_TRUE(archive_test::same_bytes(decode_stream(*reader, value), read_file(out))) << number;
            ++checked;
        }
        // Fails if every stream was skipped or refused by qpdf, in which case no bytes would have
        // been compared at all.
        EXPECT_GT(checked, 0);
    }
}

TEST(pdf_real_files, encrypted_files_are_refused)
{
    files& f = encrypted_fixtures();
    if (f.encrypted.empty()) GTEST_SKIP() << "qpdf or python3-reportlab missing";
    // The size is checked because a variant that qpdf failed to write is left out of the list and
    // would otherwise go unnoticed.
    EXPECT_EQ(f.encrypted.size(), 4u);  // RC4 40 and 128 bits, AES 256 bits, and without a user password
    for (const std::string& name : f.encrypted) {
        const std::string bytes = read_file(f.folder / name);
        try {
            // The refusal must come from the constructor, before any object is asked for. If it
            // does not throw, the failure is recorded without ending the test, so the remaining
            // files are still tried.
            pdf_reader reader(bytes);
            ADD_FAILURE() << name << " was opened";
        } catch (const dlib::pdf_error& e) {
            // The exception is caught by hand because its message matters as well as its type: the
            // user is told how to go on. An exception of another type is not caught here and fails
            // the test.
            EXPECT_STREQ(e.what(), "PDF: the document is encrypted; decrypt it first, for instance with qpdf --decrypt")
                << name;
        }
    }
}
