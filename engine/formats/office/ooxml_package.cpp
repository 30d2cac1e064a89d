/*
 * Unpacks a ZIP package into a map of parts keyed by ASCII-folded name, with a parallel list of
 * those keys that fixes the order for writing. The constructor loads the members, then the content
 * types, and only then converts the XML parts to UTF-8, because the content types decide which
 * parts are XML. Relationship lookups derive the name of the relationship part from its source,
 * parse it on demand and resolve each target to a stored name; finding the main part, its kind and
 * the unreachable parts all build on this. Content types live in their own maps, from which
 * writing generates [Content_Types].xml afresh, so edits to that part's bytes do not reach the
 * output.
 */
#include "engine/formats/office/ooxml_package.h"

#include "engine/formats/archive/zip_writer.h"
#include "engine/formats/markup/html_tokenizer.h"
#include "engine/formats/markup/xml_escapes.h"
#include "engine/formats/markup/xml_tokenizer.h"

#include <algorithm>
#include <set>

namespace dlib
{
    namespace
    {
        constexpr std::string_view content_types_name = "[content_types].xml";
        constexpr std::string_view content_types_namespace =
            "http://schemas.openxmlformats.org/package/2006/content-types";

        // Drops one slash at most, so "/word/a.xml" and "word/a.xml" give the same key.
        std::string_view without_leading_slash(std::string_view name) noexcept
        {
            if (!name.empty() && name.front() == '/')
                name.remove_prefix(1);
            return name;
        }

        // The suffix must already be lower case, since only the text is folded. The size test
        // comes first because the subtraction would wrap around for a text shorter than the
        // suffix.
        bool ends_with_folded(std::string_view text, std::string_view lower_suffix)
        {
            return text.size() >= lower_suffix.size() &&
                   lower_ascii(text.substr(text.size() - lower_suffix.size())) == lower_suffix;
        }

        int hex_value(char c) noexcept
        {
            if (c >= '0' && c <= '9')
                return c - '0';
            if (c >= 'a' && c <= 'f')
                return c - 'a' + 10;
            if (c >= 'A' && c <= 'F')
                return c - 'A' + 10;
            // A negative result marks a character that is no hex digit; resolve_target tests for
            // it before it decodes.
            return -1;
        }

        // The decoded value of the attribute of exactly this name, empty when
        // the tag has none.
        std::string attribute_value(std::string_view text, const xml_token& token, std::string_view name)
        {
            // The token holds offsets, not text, so the text passed here must be the one it was
            // tokenized from. The first match wins, and an attribute with an empty value looks the
            // same as a missing one.
            for (const xml_attribute& a : token.attributes)
                if (a.name == name)
                    return xml_unescape(text.substr(a.value_begin, a.value_end - a.value_begin));
            return {};
        }

        // Closing tags do not pass, so an element written as an opening and closing pair is
        // handled once.
        bool is_tag(const xml_token& token) noexcept
        {
            return token.kind == xml_token_kind::start_tag || token.kind == xml_token_kind::empty_tag;
        }
    }

    ooxml_package::ooxml_package(std::string_view bytes, const zip_limits& limits)
    {
        zip_archive_reader reader(bytes, limits);
        // The loop below takes its count and member names from the directory read here.
        reader.read_central_directory();
        for (std::size_t i = 0; i < reader.count(); ++i) {
            const std::string& stored = reader.members()[i].name;
            // A name ending in a slash is a folder entry and carries no part.
            if (!stored.empty() && stored.back() == '/')
                continue;
            const std::string name(without_leading_slash(stored));
            std::string folded = lower_ascii(name);
            // Both the slash and the case are gone by now: "/Word/A.xml" and "word/a.xml" fold to
            // the same key and are refused, as one would otherwise hide the other.
            if (parts_.count(folded) != 0)
                throw error("ooxml_package: two members name the part " + name);
            // The key is copied here and moved only in the next statement, so the two must stay in
            // this order.
            parts_.emplace(folded, part_record{name, reader.extract(i)});
            order_.push_back(std::move(folded));
        }
        const auto types = parts_.find(std::string(content_types_name));
        if (types == parts_.end())
            throw error("ooxml_package: [Content_Types].xml is missing");
        // Must come before the loop below, which asks content_type_of about each part and needs
        // the filled maps.
        types->second.data = xml_to_utf8(types->second.data);
        read_content_types(types->second.data);

        // Only the parts that are read as XML are converted: an obfuscated
        // font or an embedded object must keep its bytes even when its
        // content type mentions XML.
        for (auto& [folded, record] : parts_) {
            if (folded == content_types_name)
                continue;
            // Relationship parts are converted whatever their content type says, because
            // relationships_of tokenizes them later.
            if (is_xml_part(record.name, content_type_of(record.name)) || is_relationship_part(record.name))
                record.data = xml_to_utf8(record.data);
        }
    }

    // The pointer refers into the map. It survives the adding of other parts and ends when its own
    // part is removed.
    const ooxml_package::part_record* ooxml_package::find(std::string_view name) const
    {
        const auto found = parts_.find(lower_ascii(name));
        return found == parts_.end() ? nullptr : &found->second;
    }

    // Gives the stored bytes for editing in place; the order and the content types are unaffected.
    std::string& ooxml_package::part(std::string_view name)
    {
        const auto found = parts_.find(lower_ascii(name));
        if (found == parts_.end())
            throw error("ooxml_package: no part named " + std::string(name));
        return found->second.data;
    }

    const std::string& ooxml_package::part(std::string_view name) const
    {
        const part_record* record = find(name);
        if (record == nullptr)
            throw error("ooxml_package: no part named " + std::string(name));
        return record->data;
    }

    // Expects a name that is already folded: "Word/Document.xml" is not found here although
    // has_part finds it.
    bool ooxml_package::contains(std::string_view folded_name) const
    {
        return parts_.count(std::string(folded_name)) != 0;
    }

    bool ooxml_package::has_part(std::string_view name) const
    {
        return contains(lower_ascii(name));
    }

    // Adds to the maps without clearing them, so a second call merges its entries over the earlier
    // ones.
    void ooxml_package::read_content_types(std::string_view text)
    {
        for (const xml_token& token : xml_tokenize(text)) {
            if (!is_tag(token))
                continue;
            const std::string_view element = xml_local_name(token.name);
            if (element == "Default") {
                const std::string extension = attribute_value(text, token, "Extension");
                if (extension.empty())
                    continue;
                std::string key = lower_ascii(extension);
                // A repeated extension overwrites the type but is appended to the order again;
                // content_types_xml skips the repeat when writing.
                defaults_[key] = attribute_value(text, token, "ContentType");
                default_order_.push_back(std::move(key));
            } else if (element == "Override") {
                const std::string name = attribute_value(text, token, "PartName");
                if (name.empty())
                    continue;
                // Override keys are folded and start with exactly this slash. The other methods
                // build their keys the same way or cut the first character off to get the part's
                // key.
                overrides_["/" + lower_ascii(without_leading_slash(name))] = attribute_value(text, token, "ContentType");
            }
        }
    }

    // Only the case of the name is folded, so it must come without a leading slash to match the
    // keys made by the constructor.
    void ooxml_package::set_part(std::string_view name, std::string bytes)
    {
        std::string folded = lower_ascii(name);
        const auto found = parts_.find(folded);
        if (found != parts_.end()) {
            found->second.data = std::move(bytes);
            return;
        }
        parts_.emplace(folded, part_record{std::string(name), std::move(bytes)});
        if (std::find(order_.begin(), order_.end(), folded) == order_.end())
            order_.push_back(std::move(folded));
    }

    void ooxml_package::remove_part(std::string_view name)
    {
        // Folded into a copy of its own, so the key stays usable for all three containers.
        // Relationships that point to the part are left as they are.
        const std::string folded = lower_ascii(name);
        parts_.erase(folded);
        overrides_.erase("/" + folded);
        std::erase(order_, folded);
    }

    void ooxml_package::set_content_type(std::string_view name, std::string content_type)
    {
        overrides_["/" + lower_ascii(without_leading_slash(name))] = std::move(content_type);
    }

    std::string ooxml_package::content_type_of(std::string_view name) const
    {
        // An override for the exact part wins over the default of its extension.
        const auto over = overrides_.find("/" + lower_ascii(name));
        if (over != overrides_.end())
            return over->second;
        const std::size_t dot = name.rfind('.');
        // The dot counts only in the last segment: "word/a.XML" looks up "xml", while "v1.2/item"
        // has a slash after its dot and so has no extension.
        if (dot != std::string_view::npos && name.find('/', dot) == std::string_view::npos) {
            const auto found = defaults_.find(lower_ascii(name.substr(dot + 1)));
            if (found != defaults_.end())
                return found->second;
        }
        return {};
    }

    std::vector<ooxml_relationship> ooxml_package::relationships_of(std::string_view part_name) const
    {
        std::vector<ooxml_relationship> out;
        // An empty part name leads to "_rels/.rels", the relationships of the package itself.
        const part_record* record = find(relationship_part_of(part_name));
        if (record == nullptr)
            return out;
        const std::string& text = record->data;
        for (const xml_token& token : xml_tokenize(text)) {
            // Comparing the local name accepts the element with or without a namespace prefix.
            if (!is_tag(token) || xml_local_name(token.name) != "Relationship")
                continue;
            ooxml_relationship r;
            r.id = attribute_value(text, token, "Id");
            r.type = attribute_value(text, token, "Type");
            r.target = attribute_value(text, token, "Target");
            // A missing TargetMode gives an empty value and so counts as internal.
            r.external = attribute_value(text, token, "TargetMode") == "External";
            out.push_back(std::move(r));
        }
        return out;
    }

    // A hit returns the stored spelling, not the one in the target. For source "word/document.xml"
    // and target "media/a%20b.png" it tries "word/media/a b.png", then "word/media/a%20b.png". The
    // result may name no part, so callers that need one must check.
    std::string ooxml_package::target_part(std::string_view source, std::string_view target) const
    {
        std::string decoded = resolve_target(source, target);
        if (const part_record* record = find(decoded))
            return record->name;
        if (const part_record* record = find(resolve_target_raw(source, target)))
            return record->name;
        return decoded;
    }

    std::string ooxml_package::main_part() const
    {
        for (const ooxml_relationship& r : relationships_of("")) {
            // Only the end of the type is compared, so the namespace in front of it may differ.
            // The first match in document order is taken.
            if (!r.external && r.type.ends_with("/officeDocument"))
                return target_part("", r.target);
        }
        return {};
    }

    ooxml_kind ooxml_package::kind() const
    {
        const std::string main = main_part();
        if (main.empty())
            return ooxml_kind::none;
        const std::string type = content_type_of(main);
        // Looks for either fragment anywhere in the type, so that documents, templates and
        // macro-enabled variants of one application fall under the same kind.
        const auto holds = [&](std::string_view a, std::string_view b) {
            return type.find(a) != std::string::npos || type.find(b) != std::string::npos;
        };
        if (holds("wordprocessingml", "ms-word"))
            return ooxml_kind::word_processing;
        if (holds("spreadsheetml", "ms-excel"))
            return ooxml_kind::spreadsheet;
        if (holds("presentationml", "ms-powerpoint"))
            return ooxml_kind::presentation;
        return ooxml_kind::none;
    }

    std::vector<std::string> ooxml_package::drop_unreachable_parts()
    {
        std::set<std::string> reached;
        // The empty name stands for the package and starts the walk. It is never entered in the
        // reached set, as it is no part.
        std::vector<std::string> stack{std::string()};
        while (!stack.empty()) {
            const std::string source = std::move(stack.back());
            stack.pop_back();
            if (!source.empty()) {
                // A part can be pushed several times before it is first popped, and relationships
                // may form cycles; a failed insert ends the repeat visit.
                if (!reached.insert(lower_ascii(source)).second)
                    continue;
            }
            for (const ooxml_relationship& r : relationships_of(source)) {
                if (r.external)
                    continue;
                const std::string target = target_part(source, r.target);
                const std::string folded = lower_ascii(target);
                // Targets that name no part are dropped here, so the reached set holds only
                // existing keys.
                if (parts_.count(folded) != 0 && reached.count(folded) == 0)
                    stack.push_back(target);
            }
        }

        // Names are collected first and removed afterwards, because remove_part erases from the
        // list this loop runs over.
        std::vector<std::string> removed;
        for (const std::string& folded : order_) {
            if (folded == content_types_name || folded == "_rels/.rels" || reached.count(folded) != 0)
                continue;
            const auto record = parts_.find(folded);
            if (record == parts_.end())
                continue;
            // Relationship parts are found by their name, not through a relationship, so the walk
            // does not normally reach them. They stay when their source does:
            // "word/_rels/document.xml.rels" is kept with "word/document.xml".
            if (is_relationship_part(folded) &&
                reached.count(lower_ascii(source_of_relationship_part(folded))) != 0)
                continue;
            removed.push_back(record->second.name);
        }
        for (const std::string& name : removed)
            remove_part(name);
        // Also clears overrides that had no part to begin with. The first character of the key is
        // its slash, which part keys lack.
        std::erase_if(overrides_, [&](const auto& entry) { return parts_.count(entry.first.substr(1)) == 0; });
        return removed;
    }

    std::string ooxml_package::content_types_xml() const
    {
        std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<Types xmlns=\"";
        out += content_types_namespace;
        out += "\">";
        // Holds views into the order list, which stays unchanged during this call.
        std::set<std::string_view> written;
        for (const std::string& extension : default_order_) {
            if (!written.insert(extension).second)
                continue;
            out += "<Default Extension=\"" + xml_escape_attribute(extension) + "\" ContentType=\"" +
                   xml_escape_attribute(defaults_.at(extension)) + "\"/>";
        }
        for (const auto& [key, type] : overrides_) {
            // Overrides without a part are left out, and the name is written in its stored
            // spelling instead of the folded key.
            const auto record = parts_.find(key.substr(1));
            if (record == parts_.end())
                continue;
            out += "<Override PartName=\"" + xml_escape_attribute("/" + record->second.name) + "\" ContentType=\"" +
                   xml_escape_attribute(type) + "\"/>";
        }
        out += "</Types>";
        return out;
    }

    std::string ooxml_package::write(int level) const
    {
        zip_archive_writer writer(level);
        // The content types go first and are generated; the loop skips the stored copy so that the
        // name does not appear twice in the archive.
        writer.add("[Content_Types].xml", content_types_xml(), true);
        for (const std::string& folded : order_) {
            if (folded == content_types_name)
                continue;
            const auto record = parts_.find(folded);
            if (record != parts_.end())
                writer.add(record->second.name, record->second.data, true);
        }
        return writer.finish();
    }

    bool is_xml_part(std::string_view name, std::string_view content_type)
    {
        if (name.ends_with(".vml") || name.ends_with(".VML"))
            return false;
        if (content_type == "application/xml" || content_type == "text/xml" || content_type.ends_with("+xml"))
            return true;
        // The name decides only when there is no content type: "a.xml" declared as
        // "application/octet-stream" is not XML.
        return content_type.empty() && ends_with_folded(name, ".xml");
    }

    bool is_relationship_part(std::string_view name)
    {
        const std::string lower = lower_ascii(name);
        // The suffix alone is not enough; the part must also lie in a "_rels" folder, at the root
        // or deeper.
        return lower.ends_with(".rels") && (lower.starts_with("_rels/") || lower.find("/_rels/") != std::string::npos);
    }

    std::string relationship_part_of(std::string_view part_name)
    {
        if (part_name.empty())
            return "_rels/.rels";
        const std::size_t slash = part_name.rfind('/');
        if (slash == std::string_view::npos)
            return "_rels/" + std::string(part_name) + ".rels";
        // "word/document.xml" becomes "word/_rels/document.xml.rels".
        return std::string(part_name.substr(0, slash)) + "/_rels/" + std::string(part_name.substr(slash + 1)) + ".rels";
    }

    std::string source_of_relationship_part(std::string_view relationship_part_name)
    {
        if (lower_ascii(relationship_part_name) == "_rels/.rels")
            return {};
        constexpr std::string_view marker = "_rels/";
        // The marker is matched in lower case, so callers pass a folded name. The last occurrence
        // is the folder that directly holds the part.
        std::size_t at = relationship_part_name.rfind(marker);
        if (at == std::string_view::npos)
            return {};
        const std::string_view before = relationship_part_name.substr(0, at);
        const std::string_view after = relationship_part_name.substr(at + marker.size());
        // The last five characters are cut as ".rels" without being compared, so the name should
        // have passed is_relationship_part.
        if (after.size() < 5)
            return {};
        return std::string(before) + std::string(after.substr(0, after.size() - 5));
    }

    std::string resolve_target_raw(std::string_view source, std::string_view target)
    {
        std::string path;
        if (!target.empty() && target.front() == '/') {
            // A leading slash makes the target absolute, and the source's folder plays no part.
            path = target.substr(1);
        } else {
            const std::size_t slash = source.rfind('/');
            if (slash != std::string_view::npos)
                path = source.substr(0, slash + 1);
            path += target;
        }
        std::vector<std::string_view> kept;
        // The kept segments are views into the path, which must not change from here on.
        const std::string_view whole(path);
        std::size_t start = 0;
        // After a trailing slash the start equals the size; that last round yields an empty
        // segment, which is dropped, and then the loop ends.
        while (start <= whole.size()) {
            std::size_t end = whole.find('/', start);
            if (end == std::string_view::npos)
                end = whole.size();
            const std::string_view segment = whole.substr(start, end - start);
            // "word/../media/a.png" keeps "word", drops it again and ends as "media/a.png". At the
            // root there is nothing to drop and the segment is ignored.
            if (segment == "..") {
                if (!kept.empty())
                    kept.pop_back();
            } else if (!segment.empty() && segment != ".") {
                kept.push_back(segment);
            }
            start = end + 1;
        }
        std::string out;
        for (std::size_t i = 0; i < kept.size(); ++i) {
            if (i != 0)
                out += '/';
            out += kept[i];
        }
        return out;
    }

    std::string resolve_target(std::string_view source, std::string_view target)
    {
        // Decoding follows the splitting, so an encoded slash or dot becomes part of the name and
        // does not act as path syntax.
        const std::string raw = resolve_target_raw(source, target);
        std::string out;
        out.reserve(raw.size());
        for (std::size_t i = 0; i < raw.size(); ++i) {
            // Both digits must lie within the text and be valid, otherwise the percent sign is
            // copied as it is. "%20" gives 2 * 16 + 0 = 32, a blank. Decoded output is not scanned
            // again, so "%2541" becomes "%41".
            if (raw[i] == '%' && i + 2 < raw.size() && hex_value(raw[i + 1]) >= 0 && hex_value(raw[i + 2]) >= 0) {
                out.push_back(static_cast<char>(hex_value(raw[i + 1]) * 16 + hex_value(raw[i + 2])));
                i += 2;
            } else {
                out.push_back(raw[i]);
            }
        }
        return out;
    }
}
