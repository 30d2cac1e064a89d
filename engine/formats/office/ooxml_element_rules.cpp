// The element rules of the Office part walk and the gathering of the part
// families other than Word and PowerPoint paragraphs. The rules take out
// what a protected document must not carry (pictures, embedded objects,
// animations of removed shapes, the saved path of a workbook, picture fills,
// the link to printer settings) and grey picture boxes when restoring; the
// gathering rules read the values of comments, document properties,
// spreadsheet headers and formulas, pivot caches and generic parts.
#include "engine/formats/office/ooxml_anonymizer.h"

#include "engine/formats/markup/xml_escapes.h"
#include "engine/formats/office/ooxml_part_walk.h"
#include "engine/interface/document_report.h"
#include "engine/interface/entity_kind.h"

#include <algorithm>
#include <array>

namespace dlib
{
    namespace
    {
        template <std::size_t N>
        bool is_one_of(std::string_view name, const std::array<std::string_view, N>& names) noexcept
        {
            return std::find(names.begin(), names.end(), name) != names.end();
        }

        constexpr std::string_view markup_compatibility_namespace =
            "http://schemas.openxmlformats.org/markup-compatibility/2006";
        constexpr std::string_view core_properties_namespace =
            "http://schemas.openxmlformats.org/package/2006/metadata/core-properties";
        constexpr std::string_view dublin_core_elements_namespace = "http://purl.org/dc/elements/1.1/";
        constexpr std::string_view dublin_core_terms_namespace = "http://purl.org/dc/terms/";
        constexpr std::string_view marker_prefix = "dlib.privacy";

        bool is_start(const xml_token& token) noexcept { return token.kind == xml_token_kind::start_tag; }

        bool is_tag(const xml_token& token) noexcept
        {
            return token.kind == xml_token_kind::start_tag || token.kind == xml_token_kind::empty_tag;
        }

        std::string_view raw_value(std::string_view content, const xml_attribute& attribute) noexcept
        {
            return content.substr(attribute.value_begin, attribute.value_end - attribute.value_begin);
        }

        bool is_blank(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

        void add_removed_entry(document_report& report, const ooxml_part& part, std::string_view ending)
        {
            report.removed.push_back(part.name + ": " + std::string(ending));
        }

        // The raw "id" values of the "cNvPr" elements from token first to
        // last, kept so that the animations naming those shapes go too.
        void remember_shape_ids(ooxml_part& part, std::size_t first, std::size_t last)
        {
            for (std::size_t k = first; k <= last && k < part.tokens.size(); ++k) {
                const xml_token& token = part.tokens[k];
                if (!is_tag(token) || xml_local_name(token.name) != "cNvPr")
                    continue;
                for (const xml_attribute& attribute : token.attributes)
                    if (attribute.name == "id")
                        part.removed_shape_ids.insert(std::string(raw_value(part.content, attribute)));
            }
        }

        bool names_removed_shape(const ooxml_part& part, std::size_t first, std::size_t last)
        {
            for (std::size_t k = first; k <= last && k < part.tokens.size(); ++k) {
                const xml_token& token = part.tokens[k];
                if (!is_tag(token))
                    continue;
                for (const xml_attribute& attribute : token.attributes)
                    if (xml_local_name(attribute.name) == "spid" &&
                        part.removed_shape_ids.count(std::string(raw_value(part.content, attribute))) != 0)
                        return true;
            }
            return false;
        }

        bool is_relationships_namespace(std::string_view name) noexcept
        {
            return name == "http://schemas.openxmlformats.org/officeDocument/2006/relationships" ||
                   name == "http://purl.oclc.org/ooxml/officeDocument/relationships";
        }

        // Drawing containers that go only when they hold a picture, an
        // object or media.
        bool is_container(std::string_view local) noexcept
        {
            return local == "AlternateContent" || local == "graphicFrame" || local == "pict" || local == "drawing";
        }
    }

    bool is_docprops_vtypes_namespace(std::string_view name) noexcept
    {
        return name == "http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes" ||
               name == "http://purl.oclc.org/ooxml/officeDocument/docPropsVTypes";
    }

    bool is_removed_element(const std::string& family, const std::string& ns, std::string_view local)
    {
        const bool compatibility = ns == markup_compatibility_namespace;
        if (family == "wml") {
            static constexpr std::array<std::string_view, 7> names = {
                "drawing", "pict", "object", "binData", "numPicBullet", "lvlPicBulletId", "altChunk"};
            return (is_wordprocessingml_namespace(ns) && is_one_of(local, names)) ||
                   (compatibility && local == "AlternateContent");
        }
        if (family == "pml") {
            static constexpr std::array<std::string_view, 3> names = {"pic", "graphicFrame", "contentPart"};
            return (is_presentationml_namespace(ns) && is_one_of(local, names)) ||
                   (compatibility && local == "AlternateContent");
        }
        if (family == "sheet") {
            static constexpr std::array<std::string_view, 6> names = {"drawing",  "picture",  "legacyDrawingHF",
                                                                      "oleObjects", "controls", "drawingHF"};
            return is_spreadsheetml_namespace(ns) && is_one_of(local, names);
        }
        if (family == "chartsheet") {
            static constexpr std::array<std::string_view, 3> names = {"picture", "legacyDrawingHF", "drawingHF"};
            return is_spreadsheetml_namespace(ns) && is_one_of(local, names);
        }
        if (family == "app")
            return is_extended_properties_namespace(ns) && (local == "TitlesOfParts" || local == "HeadingPairs");
        return false;
    }

    bool ooxml_anonymizer::apply_element_rules(ooxml_part& part, ooxml_walk_state& state, std::size_t index,
                                               const std::vector<std::int64_t>& ends, const std::string& ns,
                                               std::string_view local, std::size_t& next)
    {
        const xml_token& token = part.tokens[index];
        const std::int64_t e = ends[index];
        const std::size_t last = e >= 0 ? static_cast<std::size_t>(e) : index;

        if (restoring) {
            if (placeholder_finder && part.family == "pml" && local == "sp" && is_start(token) && e >= 0 &&
                is_picture_text_box(part, index, last)) {
                next = remove_element(part, state, index, e, std::string());
                ++report.pictures_removed;
                return true;
            }
            return false;
        }

        if (is_removed_element(part.family, ns, local) && e >= 0 &&
            (!is_container(local) || part.family == "sheet" || holds_embedded_content(part, index, last))) {
            std::string replacement;
            if (picture_function && (local == "drawing" || local == "pict" || local == "pic" ||
                                     local == "AlternateContent")) {
                const std::string description = describe_picture_element(part, index, last);
                if (!description.empty()) {
                    if (part.family == "wml")
                        replacement = word_picture_text(part, index, description);
                    else if (part.family == "pml")
                        replacement = slide_picture_text_box(part, index, last, ends, description);
                }
            }
            if (!replacement.empty()) {
                add_removed_entry(report, part, std::string(local) + " (replaced by the text of the image describer)");
            } else {
                if (part.family == "pml")
                    remember_shape_ids(part, index, last);
                add_removed_entry(report, part, local);
            }
            next = remove_element(part, state, index, e, std::move(replacement));
            return true;
        }

        if (part.family == "pml" && local == "timing" && is_presentationml_namespace(ns) && e >= 0 &&
            !part.removed_shape_ids.empty() && names_removed_shape(part, index, last)) {
            add_removed_entry(report, part, "animations of removed elements");
            next = remove_element(part, state, index, e, std::string());
            return true;
        }

        if (part.family == "workbook" && local == "absPath") {
            add_removed_entry(report, part, "absPath");
            next = remove_element(part, state, index, e, std::string());
            return true;
        }

        if (part.family == "pml" && (local == "blipFill" || local == "buBlip") && is_drawingml_namespace(ns) &&
            e >= 0) {
            add_removed_entry(report, part, local);
            next = remove_element(part, state, index, e, local == "blipFill" ? "<a:noFill/>" : "<a:buNone/>");
            return true;
        }

        if ((part.family == "sheet" || part.family == "chartsheet") && local == "pageSetup" &&
            is_spreadsheetml_namespace(ns)) {
            for (const xml_attribute& attribute : token.attributes) {
                if (xml_local_name(attribute.name) != "id" ||
                    !is_relationships_namespace(state.scope.namespace_of(attribute.name, true)))
                    continue;
                std::uint64_t p = attribute.value_begin;
                while (p > token.begin && !is_blank(part.content[p - 1]))
                    --p;
                if (p > token.begin)
                    add_edit(part, p - 1, attribute.value_end + 1, std::string());
            }
        }
        return false;
    }

    bool ooxml_anonymizer::gather_family_values(ooxml_part& part, ooxml_walk_state& state, std::size_t index,
                                                const std::vector<std::int64_t>& ends, const std::string& ns,
                                                std::string_view local, std::size_t& next)
    {
        const xml_token& token = part.tokens[index];
        const std::int64_t e = ends[index];
        const bool start = is_start(token);
        const std::string& family = part.family;

        if (family == "pml_comments") {
            if (start && local == "text" && is_presentationml_namespace(ns))
                add_value_paragraph(part, index, e, 0);
        } else if (family == "sheet" || family == "chartsheet") {
            static constexpr std::array<std::string_view, 6> headers = {"oddHeader",   "oddFooter",   "evenHeader",
                                                                        "evenFooter", "firstHeader", "firstFooter"};
            if (start && is_spreadsheetml_namespace(ns) && is_one_of(local, headers))
                add_value_paragraph(part, index, e, 0);
            else if (start && (local == "f" || local == "formula" || local == "formula1" || local == "formula2"))
                add_formula_piece(part, index, e);
        } else if (family == "workbook") {
            if (start && local == "definedName" && is_spreadsheetml_namespace(ns))
                add_formula_piece(part, index, e);
        } else if (family == "xlsx_comments") {
            if (!start || !is_spreadsheetml_namespace(ns))
                return false;
            if (local == "author") {
                add_value_paragraph(part, index, e, KIND_PERSON);
            } else if (local == "comment") {
                part.paragraphs.emplace_back();
                state.comment_paragraph = static_cast<std::int32_t>(part.paragraphs.size() - 1);
            } else if (local == "rPh") {
                state.in_phonetic_run = true;
            } else if (local == "t" && state.comment_paragraph >= 0 && !state.in_phonetic_run) {
                const std::int32_t piece = add_element_text_piece(part, index, e, false);
                const std::string text = part.pieces[static_cast<std::size_t>(piece)].text;
                part.paragraphs[static_cast<std::size_t>(state.comment_paragraph)].add_run(piece, text, ooxml_no_offset,
                                                                                          ooxml_no_offset);
            }
        } else if (family == "threaded") {
            if (start && local == "text")
                add_value_paragraph(part, index, e, 0);
        } else if (family == "core") {
            if (!start)
                return false;
            const bool elements = ns == dublin_core_elements_namespace;
            const bool core = ns == core_properties_namespace;
            if ((elements && local == "creator") || (core && local == "lastModifiedBy")) {
                add_value_paragraph(part, index, e, KIND_PERSON);
            } else if ((elements && (local == "title" || local == "subject" || local == "description")) ||
                       (core && (local == "keywords" || local == "category" || local == "contentStatus"))) {
                add_value_paragraph(part, index, e, 0);
            } else if (shift_dates && ((ns == dublin_core_terms_namespace && (local == "created" || local == "modified")) ||
                                       (core && local == "lastPrinted"))) {
                // Only a date written as the element's one text is moved.
                if (e == static_cast<std::int64_t>(index) + 2 && part.tokens[index + 1].kind == xml_token_kind::text) {
                    const xml_token& text = part.tokens[index + 1];
                    std::string value = part.content.substr(text.begin, text.end - text.begin);
                    if (shift_date_value(value, true)) {
                        add_edit(part, text.begin, text.end, std::move(value));
                        ++report.dates_shifted;
                    }
                }
            }
        } else if (family == "app") {
            if (!start)
                return false;
            if (local == "Company")
                add_value_paragraph(part, index, e, KIND_ORG);
            else if (local == "Manager")
                add_value_paragraph(part, index, e, KIND_PERSON);
            else if (local == "Template" || local == "HyperlinkBase")
                add_value_paragraph(part, index, e, 0);
            else if ((local == "lpstr" || local == "lpwstr" || local == "bstr") && is_docprops_vtypes_namespace(ns))
                add_value_paragraph(part, index, e, 0);
        } else if (family == "custom") {
            if (!start)
                return false;
            if (local == "property" && e >= 0) {
                for (const xml_attribute& attribute : token.attributes) {
                    const std::string_view raw = raw_value(part.content, attribute);
                    if (attribute.name == "name" && raw.starts_with(marker_prefix)) {
                        state.scope.pop();
                        next = static_cast<std::size_t>(e) + 1;
                        return true;
                    }
                }
            } else if ((local == "lpwstr" || local == "lpstr" || local == "bstr") && is_docprops_vtypes_namespace(ns)) {
                add_value_paragraph(part, index, e, 0);
            }
        } else if (family == "attributes") {
            if (local == "cacheField") {
                cache_field_kind = 0;
                for (const xml_attribute& attribute : token.attributes)
                    if (attribute.name == "name" && job.detector != nullptr)
                        cache_field_kind = static_cast<std::uint32_t>(
                            label_kind_of(xml_unescape(raw_value(part.content, attribute))));
            }
        } else if (family == "generic") {
            state.element_seen = true;
        }
        return false;
    }

    void ooxml_anonymizer::close_family_element(ooxml_part& part, ooxml_walk_state& state, const std::string&,
                                                std::string_view local)
    {
        if (part.family == "xlsx_comments") {
            if (local == "rPh")
                state.in_phonetic_run = false;
            else if (local == "comment")
                state.comment_paragraph = -1;
        } else if (part.family == "attributes" && local == "cacheField") {
            cache_field_kind = 0;
        }
    }

    void ooxml_anonymizer::gather_family_text(ooxml_part& part, ooxml_walk_state& state, std::size_t index,
                                              const std::vector<std::int64_t>&)
    {
        if (part.family != "generic" || !state.element_seen || index == 0 || index + 1 >= part.tokens.size())
            return;
        const xml_token& text = part.tokens[index];
        const std::string_view raw = std::string_view(part.content).substr(text.begin, text.end - text.begin);
        if (std::all_of(raw.begin(), raw.end(), is_blank))
            return;
        const xml_token& before = part.tokens[index - 1];
        if (before.kind != xml_token_kind::start_tag || part.tokens[index + 1].kind != xml_token_kind::end_tag)
            return;
        const std::string_view local = xml_local_name(before.name);
        if (local == "f" || local == "definedName")
            add_formula_piece(part, index - 1, static_cast<std::int64_t>(index + 1));
        else
            add_value_paragraph(part, index - 1, static_cast<std::int64_t>(index + 1), 0);
    }
}
