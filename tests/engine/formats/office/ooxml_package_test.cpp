// The Office package: parts by case-insensitive name, content types read and
// written again, relationships and target names, the walk that drops the
// parts no relationship reaches, the bytes of non-XML parts kept as they
// are, and the limits on hostile archives.
#include "engine/formats/office/ooxml_package.h"

#include "engine/formats/archive/zip_writer.h"
#include "tests/engine/formats/archive/zip_builder.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using dlib::ooxml_package;

namespace
{
    // Includes an XML declaration that names UTF-8. The UTF-16 test has to cut this declaration
    // off before it can use the rest.
    const std::string types_head =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">";
    const std::string rels_type = "application/vnd.openxmlformats-package.relationships+xml";
    const std::string word_main = "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml";
    // The relationship type of the transitional form of the format. The strict form uses another
    // address, which has its own test below.
    const std::string office_document =
        "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";

    // Takes a list of pairs and not a map, so tests can fix the order of the members and can also
    // write two members of the same name.
    std::string zip_of(const std::vector<std::pair<std::string, std::string>>& members)
    {
        dlib::zip_archive_writer writer(6);
        for (const auto& [name, data] : members)
            writer.add(name, data, true);
        return writer.finish();
    }

    // Ids are numbered from the position in the list: the first target gets rId1. Type and target
    // are pasted in without escaping, so callers must pass text that is valid inside an attribute.
    std::string relationships(const std::vector<std::pair<std::string, std::string>>& targets)
    {
        std::string out = "<?xml version=\"1.0\"?><Relationships "
                          "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
        int id = 1;
        for (const auto& [type, target] : targets)
            out += "<Relationship Id=\"rId" + std::to_string(id++) + "\" Type=\"" + type + "\" Target=\"" + target + "\"/>";
        return out + "</Relationships>";
    }

    // The body is pasted in as it is, so tests can write entries in odd orders, with doubled
    // extensions or without a leading slash.
    std::string types(const std::string& body) { return types_head + body + "</Types>"; }

    // A small Word package: the main part, its relationship part, a style
    // part it reaches, and the package relationships.
    std::vector<std::pair<std::string, std::string>> word_package()
    {
        // The order is part of the contract. Tests change members by index: 0 is the content
        // types, 1 the package relationships, 2 the main part, 3 its relationships and 4 the
        // styles.
        return {{"[Content_Types].xml",
                 types("<Default Extension=\"rels\" ContentType=\"" + rels_type +
                       "\"/><Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                       "<Override PartName=\"/word/document.xml\" ContentType=\"" + word_main + "\"/>")},
                {"_rels/.rels", relationships({{office_document, "word/document.xml"}})},
                {"word/document.xml", "<w:document xmlns:w=\"urn:w\"/>"},
                {"word/_rels/document.xml.rels", relationships({{"urn:styles", "styles.xml"}})},
                {"word/styles.xml", "<styles/>"}};
    }

    // Reads the names back from the written bytes, so the tests see the real archive and not the
    // package's own idea of its order.
    std::vector<std::string> member_names(const std::string& zip)
    {
        dlib::zip_archive_reader reader(zip, dlib::zip_limits());
        reader.read_central_directory();
        std::vector<std::string> names;
        for (const auto& m : reader.members())
            names.push_back(m.name);
        return names;
    }

    // Writes the byte order mark FF FE, then each character followed by a zero byte, so "A"
    // becomes 41 00. This is right for ASCII input only.
    std::string utf16le(std::string_view ascii)
    {
        std::string out = "\xFF\xFE";
        for (char c : ascii) {
            out.push_back(c);
            out.push_back('\0');
        }
        return out;
    }

    // Gives the message of the failure, or an empty text when the package opens. Comparing with a
    // message therefore also fails if nothing was thrown.
    std::string error_of(const std::string& zip, const dlib::zip_limits& limits = dlib::zip_limits())
    {
        try {
            // Opening alone is tested: the limits and the checks for doubled or absent parts act
            // in the constructor.
            ooxml_package package(zip, limits);
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    }
}

TEST(OoxmlPackage, NamesLoseTheirSlashFoldersAreDroppedAndContentTypesGoFirst)
{
    auto members = word_package();
    members[0].first = "[CONTENT_TYPES].XML";
    members[2].first = "/word/document.xml";
    // Inserted after the two edits above, because it moves every later member up by one index.
    members.insert(members.begin() + 1, {"word/", ""});
    const ooxml_package package(zip_of(members), dlib::zip_limits());
    // The lookup ignores case, and the stored name no longer has the leading slash it was written
    // with.
    EXPECT_EQ(package.part("Word/Document.XML"), "<w:document xmlns:w=\"urn:w\"/>");
    EXPECT_TRUE(package.contains("word/document.xml"));
    EXPECT_FALSE(package.contains("word/"));
    // The content types were read as [CONTENT_TYPES].XML but go out in the usual spelling. The
    // folder entry is gone, and the other parts keep their order.
    EXPECT_EQ(member_names(package.write(6)),
              (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels", "word/document.xml",
                                        "word/_rels/document.xml.rels", "word/styles.xml"}));
    EXPECT_EQ(package.main_part(), "word/document.xml");
    EXPECT_EQ(package.kind(), dlib::ooxml_kind::word_processing);
}

TEST(OoxmlPackage, RefusesTwoMembersOfOnePartAndAMissingContentTypes)
{
    auto members = word_package();
    // Differs from the main part in case only. Since lookups ignore case, keeping both would leave
    // it open which one a name means.
    members.push_back({"Word/Document.xml", "<x/>"});
    EXPECT_EQ(error_of(zip_of(members)), "ooxml_package: two members name the part Word/Document.xml");
    // A leading slash does not make a different part either. The message shows the name after the
    // slash is taken off.
    members.back().first = "/word/document.xml";
    EXPECT_EQ(error_of(zip_of(members)), "ooxml_package: two members name the part word/document.xml");
    members = word_package();
    // The content types are the first member of the sample package.
    members.erase(members.begin());
    EXPECT_EQ(error_of(zip_of(members)), "ooxml_package: [Content_Types].xml is missing");
    const ooxml_package package(zip_of(word_package()), dlib::zip_limits());
    // The inner handler checks the wording and throws again, so that the outer macro can still
    // check the type of the exception.
    EXPECT_THROW(
        {
            try {
                (void)package.part("word/missing.xml");
            } catch (const dlib::error& e) {
                EXPECT_STREQ(e.what(), "ooxml_package: no part named word/missing.xml");
                throw;
            }
        },
        dlib::error);
}

TEST(OoxmlPackage, XmlPartsComeBackInUtf8AndOtherPartsKeepTheirBytes)
{
    auto members = word_package();
    // The types head is cut at its root element, otherwise its UTF-8 declaration would follow the
    // UTF-16 one and the part would not be well-formed.
    members[0].second = utf16le(
        "<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + types_head.substr(types_head.find("<Types")) +
        "<Default Extension=\"rels\" ContentType=\"" + rels_type + "\"/><Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Default Extension=\"bin\" ContentType=\"application/vnd.openxmlformats-officedocument.oleObject\"/>"
        "<Default Extension=\"odttf\" ContentType=\"application/vnd.openxmlformats-officedocument.obfuscatedFont\"/>"
        "<Override PartName=\"/word/document.xml\" ContentType=\"" + word_main + "\"/></Types>");
    // No XML declaration here, so only the byte order mark tells the encoding.
    members[2].second = utf16le("<w:document xmlns:w=\"urn:w\"/>");
    // Binary parts whose bytes happen to look like UTF-16 text.
    const std::string object = utf16le("<not xml at all") + std::string("\x00\xD8\x01", 3);
    const std::string font = "\xFE\xFF\x00<\x00x";
    members.push_back({"word/embeddings/oleObject1.bin", object});
    members.push_back({"word/fonts/font1.odttf", font});
    const ooxml_package package(zip_of(members), dlib::zip_limits());
    // The text comes back in UTF-8 without the byte order mark, so callers can search it as plain
    // bytes.
    EXPECT_EQ(package.part("word/document.xml"), "<w:document xmlns:w=\"urn:w\"/>");
    EXPECT_EQ(package.content_type_of("word/document.xml"), word_main);
    // The object starts with a UTF-16 mark and ends in the lone surrogate D800 and one odd byte.
    // Any conversion would change it, so equality shows that the bytes were left alone.
    EXPECT_EQ(package.part("word/embeddings/oleObject1.bin"), object);
    EXPECT_EQ(package.part("word/fonts/font1.odttf"), font);
}

TEST(OoxmlPackage, ContentTypesAreFoundAndWrittenAgain)
{
    auto members = word_package();
    // The extension xml is listed twice in different case, one override lacks its leading slash,
    // and another names a part that is not in the package.
    members[0].second =
        types("<Default Extension=\"XML\" ContentType=\"text/plain\"/><Default Extension=\"rels\" ContentType=\"" +
              rels_type + "\"/><Default Extension=\"xml\" ContentType=\"application/xml\"/>"
              "<Override PartName=\"word/document.xml\" ContentType=\"" + word_main + "\"/>"
              "<Override PartName=\"/word/gone.xml\" ContentType=\"application/x&amp;y\"/>");
    // The dot belongs to the folder a.d, not to the file. The part has no extension, so no default
    // applies and its type is empty.
    members.push_back({"word/media/a.d/file", "x"});
    members.push_back({"word/Other.XML", "<o/>"});
    ooxml_package package(zip_of(members), dlib::zip_limits());
    EXPECT_EQ(package.content_type_of("word/document.xml"), word_main);
    // Extensions are matched without regard to case, and of the two entries for xml the later one
    // counts: application/xml, not text/plain.
    EXPECT_EQ(package.content_type_of("word/Other.XML"), "application/xml");
    EXPECT_EQ(package.content_type_of("word/media/a.d/file"), "");
    // The doubled extension becomes one entry in lower case, at the place of the first but with
    // the type of the second. The override gets its slash, and the one for the absent part is left
    // out.
    EXPECT_EQ(package.content_types_xml(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
              "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
              "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
              "<Default Extension=\"rels\" ContentType=\"" + rels_type + "\"/>"
              "<Override PartName=\"/word/document.xml\" ContentType=\"" + word_main + "\"/></Types>");
    // The declaration takes 55 bytes, the line break 2 and the opening Types element 76, so the
    // first entry starts at 133.
    EXPECT_EQ(package.content_types_xml().find("<Default"), 133u);
}

TEST(OoxmlPackage, PartTestsAndRelationshipNames)
{
    struct xml_case
    {
        const char* name;
        const char* type;
        bool xml;
    };
    // The type can decide against the name: x.bin with a +xml type is XML, and x.xml with the
    // oleObject type is not. VML is refused even when its type says XML. With an empty type the
    // extension decides.
    for (const xml_case& c : std::vector<xml_case>{{"word/document.xml", "", true},
                                                   {"word/DOCUMENT.XML", "", true},
                                                   {"word/vmlDrawing1.vml", "application/xml", false},
                                                   {"word/x.VML", "", false},
                                                   {"word/x.bin", "application/vnd.ms-office.chart+xml", true},
                                                   {"custom/item", "text/xml", true},
                                                   {"word/x.xml", "application/vnd.openxmlformats-officedocument.oleObject", false},
                                                   {"word/x.bin", "", false}})
        EXPECT_EQ(dlib::is_xml_part(c.name, c.type), c.xml) << c.name << " " << c.type;
    EXPECT_TRUE(dlib::is_relationship_part("_rels/.rels"));
    EXPECT_TRUE(dlib::is_relationship_part("word/_RELS/document.xml.RELS"));
    // Both signs are needed, the _rels folder and the .rels ending; here the folder is lacking.
    EXPECT_FALSE(dlib::is_relationship_part("word/document.xml.rels"));

    // An empty source stands for the package itself, whose relationships lie in the root _rels
    // folder.
    EXPECT_EQ(dlib::relationship_part_of(""), "_rels/.rels");
    EXPECT_EQ(dlib::relationship_part_of("doc.xml"), "_rels/doc.xml.rels");
    EXPECT_EQ(dlib::relationship_part_of("word/document.xml"), "word/_rels/document.xml.rels");
    // An empty result has two meanings: the package as source, as here, or a name that is no
    // relationship part, as in the last two lines of this group.
    EXPECT_EQ(dlib::source_of_relationship_part("_RELS/.rels"), "");
    EXPECT_EQ(dlib::source_of_relationship_part("word/_rels/Document.xml.rels"), "word/Document.xml");
    EXPECT_EQ(dlib::source_of_relationship_part("word/_rels/.rel"), "");
    EXPECT_EQ(dlib::source_of_relationship_part("word/document.xml"), "");

    // A relative target starts from the folder of the source part, not from the root of the
    // package.
    EXPECT_EQ(dlib::resolve_target_raw("word/document.xml", "media/a.png"), "word/media/a.png");
    EXPECT_EQ(dlib::resolve_target_raw("word/document.xml", "../customXml/item1.xml"), "customXml/item1.xml");
    // A leading slash starts at the root instead. The "." segment and the empty one between two
    // slashes are skipped.
    EXPECT_EQ(dlib::resolve_target_raw("word/document.xml", "/word/./x//y.xml"), "word/x/y.xml");
    // Steps above the root are dropped, so a target can never name something outside the package.
    EXPECT_EQ(dlib::resolve_target_raw("a.xml", "../../b.xml"), "b.xml");
    // %20 becomes a blank, but %zz is no hexadecimal escape and stays as written. The raw form in
    // the next line decodes nothing.
    EXPECT_EQ(dlib::resolve_target("word/document.xml", "media/a%20b%zz.png"), "word/media/a b%zz.png");
    EXPECT_EQ(dlib::resolve_target_raw("word/document.xml", "media/a%20b.png"), "word/media/a%20b.png");
}

TEST(OoxmlPackage, TargetsAreFoundDecodedThenAsWritten)
{
    auto members = word_package();
    members.push_back({"word/media/a b.png", "p"});
    // This member has the percent sign in its real name, so decoding the target would miss it.
    members.push_back({"word/media/c%41.png", "q"});
    const ooxml_package package(zip_of(members), dlib::zip_limits());
    EXPECT_EQ(package.target_part("word/document.xml", "media/a%20b.png"), "word/media/a b.png");
    // Decoding gives cA.png, which the package does not hold, so the name as written is tried next
    // and found.
    EXPECT_EQ(package.target_part("word/document.xml", "media/c%41.png"), "word/media/c%41.png");
    // When neither form exists the decoded name is returned, so a result is no proof that the part
    // is there. Callers need contains for that.
    EXPECT_EQ(package.target_part("word/document.xml", "media/none%41.png"), "word/media/noneA.png");
    const auto rels = package.relationships_of("word/document.xml");
    ASSERT_EQ(rels.size(), 1u);
    EXPECT_EQ(rels[0].id, "rId1");
    EXPECT_EQ(rels[0].target, "styles.xml");
    EXPECT_FALSE(rels[0].external);
    // A part without a relationship part has an empty list; it is not an error.
    EXPECT_TRUE(package.relationships_of("word/styles.xml").empty());
}

TEST(OoxmlPackage, StrictMainPartsAndTheKindOfPackages)
{
    const std::string strict = "http://purl.oclc.org/ooxml/officeDocument/relationships/officeDocument";
    struct kind_case
    {
        std::string type;
        dlib::ooxml_kind kind;
    };
    // The main part is found by its relationship, and its content type alone gives the kind. That
    // is why word/document.xml can turn out to be a spreadsheet here.
    for (const kind_case& c :
         std::vector<kind_case>{{word_main, dlib::ooxml_kind::word_processing},
                                {"application/vnd.ms-excel.sheet.macroEnabled.main+xml", dlib::ooxml_kind::spreadsheet},
                                {"application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml",
                                 dlib::ooxml_kind::presentation},
                                {"application/xml", dlib::ooxml_kind::none}}) {
        auto members = word_package();
        members[0].second = types("<Override PartName=\"/word/document.xml\" ContentType=\"" + c.type + "\"/>");
        // The first type only resembles the right one, with one letter too many, and points to a
        // part that exists. A loose comparison would choose styles.xml. The second uses the strict
        // type and an absolute target.
        members[1].second = relationships({{"urn:other/officeDocumentx", "word/styles.xml"}, {strict, "/word/document.xml"}});
        const ooxml_package package(zip_of(members), dlib::zip_limits());
        EXPECT_EQ(package.main_part(), "word/document.xml");
        EXPECT_EQ(package.kind(), c.kind) << c.type;
    }
}

TEST(OoxmlPackage, UnreachablePartsAreDroppedAndLoopsEnd)
{
    auto members = word_package();
    // styles.xml and document.xml name each other; orphan.xml reaches
    // child.png, which nothing else reaches.
    members.push_back({"word/_rels/styles.xml.rels", relationships({{"urn:back", "document.xml"},
                                                                    {"urn:self", "styles.xml"}})});
    members.push_back({"word/orphan.xml", "<o/>"});
    // An unreachable part must not keep its own targets alive, so child.png has to go together
    // with orphan.xml.
    members.push_back({"word/_rels/orphan.xml.rels", relationships({{"urn:image", "media/child.png"}})});
    members.push_back({"word/media/child.png", "png"});
    members[0].second = types("<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                              "<Override PartName=\"/word/orphan.xml\" ContentType=\"application/x-orphan+xml\"/>"
                              "<Override PartName=\"/word/never.xml\" ContentType=\"application/x-never+xml\"/>");
    ooxml_package package(zip_of(members), dlib::zip_limits());
    // The dropped names come in member order. The relationship part of orphan.xml goes with its
    // source.
    EXPECT_EQ(package.drop_unreachable_parts(), (std::vector<std::string>{"word/orphan.xml", "word/_rels/orphan.xml.rels",
                                                                           "word/media/child.png"}));
    // Nothing points to a relationship part; it stays because its source stays.
    EXPECT_TRUE(package.contains("word/_rels/styles.xml.rels"));
    EXPECT_TRUE(package.contains("word/_rels/document.xml.rels"));
    // One override belonged to a dropped part and the other to a part that never existed, so none
    // is written.
    EXPECT_EQ(package.content_types_xml().find("Override"), std::string::npos);
    // With its override out of play, the name falls back to the default for the xml extension.
    EXPECT_EQ(package.content_type_of("word/never.xml"), "application/xml");
}

TEST(OoxmlPackage, SetAndRemoveParts)
{
    ooxml_package package(zip_of(word_package()), dlib::zip_limits());
    package.set_part("WORD/STYLES.XML", "<new/>");
    package.set_part("word/added.xml", "<a/>");
    package.remove_part("Word/_rels/Document.xml.rels");
    // Replacing a part keeps its old spelling and its place, while a new part goes to the end. No
    // relationship reaches added.xml, yet it is written: unreachable parts go only when
    // drop_unreachable_parts is called.
    EXPECT_EQ(member_names(package.write(6)), (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels",
                                                                         "word/document.xml", "word/styles.xml",
                                                                         "word/added.xml"}));
    EXPECT_EQ(package.part("word/styles.xml"), "<new/>");
    ooxml_package back(package.write(6), dlib::zip_limits());
    EXPECT_EQ(back.part("word/added.xml"), "<a/>");
}

TEST(OoxmlPackage, ManyPartsLargePartsAndBombsStayWithinTheLimits)
{
    // Ten thousand parts are read and written.
    auto members = word_package();
    // No relationship names these parts, so the walk below must drop all 10,000 and leave the five
    // of the sample package: 10,005 in order before that.
    for (int i = 0; i < 10000; ++i)
        members.push_back({"word/media/p" + std::to_string(i) + ".xml", "<p/>"});
    const std::string many = zip_of(members);
    ooxml_package package(many, dlib::zip_limits());
    EXPECT_EQ(package.order().size(), 10005u);
    EXPECT_EQ(package.drop_unreachable_parts().size(), 10000u);
    dlib::zip_limits few;
    few.member_count = 1000;
    EXPECT_EQ(error_of(many, few), "zip archive: too many members");

    // A part larger than the largest member allowed.
    members = word_package();
    members.push_back({"word/big.xml", std::string(4 << 20, 'a')});
    dlib::zip_limits small;
    small.largest_member = 1 << 20;
    EXPECT_EQ(error_of(zip_of(members), small), "zip archive: member too large: word/big.xml");
    // The member of 4 MiB now passes its own limit of 8 MiB, so it is the total of 2 MiB that
    // stops it. Without raising the first limit the earlier message would come again.
    small.largest_member = 8 << 20;
    small.total = 2 << 20;
    EXPECT_EQ(error_of(zip_of(members), small), "zip archive: total uncompressed size exceeds the limit");

    // A member that inflates far beyond its compressed size (deflate itself
    // stops near 1,032 to 1, below the default bound).
    members.back().second = std::string(8 << 20, '\0');
    dlib::zip_limits tight;
    tight.ratio = 100;
    EXPECT_EQ(error_of(zip_of(members), tight), "zip archive: implausible compression ratio for word/big.xml");

    // A member that claims to be small but inflates to more.
    archive_test::raw_archive bomb;
    // The ordinary parts are all present, so the error cannot come from a package that is
    // incomplete.
    for (const auto& [name, data] : word_package()) {
        archive_test::raw_member stored;
        stored.name = name;
        stored.data = data;
        bomb.members.push_back(stored);
    }
    std::string plain(1 << 16, 'z');
    // The buffer gets room for the worst case, so that one call with Z_FINISH can write the whole
    // stream.
    uLongf size = compressBound(plain.size());
    std::string deflated(size, '\0');
    // Zeroed allocator fields make zlib use its own default allocation.
    z_stream z{};
    // The negative window size asks for raw deflate without the zlib header and checksum, which is
    // the form a zip member holds.
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    z.next_in = reinterpret_cast<Bytef*>(plain.data());
    z.avail_in = static_cast<uInt>(plain.size());
    z.next_out = reinterpret_cast<Bytef*>(deflated.data());
    z.avail_out = static_cast<uInt>(deflated.size());
    deflate(&z, Z_FINISH);
    // Cuts the buffer to the bytes really written; this must come before deflateEnd, which ends
    // the use of the stream.
    deflated.resize(z.total_out);
    deflateEnd(&z);
    archive_test::raw_member lying;
    lying.name = "word/lying.xml";
    lying.data = deflated;
    // Method 8 is deflate in the zip format.
    lying.method = 8;
    lying.plain = plain.substr(0, 100);
    // The header promises 100 bytes while the stream inflates to 65,536. Limits that look at the
    // declared size alone would let it through.
    lying.uncompressed_size = 100;
    bomb.members.push_back(lying);
    const std::string message = error_of(archive_test::build(bomb));
    // Finding the text at position 0 means the message starts with it, and an empty message fails
    // too. The exact wording is left open; only the archive prefix and the name of the member are
    // required.
    EXPECT_EQ(message.rfind("zip archive: ", 0), 0u) << message;
    EXPECT_NE(message.find("word/lying.xml"), std::string::npos) << message;
}
