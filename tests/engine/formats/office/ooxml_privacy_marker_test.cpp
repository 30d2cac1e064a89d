// The custom properties that tell a restore that the dates of a protected
// package were shifted: written into a new part with its override and
// relationship or into the package's own part, read back whole, and taken
// out again by the restore, which alone moves the dates back.
#include "engine/formats/office/ooxml_anonymizer.h"

#include "engine/formats/archive/zip_reader.h"
#include "engine/formats/archive/zip_writer.h"
#include "engine/formats/office/ooxml_date_shift.h"
#include "engine/interface/document_report.h"
#include "engine/pseudonymize/pseudonymizer.h"
#include "tests/engine/formats/driver_fixture.h"
#include "tests/engine/formats/office/ooxml_walker.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using driver_testing::driver_fixture;
using ooxml_testing::members_of;

namespace
{
    const std::string custom_ns = "http://schemas.openxmlformats.org/officeDocument/2006/custom-properties";
    const std::string vt_ns = "http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes";
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    // Its 20 characters are also the length that revision_date_of cuts out, so a shifted date must
    // keep this format to be compared whole.
    const std::string revision_date = "2024-03-01T10:00:00Z";
    // The exact start of a part that protection creates, line break included, because the tests
    // compare the bytes. The root does not declare vt, so each property has to declare it for
    // itself.
    const std::string new_head =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<Properties xmlns=\"" + custom_ns + "\">";

    // A Word document with a revision dated revision_date when dated, and
    // the custom properties part when custom is not empty.
    std::string docx(bool dated, const std::string& custom)
    {
        dlib::zip_archive_writer writer(6);
        // An empty custom leaves out the override here, the relationship and the member below. The
        // three have to agree, or the input would name a part it does not hold.
        writer.add("[Content_Types].xml",
                   "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                   "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                   "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                   "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
                   "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>" +
                       std::string(custom.empty() ? "" :
                                                    "<Override PartName=\"/docProps/custom.xml\" ContentType=\"application/"
                                                    "vnd.openxmlformats-officedocument.custom-properties+xml\"/>") +
                       "</Types>",
                   true);
        // The own part is reached through rId2, which lets the tests tell its relationship from
        // the one that protection adds under rIdDlibPrivacy.
        writer.add("_rels/.rels",
                   "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                   "<Relationship Id=\"rId1\" Type=\"" + rel + "officeDocument\" Target=\"word/document.xml\"/>" +
                       (custom.empty() ? "" :
                                         "<Relationship Id=\"rId2\" Type=\"" + rel +
                                             "custom-properties\" Target=\"docProps/custom.xml\"/>") +
                       "</Relationships>",
                   true);
        // The w:date of this insertion is the only date in the document, which is why the reports
        // are expected to count exactly one shifted date.
        writer.add("word/document.xml",
                   "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>"
                   "<w:p><w:r><w:t>Bonjour</w:t></w:r>" +
                       std::string(dated ? "<w:ins w:id=\"1\" w:author=\"R\" w:date=\"" + revision_date +
                                               "\"><w:r><w:t>Vu</w:t></w:r></w:ins>" :
                                           "") +
                       "</w:p></w:body></w:document>",
                   true);
        if (!custom.empty())
            writer.add("docProps/custom.xml", custom, true);
        return writer.finish();
    }

    // Returns "(none)" for a missing member, so a table row can expect the absence of a part,
    // which differs from an empty part.
    std::string member_or_none(const std::map<std::string, std::string>& members, const std::string& name)
    {
        const auto found = members.find(name);
        return found == members.end() ? "(none)" : found->second;
    }

    // Builds the text expected from protection. The vt prefix is declared on the value itself, so
    // the property fits in any root, whether or not that root declares vt. Name and value go in
    // unescaped, so callers pass plain text without markup characters.
    std::string property(int pid, const std::string& name, const std::string& value)
    {
        return "<property fmtid=\"{D5CDD505-2E9C-101B-9397-08002B2CF9AE}\" pid=\"" + std::to_string(pid) +
               "\" name=\"" + name + "\"><vt:lpwstr xmlns:vt=\"" + vt_ns + "\">" + value + "</vt:lpwstr></property>";
    }

    // Reads the first revision date only. The 8 skips w:date=" up to the first digit, and a
    // document without a date gives "(none)".
    std::string revision_date_of(const std::string& document)
    {
        const std::size_t at = document.find("w:date=\"");
        return at == std::string::npos ? "(none)" : document.substr(at + 8, revision_date.size());
    }
}

// Takes each row through protection and then restoration, and checks the custom part, its
// relationship and override, and the revision date on the way.
TEST(OoxmlPrivacyMarker, WrittenOnProtectionAndTakenOutOnRestore)
{
    // The pids are 2, 5 and the malformed "04x". The new marker has to take 6, one above the
    // highest, and the odd pid must neither stop that nor be rewritten.
    const std::string own = "<Properties xmlns=\"" + custom_ns + "\" xmlns:vt=\"" + vt_ns + "\">" +
                            "<property fmtid=\"{D5CDD505-2E9C-101B-9397-08002B2CF9AE}\" pid=\"2\" name=\"Projet\">"
                            "<vt:lpwstr>Alpha</vt:lpwstr></property>"
                            "<property fmtid=\"{D5CDD505-2E9C-101B-9397-08002B2CF9AE}\" pid=\"5\" name=\"Lot\">"
                            "<vt:i4>7</vt:i4></property>"
                            "<property fmtid=\"{D5CDD505-2E9C-101B-9397-08002B2CF9AE}\" pid=\"04x\" name=\"B\">"
                            "<vt:bool>true</vt:bool></property></Properties>";
    // 13 is the length of "</Properties>": the marker goes right before the closing tag, and
    // everything ahead of it stays byte for byte.
    const std::string own_marked = own.substr(0, own.size() - 13) + property(6, "dlib.privacy", "dates-shifted") +
                                   "</Properties>";
    // The space and line break before the slash check that opening the root drops them as well.
    // The restore then leaves a start and an end tag and does not return to the self-closing form.
    const std::string empty_root = "<Properties xmlns=\"" + custom_ns + "\" \r\n/>";
    struct row
    {
        const char* what;
        bool dated;
        std::string custom;            // the package's own part; "" none
        std::string protected_custom;  // docProps/custom.xml once protected
        std::string restored_custom;   // and once restored
    };
    // Only a part that protection created carries dlib.privacy.created, here with pid 3 after the
    // marker's 2. In the first row the restore therefore removes the whole part, while in the rows
    // with an own part it takes out just the marker, even if no property is left.
    const std::vector<row> rows = {
        {"no custom part: one is created", true, "",
         new_head + property(2, "dlib.privacy", "dates-shifted") + property(3, "dlib.privacy.created", "1") +
             "</Properties>",
         "(none)"},
        {"pids 2 to 5: the marker takes 6", true, own, own_marked, own},
        {"an empty root element is opened", true, empty_root,
         "<Properties xmlns=\"" + custom_ns + "\">" + property(2, "dlib.privacy", "dates-shifted") + "</Properties>",
         "<Properties xmlns=\"" + custom_ns + "\"></Properties>"},
        {"no date: no marker, no part", false, "", "(none)", "(none)"},
        {"no date: the own part untouched", false, own, own, own},
    };
    // One fixture serves all rows, so protection, restoration and the expected date below rest on
    // the same shift.
    driver_fixture f;
    const std::int32_t shift = f.pseudonymizer().shift_days();
    // With a shift of 0 the shifted date would equal the original, and the date comparisons would
    // prove nothing.
    ASSERT_NE(shift, 0);
    std::string shifted = revision_date;
    // Changes the string in place and reports whether it could, so shifted then holds the date
    // expected in every dated row.
    ASSERT_TRUE(dlib::shift_iso_date_text(shifted, shift));
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        const std::string input = docx(r.dated, r.custom);
        document_report report;
        const std::string out = f.protect(input, dlib::document_format::docx, "a.docx", report);
        const auto protected_members = members_of(out);
        EXPECT_EQ(report.dates_shifted, r.dated ? 1u : 0u);
        EXPECT_EQ(member_or_none(protected_members, "docProps/custom.xml"), r.protected_custom);
        const std::string& rels = protected_members.at("_rels/.rels");
        const std::string& types = protected_members.at("[Content_Types].xml");
        if (r.dated && r.custom.empty()) {
            // The match includes the closing </Relationships>, so the new entry must be the last
            // one, after those already there.
            EXPECT_NE(rels.find("<Relationship Id=\"rIdDlibPrivacy\" Type=\"" + rel +
                                "custom-properties\" Target=\"docProps/custom.xml\"/></Relationships>"),
                      std::string::npos)
                << rels;
            EXPECT_NE(types.find("PartName=\"/docProps/custom.xml\" ContentType=\"application/"
                                 "vnd.openxmlformats-officedocument.custom-properties+xml\""),
                      std::string::npos)
                << types;
        } else {
            // With an own part the existing rId2 serves, and without a date no marker is written,
            // so neither case may add a relationship.
            EXPECT_EQ(rels.find("rIdDlibPrivacy"), std::string::npos) << rels;
        }
        // Calling revision_date_of on an empty text gives its "(none)", the value expected for a
        // document without a revision.
        EXPECT_EQ(revision_date_of(protected_members.at("word/document.xml")), r.dated ? shifted : revision_date_of(""));
        // Reads the marker from the finished package, through the same function that the next test
        // covers, and not just from the raw text.
        EXPECT_EQ(dlib::read_privacy_properties(dlib::ooxml_package(out, dlib::zip_limits())).count("dlib.privacy"),
                  r.dated ? 1u : 0u);

        document_report back;
        const std::string restored = f.restore(out, dlib::document_format::docx, "a.docx", back);
        const auto before = members_of(input);
        const auto after = members_of(restored);
        // Counts the date moved back. Without a date there is no marker, and nothing moves.
        EXPECT_EQ(back.dates_shifted, r.dated ? 1u : 0u);
        EXPECT_EQ(member_or_none(after, "docProps/custom.xml"), r.restored_custom);
        // All other members must return byte for byte, the package relationships and the revision
        // date among them. The custom part was compared with its own column just before, and the
        // content types are left out of this exact comparison.
        for (const auto& [name, bytes] : before)
            if (name != "[Content_Types].xml" && name != "docProps/custom.xml")
                EXPECT_EQ(member_or_none(after, name), bytes) << name;
        // The reverse direction: a part that protection added and the restore forgot would show up
        // here.
        for (const auto& [name, bytes] : after)
            EXPECT_TRUE(before.count(name) != 0) << name << " added";
        // Covers the content types for rows that began without a custom part: the override added
        // by protection must be gone again.
        if (r.custom.empty())
            EXPECT_EQ(after.at("[Content_Types].xml").find("custom"), std::string::npos) << after.at("[Content_Types].xml");
    }
}

// Each row is the inside of a custom properties part, read back as a map from property name to
// value.
TEST(OoxmlPrivacyMarker, ValuesReadBackWhole)
{
    const std::string head = "<Properties xmlns=\"" + custom_ns + "\" xmlns:vt=\"" + vt_ns + "\">";
    struct row
    {
        const char* what;
        std::string properties;
        std::map<std::string, std::string> expected;
    };
    // The references stand for plain characters: &#46; is a dot, &#x2D; a hyphen and &#102; an f,
    // so the first row reads as dlib.privacy with dates-shifted. In the second row a comment and a
    // processing instruction cut the value into three texts that have to be joined. CDATA counts
    // for nothing, so sheet2 is present but empty, and the c and d around vt:lpwstr are ignored.
    const std::vector<row> rows = {
        {"escaped", "<property pid=\"2\" name=\"dlib&#46;privacy\"><vt:lpwstr>dates&#x2D;shi&#102;ted</vt:lpwstr></property>",
         {{"dlib.privacy", "dates-shifted"}}},
        {"across text tokens",
         "<property pid=\"2\" name=\"dlib.privacy\"><vt:lpwstr>dates<!-- x -->-<?pi?>shifted</vt:lpwstr></property>",
         {{"dlib.privacy", "dates-shifted"}}},
        {"empty element and CDATA read as empty",
         "<property pid=\"2\" name=\"dlib.privacy.sheet1\"><vt:lpwstr/></property>"
         "<property pid=\"3\" name=\"dlib.privacy.sheet2\"><vt:lpwstr><![CDATA[x]]></vt:lpwstr></property>",
         {{"dlib.privacy.sheet1", ""}, {"dlib.privacy.sheet2", ""}}},
        {"other names and text outside values left out",
         "<property pid=\"2\" name=\"dlib.priv\"><vt:lpwstr>a</vt:lpwstr></property>"
         "<property pid=\"3\" name=\"Auteur\"><vt:lpwstr>b</vt:lpwstr></property>"
         "<property pid=\"4\" name=\"dlib.privacy\">c<vt:lpwstr>dates-shifted</vt:lpwstr>d</property>",
         {{"dlib.privacy", "dates-shifted"}}},
        {"a name twice: values one after the other",
         "<property pid=\"2\" name=\"dlib.privacy\"><vt:lpwstr>dates-</vt:lpwstr></property>"
         "<property pid=\"3\" name=\"dlib.privacy\"><vt:lpwstr>shifted</vt:lpwstr></property>",
         {{"dlib.privacy", "dates-shifted"}}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        const dlib::ooxml_package package(docx(false, head + r.properties + "</Properties>"), dlib::zip_limits());
        // The name comes back without a leading slash, as the member is called in the archive,
        // although the override writes /docProps/custom.xml.
        EXPECT_EQ(dlib::custom_properties_part(package), "docProps/custom.xml");
        // Compares the complete map, so a property that should be left out, such as "dlib.priv" or
        // "Auteur", fails the row as much as a wrong value.
        EXPECT_EQ(dlib::read_privacy_properties(package), r.expected);
    }
    // A package without the part.
    EXPECT_TRUE(dlib::read_privacy_properties(dlib::ooxml_package(docx(true, ""), dlib::zip_limits())).empty());
    // The name stands in an attribute, so its quote is escaped; the value is element text, where
    // the quote stays and &, < and > are escaped. The pid is written as given, even when negative.
    EXPECT_EQ(dlib::privacy_property_xml(-1, "a\"<", "&<>\""),
              "<property fmtid=\"{D5CDD505-2E9C-101B-9397-08002B2CF9AE}\" pid=\"-1\" name=\"a&quot;&lt;\">"
              "<vt:lpwstr xmlns:vt=\"" + vt_ns + "\">&amp;&lt;&gt;\"</vt:lpwstr></property>");
}

// Another program may save the marker in a different but equal spelling, so the restore has to go
// by the value it reads and not by the raw bytes.
TEST(OoxmlPrivacyMarker, AnEscapedMarkerStillBringsTheDatesBack)
{
    driver_fixture f;
    document_report report;
    const std::string out = f.protect(docx(true, ""), dlib::document_format::docx, "a.docx", report);
    // Stops here if no date was shifted, as the edit below needs a marker to work on.
    ASSERT_EQ(report.dates_shifted, 1u);
    // The same protected package, its marker written with references, and
    // the package without any marker: only the first has its date moved back.
    auto members = members_of(out);
    // A reference into members, so the replacement below changes the bytes that both passes write
    // from.
    std::string& custom = members.at("docProps/custom.xml");
    const std::size_t at = custom.find(">dates-shifted<");
    ASSERT_NE(at, std::string::npos);
    // Replaces 15 characters: the 13 of dates-shifted and the angle bracket on each side. &#45; is
    // a hyphen and <!----> an empty comment, so the value still reads as dates-shifted.
    custom.replace(at, 15, ">dates&#45;<!---->shifted<");
    // The unmarked pass leaves out only the custom part; its relationship and override stay in the
    // package. The restore must cope with that and leave the date alone.
    for (const bool marked : {true, false}) {
        SCOPED_TRACE(marked ? "marked" : "unmarked");
        dlib::zip_archive_writer writer(6);
        for (const auto& [name, bytes] : members)
            if (marked || name != "docProps/custom.xml")
                writer.add(name, bytes, true);
        document_report back;
        const std::string restored = f.restore(writer.finish(), dlib::document_format::docx, "a.docx", back);
        const std::string document = members_of(restored).at("word/document.xml");
        // Compares two truth values: the original date has to be back when the marker is there,
        // and must not be back when it is missing.
        EXPECT_EQ(revision_date_of(document) == revision_date, marked) << document;
        EXPECT_EQ(back.dates_shifted, marked ? 1u : 0u);
    }
}
