// A Word, Excel or PowerPoint package held in memory while it is protected
// or restored: every part by name with its bytes, the content types of
// [Content_Types].xml, the relationships between parts, and the writing
// back through the ZIP writer with a regenerated [Content_Types].xml. Part
// names are compared without regard to ASCII case throughout.
#pragma once

#include "engine/formats/archive/zip_reader.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace dlib
{
    // What the main part of a package is.
    enum class ooxml_kind : std::int32_t
    {
        none = 0,
        word_processing = 1,
        spreadsheet = 2,
        presentation = 3,
    };

    // One Relationship element, its attribute values decoded.
    struct ooxml_relationship
    {
        std::string id;
        std::string type;
        std::string target;
        bool external = false;  // TargetMode="External"
    };

    class ooxml_package
    {
    public:
        struct part_record
        {
            std::string name;  // as stored, without a leading "/"
            std::string data;  // UTF-8 text for XML parts
        };

        // Reads the ZIP bytes under the limits. Raises the ZIP reader's
        // errors, and dlib::error "ooxml_package: ..." for two members naming
        // one part and a missing [Content_Types].xml.
        ooxml_package(std::string_view bytes, const zip_limits& limits);

        // Raises dlib::error "ooxml_package: no part named NAME".
        std::string& part(std::string_view name);
        const std::string& part(std::string_view name) const;
        bool contains(std::string_view folded_name) const;
        // The name, ASCII-folded, names a part of the package.
        bool has_part(std::string_view name) const;

        void read_content_types(std::string_view text);

        // A new part is appended to the order; an existing one keeps its
        // stored name. Content types are not touched.
        void set_part(std::string_view name, std::string bytes);
        void remove_part(std::string_view name);
        // The override of [Content_Types].xml for the part.
        void set_content_type(std::string_view name, std::string content_type);

        // Empty when none applies.
        std::string content_type_of(std::string_view name) const;
        std::string main_part() const;
        ooxml_kind kind() const;

        // The part name that a relationship target of the part source
        // designates: decoded first, then as written; else the decoded name.
        std::string target_part(std::string_view source, std::string_view target) const;

        // The relationships of a part (the package itself for ""), in
        // document order; none without a relationship part.
        std::vector<ooxml_relationship> relationships_of(std::string_view part_name) const;

        // Removes every part that no chain of internal relationships from
        // the package reaches; gives their stored names in package order.
        std::vector<std::string> drop_unreachable_parts();

        std::string content_types_xml() const;
        std::string write(int level) const;

        // Folded names in member order; parts added later at the end.
        const std::vector<std::string>& order() const { return order_; }
        const std::map<std::string, part_record>& parts() const { return parts_; }

    private:
        const part_record* find(std::string_view name) const;

        std::map<std::string, part_record> parts_;
        std::vector<std::string> order_;
        std::map<std::string, std::string> defaults_;
        std::vector<std::string> default_order_;
        std::map<std::string, std::string> overrides_;
    };

    // The parts that are read as XML: an XML content type, or none and a
    // name ending ".xml"; never a legacy ".vml" drawing.
    bool is_xml_part(std::string_view name, std::string_view content_type);
    bool is_relationship_part(std::string_view name);

    std::string relationship_part_of(std::string_view part_name);
    std::string source_of_relationship_part(std::string_view relationship_part_name);

    // The target against the source's folder, "." and ".." segments
    // resolved; resolve_target also decodes "%XX".
    std::string resolve_target_raw(std::string_view source, std::string_view target);
    std::string resolve_target(std::string_view source, std::string_view target);
}
