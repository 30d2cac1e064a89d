// Pictures of Word documents and slides with a picture describer: a Word
// picture becomes its description inside its run, a slide picture a grey
// text box of its size and place, each image described once; the image
// parts no longer shown leave the package; restoring a presentation takes
// the grey boxes out again.
#include "engine/formats/office/ooxml_anonymizer.h"

#include "engine/formats/archive/zip_writer.h"
#include "engine/formats/markup/xml_tokenizer.h"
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
    // Ends in a slash so that the last word of a relationship type can be appended, as in rel +
    // "image".
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    const std::string namespaces =
        "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
        "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\" "
        "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
        "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
    // The length 8 covers just the PNG signature, and plain text follows it. A describer that
    // receives these exact bytes got the stored member, not a decoded or re-encoded image.
    const std::string png_bytes = std::string("\x89PNG\r\n\x1a\n", 8) + "rest of a picture";
    // The fixed answer of the describer. The restore in the slide test finds the grey box again by
    // this text, so it has to keep a form that find_picture_placeholders recognises.
    const std::string description = "[Image@0123456789abcdef : un portrait]";

    // A package of one main part, its picture relationship rId2 to
    // media/image1.png and the picture.
    std::string package(const std::string& main_name, const std::string& main_type, const std::string& main)
    {
        dlib::zip_archive_writer writer(6);
        writer.add("[Content_Types].xml", ooxml_testing::content_types({{"/" + main_name, main_type}}), true);
        writer.add("_rels/.rels",
                   "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                   "<Relationship Id=\"rId1\" Type=\"" + rel + "officeDocument\" Target=\"" + main_name + "\"/></Relationships>",
                   true);
        writer.add(main_name, main, true);
        // The folder keeps its slash: "word/document.xml" gives "word/" and "document.xml", hence
        // the relationships member "word/_rels/document.xml.rels". For a name without a slash,
        // rfind returns npos, npos + 1 wraps to 0, and the folder is empty.
        const std::string folder = main_name.substr(0, main_name.rfind('/') + 1);
        const std::string base = main_name.substr(main_name.rfind('/') + 1);
        // The target is relative to the folder of the main part, so media/image1.png means
        // word/media/image1.png for a document and ppt/slides/media/image1.png for a slide.
        writer.add(folder + "_rels/" + base + ".rels",
                   "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                   "<Relationship Id=\"rId2\" Type=\"" + rel + "image\" Target=\"media/image1.png\"/></Relationships>",
                   true);
        writer.add(folder + "media/image1.png", png_bytes, true);
        return writer.finish();
    }

    // Holds no run of its own, so a test chooses whether the picture stands inside a w:r or
    // directly in a paragraph. The wp prefix is declared here because the shared namespaces lack
    // it.
    const std::string word_picture =
        "<w:drawing><wp:inline xmlns:wp=\"urn:wp\"><wp:extent cx=\"1\" cy=\"1\"/><a:graphic><a:graphicData><pic:pic>"
        "<pic:blipFill><a:blip r:embed=\"rId2\"/></pic:blipFill></pic:pic></a:graphicData></a:graphic></wp:inline>"
        "</w:drawing>";

    // Every picture made here points to the same rId2, so two of them on a slide still share one
    // image. Without the transform the picture has neither place nor size, and p:spPr stays empty.
    std::string slide_picture(const std::string& id, bool with_transform)
    {
        return "<p:pic><p:nvPicPr><p:cNvPr id=\"" + id + "\" name=\"Photo " + id + "\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr>"
               "<p:blipFill><a:blip r:embed=\"rId2\"/></p:blipFill><p:spPr>" +
               (with_transform ? "<a:xfrm><a:off x=\"10\" y=\"20\"/><a:ext cx=\"1828800\" cy=\"914400\"/></a:xfrm>" : "") +
               "</p:spPr></p:pic>";
    }

    // The order of the members matters: the detector is made from the fixture, and the job takes
    // the pseudonymizer of the one and a raw pointer to the other. The callback captures this, so
    // an object must stay where it was built and not be copied or moved.
    struct describing_job
    {
        driver_fixture fixture;
        std::unique_ptr<dlib::pii_detector> detector = fixture.detector();
        document_job job{fixture.pseudonymizer(), detector.get()};
        std::vector<dlib::document_image> seen;

        describing_job()
        {
            job.filter_removed_parts = true;
            // Records each call, so seen.size() counts calls to the describer and not pictures in
            // the document.
            job.picture = [this](const dlib::document_image& image) {
                seen.push_back(image);
                return description;
            };
        }
    };
}

// The same drawing appears three times: in the run after "Vu ", alone in a run of the second
// paragraph, and directly in that paragraph outside any run. The first two become text, the third
// disappears.
TEST(OoxmlPictures, WordPicturesBecomeTheirDescriptionInTheirRun)
{
    describing_job d;
    const std::string input = package(
        "word/document.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml",
        "<w:document " + namespaces + "><w:body><w:p><w:r><w:t>Vu </w:t></w:r><w:r>" + word_picture +
            "</w:r></w:p><w:p><w:r>" + word_picture + "</w:r>" + word_picture + "</w:p></w:body></w:document>");
    document_report report;
    // The last argument gives the direction: false protects here, true restores in the slide test.
    const auto out = members_of(d.job.process(input, dlib::document_format::docx, report, false));
    // An assertion that stops the test, since the next lines index seen[0].
    ASSERT_EQ(d.seen.size(), 1u) << "one image is described once";
    EXPECT_EQ(d.seen[0].name, "word/media/image1.png");
    EXPECT_EQ(d.seen[0].media_type, "image/png");
    EXPECT_EQ(d.seen[0].bytes, png_bytes);
    const std::string text = "<w:t xml:space=\"preserve\">" + description + "</w:t>";
    // Compares the whole part, so the run tags around each picture must survive and nothing of the
    // drawing may remain.
    EXPECT_EQ(out.at("word/document.xml"),
              "<w:document " + namespaces + "><w:body><w:p><w:r><w:t>Vu </w:t></w:r><w:r>" + text + "</w:r></w:p><w:p><w:r>" +
                  text + "</w:r></w:p></w:body></w:document>");
    // std::count compares whole strings, so these two longer lines are not counted again by the
    // next check for the bare "drawing" line.
    EXPECT_EQ(std::count(report.removed.begin(), report.removed.end(),
                         "word/document.xml: drawing (replaced by the text of the image describer)"),
              2);
    EXPECT_EQ(std::count(report.removed.begin(), report.removed.end(), "word/document.xml: drawing"), 1)
        << "the picture outside any run goes without text";
    // Nothing shows the image any more: its bytes leave the package.
    EXPECT_EQ(out.count("word/media/image1.png"), 0u);
}

// Picture 4 has a transform and becomes a box; picture 5 has none and leaves nothing behind.
TEST(OoxmlPictures, SlidePicturesBecomeGreyBoxesThatARestoreTakesOut)
{
    describing_job d;
    const std::string head = "<p:sld " + namespaces + "><p:cSld><p:spTree>";
    const std::string tail = "<p:sp><p:txBody><a:p><a:r><a:t>Bonjour</a:t></a:r></a:p></p:txBody></p:sp>"
                             "</p:spTree></p:cSld></p:sld>";
    const std::string input =
        package("ppt/slides/slide1.xml", "application/vnd.openxmlformats-officedocument.presentationml.slide+xml",
                head + slide_picture("4", true) + slide_picture("5", false) + tail);
    // A slide as main part stands in for a whole presentation here.
    document_report report;
    const std::string protected_package = d.job.process(input, dlib::document_format::pptx, report, false);
    const auto out = members_of(protected_package);
    // The id, the name and the transform come from the picture; the rest is fixed markup. The size
    // 1400 means 14 points, the largest size these tests expect, as the description has only 38
    // characters for a box of 2 by 1 inches.
    const std::string box =
        "<p:sp><p:nvSpPr><p:cNvPr id=\"4\" name=\"Photo 4\"/><p:cNvSpPr txBox=\"1\"/><p:nvPr/></p:nvSpPr><p:spPr>"
        "<a:xfrm><a:off x=\"10\" y=\"20\"/><a:ext cx=\"1828800\" cy=\"914400\"/></a:xfrm><a:prstGeom prst=\"rect\">"
        "<a:avLst/></a:prstGeom><a:solidFill><a:srgbClr val=\"E6E6E6\"/></a:solidFill></p:spPr><p:txBody>"
        "<a:bodyPr wrap=\"square\" lIns=\"45720\" tIns=\"45720\" rIns=\"45720\" bIns=\"45720\" anchor=\"ctr\"/>"
        "<a:lstStyle/><a:p><a:pPr algn=\"ctr\"/><a:r><a:rPr lang=\"en-US\" sz=\"1400\" dirty=\"0\"><a:solidFill>"
        "<a:srgbClr val=\"404040\"/></a:solidFill></a:rPr><a:t>" + description + "</a:t></a:r></a:p></p:txBody></p:sp>";
    EXPECT_EQ(out.at("ppt/slides/slide1.xml"), head + box + tail) << "the picture without a transform goes";
    EXPECT_EQ(d.seen.size(), 1u);

    // Restoring needs no detector, but it uses the pseudonymizer of the same fixture and a finder
    // that tells which text is a picture placeholder.
    document_job restorer(d.fixture.pseudonymizer(), nullptr);
    restorer.removal_finder = [](std::string_view text, document_report&) {
        return morvantel::find_picture_placeholders(text);
    };
    document_report restore_report;
    const auto back = members_of(restorer.process(protected_package, dlib::document_format::pptx, restore_report, true));
    // The box goes as a whole, while the original picture does not come back: the slide keeps only
    // its "Bonjour" shape.
    EXPECT_EQ(back.at("ppt/slides/slide1.xml"), head + tail);
    // One and not two, since picture 5 never got a box.
    EXPECT_EQ(restore_report.pictures_removed, 1u);
}

// The box stays at 1828800 by 914400 units, 2 by 1 inches, so only the length of the text can
// change the font size.
TEST(OoxmlPictures, TheBoxFontShrinksWithTheDescription)
{
    const std::string pic = "<p:pic " + namespaces + "><p:nvPicPr><p:cNvPr id=\"7\" name=\"x\"/></p:nvPicPr><p:spPr>"
                            "<a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"1828800\" cy=\"914400\"/></a:xfrm></p:spPr></p:pic>";
    dlib::ooxml_part part = ooxml_testing::part_of(pic, "pml");
    const std::vector<std::int64_t> ends = dlib::element_ends(part.tokens);
    // The picture is the root element, so it starts at token 0 and ends[0] gives the token where
    // it ends.
    const std::size_t last = static_cast<std::size_t>(ends[0]);
    // Sizes are in hundredths of a point: 10 letters get 14 points, 100 get 10 and 300 get 6.
    for (const auto& [characters, size] : std::vector<std::pair<std::size_t, std::string>>{
             {10, "1400"}, {100, "1000"}, {300, "600"}}) {
        // Two-byte letters count once.
        std::string text;
        for (std::size_t i = 0; i < characters; ++i)
            text += "é";
        const std::string box = dlib::slide_picture_text_box(part, 0, last, ends, text);
        // The closing quote belongs to the search, so "600" cannot match the start of a longer
        // number.
        EXPECT_NE(box.find("sz=\"" + size + "\""), std::string::npos) << characters;
    }
}
