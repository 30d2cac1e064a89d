// Sheet names and formulas in the Office driver: names written bare or
// quoted, formulas whose sheet references follow the renames (quoted names,
// ranges of sheets quoted or not, names of other workbooks left) and whose
// string literals are protected and restored; a workbook whose sheets are
// named after people protected and restored through the package; the
// privacy marker kept single over a second protection, and dates left when
// no marker can be written.
#include "engine/formats/office/ooxml_anonymizer.h"

#include "engine/formats/archive/zip_writer.h"
#include "engine/interface/document_report.h"
#include "tests/engine/formats/driver_fixture.h"
#include "tests/engine/formats/office/ooxml_walker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

using driver_testing::driver_fixture;
using ooxml_testing::members_of;
using ooxml_testing::walker;

namespace
{
    const std::string s_ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    const std::string package_rels = "http://schemas.openxmlformats.org/package/2006/relationships";

    // The search resumes one character after each hit, so overlapping occurrences would count
    // separately; the property names counted in this file cannot overlap themselves.
    std::size_t count_of(const std::string& text, const std::string& piece)
    {
        std::size_t n = 0;
        for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
            ++n;
        return n;
    }

    // A workbook of the named sheets; sheet 2 holds the formula and the
    // hyperlink, sheet 1 a date cell of the built-in date style.
    std::string workbook(const std::vector<std::string>& names, const std::string& formula, const std::string& location,
                         const std::string& package_relationships = "", const std::string& custom = "")
    {
        // The names, formula and location are pasted into the XML as they are, so callers pass
        // them already escaped, for example &amp; for an ampersand. At least one name is required
        // because the defined name uses names[0], and the formula and location appear only when
        // there is a second sheet.
        dlib::zip_archive_writer writer(6);
        std::string types = "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                            "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                            "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                            "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/"
                            "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>";
        // A custom properties part needs three things that must agree: this override, the
        // relationship further down and the member itself.
        if (!custom.empty())
            types += "<Override PartName=\"/docProps/custom.xml\" ContentType=\"application/"
                     "vnd.openxmlformats-officedocument.custom-properties+xml\"/>";
        writer.add("[Content_Types].xml", types + "</Types>", true);
        std::string rels = package_relationships;
        // A caller's own relationship part replaces the built one whole, so it must itself point
        // to the workbook, and to the custom properties if there are any.
        if (rels.empty()) {
            rels = "<Relationships xmlns=\"" + package_rels + "\"><Relationship Id=\"rId1\" Type=\"" + rel +
                   "officeDocument\" Target=\"xl/workbook.xml\"/>";
            if (!custom.empty())
                rels += "<Relationship Id=\"rId2\" Type=\"" + rel + "custom-properties\" Target=\"docProps/custom.xml\"/>";
            rels += "</Relationships>";
        }
        writer.add("_rels/.rels", rels, true);
        if (!custom.empty())
            writer.add("docProps/custom.xml", custom, true);
        // Both lists are filled in one loop so that the r:id in the workbook and the Id in its
        // relationships match: the third sheet is rId3 and worksheets/sheet3.xml.
        std::string sheets, sheet_rels;
        for (std::size_t i = 0; i < names.size(); ++i) {
            const std::string n = std::to_string(i + 1);
            sheets += "<sheet name=\"" + names[i] + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
            sheet_rels += "<Relationship Id=\"rId" + n + "\" Type=\"" + rel + "worksheet\" Target=\"worksheets/sheet" + n +
                          ".xml\"/>";
        }
        // The defined name quotes the first sheet name even where a bare one would do, as with
        // Dupont.
        writer.add("xl/workbook.xml",
                   "<workbook xmlns=\"" + s_ns + "\" xmlns:r=\"" + rel.substr(0, rel.size() - 1) + "\"><sheets>" + sheets +
                       "</sheets><definedNames><definedName name=\"Zone\">'" + names[0] +
                       "'!$A$1:$B$2</definedName></definedNames></workbook>",
                   true);
        // The styles relationship takes rId90 to stay clear of the sheet identifiers, which count
        // up from rId1.
        writer.add("xl/_rels/workbook.xml.rels",
                   "<Relationships xmlns=\"" + package_rels + "\">" + sheet_rels + "<Relationship Id=\"rId90\" Type=\"" +
                       rel + "styles\" Target=\"styles.xml\"/></Relationships>",
                   true);
        writer.add("xl/styles.xml",
                   "<styleSheet xmlns=\"" + s_ns + "\"><cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/>"
                   "</cellXfs></styleSheet>",
                   true);
        for (std::size_t i = 0; i < names.size(); ++i) {
            std::string data;
            // Style 1 picks the second xf of cellXfs, whose number format 14 is the built-in date,
            // so 45000 reads as 15 March 2023.
            if (i == 0)
                data = "<sheetData><row r=\"1\"><c r=\"A1\" s=\"1\"><v>45000</v></c></row></sheetData>";
            else if (i == 1)
                data = "<sheetData><row r=\"1\"><c r=\"A1\" t=\"str\"><f>" + formula +
                       "</f><v>x</v></c></row></sheetData><hyperlinks><hyperlink ref=\"A1\" location=\"" + location +
                       "\" display=\"lien\"/></hyperlinks>";
            else
                data = "<sheetData/>";
            writer.add("xl/worksheets/sheet" + std::to_string(i + 1) + ".xml",
                       "<worksheet xmlns=\"" + s_ns + "\">" + data + "</worksheet>", true);
        }
        return writer.finish();
    }

    // Gives the names in workbook order, each followed by a semicolon. The 13 is the length of the
    // text searched for, which ends at the opening quote; the space in it keeps the enclosing
    // sheets element from matching, and name has to be the first attribute.
    std::string sheet_names_of(const std::string& workbook_xml)
    {
        std::string out;
        for (std::size_t at = workbook_xml.find("<sheet name=\""); at != std::string::npos;
             at = workbook_xml.find("<sheet name=\"", at + 1)) {
            const std::size_t b = at + 13;
            out += workbook_xml.substr(b, workbook_xml.find('"', b) - b) + ";";
        }
        return out;
    }
}

TEST(OoxmlSheetNames, NamesAreWrittenBareOrQuotedAsFormulasNeedThem)
{
    // The close pairs show the rule. AB12 is a cell address and needs quotes, while ABCD12 has
    // more letters than any column (the last is XFD) and stays bare. A leading digit, a space, a
    // hyphen or a colon forces quotes, an accented letter does not, and an inner apostrophe is
    // doubled.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Sheet1", "Sheet1"},        {"Notes_2024.v2", "Notes_2024.v2"}, {"Données", "Données"},
        {"ABCD12", "ABCD12"},        {"Total", "Total"},                 {"Jean Dupont", "'Jean Dupont'"},
        {"O'Neil", "'O''Neil'"},     {"2024", "'2024'"},                 {"AB12", "'AB12'"},
        {"Sheet1:Notes", "'Sheet1:Notes'"}, {"", "''"},                  {"a-b", "'a-b'"},
    };
    for (const auto& [name, written] : cases)
        EXPECT_EQ(dlib::sheet_name_in_formula(name), written) << name;
}

TEST(OoxmlSheetNames, FormulasFollowTheRenamesBothWays)
{
    walker w;
    // The map runs from the present name to the new one. Setting it by hand tests the rewriting
    // alone, without a workbook that would choose the names.
    w.anonymizer.sheet_renames = {{"Dupont", "Sheet1"}, {"Jean Dupont", "Sheet2"}, {"Martin", "Sheet3_2"}};
    // Quotes are decided afresh for a renamed sheet, so 'Jean Dupont' becomes a bare Sheet2. The
    // ends of a range are looked up one by one and the result is quoted as a whole. Lookup ignores
    // case, a [1] prefix leaves the name alone, and an untouched 'Notes' keeps its quotes. A
    // doubled quote does not end a string literal, and the unclosed apostrophe in the eighth case
    // is copied as it stands.
    const std::vector<std::pair<std::string, std::string>> protecting = {
        {"'Jean Dupont'!B2*2", "Sheet2!B2*2"},
        {"SUM('Jean Dupont:Notes'!A1)", "SUM('Sheet2:Notes'!A1)"},
        {"SUM(Dupont:Martin!A1)", "SUM('Sheet1:Sheet3_2'!A1)"},
        {"SUM(Notes:Martin!A1)", "SUM('Notes:Sheet3_2'!A1)"},
        {"dupont!C3+DUPONT!C4", "Sheet1!C3+Sheet1!C4"},
        {"[1]Dupont!A1+'[1]Dupont'!A2", "[1]Dupont!A1+'[1]Dupont'!A2"},
        {"'Notes'!A1&Notes!B1", "'Notes'!A1&Notes!B1"},
        {"\"a\"\"b\"&Dupont!A1&'x", "\"a\"\"b\"&Sheet1!A1&'x"},
        {"IF(A1>0,\"oui\",Dupont!A1)", "IF(A1>0,\"oui\",Sheet1!A1)"},
    };
    for (const auto& [formula, expected] : protecting)
        EXPECT_EQ(w.anonymizer.rewrite_formula(formula), expected) << formula;

    // A literal holding an address takes its tag inside the quotes.
    const std::string literal = w.anonymizer.rewrite_formula("A1&\"jean.dupont@example.com\"");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test:
    // the reference and the opening quote are still there, and the tag begins inside the literal.
    EXPECT_EQ(literal.rfind("A1&\"[[", 0), 0u) << literal;
    EXPECT_EQ(literal.find("dupont@"), std::string::npos);
    EXPECT_EQ(w.report.values.at("EMAIL"), 1u);

    // A pivot source names the sheet bare; a hyperlink location as a formula.
    dlib::ooxml_part pivot = w.walk("<pivotCacheDefinition xmlns=\"" + s_ns + "\"><cacheSource type=\"worksheet\">"
                                    "<worksheetSource ref=\"A1:B2\" sheet=\"Jean Dupont\"/></cacheSource></pivotCacheDefinition>",
                                    "attributes");
    // The attribute holds a plain name and not a formula: Jean Dupont has a space yet carries no
    // quotes, and must still be found among the renames. The new text shows up once the edits of
    // both calls are applied to the part.
    w.anonymizer.rewrite_sheet_pieces(pivot);
    w.anonymizer.write_changed_pieces(pivot);
    EXPECT_NE(dlib::apply_part_edits(pivot).find("sheet=\"Sheet2\""), std::string::npos);

    // A second walker with its own fixture undoes what the first one did, so a tag must not depend
    // on state held by the walker that wrote it.
    walker back;
    back.anonymizer.restoring = true;
    // When restoring, the map is turned round and runs from the protected name to the former one.
    back.anonymizer.sheet_renames = {{"Sheet1", "Jean Dupont"}, {"Sheet2", "Alice"}};
    // Quotes return only where the former name needs them: Jean Dupont gets them, Alice does not,
    // and the range is quoted as a whole.
    EXPECT_EQ(back.anonymizer.rewrite_formula("Sheet1!B2+Sheet2!B3+'Sheet1:Sheet2'!C1"),
              "'Jean Dupont'!B2+Alice!B3+'Jean Dupont:Alice'!C1");
    EXPECT_EQ(back.anonymizer.rewrite_formula(literal), "A1&\"jean.dupont@example.com\"");
    EXPECT_EQ(back.report.tags_restored, 1u);
}

TEST(OoxmlSheetNames, SheetsNamedAfterPeopleAreRenamedAndRestored)
{
    driver_fixture f;
    // The fourth sheet is already called Sheet3, the name the third would get from its position.
    // That forces the renaming to find a free name.
    const std::string input = workbook({"Jean Dupont", "Notes", "Martin", "Sheet3"},
                                       "'Jean Dupont'!B2&amp;Martin!A1&amp;\"jean.dupont@example.com\"", "'Jean Dupont'!A1");
    document_report report;
    const std::string out = f.protect(input, dlib::document_format::xlsx, "a.xlsx", report);
    const auto members = members_of(out);
    const std::string& book = members.at("xl/workbook.xml");
    // Martin, in third place, becomes Sheet3_2 because Sheet3 is taken. Notes and Sheet3 hold no
    // personal data and keep their names.
    EXPECT_EQ(sheet_names_of(book), "Sheet1;Notes;Sheet3_2;Sheet3;");
    // The quotes around the former name go as well, since Sheet1 can stand bare.
    EXPECT_NE(book.find("<definedName name=\"Zone\">Sheet1!$A$1:$B$2</definedName>"), std::string::npos) << book;
    const std::string& second = members.at("xl/worksheets/sheet2.xml");
    EXPECT_NE(second.find("<f>Sheet1!B2&amp;Sheet3_2!A1&amp;\"[["), std::string::npos) << second;
    EXPECT_NE(second.find("location=\"Sheet1!A1\""), std::string::npos) << second;
    // Looks through each member for leftovers, including ones that hold no sheet; the custom
    // properties are checked on their own below.
    for (const auto& [name, bytes] : members)
        if (name != "docProps/custom.xml")
            for (const std::string value : {"Dupont", "Martin", "dupont@"})
                EXPECT_EQ(bytes.find(value), std::string::npos) << value << " left in " << name;
    // The input had no such part: protection creates it to record each new name next to a tag for
    // the former one, which is what lets restoring undo the renames.
    const std::string& custom = members.at("docProps/custom.xml");
    EXPECT_NE(custom.find("name=\"dlib.privacy.sheet1\"><vt:lpwstr xmlns:vt=\"http://schemas.openxmlformats.org/"
                          "officeDocument/2006/docPropsVTypes\">Sheet1=[["),
              std::string::npos)
        << custom;
    EXPECT_NE(custom.find("Sheet3_2=[["), std::string::npos);
    // The note counts sheets from 1 and gives only the new name, so the report does not repeat the
    // personal data.
    EXPECT_NE(std::find(report.notes.begin(), report.notes.end(), "sheet 3 renamed Sheet3_2: its name holds personal data"),
              report.notes.end());

    document_report restore_report;
    const auto before = members_of(input);
    const auto after = members_of(f.restore(out, dlib::document_format::xlsx, "a.xlsx", restore_report));
    for (const auto& [name, bytes] : before)
        if (name != "[Content_Types].xml") {
            // Stops here if the member is missing, since at() below would throw without saying
            // which one it was.
            ASSERT_EQ(after.count(name), 1u) << name;
            // A rewritten attribute is written with its apostrophes escaped.
            std::string back = after.at(name);
            // Each pass swaps six characters for one, so the loop ends. The input contains no
            // &apos; of its own, so nothing that should differ is hidden.
            for (std::size_t at = back.find("&apos;"); at != std::string::npos; at = back.find("&apos;"))
                back.replace(at, 6, "'");
            EXPECT_EQ(back, bytes) << name;
        }
    // The part made by protection must disappear on restoring, because the input never had one.
    EXPECT_EQ(after.count("docProps/custom.xml"), 0u);
}

TEST(OoxmlSheetNames, ASecondProtectionShiftsNothingAgainAndKeepsOneMarker)
{
    driver_fixture f;
    // The hyperlink points to Notes, so no attribute with an apostrophe is rewritten and the
    // restored bytes can be compared directly.
    const std::string input = workbook({"Jean Dupont", "Notes"}, "'Jean Dupont'!A1", "Notes!A1");
    document_report first_report, second_report, restore_report;
    const std::string once = f.protect(input, dlib::document_format::xlsx, "a.xlsx", first_report);
    // The second run meets shifted dates and a renamed sheet. Were it to shift again, one restore
    // would bring the dates only halfway back.
    const std::string twice = f.protect(once, dlib::document_format::xlsx, "a.xlsx", second_report);
    EXPECT_EQ(first_report.dates_shifted, 1u);
    EXPECT_EQ(second_report.dates_shifted, 0u);
    const auto once_members = members_of(once);
    const auto twice_members = members_of(twice);
    EXPECT_EQ(twice_members.at("xl/worksheets/sheet1.xml"), once_members.at("xl/worksheets/sheet1.xml"));
    // The closing quote in this search limits it to the marker itself; the next search leaves it
    // off to count the sheet properties, of which one renamed sheet gives one.
    EXPECT_EQ(count_of(twice_members.at("docProps/custom.xml"), "name=\"dlib.privacy\""), 1u);
    EXPECT_EQ(count_of(twice_members.at("docProps/custom.xml"), "name=\"dlib.privacy.sheet"), 1u);
    // A single restore of the twice protected file must give back the input.
    const auto after = members_of(f.restore(twice, dlib::document_format::xlsx, "a.xlsx", restore_report));
    for (const auto& [name, bytes] : members_of(input))
        if (name != "[Content_Types].xml")
            EXPECT_EQ(after.at(name), bytes) << name;
    EXPECT_EQ(after.count("docProps/custom.xml"), 0u);
}

// Shifted dates and renamed sheets can be undone only with the help of the marker, so both changes
// depend on being able to write it.
TEST(OoxmlSheetNames, NoDateMovesAndNoSheetIsRenamedWhereNoMarkerCanBeWritten)
{
    struct shape
    {
        const char* label;
        std::string package_relationships;
        std::string custom;
    };
    // Each shape blocks the marker in its own place: the first has a custom properties part with
    // only a comment and no root to hold a property, the second has prefixed package
    // relationships, where a new part would have to be linked. An empty string makes workbook()
    // use its default for that argument.
    const std::vector<shape> shapes = {
        {"a custom properties part without an element", "", "<!-- no properties -->"},
        {"a package relationship root with a prefix",
         "<pr:Relationships xmlns:pr=\"" + package_rels + "\"><pr:Relationship Id=\"rId1\" Type=\"" + rel +
             "officeDocument\" Target=\"xl/workbook.xml\"/></pr:Relationships>",
         ""},
    };
    for (const shape& s : shapes) {
        SCOPED_TRACE(s.label);
        driver_fixture f;
        const std::string input = workbook({"Dupont", "Notes"}, "Dupont!A1", "Notes!A1", s.package_relationships, s.custom);
        document_report report;
        const auto members = members_of(f.protect(input, dlib::document_format::xlsx, "a.xlsx", report));
        // The date cell would be shifted in an ordinary workbook, so zero here comes from the
        // refusal and not from a lack of dates.
        EXPECT_EQ(report.dates_shifted, 0u);
        EXPECT_NE(members.at("xl/worksheets/sheet1.xml").find("<v>45000</v>"), std::string::npos);
        // Dupont would otherwise be renamed; without a marker it stays, and the report carries
        // notes instead.
        EXPECT_EQ(sheet_names_of(members.at("xl/workbook.xml")), "Dupont;Notes;");
        EXPECT_EQ(report.notes.size(), 2u);
        // Nothing of an attempted marker may remain in any member, be it a property or a
        // relationship.
        for (const auto& [name, bytes] : members)
            EXPECT_EQ(bytes.find("dlib.privacy"), std::string::npos) << name;
    }
}
