// The reader on crafted documents: the header, encryption, the chain of
// cross-reference sections, object streams, stream lengths, cycles, the
// rebuild by scanning and the budget on every recovery path.
#include "engine/formats/pdf/pdf_reader.h"

#include "engine/formats/pdf/pdf_filters.h"
#include "engine/interface/engine_errors.h"
#include "tests/engine/formats/pdf/pdf_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace dlib::pdf_impl;
using namespace pdf_test;

namespace
{
    std::string open_error(const std::string& bytes)
    {
        return error_of([&] { pdf_reader r(bytes); });
    }

    // Big-endian field of a cross-reference stream row.
    std::string be(std::uint64_t v, int width)
    {
        std::string s;
        for (int i = width - 1; i >= 0; --i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
        return s;
    }

    // A document whose objects 3.. live in one object stream (object 2 is
    // the stream) and whose cross-reference data is a stream.
    struct compressed_document
    {
        std::vector<std::string> members;  // objects 3, 4, ...
        std::string header_override;       // replaces the generated pairs when set
        std::size_t count_override = 0;    // replaces /N when set
        std::string bytes() const
        {
            std::string pairs, bodies;
            for (std::size_t i = 0; i < members.size(); ++i) {
                pairs += std::to_string(i + 3) + " " + std::to_string(bodies.size()) + " ";
                bodies += members[i] + "\n";
            }
            if (!header_override.empty()) pairs = header_override;
            std::string out = "%PDF-1.7\n";
            const std::size_t catalog = out.size();
            out += "1 0 obj\n<< /Type /Catalog /Pages 3 0 R >>\nendobj\n";
            const std::size_t stream = out.size();
            const std::string data = pairs + bodies;
            out += "2 0 obj\n" +
                   stream_body("/Type /ObjStm /N " + std::to_string(count_override ? count_override : members.size()) +
                                   " /First " +
                                   std::to_string(pairs.size()),
                               data) +
                   "\nendobj\n";
            const std::size_t xref = out.size();
            const std::size_t size = members.size() + 4;
            std::string rows = be(0, 1) + be(0, 4) + be(0xFFFF, 2);
            rows += be(1, 1) + be(catalog, 4) + be(0, 2);
            rows += be(1, 1) + be(stream, 4) + be(0, 2);
            for (std::size_t i = 0; i < members.size(); ++i) rows += be(2, 1) + be(2, 4) + be(i, 2);
            rows += be(1, 1) + be(xref, 4) + be(0, 2);
            out += std::to_string(size - 1) + " 0 obj\n" +
                   stream_body("/Type /XRef /W [1 4 2] /Size " + std::to_string(size) + " /Root 1 0 R", rows) +
                   "\nendobj\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
            return out;
        }
    };
}

TEST(pdf_reader, header_must_start_within_the_first_kilobyte)
{
    const std::string body = minimal_document().bytes();
    EXPECT_EQ(open_error(std::string(1024, ' ') + body), "");
    EXPECT_EQ(open_error(std::string(1025, ' ') + body), "PDF: missing %PDF header");
    EXPECT_EQ(open_error("%PDF"), "PDF: missing %PDF header");
    EXPECT_EQ(open_error(""), "PDF: missing %PDF header");
}

TEST(pdf_reader, encrypted_documents_are_refused)
{
    const std::string message = "PDF: the document is encrypted; decrypt it first, for instance with qpdf --decrypt";
    for (const char* value : {" /Encrypt null", " /Encrypt 3 0 R", " /Encrypt << /Filter /Standard >>"}) {
        document d = minimal_document();
        d.trailer_extra = value;
        EXPECT_EQ(open_error(d.bytes()), message) << value;
    }
}

TEST(pdf_reader, reads_objects_of_a_plain_table)
{
    document d = minimal_document();
    d.add("[1 (two) /three 4 0 R << /Five 5.5 >>]");
    d.add("42");
    const std::string bytes = d.bytes();
    pdf_reader r(bytes);
    const object& a = r.object_at(3);
    ASSERT_TRUE(a.is_array());
    ASSERT_EQ(a.items.size(), 5u);
    EXPECT_EQ(r.resolve(a.items[3], 1).number, 42);
    EXPECT_EQ(r.lookup(a.items[4], "Five")->number, 5.5);
    EXPECT_EQ(r.lookup(a.items[4], "Six"), nullptr);
    EXPECT_TRUE(r.object_at(0).is_null());
    EXPECT_TRUE(r.object_at(99).is_null());
    EXPECT_TRUE(r.resolve(*r.trailer.find("Root"), 1).is_dictionary());
}

TEST(pdf_reader, prev_cycle_and_incremental_update)
{
    // The base section's /Prev is patched to point at the update, whose own
    // /Prev points back at the base: a cycle. The update gives object 3 a
    // new body; the base holds the catalog.
    document d = minimal_document();
    d.add("(old)");
    d.trailer_extra = " /Prev 0000000000";
    std::string bytes = d.bytes();
    const std::size_t base_xref = std::stoul(bytes.substr(bytes.rfind("startxref") + 10));
    const std::size_t update_object = bytes.size();
    bytes += "3 0 obj\n(new)\nendobj\n";
    const std::size_t update_xref = bytes.size();
    char line[40];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", update_object);
    bytes += "xref\n3 1\n" + std::string(line) + "trailer\n<< /Size 4 /Prev " + std::to_string(base_xref) +
             " >>\nstartxref\n" + std::to_string(update_xref) + "\n%%EOF\n";
    std::snprintf(line, sizeof line, "%010zu", update_xref);
    bytes.replace(bytes.find("/Prev 0000000000") + 6, 10, line);

    pdf_reader r(bytes);
    EXPECT_EQ(r.object_at(3).text, "new");
    EXPECT_TRUE(r.resolve(*r.trailer.find("Root"), 1).is_dictionary());
    EXPECT_EQ(r.trailer.find("Size")->number, 4);  // the newest trailer
    EXPECT_EQ(r.xref().size(), 4u);
}

TEST(pdf_reader, wrong_offsets_fall_back_to_the_scan)
{
    document d = minimal_document();
    d.add("(three)");
    d.add("(four)");
    std::string bytes = d.bytes();
    // Entry 3 points to object 4's header; entry 4 points into nothing.
    const std::size_t table = bytes.find("xref\n");
    const std::size_t entry3 = table + 5 + 2 + 20 * 3 + 1;
    const std::size_t entry4 = entry3 + 20;
    const std::string four = bytes.substr(entry4, 10);
    bytes.replace(entry3, 10, four);
    bytes.replace(entry4, 10, "0000000001");
    pdf_reader r(bytes);
    EXPECT_EQ(r.object_at(3).text, "three");
    EXPECT_EQ(r.object_at(4).text, "four");

    // Without a header elsewhere the object is null.
    std::string gone = d.bytes();
    const std::size_t table2 = gone.find("xref\n");
    gone.replace(table2 + 5 + 2 + 20 * 3 + 1, 10, "0000000001");
    gone.replace(gone.find("3 0 obj"), 7, "3 0 xyz");
    pdf_reader g(gone);
    EXPECT_TRUE(g.object_at(3).is_null());
}

TEST(pdf_reader, stream_lengths)
{
    const std::string data = "0123456789";
    struct row
    {
        std::string length;
        std::string eol;
        std::string expected;
    };
    const row rows[] = {
        {"/Length 10", "\n", data},
        {"/Length 4", "\n", data},      // too short: cut at endstream
        {"/Length 400", "\r\n", data},  // too long
        {"", "\r", data},               // missing
        {"/Length 3 0 R", "\n", data},  // refers to the stream itself
        {"/Length 4 0 R", "\n", data},  // refers to a number
        {"/Length 5 0 R", "\n", data},  // refers to a wrong number
        {"/Length 11", "", data + "\n"},
    };
    for (const auto& r : rows) {
        document d = minimal_document();
        d.add("<<" + r.length + ">>\nstream\r\n" + (r.length == "/Length 11" ? data + "\n" : data) + r.eol +
              "endstream");
        d.add("10");
        d.add("3");
        const std::string bytes = d.bytes();
        pdf_reader reader(bytes);
        const object& s = reader.object_at(3);
        ASSERT_TRUE(s.is_stream()) << r.length;
        EXPECT_EQ(decode_stream(reader, s), r.expected) << r.length;
    }
    document d = minimal_document();
    d.add("<< /Length 5 >>\nstream\nabc");
    const std::string bytes = d.bytes();
    pdf_reader reader(bytes);
    EXPECT_TRUE(reader.object_at(3).is_null());  // "PDF: unterminated stream" absorbed
}

TEST(pdf_reader, reference_chains_end_at_32_steps)
{
    for (const int chain : {30, 40}) {
        document d = minimal_document();
        for (int i = 0; i < chain; ++i) d.add(std::to_string(i + 4) + " 0 R");
        d.add("7");
        const std::string bytes = d.bytes();
        pdf_reader r(bytes);
        object start;
        start.kind = reference_kind;
        start.object_number = 3;
        const object& end = r.resolve(start, 1);
        if (chain == 30) EXPECT_EQ(end.number, 7);
        else EXPECT_TRUE(end.is_null());
    }
}

TEST(pdf_reader, reference_cycles_read_as_null)
{
    document d = minimal_document();
    d.add("<< /Self 3 0 R /Next 4 0 R >>");
    d.add("<< /Back 3 0 R >>");
    d.add("<< /Length 5 0 R >>\nstream\nxy\nendstream");
    const std::string bytes = d.bytes();
    pdf_reader r(bytes);
    const object& a = r.object_at(3);
    EXPECT_TRUE(r.resolve(*a.find("Self"), 1).is_dictionary());
    EXPECT_TRUE(r.object_at(5).is_stream());
    EXPECT_EQ(decode_stream(r, r.object_at(5)), "xy");
}

TEST(pdf_reader, rebuilds_without_cross_reference_data)
{
    const std::string plain = minimal_document().bytes();
    const std::string without_startxref = plain.substr(0, plain.find("startxref"));
    const std::string without_trailer = plain.substr(0, plain.find("xref\n"));
    std::string garbled = plain;
    garbled.replace(garbled.find("xref\n") + 5, 6, "garble");
    std::string shifted = plain;
    shifted.insert(shifted.find("1 0 obj"), "% padding that moves every object\n");
    std::string no_root = without_trailer + "trailer\n<< /Size 3 >>\n";
    for (const std::string& bytes : {without_startxref, without_trailer, garbled, shifted, no_root}) {
        pdf_reader r(bytes);
        const object& root = r.resolve(*r.trailer.find("Root"), 1);
        ASSERT_TRUE(root.is_dictionary());
        EXPECT_TRUE(root.find("Type")->is_name("Catalog"));
        EXPECT_TRUE(r.object_at(2).is_dictionary());
    }
    EXPECT_EQ(open_error("%PDF-1.4\n1 0 obj\n<< /Type /Pages >>\nendobj\n"), "PDF: no document catalog found");
    // The last definition of a number wins in the scan.
    pdf_reader twice("%PDF-1.4\n1 0 obj\n<< /Type /Catalog /V 1 >>\nendobj\n1 0 obj\n<< /Type /Catalog /V 2 >>\nendobj\n");
    EXPECT_EQ(twice.resolve(*twice.trailer.find("Root"), 1).find("V")->number, 2);
}

TEST(pdf_reader, cross_reference_and_object_streams)
{
    compressed_document c;
    c.members = {"<< /Type /Pages /Kids [] /Count 0 >>", "(four)", "[5 0 R 6 0 R]"};
    const std::string bytes = c.bytes();
    pdf_reader r(bytes);
    EXPECT_TRUE(r.object_at(3).is_dictionary());
    EXPECT_EQ(r.object_at(4).text, "four");
    EXPECT_EQ(r.object_at(5).items.size(), 2u);
    EXPECT_EQ(r.xref().at(4).type, 2);
    EXPECT_EQ(r.xref().at(4).generation, 1);

    // /N says 5, the header holds three pairs and then a dictionary.
    compressed_document five;
    five.members = {"<< /Type /Pages /Kids [] /Count 0 >>", "(four)", "(five)"};
    std::string hdr = "3 0 4 37 5 44 << /Junk 1 >> ";
    five.header_override = hdr;
    five.count_override = 5;
    const std::string b5 = five.bytes();
    pdf_reader r5(b5);
    EXPECT_TRUE(r5.object_at(3).is_dictionary());
    EXPECT_EQ(r5.object_at(4).text, "four");
    EXPECT_EQ(r5.object_at(5).text, "five");

    // Without the trailer: the rebuild unpacks the object stream and takes
    // the /Root of the cross-reference stream.
    const std::string cut = bytes.substr(0, bytes.rfind("startxref"));
    pdf_reader rebuilt(cut);
    EXPECT_EQ(rebuilt.object_at(4).text, "four");
}

TEST(pdf_reader, xref_stream_rows_from_size)
{
    // /W [1 2 1] and no /Index: /Size rows from object 0.
    std::string out = "%PDF-1.5\n";
    const std::size_t one = out.size();
    out += "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
    const std::size_t two = out.size();
    out += "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n";
    const std::size_t xref = out.size();
    const std::string rows = be(0, 1) + be(0, 2) + be(255, 1) + be(1, 1) + be(one, 2) + be(0, 1) + be(1, 1) +
                             be(two, 2) + be(0, 1) + be(1, 1) + be(xref, 2) + be(0, 1);
    out += "3 0 obj\n" + stream_body("/Type /XRef /W [1 2 1] /Size 4 /Root 1 0 R", rows) + "\nendobj\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    pdf_reader r(out);
    EXPECT_EQ(r.xref().size(), 4u);
    EXPECT_EQ(r.xref().at(2).offset, two);
    EXPECT_EQ(r.xref().at(0).type, 0);
    EXPECT_TRUE(r.object_at(2).is_dictionary());
}

TEST(pdf_reader, object_stream_positions_are_read_once)
{
    // A thousand numbers at one position, and a thousand at successive
    // positions inside one long run of letters: each number reads only up
    // to the next position, and every copy is charged like a parse.
    std::string header;
    for (int i = 0; i < 1000; ++i) header += std::to_string(i + 3) + " 0 ";
    for (int i = 0; i < 1000; ++i) header += std::to_string(i + 1003) + " " + std::to_string(10 + i) + " ";
    compressed_document c;
    c.members = {"[1 2 3](" + std::string(100000, 'x') + ")"};
    c.header_override = header;
    c.count_override = 2000;
    const std::string bytes = c.bytes();
    pdf_reader r(bytes);
    ASSERT_EQ(r.object_at(3).items.size(), 3u);
    EXPECT_EQ(r.object_at(500).items.size(), 3u);
    EXPECT_TRUE(r.object_at(1003).is_keyword("x"));
    EXPECT_EQ(r.object_at(2002).text.size(), 98999u);
    EXPECT_GE(r.parsed_objects, 1000u * 4 + 1000 + 4000);
}

TEST(pdf_reader, budget_errors_pass_every_recovery)
{
    compressed_document c;
    c.members = {"<< /Type /Pages /Kids [] /Count 0 >>", "(four)"};
    const std::string bytes = c.bytes();
    {
        pdf_reader r(bytes);
        r.decoded_bytes = 1073741824 - 5;
        EXPECT_EQ(error_of([&] { r.object_at(4); }), "PDF: the decoded streams exceed the size limit");
    }
    // A damaged object whose /Length refers into the object stream: the
    // fallback does not absorb the budget error.
    {
        document d = minimal_document();
        d.add("<< /Length 4 0 R >>\nstream\nab\nendstream");
        d.add("2");
        std::string b = d.bytes();
        pdf_reader r(b);
        r.parsed_objects = 8388608;
        EXPECT_EQ(error_of([&] { r.object_at(3); }), "PDF: the document holds too many objects");
    }
}

TEST(pdf_reader, object_headers_inside_one_long_string_are_not_each_read_to_its_end)
{
    // 20,000 headers inside one string of 1 MB, found by the scan of a file
    // without cross-reference data: read one by one, each would copy the
    // rest of the string.
    std::string text;
    for (int i = 0; i < 20000; ++i) text += " " + std::to_string(i + 10) + " 0 obj (";
    text += std::string(1000000, 'x');
    const std::string bytes =
        "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Note (" + text + ") >>\nendobj\n";
    EXPECT_EQ(open_error(bytes), "PDF: the objects of the document overlap beyond the work limit");

    // The same objects, each closed, read fine.
    std::string fine = "%PDF-1.4\n1 0 obj\n<< /Type /Catalog >>\nendobj\n";
    for (int i = 0; i < 20000; ++i) fine += std::to_string(i + 10) + " 0 obj (" + std::string(50, 'x') + ")\nendobj\n";
    pdf_reader r(fine);
    EXPECT_EQ(r.object_at(20009).text.size(), 50u);
    EXPECT_LE(r.body_bytes, fine.size());
}
