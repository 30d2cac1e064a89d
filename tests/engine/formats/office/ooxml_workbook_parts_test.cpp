// Workbooks in the Office driver: the cell records of the walk, shared-string
// items, header rows that lend their kind to the strings and numbers below
// them, table labels of Word tables, identifier cells turned into strings,
// date cells moved by the day shift and back, and the attribute values of
// revisions, comments and pictures.
#include "engine/formats/office/ooxml_anonymizer.h"

#include "engine/formats/archive/zip_reader.h"
#include "engine/formats/archive/zip_writer.h"
#include "engine/formats/markup/xml_tokenizer.h"
#include "engine/formats/office/ooxml_date_shift.h"
#include "engine/interface/document_report.h"
#include "engine/pseudonymize/pseudonymizer.h"
#include "tests/engine/formats/driver_fixture.h"
#include "tests/engine/formats/office/ooxml_walker.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

using dlib::ooxml_part;
using driver_testing::driver_fixture;
using ooxml_testing::walker;

namespace
{
    // Used by the styles constant further down, which is built when the globals are initialised,
    // so this definition has to come first.
    const std::string s_ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const std::string w_ns = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

    std::string sheet(const std::string& rows)
    {
        return "<worksheet xmlns=\"" + s_ns + "\"><sheetData>" + rows + "</sheetData></worksheet>";
    }

    // An item's position is its index: a cell with t="s" and the value 3 shows the fourth item.
    // The items are pasted in unescaped.
    std::string shared(const std::vector<std::string>& items)
    {
        std::string out = "<sst xmlns=\"" + s_ns + "\">";
        for (const std::string& item : items)
            out += "<si><t>" + item + "</t></si>";
        return out + "</sst>";
    }

    // Styles: 0 general, 1 built-in date 14, 2 custom "dd/mm/yyyy", 3
    // built-in time 20, 4 custom "[h]:mm \"d\"" (no date).
    const std::string styles =
        "<styleSheet xmlns=\"" + s_ns + "\"><numFmts count=\"2\"><numFmt numFmtId=\"164\" formatCode=\"dd/mm/yyyy\"/>"
        "<numFmt numFmtId=\"165\" formatCode=\"[h]:mm &quot;d&quot;\"/></numFmts>"
        "<cellStyleXfs count=\"1\"><xf numFmtId=\"14\"/></cellStyleXfs>"
        "<cellXfs count=\"5\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/><xf numFmtId=\"20\"/>"
        "<xf numFmtId=\"165\"/></cellXfs></styleSheet>";

    // Builds a workbook of one sheet around the given sheet and strings, always with the styles
    // above. Only the workbook has a content type of its own; the sheet, strings and styles fall
    // under the plain XML default and are told apart by their relationships.
    std::string xlsx(const std::string& sheet_xml, const std::string& strings)
    {
        dlib::zip_archive_writer writer(6);
        writer.add("[Content_Types].xml",
                   "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                   "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                   "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                   "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/"
                   "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/></Types>",
                   true);
        writer.add("_rels/.rels",
                   "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                   "<Relationship Id=\"rId1\" Type=\"" + rel + "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>",
                   true);
        writer.add("xl/workbook.xml",
                   "<workbook xmlns=\"" + s_ns + "\" xmlns:r=\"" + rel.substr(0, rel.size() - 1) +
                       "\"><sheets><sheet name=\"Feuil1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>",
                   true);
        writer.add("xl/_rels/workbook.xml.rels",
                   "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                   "<Relationship Id=\"rId1\" Type=\"" + rel + "worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                   "<Relationship Id=\"rId2\" Type=\"" + rel + "sharedStrings\" Target=\"sharedStrings.xml\"/>"
                   "<Relationship Id=\"rId3\" Type=\"" + rel + "styles\" Target=\"styles.xml\"/></Relationships>",
                   true);
        writer.add("xl/worksheets/sheet1.xml", sheet_xml, true);
        writer.add("xl/sharedStrings.xml", strings, true);
        writer.add("xl/styles.xml", styles, true);
        return writer.finish();
    }

    // The central directory has to be read before a member can be looked up by name.
    std::string member(const std::string& zip, const std::string& name)
    {
        dlib::zip_archive_reader reader(zip, dlib::zip_limits());
        reader.read_central_directory();
        return reader.extract(reader.index_of(name));
    }

    // The raw text of the cell's "v", or its inline string.
    std::string cell_text(const std::string& part, const std::string& reference)
    {
        // The closing quote after the reference keeps B3 from matching B31. A formula is skipped
        // if present, entities stay undecoded, and the "is:" prefix lets a test tell an inline
        // string from a number with the same digits. A cell with neither form gives "(none)".
        std::smatch m;
        const std::regex cell("<c r=\"" + reference + "\"[^>]*>(?:<f>[^<]*</f>)?(?:<v>([^<]*)</v>|<is><t>([^<]*)</t></is>)");
        if (!std::regex_search(part, m, cell))
            return "(none)";
        return m[1].matched ? m[1].str() : "is:" + m[2].str();
    }

    // Given to the fixture of the round trip below, which expects both names to vanish from the
    // shared strings.
    const std::vector<validated_term> terms = {{"Lemercier", "PERSON", false}, {"Dupont", "PERSON", false}};
}

TEST(OoxmlCells, RecordsReadFromTheWalk)
{
    walker w;
    // Each cell probes one reading rule: the last possible cell with a style of digits and a
    // letter, an empty tag, a lower-case reference with a formula and text, a number from a
    // formula, an inline string in pieces, and two spellings of an empty value.
    const ooxml_part part = w.walk(
        sheet("<row r=\"1\"><c r=\"XFD1048576\" s=\"12a\"><v>4</v></c><c r=\"ABCD1\" s=\"x\"/>"
              "<c r=\"b7\" t=\"str\"><f>A1&amp;\"x\"</f><v>Jean&amp;co</v></c><c r=\"C7\"><f>1+1</f><v>2</v></c>"
              "<c r=\"D7\" t=\"inlineStr\"><is><r><t>Jean </t></r><r><t>Dupont</t></r><rPh><t>ph</t></rPh></is></c>"
              "<c r=\"E7\"><v></v></c><c r=\"F7\"><v/></c></row>"),
        "sheet");
    ASSERT_EQ(part.cells.size(), 6u);  // the empty-tag cell has no end and is not read
    const auto& c = part.cells;
    // Columns count from 0 while rows keep their written number: XFD is 24*676 + 6*26 + 4 = 16384,
    // so its index is 16383.
    EXPECT_EQ(c[0].column, 16383);
    EXPECT_EQ(c[0].row, 1048576);
    // The style is read from the leading digits, so "12a" gives 12.
    EXPECT_EQ(c[0].style, 12);
    EXPECT_EQ(c[0].value, "4");
    // The recorded range runs from the opening bracket of the start tag to the end of the end tag,
    // so replacing it replaces the whole cell.
    EXPECT_EQ(part.content.substr(c[0].begin, c[0].end - c[0].begin), "<c r=\"XFD1048576\" s=\"12a\"><v>4</v></c>");
    EXPECT_EQ(c[1].column, 1);  // "b7"
    EXPECT_EQ(c[1].row, 7);
    EXPECT_EQ(c[1].type, "str");
    EXPECT_TRUE(c[1].has_formula);
    // The value is held decoded, with &amp; already turned into an ampersand.
    EXPECT_EQ(c[1].value, "Jean&co");
    // A text cell is tied to a paragraph, through which its text is handled; the assertion guards
    // the index on the next line.
    ASSERT_GE(c[1].paragraph, 0);
    EXPECT_EQ(part.paragraphs[c[1].paragraph].text, "Jean&co");
    EXPECT_EQ(c[1].attributes, (std::vector<std::pair<std::string, std::string>>{{"r", "b7"}, {"t", "str"}}));
    EXPECT_TRUE(c[2].has_formula);
    // A numeric cell has no paragraph, which -1 marks.
    EXPECT_EQ(c[2].paragraph, -1);
    // A missing style attribute means style 0, unlike an unreadable one, which gives -1 further
    // down.
    EXPECT_EQ(c[2].style, 0);
    ASSERT_GE(c[3].paragraph, 0);
    // In an inline string the phonetic reading joins the same paragraph as a third run, whereas in
    // the shared strings it gets a paragraph of its own.
    EXPECT_EQ(part.paragraphs[c[3].paragraph].text, "Jean Dupontph");
    EXPECT_EQ(part.paragraphs[c[3].paragraph].runs.size(), 3u);
    // An empty pair of tags is a value with an empty range, while the empty tag in F7 counts as no
    // value at all.
    EXPECT_TRUE(c[4].has_value);
    EXPECT_EQ(c[4].value, "");
    EXPECT_EQ(c[4].value_begin, c[4].value_end);
    EXPECT_FALSE(c[5].has_value);

    const ooxml_part four = w.walk(sheet("<row><c r=\"ABCD1\" s=\"x\"><v>1</v></c><c><v>1</v></c></row>"), "sheet");
    ASSERT_EQ(four.cells.size(), 2u);
    // Four letters lie beyond the last column, so the reference gives no column; a cell with no
    // reference gets column -1 and row 0.
    EXPECT_EQ(four.cells[0].column, -1);
    EXPECT_EQ(four.cells[0].style, -1);
    EXPECT_EQ(four.cells[1].row, 0);
    EXPECT_EQ(four.cells[1].column, -1);
}

TEST(OoxmlCells, SharedStringItemsAndPhoneticReadings)
{
    walker w;
    const std::string text = "<sst xmlns=\"" + s_ns + "\"><si><r><t>Jean </t></r><r><rPr><b/></rPr><t>Dupont</t></r>"
                             "<rPh><t>jan</t></rPh></si><si/><si><t>x&amp;y</t></si></sst>";
    const ooxml_part part = w.walk(text, "sst");
    // Three paragraphs come from three items, but not one each: the first gives its text and its
    // phonetic reading, and the empty second one gives none.
    ASSERT_EQ(part.paragraphs.size(), 3u);
    EXPECT_EQ(part.paragraphs[0].text, "Jean Dupont");
    EXPECT_EQ(part.paragraphs[0].string_index, 0);
    EXPECT_EQ(part.paragraphs[1].text, "jan");
    // A phonetic reading is not an item, so it has no index. Numbering it would shift each later
    // item away from the cells that refer to it.
    EXPECT_EQ(part.paragraphs[1].string_index, -1);
    EXPECT_EQ(part.paragraphs[2].string_index, 2);  // the empty item takes a number
    w.anonymizer.read_shared_strings(text);
    // This list is indexed by cell values, so the empty item must keep its place; phonetic
    // readings are left out and entities are decoded.
    EXPECT_EQ(w.anonymizer.shared_strings, (std::vector<std::string>{"Jean Dupont", "", "x&y"}));
    EXPECT_EQ(dlib::leading_number("12a", 0), 12);
    EXPECT_EQ(dlib::leading_number("x", 0), -1);
    // Reading stops after nine digits, which keeps the result within 32 bits however long the
    // input is.
    EXPECT_EQ(dlib::leading_number("1234567890", 0), 123456789);
}

TEST(OoxmlWorkbook, HeaderKindsIdentifierCellsAndDatesComeBackExactly)
{
    driver_fixture f(terms);
    // Row 1 is a title, row 2 the header; 14 is out of the label rows.
    const std::string strings = shared({"Liste des clients", "Nom", "Telephone", "Lemercier", "Ville", "Dupont", "x"});
    // Column A holds names and column B telephone numbers, by way of string items 1 and 2 in row
    // 2. C2 is a number in the header row itself, with no label of its own. In row 3 the columns
    // from C on pair date values with date, time and custom styles.
    const std::string input = xlsx(
        sheet("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"
              "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>1</v></c><c r=\"B2\" t=\"s\"><v>2</v></c><c r=\"C2\"><v>0612345678</v></c></row>"
              "<row r=\"3\"><c r=\"A3\" t=\"s\"><v>3</v></c><c r=\"B3\" s=\"0\"><v>0612345678</v></c>"
              "<c r=\"C3\" s=\"1\"><v>45000</v></c><c r=\"D3\" s=\"2\"><v>45000.75</v></c><c r=\"E3\" s=\"3\"><v>45000</v></c>"
              "<c r=\"F3\" s=\"4\"><v>45000</v></c><c r=\"G3\" t=\"d\"><v>2024-03-01T10:00:00</v></c>"
              "<c r=\"H3\" s=\"1\"><f>TODAY()</f><v>45001</v></c><c r=\"I3\" s=\"1\"><v>3</v></c></row>"
              "<row r=\"4\"><c r=\"A4\" t=\"s\"><v>5</v></c><c r=\"B4\"><v>612345678.5</v></c>"
              "<c r=\"B5\"><f>1</f><v>0698765432</v></c><c r=\"A6\" t=\"s\"><v>6</v></c></row>"),
        strings);
    document_report report;
    const std::string out = f.protect(input, dlib::document_format::xlsx, "a.xlsx", report);
    const std::string part = member(out, "xl/worksheets/sheet1.xml");
    const std::string sst = member(out, "xl/sharedStrings.xml");
    // The sheet refers to its names by index, so protecting the shared item is enough to protect
    // the cells.
    EXPECT_EQ(sst.find("Lemercier"), std::string::npos) << sst;
    EXPECT_EQ(sst.find("Dupont"), std::string::npos) << sst;
    EXPECT_NE(sst.find("<t>Liste des clients</t>"), std::string::npos) << sst;
    EXPECT_NE(sst.find("<t>Telephone</t>"), std::string::npos) << sst;

    // The ten digits under the telephone header become an inline string
    // holding the tag; the header row, decimals and formulas stay numbers.
    EXPECT_EQ(cell_text(part, "C2"), "0612345678");
    // The cell keeps its reference and style, and only its type and content change, because a tag
    // is text and cannot stand in a numeric cell.
    EXPECT_NE(part.find("<c r=\"B3\" s=\"0\" t=\"inlineStr\"><is><t>[[PHONE:"), std::string::npos) << part;
    EXPECT_EQ(cell_text(part, "B4"), "612345678.5");
    EXPECT_EQ(cell_text(part, "B5"), "0698765432");
    // Indexing the map gives 0 for a kind that was never reported, so a miss fails this comparison
    // without an exception.
    EXPECT_EQ(report.values["PHONE"], 1u);

    const std::int32_t shift = f.pseudonymizer().shift_days();
    // With a shift of zero the date checks below would pass even if nothing had moved.
    ASSERT_NE(shift, 0);
    // Style numbers count the entries of cellXfs only. If the date entry in cellStyleXfs were
    // counted as well, style 1 would land on the general format and C3 would stay, while style 3
    // would land on "dd/mm/yyyy" and E3 would move.
    EXPECT_EQ(cell_text(part, "C3"), std::to_string(45000 + shift));
    // Only whole days move; the fraction, three quarters of a day or 18:00, is kept as written.
    EXPECT_EQ(cell_text(part, "D3"), std::to_string(45000 + shift) + ".75");
    EXPECT_EQ(cell_text(part, "E3"), "45000");  // a time format
    EXPECT_EQ(cell_text(part, "F3"), "45000");  // the "d" is quoted
    // A formula's stored result is shifted like a typed date, while the formula itself is left.
    EXPECT_EQ(cell_text(part, "H3"), std::to_string(45001 + shift));
    EXPECT_EQ(cell_text(part, "I3"), "3");  // moved it would be no date
    std::string iso = "2024-03-01T10:00:00";
    // The expected text is worked out with the same function the driver's code base offers, so
    // this compares the cell with that function's result and not with a fixed date.
    ASSERT_TRUE(dlib::shift_iso_date_text(iso, shift));
    EXPECT_EQ(cell_text(part, "G3"), iso);
    // C3, D3, G3 and H3 moved; E3 and F3 have no date format, and I3 was refused.
    EXPECT_EQ(report.dates_shifted, 4u);

    document_report back;
    const std::string restored = f.restore(out, dlib::document_format::xlsx, "a.xlsx", back);
    const std::string again = member(restored, "xl/worksheets/sheet1.xml");
    // The digits come back but the cell remains an inline string; restoring does not turn it into
    // a number again.
    EXPECT_EQ(cell_text(again, "B3"), "is:0612345678");
    EXPECT_EQ(member(restored, "xl/sharedStrings.xml"), strings);
    // The protected package says its dates were shifted, so they go back.
    EXPECT_EQ(dlib::read_privacy_properties(dlib::ooxml_package(out, dlib::zip_limits())).at("dlib.privacy"),
              "dates-shifted");
    // I3 and E3 were not moved by protection, so they must not be moved back either. For I3 the
    // marker alone cannot tell this; the value itself has to be tested.
    for (const auto& [reference, value] : std::vector<std::pair<std::string, std::string>>{
             {"C3", "45000"}, {"D3", "45000.75"}, {"G3", "2024-03-01T10:00:00"}, {"H3", "45001"}, {"I3", "3"},
             {"E3", "45000"}})
        EXPECT_EQ(cell_text(again, reference), value) << reference;
    EXPECT_EQ(back.dates_shifted, 4u);
}

TEST(OoxmlWorkbook, ASharedStringTakesTheFirstHeaderKindItMeets)
{
    walker w;
    // Filled by hand because the sheets are walked without a package; the cells below refer to
    // these items by index.
    w.anonymizer.shared_strings = {"Nom", "Telephone", "Martin Durand", "x"};
    std::vector<ooxml_part> parts;
    // Item 2 sits under Telephone in this sheet and under Nom in the next one, so the two headers
    // compete for the same shared string.
    parts.push_back(w.walk(sheet("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>1</v></c></row>"
                                 "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>2</v></c><c r=\"A3\" t=\"s\"><v>3</v></c>"
                                 "</row>"),
                           "sheet"));
    parts.push_back(w.walk(sheet("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"
                                 "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>2</v></c></row>"),
                           "sheet"));
    parts.push_back(w.walk("<sst xmlns=\"" + s_ns + "\"><si><t>Nom</t></si><si><t>Telephone</t></si>"
                           "<si><t>Martin Durand</t></si><si><t>x</t></si></sst>",
                           "sst"));
    // Takes the parts together and in order, since a header in one part decides the kind of
    // strings stored in another.
    w.anonymizer.find_column_kinds(parts);
    // Row numbers are those of the file, counted from 1.
    EXPECT_EQ(parts[0].header_row, 1);  // a row of one label
    // The second sheet's name header comes too late for item 2.
    EXPECT_EQ(w.anonymizer.shared_string_kinds, (std::vector<std::int32_t>{0, 0, KIND_PHONE, KIND_PHONE}));
    const auto& p = parts[2].paragraphs;
    // The kind found through the sheet has now reached the paragraph of the shared string part,
    // which is where the text is protected.
    EXPECT_EQ(p[2].value_kind, KIND_PHONE);
    // The item does have the telephone kind in the list above, but a text this short does not
    // receive it.
    EXPECT_EQ(p[3].value_kind, 0);  // one character

    // Labels below row 12 make no header.
    walker late;
    late.anonymizer.shared_strings = {"Nom", "Telephone"};
    std::vector<ooxml_part> low;
    // The same two labels would make a header higher up; only their place in row 13 rules them
    // out.
    low.push_back(late.walk(sheet("<row r=\"13\"><c r=\"A13\" t=\"s\"><v>0</v></c><c r=\"B13\" t=\"s\"><v>1</v></c></row>"),
                            "sheet"));
    late.anonymizer.find_column_kinds(low);
    // -1 stands for a sheet without a header row.
    EXPECT_EQ(low[0].header_row, -1);
}

TEST(OoxmlWorkbook, WordTableLabelsLendTheirKind)
{
    walker w;
    // Runs one table through the walk and the label search. The paragraphs are returned by value
    // because the parts live only inside the lambda.
    const auto table = [&](const std::string& rows) {
        std::vector<ooxml_part> parts;
        parts.push_back(w.walk("<w:document xmlns:w=\"" + w_ns + "\"><w:body><w:tbl>" + rows + "</w:tbl></w:body></w:document>",
                               "wml"));
        w.anonymizer.find_table_labels(parts);
        return parts[0].paragraphs;
    };
    // One paragraph per cell means that the paragraphs of a two by two table are numbered 0 to 3,
    // row by row.
    const auto cell = [](const std::string& text) { return "<w:tc><w:p><w:r><w:t>" + text + "</w:t></w:r></w:p></w:tc>"; };
    const auto by_rows = table("<w:tr>" + cell("IBAN") + cell("FR76 3000 6000 0112 3456 7890 189") + "</w:tr><w:tr>" +
                               cell("Nom") + cell("Telephone") + "</w:tr>");
    ASSERT_EQ(by_rows.size(), 4u);
    // The label to the left of the number lends its kind.
    EXPECT_EQ(by_rows[1].label_kind, KIND_IBAN);
    // Telephone stands to the right of Nom, yet must not be taken for a person's name.
    EXPECT_EQ(by_rows[3].label_kind, 0);  // itself a label
    const auto by_columns = table("<w:tr>" + cell("Nom") + cell("Courriel") + "</w:tr><w:tr>" + cell("Martin") +
                                  cell("m@example.org") + "</w:tr>");
    ASSERT_EQ(by_columns.size(), 4u);
    // Here the labels stand above: Martin takes its kind from Nom. The address has no label to its
    // left, since Martin is not one, and takes its kind from Courriel.
    EXPECT_EQ(by_columns[2].label_kind, KIND_PERSON);
    EXPECT_EQ(by_columns[3].label_kind, KIND_EMAIL);
}

TEST(OoxmlAttributes, AuthorsDatesAndEmbeddedContent)
{
    walker w;
    const std::int32_t shift = w.fixture.pseudonymizer().shift_days();
    // The near misses matter as much as the hits: initials on a run property, a date in a foreign
    // namespace, and an empty author and description.
    ooxml_part part = w.walk(
        "<w:document xmlns:w=\"" + w_ns + "\" xmlns:x=\"urn:other\" xmlns:p188=\"" +
            "http://schemas.microsoft.com/office/powerpoint/2018/8/main\"><w:body><w:p>"
            "<w:ins w:id=\"1\" w:author=\"Jean Dupont\" w:initials=\"JD\" w:date=\"2024-03-01T10:00:00Z\">"
            "<w:r><w:rPr w:initials=\"XX\"/><w:t>a</w:t></w:r></w:ins><x:note x:date=\"2024-03-01\" author=\"\"/>"
            "<p188:author name=\"Ana Ruiz\" userId=\"ana@example.org\"/><p188:author userId=\"S::12\"/>"
            "<pic:docPr xmlns:pic=\"urn:p\" title=\"Photo de Martin\" descr=\"\"/></w:p></w:body></w:document>",
        "wml");
    std::vector<std::pair<std::string, std::int32_t>> values;
    // Keeps only the paragraphs whose first run comes from an attribute; the check for a negative
    // piece protects the index into the pieces.
    for (const auto& paragraph : part.paragraphs)
        if (!paragraph.runs.empty() && paragraph.runs[0].piece >= 0 &&
            part.pieces[paragraph.runs[0].piece].is_attribute)
            values.emplace_back(paragraph.text, paragraph.value_kind);
    // A userId is EMAIL or ID depending on whether its value looks like an address. The picture
    // title gets kind 0, as free text, and the XX on the run property is not picked up.
    EXPECT_EQ(values, (std::vector<std::pair<std::string, std::int32_t>>{{"Jean Dupont", KIND_PERSON},
                                                                           {"JD", KIND_PERSON},
                                                                           {"Ana Ruiz", KIND_PERSON},
                                                                           {"ana@example.org", KIND_EMAIL},
                                                                           {"S::12", KIND_ID},
                                                                           {"Photo de Martin", 0}}));
    // The empty author and description are pieces without paragraphs.
    const std::size_t attribute_pieces = std::count_if(part.pieces.begin(), part.pieces.end(),
                                                       [](const auto& p) { return p.is_attribute; });
    // Six values with text plus the two empty ones.
    EXPECT_EQ(attribute_pieces, 8u);
    // Dates move only when dates are shifted, and only in the Word namespace.
    EXPECT_TRUE(part.edits.empty());
    // The first walk left the date alone because this was unset; the same content is walked again
    // with it on.
    w.anonymizer.shift_dates = true;
    w.anonymizer.day_shift = shift;
    part = w.walk(part.content, "wml");
    std::string moved = "2024-03-01T10:00:00Z";
    ASSERT_TRUE(dlib::shift_iso_date_text(moved, shift));
    EXPECT_NE(dlib::apply_part_edits(part).find("w:date=\"" + moved + "\""), std::string::npos);
    // An attribute called date in another namespace may mean anything, so it keeps its value.
    EXPECT_NE(dlib::apply_part_edits(part).find("x:date=\"2024-03-01\""), std::string::npos);
    EXPECT_EQ(w.report.dates_shifted, 1u);

    struct embedded_case
    {
        std::string inner;
        bool embedded;
    };
    // The pairs set the limits: pic under the pic prefix counts but under x it does not, and a VML
    // shape counts only with an r:id, not with an o:id or a bare id. A text box holding a
    // paragraph is not embedded content.
    for (const embedded_case& c : std::vector<embedded_case>{
             {"<wps:txbx xmlns:wps=\"urn:w\"><w:p/></wps:txbx>", false},
             {"<pic:pic xmlns:pic=\"urn:p\"/>", true},
             {"<x:pic xmlns:x=\"urn:x\"/>", false},
             {"<a:blip xmlns:a=\"urn:a\"/>", true},
             {"<v:shape xmlns:v=\"urn:v\" xmlns:r=\"urn:r\" r:id=\"rId4\"/>", true},
             {"<v:shape xmlns:v=\"urn:v\" xmlns:o=\"urn:o\" o:id=\"x\" id=\"y\"/>", false}}) {
        SCOPED_TRACE(c.inner);
        const ooxml_part drawing = w.walk("<w:drawing xmlns:w=\"" + w_ns + "\">" + c.inner + "</w:drawing>", "generic");
        // The range covers the tokens of the whole part, the last one included.
        EXPECT_EQ(dlib::holds_embedded_content(drawing, 0, drawing.tokens.size() - 1), c.embedded);
    }
}

TEST(OoxmlWorkbook, ARestoreLeavesTheDatesProtectionLeft)
{
    // Restoring moves a date back only when protection would have moved the
    // value it finds: a small serial number that protection could not move
    // stays.
    walker w;
    w.anonymizer.restoring = true;
    w.anonymizer.day_shift = -w.fixture.pseudonymizer().shift_days();
    // Restoring moves dates forward with this fixture, so "1" would become a perfectly valid date.
    // Only the question whether protection could have moved it keeps it in place.
    ASSERT_GT(w.anonymizer.day_shift, 0);
    std::string kept = "1";
    EXPECT_FALSE(w.anonymizer.shift_date_value(kept, false));
    // Starts from what protection would have written for 45000, so the move back must land on
    // exactly that number.
    std::string moved = std::to_string(45000 + w.fixture.pseudonymizer().shift_days());
    EXPECT_TRUE(w.anonymizer.shift_date_value(moved, false));
    EXPECT_EQ(moved, "45000");
    // The second argument selects ISO text instead of a serial number. Moved backwards by
    // protection, this date would have fallen into the year 999, so it counts as one that was
    // left, and its text must not change.
    std::string low = "1000-01-01";
    EXPECT_FALSE(w.anonymizer.shift_date_value(low, true));
    EXPECT_EQ(low, "1000-01-01");
    // Refused dates are noted; a text that is no date is not.
    std::string word = "soon";
    EXPECT_FALSE(w.anonymizer.shift_date_value(word, true));
    // Two dates were refused, the serial 1 and the year 1000, yet they share one note; the word
    // adds none.
    ASSERT_EQ(w.report.notes.size(), 1u);
    EXPECT_NE(w.report.notes[0].find("a date was left as it stands"), std::string::npos);
}
