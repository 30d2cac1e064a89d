// The protection of page text units and information values: replacements
// cut at the runs they cross, spans trimmed, tags and substitutes given
// back across runs, placeholders removed with the tags inside them, tags
// turned into substitutes only inside one run, known substitutes left,
// and the five information keys with their values.
#include "engine/formats/pdf/pdf_anonymizer.h"

#include "engine/interface/pictures.h"
#include "engine/pseudonymize/pseudonymizer.h"
#include "tests/engine/formats/pdf/pdf_anonymizer_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace dlib::pdf_impl;
using pdf_test::anonymizer_fixture;
using pdf_test::text_mode;

namespace
{
    // A unit of page 2 made of the run texts joined by the separators.
    page_text_unit unit_of(const std::vector<std::string>& runs, const std::string& separator = " ",
                           entity_kind imposed = 0)
    {
        // Builds the unit as run texts plus the map back to them. "Dupont" and "Martin" joined by
        // a space give segments 0 to 6 for run 10 and 7 to 13 for run 11; position 6, the
        // separator, belongs to no run.
        page_text_unit unit;
        unit.page = 2;
        unit.imposed_kind = imposed;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            if (i) unit.text += separator;
            const std::uint64_t begin = unit.text.size();
            unit.text += runs[i];
            // Run numbers start at 10 so that they differ from positions in the vector; applied()
            // subtracts the 10 again.
            unit.segments.push_back({10 + i, begin, unit.text.size(), 0});
        }
        return unit;
    }

    // Each run's text with its edits applied (edits of one run from the last).
    std::vector<std::string> applied(std::vector<std::string> runs, std::vector<text_edit> edits)
    {
        // Edits are applied from the highest start down, because a replacement of another length
        // would shift the offsets of edits after it. Sorting across runs does no harm, as each
        // edit touches only its own run.
        std::stable_sort(edits.begin(), edits.end(), [](const text_edit& a, const text_edit& b) { return a.start > b.start; });
        for (const text_edit& e : edits) {
            EXPECT_EQ(e.page, 2u);
            std::string& t = runs.at(e.run - 10);
            t.replace(e.start, e.end - e.start, e.text);
        }
        return runs;
    }

    // Checks the kind and the brackets only; what stands between them is left open, so tests need
    // not know the tag's content.
    bool is_tag(const std::string& text, const char* kind)
    {
        return text.starts_with(std::string("[[") + kind + ":") && text.ends_with("]]");
    }
}

TEST(PdfAnonymizer, ValueOverTwoRunsGivesOneTagPerRun)
{
    // Tests here build their own fixture instead of using shared(), because they check report
    // totals and change the job's settings.
    anonymizer_fixture f;
    dlib::pdf_anonymizer a = f.make();
    const std::vector<std::string> runs = {"Dupont", "Martin"};
    // The imposed kind makes the whole unit one value, "Dupont Martin", which crosses both runs.
    a.process_unit(unit_of(runs, " ", KIND_PERSON));
    ASSERT_EQ(a.text_edits.size(), 2u);
    EXPECT_EQ(a.text_edits[0].run, 10u);
    EXPECT_EQ(a.text_edits[1].run, 11u);
    for (const text_edit& e : a.text_edits) {
        // Offsets count from the start of the run, not of the unit: "Martin" is at 7 in the unit
        // but at 0 in its run.
        EXPECT_EQ(e.start, 0u);
        EXPECT_EQ(e.end, 6u);
        EXPECT_TRUE(is_tag(e.text, "PERSON")) << e.text;
    }
    // Counted once per tag written, so one value over two runs counts as 2.
    EXPECT_EQ(f.report.values.at("PERSON"), 2u);
}

TEST(PdfAnonymizer, SpacesAndLineFeedsStayOutsideTheTag)
{
    anonymizer_fixture f;
    dlib::pdf_anonymizer a = f.make();
    const std::vector<std::string> runs = {" Dupont\n"};
    a.process_unit(unit_of(runs, "", KIND_PERSON));
    const std::vector<std::string> out = applied(runs, a.text_edits);
    ASSERT_EQ(a.text_edits.size(), 1u);
    // In " Dupont\n" the name covers 1 up to 7; the space at 0 and the line feed at 7 stay as they
    // were.
    EXPECT_EQ(a.text_edits[0].start, 1u);
    EXPECT_EQ(a.text_edits[0].end, 7u);
    EXPECT_TRUE(out[0].starts_with(" [[PERSON:")) << out[0];
    EXPECT_TRUE(out[0].ends_with("]]\n")) << out[0];
}

TEST(PdfAnonymizer, RestoredTagOverTwoRunsIsWrittenInTheFirst)
{
    anonymizer_fixture f;
    // The tag comes from the pseudonymizer the job also uses, so restoring can find the value
    // behind it.
    const std::string tag = f.engine.pseudonymizer().tag(KIND_PERSON, "Dupont");
    dlib::pdf_anonymizer a = f.make(text_mode::restore);
    // The cut after 9 characters falls right behind "[[PERSON:", so neither run holds a complete
    // tag.
    const std::vector<std::string> runs = {"M. " + tag.substr(0, 9), tag.substr(9) + " est venu"};
    a.process_unit(unit_of(runs, ""));
    ASSERT_EQ(a.text_edits.size(), 2u);
    EXPECT_EQ(a.text_edits[0].text, "Dupont");
    // The second edit has an empty text: it deletes the rest of the tag, while the value is
    // written once, in the first run.
    EXPECT_EQ(a.text_edits[1].text, "");
    EXPECT_EQ(applied(runs, a.text_edits), (std::vector<std::string>{"M. Dupont", " est venu"}));
    EXPECT_EQ(f.report.tags_restored, 1u);
    // A separator inside the tag: the region between runs gives no edit.
    dlib::pdf_anonymizer b = f.make(text_mode::restore);
    b.process_unit(unit_of({"x " + tag + " y", "z"}, "\n"));
    EXPECT_EQ(applied({"x " + tag + " y", "z"}, b.text_edits), (std::vector<std::string>{"x Dupont y", "z"}));
}

TEST(PdfAnonymizer, PlaceholderIsRemovedWithTheTagInside)
{
    anonymizer_fixture f;
    const std::string tag = f.engine.pseudonymizer().tag(KIND_PERSON, "Dupont");
    // The description holds the same tag that also follows the placeholder, so the tag occurs
    // twice in the unit, once inside the part to remove.
    const std::string placeholder = morvantel::picture_placeholder("0123456789abcdef", "photo de " + tag);
    f.job.removal_finder = [](std::string_view text, document_report&) { return morvantel::find_picture_placeholders(text); };
    dlib::pdf_anonymizer a = f.make(text_mode::restore);
    const std::vector<std::string> runs = {"Avant " + placeholder + " apr\xC3\xA8s " + tag};
    a.process_unit(unit_of(runs));
    const std::string out = applied(runs, a.text_edits).at(0);
    EXPECT_EQ(out.find("Image@"), std::string::npos) << out;
    EXPECT_NE(out.find("apr\xC3\xA8s Dupont"), std::string::npos) << out;
    EXPECT_EQ(f.report.pictures_removed, 1u);
    // Only the tag after the placeholder counts as restored; the one inside went away with the
    // picture's text.
    EXPECT_EQ(f.report.tags_restored, 1u);
}

TEST(PdfAnonymizer, WithSubstitutesATagBecomesASubstituteOnlyInsideOneRun)
{
    anonymizer_fixture f;
    f.job.write_substitutes = true;
    const std::string tag = f.engine.pseudonymizer().tag(KIND_PERSON, "Dupont");
    dlib::pdf_anonymizer whole = f.make();
    // The tag lies inside one run, so a single edit replaces it. The result must be neither a tag
    // nor the original value.
    whole.process_unit(unit_of({"Vu " + tag + " hier"}));
    ASSERT_EQ(whole.text_edits.size(), 1u);
    EXPECT_FALSE(whole.text_edits[0].text.starts_with("[[")) << whole.text_edits[0].text;
    EXPECT_NE(whole.text_edits[0].text, "Dupont");
    ASSERT_FALSE(f.report.substitutions.empty());
    // True for a substitute written into page text; the information values further down report
    // false.
    EXPECT_TRUE(f.report.substitutions.back().text);
    EXPECT_EQ(f.report.substitutions.back().substitute, whole.text_edits[0].text);

    dlib::pdf_anonymizer split = f.make();
    // The same tag cut after "[[PERSON" crosses two runs. No edit is made at all, so the tag stays
    // in the document as it is.
    split.process_unit(unit_of({"Vu " + tag.substr(0, 8), tag.substr(8) + " hier"}, ""));
    EXPECT_TRUE(split.text_edits.empty());
}

TEST(PdfAnonymizer, KnownSubstitutesAreNotDetectedAgain)
{
    anonymizer_fixture f;
    const std::string tag = f.engine.pseudonymizer().tag(KIND_PERSON, "Martin");
    // The resolver answers with the tags a text stands for. Here "Dupont" is declared a substitute
    // for Martin, and any other text gives an empty list.
    f.job.substitution_resolver = [tag](std::string_view text) {
        return text == "Dupont" ? std::vector<std::string>{tag} : std::vector<std::string>{};
    };
    dlib::pdf_anonymizer a = f.make();
    a.process_unit(unit_of({"Vu Dupont, puis Martin"}));
    const std::string out = applied({"Vu Dupont, puis Martin"}, a.text_edits).at(0);
    // "Dupont" is left alone although it is a name, while "Martin", which the resolver does not
    // know, still gets a tag.
    EXPECT_TRUE(out.starts_with("Vu Dupont, puis [[PERSON:")) << out;
}

TEST(PdfAnonymizer, EmptyUnitGivesNothing)
{
    anonymizer_fixture f;
    dlib::pdf_anonymizer a = f.make();
    // One run with empty text, so the unit still has a segment, from 0 to 0. Both protecting and
    // restoring must accept it.
    a.process_unit(unit_of({""}));
    dlib::pdf_anonymizer r = f.make(text_mode::restore);
    r.process_unit(unit_of({""}));
    EXPECT_TRUE(a.text_edits.empty());
    EXPECT_TRUE(r.text_edits.empty());
}

TEST(PdfAnonymizer, InformationKeys)
{
    for (const char* key : {"Title", "Author", "Subject", "Keywords", "Creator"}) EXPECT_TRUE(is_info_key_personal(key)) << key;
    // The match is exact: lower case, a trailing space and the empty string do not pass.
    for (const char* key : {"title", "Producer", "CreationDate", "Author ", ""}) EXPECT_FALSE(is_info_key_personal(key)) << key;
}

TEST(PdfAnonymizer, InformationValuesGetSubstitutes)
{
    anonymizer_fixture f;
    walk_result walk;
    // Two of the six entries survive: "Title" is dropped for its empty value, and "CreationDate",
    // "Producer" and "title" are not personal keys, so "Martin" and "Dupont" under them yield no
    // edit.
    walk.info_entries = {{"Author", "Jean Dupont"}, {"CreationDate", "D:20240101"}, {"Producer", "Martin"},
                         {"Title", ""}, {"title", "Dupont"}, {"Subject", "Rapport annuel"}};
    dlib::pdf_anonymizer a = f.make();
    const auto [edits, changed] = a.process_information(walk);
    ASSERT_EQ(edits.size(), 2u);
    EXPECT_EQ(edits[0].first, "Author");
    // A value without anything to protect is returned unchanged, so an entry in the list does not
    // mean its text differs; the second result tells whether one does.
    EXPECT_EQ(edits[1], (std::pair<std::string, std::string>{"Subject", "Rapport annuel"}));
    EXPECT_TRUE(changed);
    // A substitute, also when the call asked for tags.
    EXPECT_EQ(edits[0].second.find("[["), std::string::npos) << edits[0].second;
    EXPECT_EQ(edits[0].second.find("Dupont"), std::string::npos) << edits[0].second;
    ASSERT_FALSE(f.report.substitutions.empty());
    EXPECT_FALSE(f.report.substitutions.back().text);
    EXPECT_GE(f.report.values.at("PERSON"), 1u);

    // With the flag off the same entries give an empty list.
    a.information_flag = false;
    EXPECT_TRUE(a.process_information(walk).first.empty());
}

TEST(PdfAnonymizer, InformationValuesAreRestored)
{
    anonymizer_fixture f;
    walk_result walk;
    walk.info_entries = {{"Title", "Dossier " + f.engine.pseudonymizer().tag(KIND_PERSON, "Dupont")}, {"Subject", "Rien"}};
    dlib::pdf_anonymizer a = f.make(text_mode::restore);
    const auto [edits, changed] = a.process_information(walk);
    ASSERT_EQ(edits.size(), 2u);
    EXPECT_EQ(edits[0].second, "Dossier Dupont");
    EXPECT_EQ(edits[1].second, "Rien");
    // One altered value is enough, although "Rien" came back as it was.
    EXPECT_TRUE(changed);
    EXPECT_EQ(f.report.tags_restored, 1u);

    walk.info_entries = {{"Subject", "Rien"}};
    // With only an unaltered value left, nothing has changed.
    EXPECT_FALSE(f.make(text_mode::restore).process_information(walk).second);
}

TEST(PdfAnonymizer, PictureDescriptionsAreProtectedBeforeTheyAreDrawn)
{
    anonymizer_fixture f;
    // Without a picture callback on the job the function is empty, which callers can test before
    // use.
    EXPECT_FALSE(f.make().picture_function());
    f.job.picture = [](const dlib::document_image& image) { return "Photo de Dupont, " + image.name; };
    // The anonymizer is a temporary that is gone before describe is called, so the returned
    // function must not refer to it.
    const auto describe = f.make().picture_function();
    ASSERT_TRUE(describe);
    dlib::document_image image;
    image.name = "page 2";
    // The callback yields "Photo de Dupont, page 2", and the name is turned into a tag before the
    // caller sees the text.
    const std::string text = describe(image);
    EXPECT_EQ(text.find("Dupont"), std::string::npos) << text;
    EXPECT_NE(text.find("[[PERSON:"), std::string::npos) << text;
    // Restoring gives no picture function, even though the job still has its callback.
    EXPECT_FALSE(f.make(text_mode::restore).picture_function());
}
