// The Office anonymizer through the engine's C interface. The input is cut
// at \x01 bytes into the texts of the parts of a Word, Excel or PowerPoint
// package (the first byte picks the kind and the mode); the package is
// protected, with a picture describer, and the protection restored. No call
// may crash or let an exception escape; a protected package must read again,
// every part that was well-formed XML must still be, and its restoration must
// succeed.
#include "engine/formats/archive/zip_writer.h"
#include "engine/formats/markup/xml_tokenizer.h"
#include "engine/formats/office/ooxml_package.h"
#include "engine/interface/morvantel_engine.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace
{
    constexpr std::size_t part_count = 5;
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

    [[noreturn]] void fail(const char* what)
    {
        std::fprintf(stderr, "office_anonymizer fuzzer: %s\n", what);
        std::abort();
    }

    mvt_engine* fuzz_engine()
    {
        static mvt_engine* engine = [] {
            const std::string key(32, '\x5c');
            mvt_engine* e = mvt_create(key.data(), key.size(), nullptr, nullptr);
            const char* terms = R"([{"term":"Jean Dupont","type":"PERSON"},{"term":"Dupont","type":"PERSON"}])";
            mvt_set_terms(e, terms, std::strlen(terms), nullptr);
            return e;
        }();
        return engine;
    }

    std::int32_t describe(void*, const mvt_picture*, mvt_buffer* description)
    {
        static const char text[] = "Jean Dupont devant un mur";
        description->data = static_cast<unsigned char*>(mvt_alloc(sizeof text - 1));
        std::memcpy(description->data, text, sizeof text - 1);
        description->size = sizeof text - 1;
        return 1;
    }

    std::string_view text_of(const mvt_buffer& b)
    {
        return b.data ? std::string_view(reinterpret_cast<const char*>(b.data), b.size) : std::string_view();
    }

    bool well_formed(std::string_view text)
    {
        try {
            (void)dlib::xml_tokenize(text);
            return true;
        } catch (const dlib::xml_error&) {
            return false;
        }
    }

    struct layout
    {
        const char* document_name;
        const char* main_type;
        std::array<const char*, part_count> parts;  // main, second, main's relationships, custom, core
        const char* default_relationships;
    };

    const std::array<layout, 3> layouts = {{
        {"a.docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml",
         {"word/document.xml", "word/comments.xml", "word/_rels/document.xml.rels", "docProps/custom.xml",
          "docProps/core.xml"},
         "comments\" Target=\"comments.xml\"/>"},
        {"a.xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml",
         {"xl/workbook.xml", "xl/worksheets/sheet1.xml", "xl/_rels/workbook.xml.rels", "xl/sharedStrings.xml",
          "xl/styles.xml"},
         "worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId4\" Type=\""
             "http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" Target=\"sharedStrings.xml\"/>"
             "<Relationship Id=\"rId5\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
             "styles\" Target=\"styles.xml\"/>"},
        {"a.pptx", "application/vnd.openxmlformats-officedocument.presentationml.slide+xml",
         {"ppt/slides/slide1.xml", "ppt/comments/comment1.xml", "ppt/slides/_rels/slide1.xml.rels",
          "docProps/custom.xml", "docProps/core.xml"},
         "comments\" Target=\"../comments/comment1.xml\"/>"},
    }};

    std::string package_of(const layout& l, const std::vector<std::string_view>& texts)
    {
        dlib::zip_archive_writer writer(0);
        writer.add("[Content_Types].xml",
                   "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                   "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                   "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                   "<Default Extension=\"png\" ContentType=\"image/png\"/>"
                   "<Override PartName=\"/" + std::string(l.parts[0]) + "\" ContentType=\"" + l.main_type + "\"/></Types>",
                   true);
        writer.add("_rels/.rels",
                   "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                   "<Relationship Id=\"rId1\" Type=\"" + rel + "officeDocument\" Target=\"" + l.parts[0] + "\"/>"
                   "<Relationship Id=\"rId2\" Type=\"" + rel + "custom-properties\" Target=\"docProps/custom.xml\"/>"
                   "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/package/2006/relationships/"
                   "metadata/core-properties\" Target=\"docProps/core.xml\"/></Relationships>",
                   true);
        for (std::size_t i = 0; i < part_count; ++i) {
            std::string text = i < texts.size() ? std::string(texts[i]) : std::string();
            if (i == 2 && text.empty())
                text = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                       "<Relationship Id=\"rId1\" Type=\"" + rel + l.default_relationships +
                       "<Relationship Id=\"rId2\" Type=\"" + rel + "image\" Target=\"media/image1.png\"/>"
                       "<Relationship Id=\"rId3\" Type=\"" + rel + "hyperlink\" Target=\"mailto:jean@example.com\" "
                       "TargetMode=\"External\"/></Relationships>";
            if (!text.empty())
                writer.add(l.parts[i], text, true);
        }
        const std::string main = l.parts[0];
        const std::string folder = main.substr(0, main.rfind('/') + 1);
        writer.add(folder + "media/image1.png", std::string("\x89PNG\r\n\x1a\n", 8) + "picture", true);
        return writer.finish();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const layout& l = layouts[data[0] % 3];
    const bool tags = (data[0] & 0x10) == 0;
    std::vector<std::string_view> texts;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    for (std::size_t from = 0; texts.size() < part_count;) {
        const std::size_t cut = rest.find('\x01', from);
        texts.push_back(rest.substr(from, cut == std::string_view::npos ? std::string_view::npos : cut - from));
        if (cut == std::string_view::npos)
            break;
        from = cut + 1;
    }
    const std::string input = package_of(l, texts);

    std::string request = std::string("{\"operation\":\"anonymize\",\"name\":\"") + l.document_name + "\"" +
                          (tags ? "}" : ",\"tags\":false}");
    mvt_buffer result{}, output{}, error{};
    const auto* bytes = reinterpret_cast<const unsigned char*>(input.data());
    const std::int32_t ok = mvt_process(fuzz_engine(), request.c_str(), bytes, input.size(), &describe, nullptr,
                                        nullptr, &result, &output, &error);
    if (ok != 1) {
        if (error.data == nullptr)
            fail("a refusal without a message");
    } else {
        const std::string protected_package(text_of(output));
        try {
            const dlib::ooxml_package before(input, dlib::zip_limits());
            const dlib::ooxml_package after(protected_package, dlib::zip_limits());
            for (const auto& [folded, record] : before.parts())
                if (after.contains(folded) && well_formed(record.data) && !well_formed(after.part(record.name)))
                    fail("protection broke a well-formed part");
        } catch (const std::exception&) {
            fail("the protected package does not read");
        }
        std::string back = "{\"operation\":\"restore\",\"name\":\"" + std::string(l.document_name) + "\"}";
        mvt_buffer restored_result{}, restored{}, restore_error{};
        if (mvt_process(fuzz_engine(), back.c_str(), output.data, output.size, nullptr, nullptr, nullptr,
                        &restored_result, &restored, &restore_error) != 1)
            fail("a protected package does not restore");
        mvt_free(&restored_result);
        mvt_free(&restored);
        mvt_free(&restore_error);
    }
    mvt_free(&result);
    mvt_free(&output);
    mvt_free(&error);
    return 0;
}
