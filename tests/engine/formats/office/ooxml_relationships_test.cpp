// The relationship pass of the Office driver over a whole package: the
// relationships to parts that must not survive are cut (thumbnail, printer
// settings, macro project, ink, pictures no longer shown) and those parts
// dropped and reported; external targets are protected (a link without a
// value stays, an address takes its percent-encoded tag, a share path one
// identifier tag) and restored; a relationship part nothing touches keeps
// its bytes.
#include "engine/formats/office/ooxml_anonymizer.h"

#include "engine/formats/archive/zip_writer.h"
#include "engine/interface/document_report.h"
#include "engine/interface/pictures.h"
#include "tests/engine/formats/driver_fixture.h"
#include "tests/engine/formats/office/ooxml_walker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using driver_testing::driver_fixture;
using ooxml_testing::members_of;

namespace
{
    // Ends with a slash so that a type name can be appended directly; package() strips that slash
    // again to get the namespace bound to the r prefix. The constants below are built from it when
    // the globals are initialised, in order of definition, so it has to stay above them.
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    const std::string package_rels = "http://schemas.openxmlformats.org/package/2006/relationships";

    // Adds no whitespace around the body, so erasing one relationship's text from the result gives
    // exactly the bytes expected after a cut.
    std::string relationships(const std::string& body)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"" + package_rels + "\">" + body +
               "</Relationships>";
    }

    // Written with a separate end tag, unlike the other relationships here: a cut that stopped at
    // the start tag would leave a stray end tag and fail the byte comparison after restoring.
    const std::string removed_vba = "<Relationship Id=\"rId6\" Type=\"" + rel + "vbaProject\" Target=\"vbaProject.bin\">"
                                    "</Relationship>";
    const std::string removed_printer =
        "<Relationship Id=\"rId4\" Type=\"" + rel + "printerSettings\" Target=\"printerSettings1.bin\"/>";
    // Only the a:blip inside a drawing refers to rId2, while rId3 is referred to only by the
    // v:fill of the page background. The test expects the first picture to go and the second to
    // stay.
    const std::string removed_image = "<Relationship Id=\"rId2\" Type=\"" + rel + "image\" Target=\"media/image2.png\"/>";
    // The customXml type says nothing about ink; only the content type, the path and the root
    // element of the part do.
    const std::string removed_ink = "<Relationship Id=\"rId5\" Type=\"" + rel + "customXml\" Target=\"ink/ink1.xml\"/>";
    const std::string kept_image = "<Relationship Id=\"rId3\" Type=\"" + rel + "image\" Target=\"media/image3.png\"/>";
    const std::string links =
        "<Relationship Id=\"rId10\" Type=\"" + rel + "hyperlink\" Target=\"https://example.org/page\" TargetMode=\"External\"/>"
        "<Relationship Id=\"rId11\" Type=\"" + rel + "hyperlink\" Target=\"mailto:jean.dupont@example.com\" TargetMode=\"External\"/>"
        "<Relationship Id=\"rId12\" Type=\"" + rel + "hyperlink\" Target=\"\\\\srv\\partage\\notes.docx\" TargetMode=\"External\"/>"
        "<Relationship Id=\"rId13\" Type=\"" + rel + "hyperlink\" Target=\"https://example.org/?qui=Dupont&amp;x=1\" TargetMode=\"External\"/>";
    // This type lives under the package namespace, so it cannot be built from rel. Its rId2 does
    // not clash with the rId2 of the document, since identifiers are scoped to one relationship
    // part.
    const std::string thumbnail = "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/package/2006/"
                                  "relationships/metadata/thumbnail\" Target=\"docProps/thumbnail.jpeg\"/>";

    std::string package()
    {
        dlib::zip_archive_writer writer(6);
        // The two .bin parts get no content type here, neither a default nor an override, so the
        // driver has to know them by their relationship or name.
        writer.add("[Content_Types].xml",
                   ooxml_testing::content_types(
                       {{"/docProps/thumbnail.jpeg", "image/jpeg"},
                        {"/word/ink/ink1.xml", "application/inkml+xml"},
                        {"/word/document.xml",
                         "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"}}),
                   true);
        writer.add("_rels/.rels", relationships("<Relationship Id=\"rId1\" Type=\"" + rel +
                                                "officeDocument\" Target=\"word/document.xml\"/>" + thumbnail),
                   true);
        writer.add("docProps/thumbnail.jpeg", "thumbnail bytes", true);
        // The bookmark is named rId4, like the printer settings relationship, but its attribute is
        // not in the r namespace. An identifier that merely appears as text must not count as a
        // use and keep that part alive.
        writer.add("word/document.xml",
                   "<?xml version=\"1.0\"?><w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
                   "xmlns:r=\"" + rel.substr(0, rel.size() - 1) + "\" xmlns:v=\"urn:schemas-microsoft-com:vml\" "
                   "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><w:background><v:background>"
                   "<v:fill r:id=\"rId3\"/></v:background></w:background><w:body><w:p><w:bookmarkStart w:name=\"rId4\"/>"
                   "<w:hyperlink r:id=\"rId10\"><w:r><w:t>Martin</w:t></w:r></w:hyperlink><w:r><w:drawing><a:blip r:embed=\"rId2\"/>"
                   "</w:drawing></w:r></w:p></w:body></w:document>",
                   true);
        writer.add("word/_rels/document.xml.rels",
                   relationships(removed_image + kept_image + removed_printer + removed_ink + removed_vba + links), true);
        writer.add("word/media/image2.png", "picture two", true);
        writer.add("word/media/image3.png", "picture three", true);
        writer.add("word/printerSettings1.bin", "printer", true);
        writer.add("word/vbaProject.bin", "macros", true);
        writer.add("word/ink/ink1.xml", "<ink xmlns=\"http://www.w3.org/2003/InkML\"/>", true);
        return writer.finish();
    }

    // Erases the first occurrence of each piece. A piece that is not in the text makes find return
    // npos and erase throw std::out_of_range, so a mistyped piece fails the test instead of
    // passing unnoticed.
    std::string without(std::string text, const std::vector<std::string>& pieces)
    {
        for (const std::string& piece : pieces)
            text.erase(text.find(piece), piece.size());
        return text;
    }
}

TEST(OoxmlRelationships, PartsThatMustNotSurviveAreCutAndExternalTargetsComeBack)
{
    driver_fixture f;
    const std::string input = package();
    document_report report;
    const std::string out = f.protect(input, dlib::document_format::docx, "a.docx", report);
    const auto before = members_of(input);
    const auto protected_members = members_of(out);

    for (const std::string gone : {"docProps/thumbnail.jpeg", "word/media/image2.png", "word/printerSettings1.bin",
                                   "word/vbaProject.bin", "word/ink/ink1.xml"}) {
        // Both sides are checked: the member is gone from the archive, and the report lists it
        // under its archive name, without the leading slash that content types use.
        EXPECT_EQ(protected_members.count(gone), 0u) << gone;
        EXPECT_NE(std::find(report.removed.begin(), report.removed.end(), gone), report.removed.end()) << gone;
    }
    // Being still shown saves the member, not its bytes: the picture is replaced by the
    // placeholder made for that member name.
    EXPECT_EQ(protected_members.at("word/media/image3.png"), morvantel::placeholder_picture("word/media/image3.png"));
    // Everything but the thumbnail relationship must match byte for byte, the XML declaration
    // included.
    EXPECT_EQ(protected_members.at("_rels/.rels"), without(before.at("_rels/.rels"), {thumbnail}));

    const std::string& rels = protected_members.at("word/_rels/document.xml.rels");
    // The word occurs in both the type and the target of the macro relationship, so this one
    // search covers both attributes.
    EXPECT_EQ(rels.find("vbaProject"), std::string::npos);
    EXPECT_NE(rels.find(kept_image), std::string::npos);
    EXPECT_NE(rels.find("Target=\"https://example.org/page\""), std::string::npos);
    // %5B%5B is the percent-encoded "[[" that opens a tag. The scheme stays in front of it, so the
    // target is still a mailto link.
    EXPECT_NE(rels.find("Target=\"mailto:%5B%5B"), std::string::npos) << rels;
    // The tag follows the opening quote directly, so no server or folder name is left in front of
    // it.
    EXPECT_NE(rels.find("Target=\"%5B%5B"), std::string::npos) << "the share path takes one tag whole";
    EXPECT_NE(rels.find("Target=\"https://example.org/?qui=%5B%5B"), std::string::npos) << rels;
    for (const std::string value : {"dupont@example.com", "partage", "qui=Dupont"})
        EXPECT_EQ(rels.find(value), std::string::npos) << value;
    // The mail address counts as EMAIL and the share path as ID; at() throws if a kind was not
    // reported at all.
    EXPECT_EQ(report.values.at("EMAIL"), 1u);
    EXPECT_EQ(report.values.at("ID"), 1u);

    document_report restore_report;
    const std::string back = f.restore(out, dlib::document_format::docx, "a.docx", restore_report);
    const auto after = members_of(back);
    // Restoring brings the targets back exactly, with the ampersand of the last link escaped
    // again, but not the four cut relationships, whose parts are no longer in the package.
    EXPECT_EQ(after.at("word/_rels/document.xml.rels"),
              without(before.at("word/_rels/document.xml.rels"),
                      {removed_image, removed_printer, removed_ink, removed_vba}));
    // The count covers the whole package: three targets carry a tag, and the link text Martin in
    // the document accounts for the fourth.
    EXPECT_EQ(restore_report.tags_restored, 4u);
}

TEST(OoxmlRelationships, APackageWithNothingToCutKeepsItsRelationshipBytes)
{
    driver_fixture f;
    dlib::zip_archive_writer writer(6);
    writer.add("[Content_Types].xml",
               "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
               "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
               "<Override PartName=\"/word/document.xml\" ContentType=\"application/vnd.openxmlformats-"
               "officedocument.wordprocessingml.document.main+xml\"/></Types>",
               true);
    // Single quotes, a line break, indentation and a space before the closing slash are all legal
    // XML that a parse and rewrite would normalise. Equal bytes at the end therefore show that the
    // part was copied and not written anew.
    const std::string rels = "<Relationships xmlns=\"" + package_rels + "\">\n  <Relationship Id='rId1' Type='" + rel +
                             "officeDocument' Target='word/document.xml' />\n</Relationships>";
    writer.add("_rels/.rels", rels, true);
    writer.add("word/document.xml",
               "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body><w:p><w:r>"
               "<w:t>Bonjour</w:t></w:r></w:p></w:body></w:document>",
               true);
    document_report report;
    const std::string out = f.protect(writer.finish(), dlib::document_format::docx, "a.docx", report);
    EXPECT_EQ(members_of(out).at("_rels/.rels"), rels);
}
