// Protecting and restoring one Word, Excel or PowerPoint package in place.
// The driver decides the order of the passes over the parts: every XML part
// is tokenized and given a family of rules by the part chooser, walked once
// to gather its paragraphs and pieces, its paragraphs are detected and
// rewritten (or restored), and each part is rebuilt from its own bytes and
// the edits the passes made. Dropped parts give back their counts, pictures
// are blanked and the markers a later restore needs are written.
#pragma once

#include "engine/formats/archive/zip_reader.h"
#include "engine/formats/office/ooxml_package.h"
#include "engine/formats/office/ooxml_part.h"
#include "engine/interface/document_job.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

struct document_report;

namespace dlib
{
    struct ooxml_walk_state;

    class ooxml_anonymizer
    {
    public:
        // The settings of the job (pictures, limits, resolvers, the
        // substitutes switch, the placeholder finder) are taken from it; the
        // job and the report are borrowed for the anonymizer's life.
        ooxml_anonymizer(document_job& job, document_report& report);

        // Protects, or restores when restoring is set, the package in place.
        // Raises dlib::error "ooxml_anonymizer: part NAME is not well-formed
        // XML (...); nothing was written" and passes through the errors of
        // the package and of detection.
        void anonymize(ooxml_package& package);

        // Sets the part's family and walks it unless it is "skip".
        void choose_part(ooxml_part& part);

        // One pass over the part's tokens gathering its pieces, paragraphs,
        // edits and removed ranges.
        void walk_part(ooxml_part& part, const std::vector<std::int64_t>& ends);

        // Detects and replaces (or restores) the paragraph's values, leaving
        // the new text on its pieces and edits for tab and break elements.
        void rewrite_paragraph(ooxml_part& part, const ooxml_paragraph& paragraph);

        // The changed pieces of the part turned into edits.
        void write_changed_pieces(ooxml_part& part);

        // The tag of the value, or its substitute recorded in the report.
        std::string replacement_of(std::int32_t kind, std::string_view value);

        // With a resolver of the call, the spans over tags and known
        // substitutes dropped; writing substitutes, the tags already present
        // added so that they give way to substitutes.
        std::vector<detected_span> filter_spans(std::string_view text, const std::vector<detected_span>& spans) const;

        // An ISO date attribute moved by the day shift, counted.
        void shift_date_attribute(ooxml_part& part, const xml_attribute& attribute);

        // Element rules and gathering of the families other than Word and
        // PowerPoint paragraphs. A rule that removes or skips the element
        // closes its namespace frame (remove_element does), sets next to the
        // index of the token to go on with and returns true.
        bool apply_element_rules(ooxml_part& part, ooxml_walk_state& state, std::size_t index,
                                 const std::vector<std::int64_t>& ends, const std::string& ns,
                                 std::string_view local, std::size_t& next);
        void gather_attribute_values(ooxml_part& part, std::size_t index, const std::string& ns,
                                     std::string_view local);
        bool gather_family_values(ooxml_part& part, ooxml_walk_state& state, std::size_t index,
                                  const std::vector<std::int64_t>& ends, const std::string& ns,
                                  std::string_view local, std::size_t& next);
        void close_family_element(ooxml_part& part, ooxml_walk_state& state, const std::string& ns,
                                  std::string_view local);
        void gather_family_text(ooxml_part& part, ooxml_walk_state& state, std::size_t index,
                                const std::vector<std::int64_t>& ends);

        // A date value moved by day_shift, the serial or the ISO form; when
        // restoring, a value that protection would have refused to move is
        // refused too, so that a restore never moves a date that protection
        // left. A date refused is kept, with a note in the report.
        bool shift_date_value(std::string& text, bool iso);

        // Workbook strings, styles, column and table kinds and cells.
        void read_workbook_parts();
        void read_shared_strings(std::string_view text);
        void read_styles(std::string_view text);
        // Shared-string items and cell records of the parts of the families
        // "sst", "sheet" and "chartsheet", at start and end tags.
        void gather_workbook_values(ooxml_part& part, ooxml_walk_state& state, std::size_t index,
                                    const std::vector<std::int64_t>& ends, const std::string& ns,
                                    std::string_view local);
        void close_workbook_element(ooxml_part& part, ooxml_walk_state& state, std::string_view local);
        void collect_cell(ooxml_part& part, std::size_t index, std::int64_t end);
        void find_column_kinds(std::vector<ooxml_part>& parts);
        void find_table_labels(std::vector<ooxml_part>& parts);
        void rewrite_sheet_cells(ooxml_part& part);

        // Sheet names: the renames of a protection (former name -> new
        // name) or of a restore (new name -> former name), and the
        // references to sheets and string literals of formulas rewritten.
        void read_sheet_name_markers();
        void rename_sheets(std::vector<ooxml_part>& parts);
        std::string new_sheet_name(std::string_view name) const;
        std::string sheet_reference(std::string_view name) const;
        std::string rewrite_formula(std::string_view text);
        void rewrite_sheet_pieces(ooxml_part& part);
        std::string replace_formula_spans(std::string_view text, const std::vector<detected_span>& spans);
        std::string restore_substitutes(std::string_view text);

        // Relationships to parts that must not survive cut, external
        // targets protected or restored.
        void anonymize_relationships();

        // Pictures: the image part the element from first to last shows,
        // its description (asked once per package), and when restoring
        // whether a slide shape is the grey box that stood for a picture.
        std::string picture_part_of(const ooxml_part& part, std::size_t first, std::size_t last);
        std::string describe_picture_element(const ooxml_part& part, std::size_t first, std::size_t last);
        bool is_picture_text_box(const ooxml_part& part, std::size_t first, std::size_t last);

        // The privacy marker properties written into the package's custom
        // properties part, or into a new one with its override and package
        // relationship (then noted by "dlib.privacy.created"). A part that
        // is not well-formed XML gets nothing.
        void write_privacy_properties(ooxml_package& pkg, const std::map<std::string, std::string>& properties);
        // The marker properties read back taken out again: the created part
        // and its relationship removed, or else every marker element cut
        // from the part.
        void remove_privacy_properties(ooxml_package& pkg);

        document_job& job;
        document_report& report;
        bool restoring = false;
        bool shift_dates = false;
        document_job::picture_callable picture_function;
        zip_limits limits;
        bool property_substitutes = false;
        morvantel::resolver_function document_resolver;
        bool write_substitutes = false;
        morvantel::resolver_function call_resolver;
        document_job::removal_finder_function placeholder_finder;
        ooxml_package* package = nullptr;
        std::map<std::string, std::string> described_pictures;
        bool marked = false;
        bool marker_writable = true;  // the privacy marker can be written into this package
        std::int32_t day_shift = 0;
        std::map<std::string, std::string> privacy_properties;
        std::map<std::string, std::string> sheet_renames;
        std::map<std::string, std::string> sheet_name_tags;
        std::uint32_t cache_field_kind = 0;
        std::vector<std::string> shared_strings;
        std::vector<std::int32_t> shared_string_kinds;
        std::set<std::uint32_t> date_styles;
    };

    // The document driver of Office packages: the package read from the
    // bytes under the job's limits, protected or restored, and written back
    // with deflate level 6.
    std::string anonymize_office_package(document_job& job, std::string_view data, document_report& report,
                                         bool restore);

    // The target of the first internal package relationship of the custom
    // properties type; "" when there is none.
    std::string custom_properties_part(const ooxml_package& package);

    // Whether write_privacy_properties would write the marker where
    // read_privacy_properties finds it: a well-formed custom properties part
    // with a root element, or else a package relationship part whose
    // "</Relationships>" end takes the new part's relationship.
    bool privacy_marker_writable(const ooxml_package& package);

    // The custom properties of the package whose names begin "dlib.privacy",
    // their values decoded; empty without a well-formed custom properties
    // part.
    std::map<std::string, std::string> read_privacy_properties(const ooxml_package& package);

    // One property element holding a string value, declaring its own "vt"
    // prefix.
    std::string privacy_property_xml(std::int32_t pid, std::string_view name, std::string_view value);

    // The decimal number of the digits from start (at most 9 read); -1 when
    // the text there does not begin with a digit.
    std::int32_t leading_number(std::string_view text, std::size_t start) noexcept;

    // Whether a start or empty tag from token first to token last holds a
    // picture, an object or media.
    bool holds_embedded_content(const ooxml_part& part, std::size_t first, std::size_t last);

    // Whether the element is taken out of a part of the family.
    bool is_removed_element(const std::string& family, const std::string& ns, std::string_view local);

    // The text that takes a Word picture's place inside its run ("" when
    // the picture stands in no run).
    std::string word_picture_text(const ooxml_part& part, std::size_t index, std::string_view description);

    // The grey text box of a slide picture's size and place holding the
    // description; "" without a transform or a shape id.
    std::string slide_picture_text_box(const ooxml_part& part, std::size_t first, std::size_t last,
                                       const std::vector<std::int64_t>& ends, std::string_view description);

    // The raw value of the first attribute of that exact name, or "".
    std::string attribute_raw_value(std::string_view content, const xml_token& token, std::string_view name);

    // The part of a qualified name before its first colon.
    std::string_view xml_prefix(std::string_view name) noexcept;

    // A sheet name as a formula writes it before "!": bare or quoted.
    std::string sheet_name_in_formula(std::string_view name);

    // The picture parts, by their extension.
    bool is_picture_part(std::string_view name);

    // Each true for the transitional and the Strict name of one namespace.
    bool is_wordprocessingml_namespace(std::string_view name) noexcept;
    bool is_presentationml_namespace(std::string_view name) noexcept;
    bool is_spreadsheetml_namespace(std::string_view name) noexcept;
    bool is_drawingml_namespace(std::string_view name) noexcept;
    bool is_extended_properties_namespace(std::string_view name) noexcept;
    bool is_custom_properties_namespace(std::string_view name) noexcept;
    bool is_docprops_vtypes_namespace(std::string_view name) noexcept;
}
