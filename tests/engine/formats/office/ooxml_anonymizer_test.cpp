// The Office driver: the part chooser, the walk that gathers Word and
// PowerPoint paragraphs into runs and pieces, the writing of changed pieces,
// the edits, and the passes over a whole package (values replaced across
// runs, parts refused, parts kept byte for byte, pictures blanked, dropped
// parts giving back their counts, restoration).
#include "engine/formats/office/ooxml_anonymizer.h"

#include "engine/formats/archive/zip_writer.h"
#include "engine/formats/markup/xml_tokenizer.h"
#include "engine/interface/document_report.h"
#include "engine/interface/pictures.h"
#include "tests/engine/formats/driver_fixture.h"
#include "tests/engine/formats/office/ooxml_walker.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using dlib::ooxml_part;
using driver_testing::driver_fixture;
using ooxml_testing::part_of;
using ooxml_testing::walker;

namespace
{
    // The transitional namespaces are spelled out because a part's family is decided from the
    // namespace and name of its root element, not from the prefix. The strict purl.oclc.org forms
    // appear only in the chooser's table.
    const std::string w_ns = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
    const std::string a_ns = "http://schemas.openxmlformats.org/drawingml/2006/main";
    const std::string word_main = "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml";
    // Ends with a slash so that a relationship type is made by appending its last word, as in rel
    // + "image". The constant below has no slash because it is the namespace bound to the r:
    // prefix of r:id.
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    const std::string rel_ns = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

    // Wraps the body without adding any whitespace or newline, so the same function can build both
    // an input and the exact bytes expected back.
    std::string word(const std::string& body)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document xmlns:w=\"" + w_ns + "\"><w:body>" + body +
               "</w:body></w:document>";
    }

    // Offsets are bytes into the part's source, with e exclusive. b must not exceed e: the
    // subtraction is unsigned, and a wrapped length would make substr run to the end of the
    // content.
    std::string slice(const ooxml_part& part, std::uint64_t b, std::uint64_t e)
    {
        return part.content.substr(b, e - b);
    }

    // A Word package of the main part and extra parts; the relationships
    // of the main part name the targets given.
    std::string docx(const std::string& document, const std::vector<std::pair<std::string, std::string>>& extra = {},
                     const std::string& document_rels = "")
    {
        dlib::zip_archive_writer writer(6);
        // Extra XML parts get only the default application/xml type, so their content type says
        // nothing of what they hold. Only the main part has an override.
        writer.add("[Content_Types].xml",
                   "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                   "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                   "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                   "<Default Extension=\"png\" ContentType=\"image/png\"/>"
                   "<Override PartName=\"/word/document.xml\" ContentType=\"" + word_main + "\"/></Types>",
                   true);
        // This relationship is the entry point of the package: parts count as reachable by
        // following relationships from here through the main part.
        writer.add("_rels/.rels",
                   "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                   "<Relationship Id=\"rId1\" Type=\"" + rel + "officeDocument\" Target=\"word/document.xml\"/></Relationships>",
                   true);
        writer.add("word/document.xml", document, true);
        // Without relationships the .rels member is left out altogether, so any extra part is then
        // present in the archive but named by nobody.
        if (!document_rels.empty())
            writer.add("word/_rels/document.xml.rels",
                       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
                           document_rels + "</Relationships>",
                       true);
        for (const auto& [name, data] : extra)
            writer.add(name, data, true);
        return writer.finish();
    }

    // Reopens the finished archive and returns the uncompressed bytes of one member. The central
    // directory has to be read first, since the lookup by name depends on it.
    std::string member(const std::string& zip, const std::string& name)
    {
        dlib::zip_archive_reader reader(zip, dlib::zip_limits());
        reader.read_central_directory();
        return reader.extract(reader.index_of(name));
    }

    // Searches the list of members by exact name without extracting anything, which lets a test
    // assert that a part is absent.
    bool has_member(const std::string& zip, const std::string& name)
    {
        dlib::zip_archive_reader reader(zip, dlib::zip_limits());
        reader.read_central_directory();
        for (const auto& m : reader.members())
            if (m.name == name)
                return true;
        return false;
    }

    // "Dupont" is also the tail of "Jean Dupont", so the tests can show that the longer value is
    // taken whole and counted once, not once for each term.
    const std::vector<validated_term> terms = {{"Jean Dupont", "PERSON", false}, {"Dupont", "PERSON", false},
                                               {"Martin", "PERSON", false}};
}

// Text elements split over several runs must read as one string, because a name is looked for in
// the joined text and then mapped back to the pieces it came from.
TEST(OoxmlWalk, WordRunsJoinTextTabsAndPieces)
{
    walker w;
    const ooxml_part part = w.walk(word("<w:p><w:r><w:t xml:space=\"preserve\">Jean </w:t></w:r>"
                                        "<w:r><w:tab/><w:t>Dupont</w:t></w:r></w:p>"));
    ASSERT_EQ(part.paragraphs.size(), 1u);
    const auto& p = part.paragraphs[0];
    EXPECT_EQ(p.text, "Jean \tDupont");
    ASSERT_EQ(p.runs.size(), 3u);
    // A run points to the piece holding its characters. The tab has no text element behind it, so
    // its piece is -1 and it is located by the source range of its own tag instead.
    EXPECT_EQ(p.runs[0].piece, 0);
    EXPECT_EQ(p.runs[1].piece, -1);
    EXPECT_EQ(slice(part, p.runs[1].source_begin, p.runs[1].source_end), "<w:tab/>");
    EXPECT_EQ(p.runs[2].piece, 1);
    // "Jean " fills offsets 0 to 4 and the tab takes offset 5, so the third run starts at 6.
    EXPECT_EQ(p.runs[2].begin, 6u);
    EXPECT_TRUE(part.pieces[0].has_space_attribute);
    EXPECT_TRUE(part.pieces[0].may_preserve_space);
    // A piece covers only the characters between the tags, so replacing it leaves the element
    // itself in place.
    EXPECT_EQ(slice(part, part.pieces[1].begin, part.pieces[1].end), "Dupont");
}

// Deleted text and field instructions must not break up the visible sentence, yet they can hold
// names too. They are therefore gathered apart, while the body text on both sides is joined.
TEST(OoxmlWalk, DeletedTextAndFieldCodesAreParagraphsOfTheirOwn)
{
    walker w;
    const ooxml_part part =
        w.walk(word("<w:p><w:r><w:t>Vu</w:t></w:r><w:del><w:r><w:delText>Martin</w:delText></w:r></w:del>"
                    "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText> AUTHOR </w:instrText></w:r>"
                    "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r><w:r><w:t> ici</w:t></w:r></w:p>"));
    ASSERT_EQ(part.paragraphs.size(), 3u);
    // The body paragraph comes first although the deleted text ends before it does; is_body tells
    // the visible paragraph from the two set aside.
    EXPECT_EQ(part.paragraphs[0].text, "Vu ici");
    EXPECT_TRUE(part.paragraphs[0].is_body);
    EXPECT_EQ(part.paragraphs[1].text, "Martin");
    EXPECT_FALSE(part.paragraphs[1].is_body);
    EXPECT_EQ(part.paragraphs[2].text, " AUTHOR ");
    EXPECT_FALSE(part.paragraphs[2].is_body);
    // The deletion and the whole field lie between "Vu" and " ici", at the same offset 2 of the
    // body text. They leave a single boundary there, not one for each element crossed.
    EXPECT_EQ(part.paragraphs[0].boundaries, (std::vector<std::uint64_t>{2}));
}

// Table, row and column count from 0. The column starts again with each row, so the second row
// gives (0,1,0) and then (0,1,1), and a paragraph outside a table has -1 for all three.
TEST(OoxmlWalk, TablePositionsAndHyperlinkBoundaries)
{
    walker w;
    const ooxml_part part = w.walk(word(
        "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>a</w:t></w:r></w:p></w:tc></w:tr>"
        "<w:tr><w:tc><w:p><w:r><w:t>b</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>c</w:t></w:r></w:p></w:tc></w:tr></w:tbl>"
        "<w:p><w:r><w:t>Vu </w:t></w:r><w:hyperlink><w:r><w:t>Dupont</w:t></w:r></w:hyperlink><w:r><w:t>.</w:t></w:r></w:p>"));
    ASSERT_EQ(part.paragraphs.size(), 4u);
    const auto at = [&](std::size_t i) {
        const auto& p = part.paragraphs[i];
        return std::vector<std::int32_t>{p.table, p.row, p.column};
    };
    EXPECT_EQ(at(0), (std::vector<std::int32_t>{0, 0, 0}));
    EXPECT_EQ(at(1), (std::vector<std::int32_t>{0, 1, 0}));
    EXPECT_EQ(at(2), (std::vector<std::int32_t>{0, 1, 1}));
    EXPECT_EQ(at(3), (std::vector<std::int32_t>{-1, -1, -1}));
    // "Vu " is 3 characters and "Dupont" 6, so the link opens at 3 and closes at 9. A value that
    // crosses such an offset cannot be written as one tag, as the driver test on links shows.
    EXPECT_EQ(part.paragraphs[3].boundaries, (std::vector<std::uint64_t>{3, 9}));
}

// The reference and the CDATA section lie in one text element and so make one piece. "&amp;" is
// decoded to "&", while the "<c>" inside CDATA is plain characters and not a tag.
TEST(OoxmlWalk, ReferencesAreDecodedAndCdataTakenAsItStands)
{
    walker w;
    const ooxml_part part = w.walk(word("<w:p><w:r><w:t>a&amp;b<![CDATA[<c>]]></w:t></w:r></w:p>"));
    ASSERT_EQ(part.pieces.size(), 1u);
    EXPECT_EQ(part.pieces[0].text, "a&b<c>");
}

// The break counts as one newline character at offset 4, so the field's text runs from 5 to 11.
// That text stays in the paragraph but is fenced by boundaries on both sides.
TEST(OoxmlWalk, SlideParagraphsAndBreaks)
{
    walker w;
    const ooxml_part part = w.walk(
        "<p:sld xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\" xmlns:a=\"" + a_ns +
            "\"><a:p><a:r><a:t>Jean</a:t></a:r><a:br/><a:fld><a:t>Dupont</a:t></a:fld></a:p></p:sld>",
        "pml");
    ASSERT_EQ(part.paragraphs.size(), 1u);
    EXPECT_EQ(part.paragraphs[0].text, "Jean\nDupont");
    EXPECT_EQ(part.paragraphs[0].boundaries, (std::vector<std::uint64_t>{5, 11}));
    // The slide's a:t is marked as unable to take xml:space, so the writer must not add that
    // attribute here as it does for Word text.
    EXPECT_FALSE(part.pieces[0].may_preserve_space);
}

// Each of the five pieces takes a different path through the writer: attribute added, attribute
// already there, deleted text, leading tab, and a piece inside a removed range.
TEST(OoxmlWalk, ChangedPiecesBecomeEdits)
{
    walker w;
    ooxml_part part = w.walk(word("<w:p><w:r><w:t>one</w:t><w:t xml:space=\"preserve\">two</w:t>"
                                  "<w:delText>three</w:delText><w:t>four</w:t><w:t>five</w:t></w:r></w:p>"));
    ASSERT_EQ(part.pieces.size(), 5u);
    // " a<b" needs both escaping and a new xml:space attribute, as its leading space could
    // otherwise be lost. " kept" must not get a second attribute, which would make the XML
    // malformed. " del" and "\ttab" are expected without one.
    const std::vector<std::string> replacements = {" a<b", " kept", " del", "\ttab", "gone"};
    for (std::size_t i = 0; i < part.pieces.size(); ++i) {
        part.pieces[i].changed = true;
        part.pieces[i].replacement = replacements[i];
    }
    // The last piece lies inside a removed element.
    part.removed_ranges.emplace_back(part.pieces[4].begin - 5, part.pieces[4].end + 6);
    w.anonymizer.write_changed_pieces(part);
    EXPECT_EQ(dlib::apply_part_edits(part),
              word("<w:p><w:r><w:t xml:space=\"preserve\"> a&lt;b</w:t><w:t xml:space=\"preserve\"> kept</w:t>"
                   "<w:delText> del</w:delText><w:t>\ttab</w:t><w:t>five</w:t></w:r></w:p>"));

    // The same replacement goes into an attribute and into element text to show the two ways of
    // escaping.
    ooxml_part attributes = part_of("<x a=\"v\">t</x>", "generic");
    dlib::add_attribute_text_piece(attributes, attributes.tokens[0].attributes[0], 0);
    dlib::add_element_text_piece(attributes, 0, 2, false);
    for (auto& piece : attributes.pieces) {
        piece.changed = true;
        piece.replacement = "\"q\"\n<&>";
    }
    w.anonymizer.write_changed_pieces(attributes);
    // In the attribute the quotes would end the value and a raw newline would be read back as a
    // space, so both become references. In element text they are harmless and stay literal; only
    // "<", "&" and ">" are escaped.
    EXPECT_EQ(dlib::apply_part_edits(attributes), "<x a=\"&quot;q&quot;&#10;&lt;&amp;&gt;\">\"q\"\n&lt;&amp;&gt;</x>");
}

// In "<r>abcdef</r>" the letter a is at offset 3. "ab" becomes X, the empty range at 3 inserts "<"
// before it, 4 to 6 overlaps the first edit and is dropped, "d" becomes Y, and 8 to 40 passes the
// end of the 13 bytes and is dropped too.
TEST(OoxmlWalk, EditsAtOnePlaceAndOverlappingEdits)
{
    ooxml_part part = part_of("<r>abcdef</r>", "generic");
    dlib::add_edit(part, 3, 5, "X");
    // Added after the replacement at the same offset, yet it comes out in front of it. The "<"
    // also lands unescaped: edits are raw bytes, and escaping is the business of whoever adds
    // them.
    dlib::add_edit(part, 3, 3, "<");
    dlib::add_edit(part, 4, 6, "dropped");
    dlib::add_edit(part, 6, 7, "Y");
    dlib::add_edit(part, 8, 40, "out of range");
    EXPECT_EQ(dlib::apply_part_edits(part), "<r><XcYef</r>");
}

// The family decides how a part is treated later, so a wrong one would leave text unread or touch
// a part that should stay as it is.
TEST(OoxmlChooser, RootElementsGiveTheFamily)
{
    walker w;
    const std::string s = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const std::string p = "http://schemas.openxmlformats.org/presentationml/2006/main";
    struct family_case
    {
        std::string root;
        const char* family;
    };
    // The same local name can lead to different families: cmLst is "pml_comments" in the 2006
    // namespace but "pml" in the 2018 one, and Properties is "app" or "custom". Some roots, such
    // as personList, are known under an arbitrary namespace. Content with no root element falls
    // back to "generic".
    const std::vector<family_case> cases = {
        {"<w:document xmlns:w=\"" + w_ns + "\"/>", "wml"},
        {"<w:document xmlns:w=\"http://purl.oclc.org/ooxml/wordprocessingml/main\"/>", "wml"},
        {"<p:sld xmlns:p=\"" + p + "\"/>", "pml"},
        {"<p:notesMaster xmlns:p=\"" + p + "\"/>", "pml"},
        {"<p:cmLst xmlns:p=\"" + p + "\"/>", "pml_comments"},
        {"<p:tagLst xmlns:p=\"" + p + "\"/>", "attributes"},
        {"<p:presentation xmlns:p=\"" + p + "\"/>", "attributes"},
        {"<p188:cmLst xmlns:p188=\"http://schemas.microsoft.com/office/powerpoint/2018/8/main\"/>", "pml"},
        {"<sst xmlns=\"" + s + "\"/>", "sst"},
        {"<worksheet xmlns=\"http://purl.oclc.org/ooxml/spreadsheetml/main\"/>", "sheet"},
        {"<comments xmlns=\"" + s + "\"/>", "xlsx_comments"},
        {"<pivotCacheRecords xmlns=\"" + s + "\"/>", "attributes"},
        {"<workbook xmlns=\"" + s + "\"/>", "workbook"},
        {"<chartsheet xmlns=\"" + s + "\"/>", "chartsheet"},
        {"<styleSheet xmlns=\"" + s + "\"/>", "skip"},
        {"<calcChain xmlns=\"" + s + "\"/>", "skip"},
        {"<externalLink xmlns=\"" + s + "\"/>", "generic"},
        {"<ThreadedComments xmlns=\"http://schemas.microsoft.com/office/spreadsheetml/2018/threadedcomments\"/>",
         "threaded"},
        {"<personList xmlns=\"urn:any\"/>", "attributes"},
        {"<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\"/>",
         "core"},
        {"<Properties xmlns=\"http://purl.oclc.org/ooxml/officeDocument/extendedProperties\"/>", "app"},
        {"<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/custom-properties\"/>", "custom"},
        {"<a:theme xmlns:a=\"" + a_ns + "\"/>", "skip"},
        {"<dgm:colorsDef xmlns:dgm=\"urn:diagram\"/>", "skip"},
        {"<c:chartSpace xmlns:c=\"urn:chart\"/>", "generic"},
        {"<?xml version=\"1.0\"?><!-- nothing -->", "generic"},
    };
    for (const family_case& c : cases) {
        // The family starts empty so that the value checked can only come from choose_part().
        ooxml_part part = part_of(c.root, "");
        w.anonymizer.choose_part(part);
        EXPECT_EQ(part.family, c.family) << c.root;
    }
}

// The extension is compared without regard to case. An empty extension after the dot, or a file
// merely called "png" with no dot, does not make a picture.
TEST(OoxmlChooser, PictureParts)
{
    EXPECT_TRUE(dlib::is_picture_part("word/media/image1.PNG"));
    EXPECT_TRUE(dlib::is_picture_part("ppt/media/x.avif"));
    EXPECT_FALSE(dlib::is_picture_part("word/media/image1."));
    EXPECT_FALSE(dlib::is_picture_part("word/media/png"));
    EXPECT_FALSE(dlib::is_picture_part("word/document.xml"));
}

// The joined text reads "Vu par Jean Dupont et Martin.". "Jean Dupont" spans two plain runs and
// can be one tag; "Martin" is cut by the end of the hyperlink and needs two.
TEST(OoxmlDriver, NamesAcrossRunsAndLinksBecomeTagsAndComeBack)
{
    driver_fixture f(terms);
    const std::string document = word(
        "<w:p><w:r><w:t xml:space=\"preserve\">Vu par Jean </w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>Dupont</w:t></w:r>"
        "<w:r><w:t xml:space=\"preserve\"> et </w:t></w:r><w:hyperlink><w:r><w:t>Mar</w:t></w:r></w:hyperlink>"
        "<w:r><w:t>tin.</w:t></w:r></w:p>");
    const std::string input = docx(document);
    document_report report;
    const std::string out = f.protect(input, dlib::document_format::docx, "a.docx", report);
    EXPECT_EQ(report.format, "docx");
    // Values are counted, not tags: two people here, although three tags are written and three are
    // restored at the end.
    EXPECT_EQ(report.values["PERSON"], 2u);
    const std::string part = member(out, "word/document.xml");
    EXPECT_EQ(part.find("Dupont"), std::string::npos) << part;
    EXPECT_EQ(part.find(">Mar<"), std::string::npos) << part;
    // The first run carries the tag, the second is left empty; a value cut
    // by the hyperlink gets one tag on each side.
    EXPECT_NE(part.find("<w:t xml:space=\"preserve\">Vu par [[PERSON:"), std::string::npos) << part;
    // The bold run keeps its element and formatting and only loses its text.
    EXPECT_NE(part.find("<w:b/></w:rPr><w:t></w:t>"), std::string::npos) << part;
    EXPECT_NE(part.find("<w:hyperlink><w:r><w:t>[[PERSON:"), std::string::npos) << part;
    // The first and last matches differ, so there are at least two such tags. The one in the first
    // run does not match this pattern, because its w:t carries xml:space and text before the tag.
    EXPECT_NE(part.find("<w:t>[[PERSON:"), part.rfind("<w:t>[[PERSON:")) << part;

    document_report back;
    const std::string restored = f.restore(out, dlib::document_format::docx, "a.docx", back);
    const std::string text = member(restored, "word/document.xml");
    // The full name comes back in the run that held its tag, so "Dupont" is now in the first run
    // and not in the bold one. The text is restored, not the split between runs.
    EXPECT_NE(text.find("Vu par Jean Dupont</w:t>"), std::string::npos) << text;
    // Each half of the cut value has its own tag, so "Mar" returns inside the link and "tin"
    // outside it.
    EXPECT_NE(text.find("<w:t>Mar</w:t></w:r></w:hyperlink><w:r><w:t>tin.</w:t>"), std::string::npos) << text;
    EXPECT_EQ(back.tags_restored, 3u);
}

// The same character can be written in several ways, such as "&#38;" or "&amp;". Rewriting a whole
// piece from its decoded text would lose that choice, so the characters around a value must keep
// their source spelling.
TEST(OoxmlDriver, RestorationGivesBackTheReferencesAsWritten)
{
    // The third value holds its quotes: they come back as the text writes
    // its other quotes.
    driver_fixture f({{"Dupont", "PERSON", false}, {"Martin", "PERSON", false}, {"\"Le Phare\"", "ORG", false}});
    const std::string document =
        word("<w:p><w:r><w:t>&quot;Serif,Book&quot; &#38; Dupont &apos;fils&apos;</w:t></w:r></w:p>"
             "<w:p><w:r><w:t>&amp;C&amp;&quot;Serif&quot;&amp;12 Martin</w:t></w:r></w:p>"
             "<w:p><w:r><w:t>&quot;Vu&quot; chez &quot;Le Phare&quot; &amp; Co</w:t></w:r></w:p>");
    const std::string input = docx(document);
    document_report report;
    const std::string out = f.protect(input, dlib::document_format::docx, "a.docx", report);
    EXPECT_EQ(report.values["PERSON"], 2u);
    EXPECT_EQ(report.values["ORG"], 1u);
    const std::string part = member(out, "word/document.xml");
    // Already in the protected document, the text before the tag keeps "&quot;" and "&#38;"
    // exactly as they stood.
    EXPECT_NE(part.find("<w:t>&quot;Serif,Book&quot; &#38; [[PERSON:"), std::string::npos) << part;
    EXPECT_EQ(part.find("Le Phare"), std::string::npos) << part;
    document_report back;
    const std::string restored = f.restore(out, dlib::document_format::docx, "a.docx", back);
    EXPECT_EQ(back.tags_restored, 3u);
    // Compares the whole part, so any reference respelled on the way out or back would fail the
    // test.
    EXPECT_EQ(member(restored, "word/document.xml"), document);
}

// A name can be typed with a tab between its words. The tab lies within the replaced span and must
// go with it, or it would be left beside the tag; the symbol element in the same span is kept.
TEST(OoxmlDriver, TabsInsideAValueAreDeletedAndPlaceholdersRemovedOnRestore)
{
    driver_fixture f(terms);
    const std::string input = docx(word("<w:p><w:r><w:t>Jean</w:t><w:sym w:char=\"F020\"/><w:tab/><w:t>Dupont</w:t></w:r></w:p>"
                                        "<w:p><w:r><w:t>Jean Dupont</w:t></w:r></w:p>"));
    document_report report;
    const std::string out = f.protect(input, dlib::document_format::docx, "a.docx", report);
    const std::string part = member(out, "word/document.xml");
    EXPECT_EQ(part.find("<w:tab/>"), std::string::npos) << part;
    EXPECT_NE(part.find("<w:sym w:char=\"F020\"/>"), std::string::npos) << part;

    // The description inside the placeholder holds a tag of its own, which must disappear with the
    // placeholder and not be looked up.
    const std::string placeholder = "[Image@0123456789abcdef : portrait de [[PERSON:abc#XYZ]]]";
    const std::string with_picture = docx(word("<w:p><w:r><w:t>Vu " + placeholder + " ici</w:t></w:r></w:p>"));
    const auto d = f.detector();
    // Restoring works without a detector, hence the null pointer; the last argument of process()
    // selects restoration when true.
    document_job job(f.pseudonymizer(), nullptr);
    // The job learns which ranges to remove through this callback, which receives the text and
    // returns the placeholders found in it.
    job.removal_finder = [](std::string_view text, document_report&) {
        return morvantel::find_picture_placeholders(text);
    };
    document_report back;
    const std::string restored = job.process(with_picture, dlib::document_format::docx, back, true);
    // One of the two spaces around the placeholder goes with it: "Vu " and " ici" become "Vu ici",
    // not a double space.
    EXPECT_NE(member(restored, "word/document.xml").find("<w:t>Vu ici</w:t>"), std::string::npos)
        << member(restored, "word/document.xml");
    EXPECT_EQ(back.pictures_removed, 1u);
    // Stays at zero because the only tag in the text was inside the removed placeholder.
    EXPECT_EQ(back.tags_restored, 0u);
}

// The broken comments part is named by no relationship, and still the whole document is refused
// instead of that part being skipped.
TEST(OoxmlDriver, APartThatIsNotWellFormedStopsTheDocument)
{
    driver_fixture f(terms);
    const std::string input = docx(word("<w:p><w:r><w:t>Martin</w:t></w:r></w:p>"),
                                   {{"word/comments.xml", "<w:comments><!-- open"}});
    document_report report;
    try {
        f.protect(input, dlib::document_format::docx, "a.docx", report);
        FAIL() << "accepted";
    } catch (const dlib::error& e) {
        const std::string message = e.what();
        // The message names the part first and then gives the tokenizer's own reason in
        // parentheses; only the start and end are checked, so the detail between them may change.
        EXPECT_EQ(message.rfind("ooxml_anonymizer: part word/comments.xml is not well-formed XML (xml_tokenize(): ", 0),
                  0u)
            << message;
        EXPECT_TRUE(message.ends_with("); nothing was written")) << message;
    }
    document_job job(f.pseudonymizer(), nullptr);
    // The inner handler checks the text and rethrows, since EXPECT_THROW alone verifies only the
    // type. The input still holds the malformed part, so the missing detector is reported ahead of
    // it.
    EXPECT_THROW(
        {
            try {
                job.process(input, dlib::document_format::docx, report, false);
            } catch (const dlib::error& e) {
                EXPECT_STREQ(e.what(), "ooxml_anonymizer::anonymize(): a detector is required");
                throw;
            }
        },
        dlib::error);
}

TEST(OoxmlDriver, SkippedPartsStayByteForBytePicturesAreBlankedAndDroppedPartsGiveTheirCountsBack)
{
    driver_fixture f(terms);
    // Holds both a known name and an attribute in single quotes, so either a replacement or a mere
    // rewriting of the XML would show up as a difference.
    const std::string theme = "<a:theme xmlns:a=\"" + a_ns + "\" name='Martin'><a:t>Dupont</a:t></a:theme>";
    // A spreadsheet style sheet placed under word/: it is skipped because of its root element,
    // whatever its path or the relationship type that leads to it.
    const std::string xlsx_styles =
        "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><x>Dupont</x></styleSheet>";
    // The page background's picture is still shown; nothing shows lost.png.
    const std::string input = docx(
        "<?xml version=\"1.0\"?><w:document xmlns:w=\"" + w_ns +
            "\" xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:r=\"" + rel_ns +
            "\"><w:background><v:background><v:fill r:id=\"rId2\" type=\"frame\"/></v:background></w:background>"
            "<w:body><w:p><w:r><w:t>Martin</w:t></w:r></w:p></w:body></w:document>",
        {{"word/theme/theme1.xml", theme},
         {"word/stylesWithEffects.xml", xlsx_styles},
         {"word/media/image1.png", "real picture bytes"},
         {"word/media/lost.png", "lost picture"},
         {"word/orphan.xml", word("<w:p><w:r><w:t>Dupont</w:t></w:r></w:p>")}},
        "<Relationship Id=\"rId1\" Type=\"" + rel + "theme\" Target=\"theme/theme1.xml\"/>"
        "<Relationship Id=\"rId2\" Type=\"" + rel + "image\" Target=\"media/image1.png\"/>"
        "<Relationship Id=\"rId3\" Type=\"" + rel + "stylesWithEffects\" Target=\"stylesWithEffects.xml\"/>"
        "<Relationship Id=\"rId4\" Type=\"" + rel + "hyperlink\" Target=\"orphan.xml\" TargetMode=\"External\"/>");
    document_report report;
    const std::string out = f.protect(input, dlib::document_format::docx, "a.docx", report);
    EXPECT_EQ(member(out, "word/theme/theme1.xml"), theme);
    EXPECT_EQ(member(out, "word/stylesWithEffects.xml"), xlsx_styles);
    // The picture is still referenced, so its member must stay or the link would dangle; only its
    // bytes are replaced.
    EXPECT_EQ(member(out, "word/media/image1.png"), morvantel::placeholder_picture("word/media/image1.png"));
    EXPECT_FALSE(has_member(out, "word/media/lost.png"));
    // rId4 has this very file name as its target but is marked External, so it points outside the
    // package and does not keep the part alive.
    EXPECT_FALSE(has_member(out, "word/orphan.xml"));
    // The order matters in this comparison: dropped parts come first, then pictures that were
    // blanked but kept.
    EXPECT_EQ(report.removed,
              (std::vector<std::string>{"word/media/lost.png", "word/orphan.xml",
                                        "word/media/image1.png (content replaced by a blank image, still referenced)"}));
    // Only the value of the main part is counted, and the external link
    // written as a bare file name, which takes an identifier's tag.
    EXPECT_EQ(report.values, (std::map<std::string, std::uint64_t>{{"ID", 1}, {"PERSON", 1}}));
}

// Each package fails at a different stage: reading the ZIP, finding the content types, then
// finding the main part.
TEST(OoxmlDriver, BrokenPackagesAreRefusedWithTheirReason)
{
    driver_fixture f(terms);
    dlib::zip_archive_writer writer(6);
    writer.add("word/document.xml", word(""), true);
    const std::string no_types = writer.finish();
    const std::string good = docx(word("<w:p><w:r><w:t>Martin</w:t></w:r></w:p>"));
    // Its main part's member renamed (the names stand plain in the ZIP
    // headers): nothing would be reachable and all would be dropped.
    std::string without_main = good;
    // Both names are 17 bytes long, so the sizes and offsets recorded in the archive stay valid
    // and the package fails for its missing part, not as a damaged ZIP. The loop is needed because
    // a member's name stands in its local header and again in the central directory.
    for (std::size_t at = without_main.find("word/document.xml"); at != std::string::npos;
         at = without_main.find("word/document.xml", at + 1))
        without_main.replace(at, 17, "word/documenX.xml");
    struct broken_case
    {
        const char* label;
        std::string bytes;
        // Only the start of the message is compared, as the ZIP errors go on with details that
        // depend on where reading stopped.
        const char* message_start;
    };
    const std::vector<broken_case> cases = {
        {"not a ZIP archive", "PK\x03\x04 truncated", "zip archive: "},
        {"cut in the middle", good.substr(0, good.size() / 2), "zip archive: "},
        {"no content types", no_types, "ooxml_package: [Content_Types].xml is missing"},
        {"no main part", without_main, "ooxml_anonymizer: the package has no main document part (word/document.xml is missing)"},
    };
    for (const broken_case& c : cases) {
        document_report report;
        try {
            f.protect(c.bytes, dlib::document_format::docx, "a.docx", report);
            // ADD_FAILURE() records the failure and lets the loop go on to the remaining cases,
            // where FAIL() would leave the test.
            ADD_FAILURE() << c.label << ": accepted";
        } catch (const dlib::error& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.message_start, 0), 0u) << c.label << ": " << e.what();
        }
    }
}
