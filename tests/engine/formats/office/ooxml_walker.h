// A part of an Office package tokenized by hand, and an anonymizer with the
// default detector that walks such parts, for the tests of the Office
// driver's walk, and the members of a package by name.
#pragma once

#include "engine/formats/archive/zip_reader.h"
#include "engine/formats/markup/xml_tokenizer.h"
#include "engine/formats/office/ooxml_anonymizer.h"
#include "engine/interface/document_report.h"
#include "tests/engine/formats/driver_fixture.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ooxml_testing
{
    inline std::map<std::string, std::string> members_of(const std::string& zip)
    {
        dlib::zip_archive_reader reader(zip, dlib::zip_limits());
        reader.read_central_directory();
        std::map<std::string, std::string> out;
        for (std::size_t i = 0; i < reader.count(); ++i)
            out[reader.members()[i].name] = reader.extract(i);
        return out;
    }

    // A [Content_Types].xml of the relationship, XML and PNG defaults and
    // the overrides given, each a part name (with its "/") and its type.
    inline std::string content_types(const std::vector<std::pair<std::string, std::string>>& overrides)
    {
        std::string out =
            "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
            "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
            "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
            "<Default Extension=\"png\" ContentType=\"image/png\"/>";
        for (const auto& [name, type] : overrides)
            out += "<Override PartName=\"" + name + "\" ContentType=\"" + type + "\"/>";
        return out + "</Types>";
    }

    inline dlib::ooxml_part part_of(const std::string& content, const std::string& family)
    {
        dlib::ooxml_part part;
        part.name = "word/document.xml";
        part.content = content;
        part.tokens = dlib::xml_tokenize(content);
        part.family = family;
        return part;
    }

    struct walker
    {
        driver_testing::driver_fixture fixture;
        std::unique_ptr<dlib::pii_detector> detector = fixture.detector();
        document_job job{fixture.pseudonymizer(), detector.get()};
        document_report report;
        dlib::ooxml_anonymizer anonymizer{job, report};

        dlib::ooxml_part walk(const std::string& content, const std::string& family = "wml")
        {
            dlib::ooxml_part part = part_of(content, family);
            anonymizer.walk_part(part, dlib::element_ends(part.tokens));
            return part;
        }
    };
}
