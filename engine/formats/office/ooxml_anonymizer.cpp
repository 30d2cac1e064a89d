/*
 * Runs the protection or the restore of an Office package as a fixed sequence over one list of
 * parts. The markers of an earlier protection are read first and decide how dates move; then the
 * XML parts are tokenized, given a family and walked, all before the first of them is changed.
 * When protecting, the detector learns from all paragraphs before any is rewritten. The parts are
 * then rewritten one by one, relationships follow, and unreachable parts, pictures and markers
 * come last. The passes share the member state that anonymize sets, above all package, shift_dates
 * and day_shift.
 */
#include "engine/formats/office/ooxml_anonymizer.h"

#include "engine/detect/frame/pii_detector.h"
#include "engine/formats/markup/html_tokenizer.h"
#include "engine/formats/markup/xml_escapes.h"
#include "engine/formats/markup/xml_namespace_scope.h"
#include "engine/formats/text/document_spans.h"
#include "engine/interface/document_report.h"
#include "engine/interface/pictures.h"
#include "engine/pseudonymize/pseudonymizer.h"

#include <algorithm>
#include <array>
#include <unordered_set>

namespace dlib
{
    namespace
    {
        template <std::size_t N>
        bool is_one_of(std::string_view name, const std::array<std::string_view, N>& names) noexcept
        {
            return std::find(names.begin(), names.end(), name) != names.end();
        }

        bool either(std::string_view name, std::string_view transitional, std::string_view strict) noexcept
        {
            // The comparison is exact: a name that differs in letter case or by a trailing slash
            // belongs to neither form.
            return name == transitional || name == strict;
        }

        constexpr std::string_view unmarked_dates_note =
            "the dates were left as they stand: the package has no place for the mark a restore needs to move them back";
        constexpr std::string_view unmarked_sheets_note =
            "the sheet names were left as they stand: the package has no place for the mark a restore needs to give them back";

        constexpr std::string_view core_properties_namespace =
            "http://schemas.openxmlformats.org/package/2006/metadata/core-properties";
        constexpr std::string_view modern_comments_namespace = "http://schemas.microsoft.com/office/powerpoint/2018/8/main";
        constexpr std::string_view threaded_comments_namespace =
            "http://schemas.microsoft.com/office/spreadsheetml/2018/threadedcomments";

        // The family of rules that a part's root element calls for.
        std::string family_of(const std::string& ns, std::string_view local)
        {
            // The namespace alone decides here, whatever the root element is called.
            if (is_wordprocessingml_namespace(ns))
                return "wml";
            // Kept for the end of the function, where the presentation roots not named in between
            // get their fallback.
            const bool presentation = is_presentationml_namespace(ns);
            if (presentation) {
                static constexpr std::array<std::string_view, 6> slides = {"sld",   "sldLayout",   "sldMaster",
                                                                           "notes", "notesMaster", "handoutMaster"};
                if (is_one_of(local, slides))
                    return "pml";
                if (local == "cmLst")
                    return "pml_comments";
                if (local == "cmAuthorLst" || local == "tagLst")
                    return "attributes";
            }
            if (ns == modern_comments_namespace)
                return "pml";
            if (is_spreadsheetml_namespace(ns)) {
                static constexpr std::array<std::string_view, 4> attributes = {
                    "pivotCacheDefinition", "pivotCacheRecords", "pivotTableDefinition", "connections"};
                if (local == "sst")
                    return "sst";
                if (local == "worksheet" || local == "dialogsheet")
                    return "sheet";
                if (local == "comments")
                    return "xlsx_comments";
                if (is_one_of(local, attributes))
                    return "attributes";
                if (local == "workbook")
                    return "workbook";
                if (local == "chartsheet")
                    return "chartsheet";
                if (local == "styleSheet" || local == "calcChain")
                    return "skip";
                // Any other spreadsheet root stops here, so the tests by local name alone further
                // down never see one.
                return "generic";
            }
            if (ns == threaded_comments_namespace)
                return "threaded";
            if (local == "personList")
                return "attributes";
            if (ns == core_properties_namespace)
                return "core";
            if (is_extended_properties_namespace(ns))
                return "app";
            if (is_custom_properties_namespace(ns))
                return "custom";
            if (is_drawingml_namespace(ns) && local == "theme")
                return "skip";
            // Matched by local name in whatever namespace, unlike the theme above, which must be a
            // DrawingML one.
            if (local == "layoutDef" || local == "styleDef" || local == "colorsDef")
                return "skip";
            // Must stay behind the specific tests. A root "presentation", for example, matches
            // none of them and gets "attributes" here instead of "generic".
            if (presentation)
                return "attributes";
            return "generic";
        }

        const char* format_of(ooxml_kind kind) noexcept
        {
            switch (kind) {
            case ooxml_kind::word_processing:
                return "docx";
            case ooxml_kind::spreadsheet:
                return "xlsx";
            case ooxml_kind::presentation:
                return "pptx";
            default:
                // An unlisted kind only changes the name in the report; the package is still
                // processed.
                return "ooxml";
            }
        }
    }

    bool is_wordprocessingml_namespace(std::string_view name) noexcept
    {
        return either(name, "http://schemas.openxmlformats.org/wordprocessingml/2006/main",
                      "http://purl.oclc.org/ooxml/wordprocessingml/main");
    }

    bool is_presentationml_namespace(std::string_view name) noexcept
    {
        return either(name, "http://schemas.openxmlformats.org/presentationml/2006/main",
                      "http://purl.oclc.org/ooxml/presentationml/main");
    }

    bool is_spreadsheetml_namespace(std::string_view name) noexcept
    {
        return either(name, "http://schemas.openxmlformats.org/spreadsheetml/2006/main",
                      "http://purl.oclc.org/ooxml/spreadsheetml/main");
    }

    bool is_drawingml_namespace(std::string_view name) noexcept
    {
        return either(name, "http://schemas.openxmlformats.org/drawingml/2006/main",
                      "http://purl.oclc.org/ooxml/drawingml/main");
    }

    bool is_extended_properties_namespace(std::string_view name) noexcept
    {
        return either(name, "http://schemas.openxmlformats.org/officeDocument/2006/extended-properties",
                      "http://purl.oclc.org/ooxml/officeDocument/extendedProperties");
    }

    bool is_custom_properties_namespace(std::string_view name) noexcept
    {
        return either(name, "http://schemas.openxmlformats.org/officeDocument/2006/custom-properties",
                      "http://purl.oclc.org/ooxml/officeDocument/customProperties");
    }

    bool is_picture_part(std::string_view name)
    {
        static const std::unordered_set<std::string> extensions = {
            "png", "jpg", "jpeg", "jpe", "gif", "bmp", "dib", "tif", "tiff", "emf", "wmf", "emz",
            "wmz", "svg", "wdp", "jxr", "hdp", "ico", "pict", "pct", "webp", "heic", "avif"};
        const std::size_t dot = name.rfind('.');
        // A name without a dot, or with nothing after its last dot, has no extension and is no
        // picture.
        if (dot == std::string_view::npos || dot + 1 == name.size())
            return false;
        // The table holds lower-case spellings only, hence the folding before the lookup.
        return extensions.count(lower_ascii(name.substr(dot + 1))) != 0;
    }

    ooxml_anonymizer::ooxml_anonymizer(document_job& job, document_report& report)
        : job(job),
          report(report),
          picture_function(job.picture),
          limits(job.zip_limits),
          property_substitutes(job.filter_removed_parts),
          document_resolver(job.resolver),
          write_substitutes(job.write_substitutes),
          call_resolver(job.substitution_resolver),
          placeholder_finder(job.removal_finder)
    {
    }

    void ooxml_anonymizer::choose_part(ooxml_part& part)
    {
        const std::vector<std::int64_t> ends = element_ends(part.tokens);
        std::string ns;
        std::string_view local;
        for (const xml_token& token : part.tokens) {
            // The first start or empty tag is the root element; the declaration, comments and
            // white space before it are passed over. A part without a tag leaves ns and local
            // empty, which makes its family "generic".
            if (token.kind != xml_token_kind::start_tag && token.kind != xml_token_kind::empty_tag)
                continue;
            // A fresh scope is enough, as the root has no ancestors: a prefix it uses can only be
            // declared on the root itself.
            xml_namespace_scope scope;
            scope.push(part.content, token);
            ns = scope.namespace_of(token.name, false);
            local = xml_local_name(token.name);
            break;
        }
        part.family = family_of(ns, local);
        // A skipped part keeps its tokens and still joins the list of parts, but no walk gathers
        // anything from it.
        if (part.family != "skip")
            walk_part(part, ends);
    }

    void ooxml_anonymizer::anonymize(ooxml_package& pkg)
    {
        // Without its main part nothing of the package is reachable, and
        // dropping the parts nothing reaches would leave no document.
        const std::string main = pkg.main_part();
        // A restore goes on without a main part, because it never drops unreachable parts.
        if (!restoring && (main.empty() || !pkg.has_part(main)))
            throw error("ooxml_anonymizer: the package has no main document part" +
                        (main.empty() ? std::string() : " (" + main + " is missing)") + "; nothing was written");
        package = &pkg;
        described_pictures.clear();
        report.format = format_of(pkg.kind());

        privacy_properties = read_privacy_properties(pkg);
        // The marker shows that an earlier protection moved the dates. It allows a restore to move
        // them back and keeps a second protection from moving them again.
        marked = privacy_properties.count("dlib.privacy") != 0;
        if (restoring) {
            shift_dates = marked;
            // The opposite of the shift used for protecting: dates moved by 12 days are moved by
            // -12 here.
            day_shift = -job.pseudonymizer.shift_days();
        } else {
            // Dates of a package protected before were moved then: moving
            // them again would leave them out of a restore's reach. Without
            // a place for the marker a restore reads, nothing is moved.
            shift_dates = job.pseudonymizer.date_mode() != pseudonymizer::date_leave && !marked;
            day_shift = job.pseudonymizer.shift_days();
            marker_writable = privacy_marker_writable(pkg);
            if (!marker_writable && shift_dates) {
                shift_dates = false;
                report.add_note(unmarked_dates_note);
            }
        }

        // When restoring, the map is filled from the markers and leads from new names to former
        // ones; when protecting, it stays empty until the sheets are renamed.
        sheet_renames.clear();
        if (restoring)
            read_sheet_name_markers();
        read_workbook_parts();

        std::vector<ooxml_part> parts;
        const std::vector<std::string> order = pkg.order();
        for (const std::string& folded : order) {
            const auto found = pkg.parts().find(folded);
            if (found == pkg.parts().end())
                continue;
            const std::string& name = found->second.name;
            // These parts are not treated as content: the content types are left out of the passes
            // below, and relationships have their own step after the rewriting.
            if (folded == "[content_types].xml" || is_relationship_part(name) ||
                !is_xml_part(name, pkg.content_type_of(name)))
                continue;
            ooxml_part part;
            part.name = name;
            part.content = found->second.data;
            try {
                // All parts are tokenized before any is set back into the package, so a malformed
                // one ends the run with the package's parts unchanged. The tokens hold offsets
                // into part.content, which therefore has to stay as it is until the edits are
                // applied.
                part.tokens = xml_tokenize(part.content);
            } catch (const xml_error& e) {
                throw error("ooxml_anonymizer: part " + name + " is not well-formed XML (" + e.what() +
                            "); nothing was written");
            }
            choose_part(part);
            parts.push_back(std::move(part));
        }

        // Both calls take the whole list, so they can only follow the loop that walks the parts,
        // and they stand before the loops that work with the paragraphs.
        find_column_kinds(parts);
        find_table_labels(parts);

        if (!restoring) {
            // What the detector kept from an earlier document must not influence this one. The
            // learning then covers all parts before the first rewrite, so that a value learned in
            // the last part can count in the first.
            job.detector->reset_memory();
            for (const ooxml_part& part : parts) {
                for (const ooxml_paragraph& paragraph : part.paragraphs) {
                    if (paragraph.text.empty())
                        continue;
                    const detect_context context{paragraph.value_kind, paragraph.label_kind};
                    // A paragraph whose kind is already known is learned as one whole; other text
                    // goes through learn_text. Both get the same context of value and label kind.
                    if (paragraph.value_kind != 0)
                        job.detector->learn_document(paragraph.text, context);
                    else
                        learn_text(*job.detector, paragraph.text, context);
                }
            }
            // New sheet names can be taken back only through their markers, so without a place for
            // those the sheets keep their names. The note is of use for spreadsheets alone.
            if (marker_writable)
                rename_sheets(parts);
            else if (pkg.kind() == ooxml_kind::spreadsheet)
                report.add_note(unmarked_sheets_note);
        }

        for (ooxml_part& part : parts) {
            // The report counts over the whole package, so a copy taken before each part gives
            // that part's share: with 3 values of a kind before and 5 after, part.counts gets 2.
            // The shares are needed when a part is dropped.
            const std::map<std::string, std::uint64_t> before = report.values;
            // The order matters: rewriting leaves new text on the pieces, write_changed_pieces
            // turns changed pieces into edits, and apply_part_edits builds the part from those
            // edits. An edit made after that call would be lost.
            for (const ooxml_paragraph& paragraph : part.paragraphs)
                rewrite_paragraph(part, paragraph);
            rewrite_sheet_pieces(part);
            write_changed_pieces(part);
            if (part.family == "sheet")
                rewrite_sheet_cells(part);
            pkg.set_part(part.name, apply_part_edits(part));
            for (const auto& [kind, count] : report.values) {
                const auto old = before.find(kind);
                const std::uint64_t was = old == before.end() ? 0 : old->second;
                if (count != was)
                    part.counts[kind] = count - was;
            }
        }

        // Has to run before the unreachable parts are dropped, since a part becomes unreachable
        // only once the relationships leading to it are cut.
        anonymize_relationships();

        if (!restoring) {
            for (const std::string& removed : pkg.drop_unreachable_parts()) {
                report.removed.push_back(removed);
                for (const ooxml_part& part : parts) {
                    if (part.name != removed)
                        continue;
                    // Values found in a dropped part are no longer in the result, so its share is
                    // taken off the totals.
                    for (const auto& [kind, count] : part.counts) {
                        const auto entry = report.values.find(kind);
                        if (entry == report.values.end())
                            continue;
                        // The counts are unsigned; the minimum keeps the subtraction from wrapping
                        // below zero.
                        entry->second -= std::min(entry->second, count);
                        // A kind whose last values went with the part disappears from the report
                        // instead of standing there with zero.
                        if (entry->second == 0)
                            report.values.erase(entry);
                    }
                }
            }
            // Works on a copy of the order because set_part is called inside the loop. Dropped
            // parts are gone by now, so only pictures still in the package are blanked.
            for (const std::string& folded : std::vector<std::string>(pkg.order())) {
                const auto found = pkg.parts().find(folded);
                if (found == pkg.parts().end() || !is_picture_part(found->second.name))
                    continue;
                // Copied rather than referenced, because the entry it comes from is the one
                // set_part is about to change.
                const std::string name = found->second.name;
                pkg.set_part(name, morvantel::placeholder_picture(name));
                report.removed.push_back(name + " (content replaced by a blank image, still referenced)");
            }
            std::map<std::string, std::string> markers;
            // Written only when a date was really moved, as a restore shifts dates on the strength
            // of this marker alone. A package marked before has shift_dates off and adds no second
            // mark.
            if (shift_dates && report.dates_shifted > 0)
                markers["dlib.privacy"] = "dates-shifted";
            // Numbering goes on after the sheet markers already present, so that earlier ones are
            // not overwritten: with two in the package, the next rename is stored under number 3.
            std::size_t number = 0;
            for (const auto& [name, value] : privacy_properties)
                if (name.starts_with("dlib.privacy.sheet"))
                    ++number;
            for (const auto& [former, fresh] : sheet_renames)
                markers["dlib.privacy.sheet" + std::to_string(++number)] = fresh + "=" + sheet_name_tags[former];
            if (!markers.empty())
                write_privacy_properties(pkg, markers);
        }
        // Left until the end, when the markers have been read and the parts rewritten; a package
        // without markers is not touched here.
        if (restoring && !privacy_properties.empty())
            remove_privacy_properties(pkg);
        package = nullptr;
    }
}

namespace dlib
{
    std::string anonymize_office_package(document_job& job, std::string_view data, document_report& report,
                                         bool restore)
    {
        // The anonymizer comes first because the package is opened under the limits it took from
        // the job.
        ooxml_anonymizer anonymizer(job, report);
        ooxml_package package(data, anonymizer.limits);
        // Must be set before anonymize, which reads it from its first check onward to choose
        // between protecting and restoring.
        anonymizer.restoring = restore;
        anonymizer.anonymize(package);
        // Reached only when the whole run succeeded; an error thrown earlier leaves the caller
        // without any output bytes.
        return package.write(6);
    }
}
