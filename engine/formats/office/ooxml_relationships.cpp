// The relationship pass of the Office driver. Protecting, it cuts the
// relationships to parts that must not survive (thumbnails, printer
// settings, macro projects, imported chunks, ink, extended charts) and those
// to content parts that their source no longer references once pictures and
// objects were taken out, so that the package drops those parts; and it
// protects the personal values of external targets (links, linked files).
// Restoring, it gives the external targets their values back.
#include "engine/formats/office/ooxml_anonymizer.h"

#include "engine/detect/frame/pii_detector.h"
#include "engine/formats/markup/percent_encoding.h"
#include "engine/formats/markup/xml_escapes.h"
#include "engine/formats/text/document_spans.h"
#include "engine/interface/document_report.h"
#include "engine/interface/text_runs.h"
#include "engine/pseudonymize/pseudonymizer.h"
#include "engine/pseudonymize/tag_builder.h"
#include "engine/pseudonymize/tag_finder.h"

#include <algorithm>
#include <array>
#include <unordered_set>

namespace dlib
{
    namespace
    {
        // Limits what referenced_values collects. An id longer than this is never counted as
        // referenced, so a content relationship bearing it is cut.
        constexpr std::size_t max_referenced_value_bytes = 64;

        // Compared with the end of the type, whatever namespace precedes it. The leading slash
        // makes the last path segment match as a whole. These are cut only when their source no
        // longer uses the id.
        constexpr std::array<std::string_view, 32> content_relationship_types = {
            "/image",           "/chart",          "/diagramData",          "/diagramLayout",
            "/diagramQuickStyle", "/diagramColors", "/diagramDrawing",       "/oleObject",
            "/package",         "/video",          "/audio",                "/media",
            "/hdphoto",         "/drawing",        "/chartUserShapes",      "/control",
            "/activeXControlBinary", "/vbaProject", "/printerSettings",     "/thumbnail",
            "/model3d",         "/slideUpdateInfo", "/ctrlProp",            "/attachedToolbars",
            "/legacyDocTextInfo", "/oleObjectStorage", "/vbaProjectSignature", "/digital-signature/origin",
            "/digital-signature/signature", "/aFChunk", "/subDocument",     "/chartEx"};
        // These go even when the source still refers to them. They also appear in the list above,
        // but there a reference would keep them.
        constexpr std::array<std::string_view, 4> always_removed_relationship_types = {
            "/thumbnail", "/printerSettings", "/vbaProject", "/aFChunk"};
        // Compared in full with the content type of the target part, not by ending, and tested
        // whatever type the relationship claims.
        constexpr std::array<std::string_view, 3> removed_target_content_types = {
            "application/inkml+xml", "application/vnd.ms-office.chartex+xml", "application/vnd.ms-office.inkml+xml"};

        template <std::size_t N>
        bool ends_with_one_of(std::string_view text, const std::array<std::string_view, N>& endings) noexcept
        {
            for (const std::string_view ending : endings)
                if (text.ends_with(ending))
                    return true;
            return false;
        }

        bool is_tag(const xml_token& token) noexcept
        {
            return token.kind == xml_token_kind::start_tag || token.kind == xml_token_kind::empty_tag;
        }

        // Every attribute value of the source part short enough to be a
        // relationship id, as written; none when the part cannot be read.
        std::unordered_set<std::string> referenced_values(const ooxml_package& package, const std::string& source)
        {
            // An empty set means that nothing is referenced, so each early return below leads to
            // cutting the content relationships of that source, not to keeping them.
            std::unordered_set<std::string> out;
            if (source.empty() || !package.has_part(source) || !is_xml_part(source, package.content_type_of(source)))
                return out;
            const std::string& text = package.part(source);
            std::vector<xml_token> tokens;
            try {
                tokens = xml_tokenize(text);
            } catch (const xml_error&) {
                return out;
            }
            for (const xml_token& token : tokens) {
                if (!is_tag(token))
                    continue;
                // Takes the values of all attributes, not just those known to hold ids. A chance
                // match keeps a relationship, which is the milder mistake compared with cutting
                // one still in use.
                for (const xml_attribute& attribute : token.attributes)
                    if (attribute.value_end - attribute.value_begin <= max_referenced_value_bytes)
                        out.emplace(text.substr(attribute.value_begin, attribute.value_end - attribute.value_begin));
            }
            return out;
        }
    }

    // One pass serves both directions, chosen by restoring. Protecting must come after pictures
    // and objects were taken out of their parts, because a relationship is judged by whether its
    // source still mentions the id. Restoring only rewrites external targets and does not bring
    // back relationships that were cut.
    void ooxml_anonymizer::anonymize_relationships()
    {
        ooxml_package& pkg = *package;
        // A copy of the order, so changes to the package during the loop cannot disturb the
        // iteration. For the same reason each part is looked up again.
        const std::vector<std::string> order = pkg.order();
        for (const std::string& folded : order) {
            const auto found = pkg.parts().find(folded);
            if (found == pkg.parts().end() || !is_relationship_part(found->second.name))
                continue;
            const std::string name = found->second.name;
            // Copied because the offsets of tokens and edits refer to this text until they are
            // applied at the end of the round.
            const std::string text = found->second.data;
            const std::unordered_set<std::string> referenced =
                restoring ? std::unordered_set<std::string>() : referenced_values(pkg, source_of_relationship_part(name));
            std::vector<xml_token> tokens;
            try {
                tokens = xml_tokenize(text);
            } catch (const xml_error& e) {
                // Unlike a source part that cannot be read, a malformed relationship part ends the
                // whole run, since its targets could be neither checked nor protected.
                throw error("ooxml_anonymizer: part " + name + " is not well-formed XML (" + e.what() +
                            "); nothing was written");
            }
            const std::vector<std::int64_t> ends = element_ends(tokens);
            const std::string source = source_of_relationship_part(name);
            std::vector<text_replacement> edits;
            // Edits are gathered with offsets into the unchanged text and applied together, so an
            // earlier one does not shift a later one. The running number records their order.
            const auto add = [&](std::uint64_t begin, std::uint64_t end, std::string replacement) {
                edits.push_back({begin, end, std::move(replacement), edits.size()});
            };
            for (std::size_t i = 0; i < tokens.size(); ++i) {
                const xml_token& token = tokens[i];
                if (!is_tag(token) || xml_local_name(token.name) != "Relationship")
                    continue;
                std::string id, type, mode;
                const xml_attribute* target_attribute = nullptr;
                for (const xml_attribute& attribute : token.attributes) {
                    // Values are decoded before they are compared or searched, so "&amp;" in a
                    // target is seen as "&". What is written back is escaped again.
                    const std::string value =
                        xml_unescape(std::string_view(text).substr(attribute.value_begin,
                                                                   attribute.value_end - attribute.value_begin));
                    if (attribute.name == "Id")
                        id = value;
                    else if (attribute.name == "Type")
                        type = value;
                    else if (attribute.name == "TargetMode")
                        mode = value;
                    else if (attribute.name == "Target")
                        target_attribute = &attribute;
                }
                if (target_attribute == nullptr)
                    continue;
                // Without TargetMode, or with any other spelling, the target counts as internal.
                const bool external = mode == "External";
                const std::string target = xml_unescape(std::string_view(text).substr(
                    target_attribute->value_begin, target_attribute->value_end - target_attribute->value_begin));

                if (restoring) {
                    if (!external)
                        continue;
                    restore_counts counts;
                    std::string restored = restore_tags_in_text(job.pseudonymizer, target, &counts);
                    report.tags_restored += counts.restored;
                    report.tags_rejected += counts.rejected;
                    if (call_resolver)
                        restored = restore_substitutes(restored);
                    // Writing only changed targets avoids altering how an untouched one was
                    // escaped.
                    if (restored != target)
                        add(target_attribute->value_begin, target_attribute->value_end, xml_escape_attribute(restored));
                    continue;
                }

                // An internal target is resolved against the source part to learn its content
                // type. An external one has no part, and its empty type matches none of the listed
                // ones.
                const std::string content_type =
                    external ? std::string() : pkg.content_type_of(pkg.target_part(source, target));
                const bool removed =
                    (ends_with_one_of(type, content_relationship_types) && referenced.count(id) == 0) ||
                    ends_with_one_of(type, always_removed_relationship_types) ||
                    std::find(removed_target_content_types.begin(), removed_target_content_types.end(), content_type) !=
                        removed_target_content_types.end();
                if (removed) {
                    const std::int64_t e = ends[i];
                    // Removes the element up to its closing tag, or just its own tag when no end
                    // is known.
                    add(token.begin, e >= 0 ? tokens[static_cast<std::size_t>(e)].end : token.end, std::string());
                    continue;
                }
                // From here on only external targets remain. Without a detector they are left as
                // they are.
                if (!external || job.detector == nullptr)
                    continue;
                std::vector<detected_span> spans;
                // Keeps spans that are not empty, lie inside the target and are of a kind this job
                // replaces. The bounds matter because substr and append below use them unchecked.
                for (const detected_span& span : job.detector->find_spans(target, detect_context{}))
                    if (span.begin < span.end && span.end <= target.size() && is_replaced_kind(job, static_cast<entity_kind>(span.kind)))
                        spans.push_back(span);
                // A target with no finding that is neither a mail address nor contains "://" is
                // treated as a file path and replaced whole: "../reports/a.xlsx" becomes one
                // KIND_ID span from 0 to its full length.
                if (spans.empty() && !target.starts_with("mailto:") && target.find("://") == std::string::npos)
                    spans.push_back({0, target.size(), KIND_ID, 0.5});
                if (spans.empty())
                    continue;
                std::string out;
                std::uint64_t at = 0;
                for (const detected_span& span : spans) {
                    // A span that starts before the end of the last one handled is skipped: after
                    // 0 to 5, a span of 3 to 8 is dropped, and copying resumes at 5.
                    if (span.begin < at)
                        continue;
                    out.append(target, at, span.begin - at);
                    const std::string_view value = std::string_view(target).substr(span.begin, span.end - span.begin);
                    // The replacement is computed in full before out grows, so an exception leaves
                    // no partial tag behind. The handler then keeps the original value, adds a
                    // note and skips the count.
                    try {
                        if (write_substitutes) {
                            std::string tag;
                            std::string substitute = substitute_of(job.pseudonymizer, static_cast<entity_kind>(span.kind), value, &tag);
                            out += percent_encode_url(substitute);
                            // Must follow the encoding above, because the substitute is moved away
                            // here.
                            report.substitutions.push_back({std::move(substitute), std::move(tag), true});
                        } else {
                            out += percent_encode_component(job.pseudonymizer.tag(span.kind, value));
                        }
                        report.count(static_cast<entity_kind>(span.kind));
                    } catch (const unencodable_value_error&) {
                        out.append(value);
                        report.add_note(unencodable_value_note);
                    }
                    // Advances after a failure too, as the value was already copied by then and
                    // would otherwise appear twice.
                    at = span.end;
                }
                out.append(target, at);
                if (out != target)
                    add(target_attribute->value_begin, target_attribute->value_end, xml_escape_attribute(out));
            }
            // A part without edits is not set again, so its bytes stay as they were.
            if (!edits.empty())
                pkg.set_part(name, apply_span_replacements(edits, text));
        }
    }
}
