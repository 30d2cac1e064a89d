// The custom properties "dlib.privacy..." that tell a later restore what a
// protection did to the package: whether its dates were shifted and how its
// sheets were renamed. They are written after every part of a protected
// package, read before any part is processed and taken out at the end of a
// restore, so a restored package holds exactly the bytes it had.
#include "engine/formats/office/ooxml_anonymizer.h"

#include "engine/formats/markup/xml_escapes.h"
#include "engine/formats/markup/xml_tokenizer.h"
#include "engine/interface/text_runs.h"

#include <algorithm>

namespace dlib
{
    namespace
    {
        // Reading and removal select properties by this prefix, so each name handed to
        // write_privacy_properties has to begin with it to be found again.
        constexpr std::string_view marker_prefix = "dlib.privacy";
        // Written only when the custom properties part itself was created. It tells
        // remove_privacy_properties to drop the whole part instead of cutting single properties.
        constexpr std::string_view created_name = "dlib.privacy.created";
        constexpr std::string_view new_part_name = "docProps/custom.xml";
        constexpr std::string_view property_fmtid = "{D5CDD505-2E9C-101B-9397-08002B2CF9AE}";
        constexpr std::string_view variant_types_namespace =
            "http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes";
        constexpr std::string_view new_part_head =
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
            "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/custom-properties\">";
        // Pins the exact text of the head: 57 characters of declaration and line break, 19 up to
        // the namespace, 71 of namespace and 2 to close. An accidental edit fails the build.
        static_assert(new_part_head.size() == 149);
        constexpr std::string_view custom_properties_type =
            "http://schemas.openxmlformats.org/officeDocument/2006/relationships/custom-properties";
        static_assert(custom_properties_type.size() == 85);
        constexpr std::string_view custom_properties_content_type =
            "application/vnd.openxmlformats-officedocument.custom-properties+xml";
        constexpr std::string_view relationships_name = "_rels/.rels";
        constexpr std::string_view relationships_end = "</Relationships>";
        // Searched for literally when the relationship is removed, so it must stay identical to
        // the Id that write_privacy_properties writes.
        constexpr std::string_view relationship_id = "Id=\"rIdDlibPrivacy\"";

        bool is_tag(const xml_token& token) noexcept
        {
            return token.kind == xml_token_kind::start_tag || token.kind == xml_token_kind::empty_tag;
        }

        // The raw value of the attribute named exactly name; false without it.
        bool raw_attribute(std::string_view text, const xml_token& token, std::string_view name,
                           std::string_view& value)
        {
            // The result is a view into text and lasts only as long as that string. When false is
            // returned, value is left as it was.
            for (const xml_attribute& a : token.attributes)
                if (a.name == name) {
                    value = text.substr(a.value_begin, a.value_end - a.value_begin);
                    return true;
                }
            return false;
        }

        // The tokens, or false when the text is not well-formed.
        bool tokenize(std::string_view text, std::vector<xml_token>& tokens)
        {
            // Only xml_error becomes false; other exceptions pass through. On failure the caller's
            // tokens are not replaced.
            try {
                tokens = xml_tokenize(text);
            } catch (const xml_error&) {
                return false;
            }
            return true;
        }

        std::string property_elements(const std::map<std::string, std::string>& properties, std::int32_t first_pid)
        {
            std::string out;
            std::int32_t pid = first_pid;
            // The map yields names in sorted order, so the same properties give the same bytes
            // each time. Pids rise by one from first_pid.
            for (const auto& [name, value] : properties)
                out += privacy_property_xml(pid++, name, value);
            return out;
        }

        bool is_blank(char c) noexcept
        {
            return c == ' ' || c == '\t' || c == '\n' || c == '\r';
        }
    }

    std::string custom_properties_part(const ooxml_package& package)
    {
        // The empty name stands for the package itself. The type is compared by its ending, so the
        // namespace in front of it does not matter, and the first internal match wins. The part
        // named may still be absent, which is why the callers ask has_part as well.
        for (const ooxml_relationship& r : package.relationships_of(""))
            if (!r.external && r.type.ends_with("/custom-properties"))
                return package.target_part("", r.target);
        return {};
    }

    // Tests in advance the conditions under which write_privacy_properties would return without a
    // word, so a caller can learn beforehand that the marker cannot be stored. The two must be
    // kept in step.
    bool privacy_marker_writable(const ooxml_package& package)
    {
        const std::string existing = custom_properties_part(package);
        if (!existing.empty() && package.has_part(existing)) {
            std::vector<xml_token> tokens;
            if (!tokenize(package.part(existing), tokens))
                return false;
            const auto root = std::find_if(tokens.begin(), tokens.end(), is_tag);
            if (root == tokens.end())
                return false;
            // An empty root can be opened up to take the properties. Any other root needs an end
            // tag, because the properties go in before the last one.
            return root->kind == xml_token_kind::empty_tag ||
                   std::any_of(tokens.begin(), tokens.end(),
                               [](const xml_token& t) { return t.kind == xml_token_kind::end_tag; });
        }
        if (!package.has_part(relationships_name))
            return false;
        const std::string& rels = package.part(relationships_name);
        return rels.size() > 15 && rels.find(relationships_end) != std::string::npos;
    }

    std::map<std::string, std::string> read_privacy_properties(const ooxml_package& package)
    {
        std::map<std::string, std::string> out;
        const std::string name = custom_properties_part(package);
        if (name.empty() || !package.has_part(name))
            return out;
        const std::string& text = package.part(name);
        std::vector<xml_token> tokens;
        if (!tokenize(text, tokens))
            return out;
        // Points at the value being filled, or is null outside a marked property. Entries of a
        // std::map do not move on insertion, so the pointer stays valid while others are added.
        std::string* current = nullptr;
        bool inside_value = false;
        for (const xml_token& token : tokens) {
            if (token.kind == xml_token_kind::start_tag) {
                if (xml_local_name(token.name) == "property") {
                    current = nullptr;
                    std::string_view raw;
                    if (raw_attribute(text, token, "name", raw)) {
                        const std::string decoded = xml_unescape(raw);
                        // Creates the entry at once, so a property without a value is still
                        // reported, with an empty string. A repeated name reaches the same entry,
                        // and its text is appended.
                        if (decoded.starts_with(marker_prefix))
                            current = &out[decoded];
                    }
                } else if (current != nullptr) {
                    // A start tag inside a marked property is taken as its value element, whatever
                    // its type. Text directly under the property, such as indentation, is
                    // therefore not added to the value.
                    inside_value = true;
                }
            } else if (token.kind == xml_token_kind::text) {
                if (inside_value && current != nullptr)
                    *current += xml_unescape(std::string_view(text).substr(token.begin, token.end - token.begin));
            } else if (token.kind == xml_token_kind::end_tag) {
                if (xml_local_name(token.name) == "property")
                    current = nullptr;
                else
                    inside_value = false;
            }
        }
        return out;
    }

    // The vt prefix is declared on the value element itself, so the property can go into an
    // existing part whose root does not declare it.
    std::string privacy_property_xml(std::int32_t pid, std::string_view name, std::string_view value)
    {
        std::string out = "<property fmtid=\"";
        out += property_fmtid;
        out += "\" pid=\"" + std::to_string(pid) + "\" name=\"" + xml_escape_attribute(name) + "\"><vt:lpwstr xmlns:vt=\"";
        out += variant_types_namespace;
        out += "\">" + xml_escape_text(value) + "</vt:lpwstr></property>";
        return out;
    }

    // With an existing part, the properties are inserted and the rest of its text is kept.
    // Otherwise three things are created together: the part, its content type and the relationship
    // that lets custom_properties_part find it again.
    void ooxml_anonymizer::write_privacy_properties(ooxml_package& pkg,
                                                    const std::map<std::string, std::string>& properties)
    {
        const std::string existing = custom_properties_part(pkg);
        if (!existing.empty() && pkg.has_part(existing)) {
            const std::string& text = pkg.part(existing);
            std::vector<xml_token> tokens;
            if (!tokenize(text, tokens))
                return;
            // The pid attributes of all tags are scanned so that new numbers follow the highest
            // one in use. The last end tag noted in the same walk is the one that closes the root.
            std::int32_t highest = -1;
            const xml_token* root = nullptr;
            const xml_token* last_end = nullptr;
            for (const xml_token& token : tokens) {
                if (token.kind == xml_token_kind::end_tag)
                    last_end = &token;
                if (!is_tag(token))
                    continue;
                if (root == nullptr)
                    root = &token;
                for (const xml_attribute& a : token.attributes)
                    if (a.name == "pid")
                        highest = std::max(
                            highest, leading_number(std::string_view(text).substr(a.value_begin, a.value_end - a.value_begin), 0));
            }
            if (root == nullptr)
                return;
            // Numbering starts at 2 or above: without any pid the first new one is 2, and with 5
            // as the highest it is 6.
            const std::string elements = property_elements(properties, std::max(highest, 1) + 1);
            std::string out;
            if (root->kind == xml_token_kind::empty_tag) {
                // Opens up an empty root by cutting the "/>" and the blanks before it:
                // "<Properties />" becomes "<Properties>", the elements and "</Properties>". The
                // closing tag repeats root->name with its prefix so that it matches.
                std::size_t cut = root->end - 2;  // the "/>"
                while (cut > root->begin && is_blank(text[cut - 1]))
                    --cut;
                out = text.substr(0, cut) + ">" + elements + "</" + root->name + ">" + text.substr(root->end);
            } else if (last_end != nullptr) {
                out = text.substr(0, last_end->begin) + elements + text.substr(last_end->begin);
            } else {
                return;
            }
            // The new text is complete before this call, because text refers to the string held in
            // the package.
            pkg.set_part(existing, std::move(out));
            return;
        }

        // Works on a copy, so the caller's map does not gain the extra entry.
        std::map<std::string, std::string> created = properties;
        created[std::string(created_name)] = "1";
        pkg.set_part(new_part_name, std::string(new_part_head) + property_elements(created, 2) + "</Properties>");
        pkg.set_content_type(new_part_name, std::string(custom_properties_content_type));
        if (!pkg.has_part(relationships_name))
            return;
        const std::string& rels = pkg.part(relationships_name);
        // The last closing tag is used, which puts the new relationship behind the existing ones
        // inside the root.
        const std::size_t end = rels.rfind(relationships_end);
        if (rels.size() <= 15 || end == std::string::npos)
            return;
        std::string relationship = "<Relationship Id=\"rIdDlibPrivacy\" Type=\"";
        relationship += custom_properties_type;
        relationship += "\" Target=\"";
        relationship += new_part_name;
        relationship += "\"/>";
        pkg.set_part(relationships_name, rels.substr(0, end) + relationship + rels.substr(end));
    }

    // Relies on the member privacy_properties holding what was read from this package earlier. If
    // it were still empty, a part made by the protection would be treated as the user's own and
    // only emptied of its marked properties.
    void ooxml_anonymizer::remove_privacy_properties(ooxml_package& pkg)
    {
        const std::string name = custom_properties_part(pkg);
        if (name.empty() || !pkg.has_part(name))
            return;
        if (privacy_properties.count(std::string(created_name)) != 0) {
            pkg.remove_part(name);
            if (!pkg.has_part(relationships_name))
                return;
            const std::string& rels = pkg.part(relationships_name);
            const std::size_t id = rels.find(relationship_id);
            if (id == std::string::npos)
                return;
            // Widens the hit to the whole element: back to its "<" and on to the end of its "/>",
            // which is the 2 added below.
            const std::size_t open = rels.rfind('<', id);
            const std::size_t close = rels.find("/>", id);
            if (open == std::string::npos || close == std::string::npos)
                return;
            pkg.set_part(relationships_name, rels.substr(0, open) + rels.substr(close + 2));
            return;
        }

        const std::string& text = pkg.part(name);
        std::vector<xml_token> tokens;
        if (!tokenize(text, tokens))
            return;
        const std::vector<std::int64_t> ends = element_ends(tokens);
        std::vector<text_replacement> cuts;
        for (std::size_t i = 0; i < tokens.size(); ++i) {
            const xml_token& token = tokens[i];
            std::string_view raw;
            // Only marked properties with a known end are cut, and properties under other names
            // stay in place.
            if (token.kind != xml_token_kind::start_tag || xml_local_name(token.name) != "property" || ends[i] < 0 ||
                !raw_attribute(text, token, "name", raw) || !raw.starts_with(marker_prefix))
                continue;
            // An empty replacement deletes the span from the start tag to the end of the closing
            // tag. The last field numbers the cuts in the order they were found.
            cuts.push_back({token.begin, tokens[static_cast<std::size_t>(ends[i])].end, {}, cuts.size()});
        }
        // With nothing to cut the part is not set again and keeps its bytes.
        if (!cuts.empty())
            pkg.set_part(name, apply_span_replacements(cuts, text));
    }
}
