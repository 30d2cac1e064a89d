// The rewriter of the layout-keeping path: a reader of the source document
// that, once built, holds what the layout reconstruction writer needs: the
// walk and the layout of the pages, the text edits cut onto the text runs
// of each page, the scanned pages, the characters of the extra-glyph
// overlay font and the counters of the report.
#pragma once

#include "engine/formats/pdf/pdf_anonymizer.h"
#include "engine/formats/pdf/pdf_document_walk.h"
#include "engine/formats/pdf/pdf_page_layout.h"
#include "engine/formats/pdf/pdf_reader.h"

#include "engine/interface/document_image.h"

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <tuple>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dlib::pdf_impl
{
    // What the rewriter and the writers did, for the report.
    struct rewrite_counters
    {
        std::uint64_t images_grayed = 0;
        std::uint64_t annotations_dropped = 0;
        std::uint64_t appearances_drawn = 0;
        std::uint64_t characters_replaced = 0;
        std::uint64_t boxes_described = 0;
        std::uint64_t scanned_pages_drawn = 0;
    };

    // The part of one text edit that falls on one text run.
    struct run_edit
    {
        std::uint64_t start = 0;
        std::uint64_t end = 0;
        std::string text;      // the replacement on the first piece of an edit, empty on the others
        double width = -1;     // on the first piece of an edit over several runs: its extent in record units
        std::uint64_t group = 0;
    };

    // Codes of one overlay font with their width in thousandths of the text size.
    struct font_piece
    {
        std::int32_t font = 0;
        std::string codes;
        double width = 0;
    };

    // The overlay font that holds the characters no standard font encodes.
    inline constexpr std::int32_t extra_glyph_font = 12;
    // Its codes run from 33 to 255.
    inline constexpr std::uint32_t extra_glyph_first_code = 33;
    inline constexpr std::size_t extra_glyph_capacity = 223;

    enum class edge
    {
        start,
        end,
    };

    class pdf_rewriter : public pdf_reader
    {
    public:
        using picture_function = std::function<std::string(const dlib::document_image&)>;

        // Opens, walks and lays out the document, then distributes the text
        // edits onto its text runs and finds its scanned pages. The bytes
        // must outlive the rewriter; failures of the reader and the walk
        // pass through.
        pdf_rewriter(const std::string& bytes, const std::vector<text_edit>& text_edits, rewrite_counters* counters,
                     const picture_function& pictures, info_edits edits);
        // Only opens, walks and lays out the document: its walk and laid-out
        // pages serve the detection, then prepare() takes the edits, so that
        // the document is walked once. The caps bound the walk's text runs
        // and the written objects.
        explicit pdf_rewriter(const std::string& bytes, const limits::document_caps& caps = {});
        // What the full constructor does after the walk and the layout.
        void prepare(const std::vector<text_edit>& text_edits, rewrite_counters* counters, const picture_function& pictures,
                     info_edits edits);

        void index_shown_strings();
        void find_scanned_pages();
        // The line of the layout run that holds the text run, or -1.
        std::int64_t line_of_run(std::uint64_t page, std::uint64_t run);

        void distribute_text_edits(const std::vector<text_edit>& edits);
        // Free room after the text run on its line, in page units.
        double room_after(std::uint64_t page, std::uint64_t run);

        // The replacement content of every recorded text-showing operator.
        void rewrite_text_operators();
        // The content that redraws one operator, or a group of operators of
        // one line of a page, with the edits applied.
        std::string rewrite_text_line(const std::vector<const text_operator_record*>& line);

        // The descriptions of the placed pictures printed over their gray boxes.
        void describe_pictures(const picture_function& pictures);
        // The content that fits the text into the box of the placement, or "".
        std::string overlay_text(std::string_view text, const matrix& placement);
        // The picture of an image XObject for the picture function.
        dlib::document_image picture_of(std::int32_t object_number, std::uint64_t page_index);

        // The codes of the overlay fonts that draw the text in a style 0 to
        // 11; each character written as '?' is counted.
        std::vector<font_piece> encode_text(std::string_view text, std::int32_t style);
        // One code point appended to pieces (its '?' counted), or only
        // measured when pieces is nullptr; its width in thousandths.
        double encode_code_point(std::uint32_t code_point, std::int32_t style, std::vector<font_piece>* pieces);
        // Registers the characters of the text that only the extra-glyph font can show.
        void register_extra_glyphs(std::string_view text);
        // The content that draws text over [start, start + width) of the
        // shown string's baseline, in text space; empty when nothing shows.
        std::string draw_text_segment(const shown_string_record& record, std::string_view text, double start, double width,
                                      std::int32_t style, bool visible);

        rewrite_counters* counters = nullptr;
        limits::document_caps caps;
        info_edits info;
        rewrite_records records;
        std::vector<page_tree_entry> page_entries;
        walk_result walk;
        std::vector<std::vector<layout_run>> layout_runs;
        std::vector<run_glyph_map> run_glyph_maps;
        std::vector<std::vector<const shown_string_record*>> shown_string_of_run;
        std::vector<std::vector<std::vector<run_edit>>> run_edits;
        std::vector<std::vector<std::uint64_t>> edit_groups;
        std::vector<bool> scanned_pages;
        std::vector<std::vector<double>> room_after_run;
        std::vector<std::vector<std::int64_t>> run_line;
        std::map<std::int64_t, std::map<std::uint64_t, std::string>> operator_texts;
        std::map<std::int64_t, std::map<std::uint64_t, std::string>> placement_texts;
        // Per form use (rewrite_records::form_uses), the replacement of each
        // operator of that use's form, with the edits of that use alone.
        std::map<std::uint64_t, std::map<std::uint64_t, std::string>> form_use_texts;
        std::map<std::uint32_t, std::int32_t> extra_glyph_codes;
        std::vector<std::uint32_t> extra_glyphs;

        // The output object table of the layout reconstruction.
        // Appends an empty body; returns its number. Throws
        // dlib::pdf_error once the table holds caps.objects objects.
        std::uint32_t new_object();
        void set_object(std::uint32_t number, std::string body);
        // The output number of a source object, given (and queued for
        // copying) the first time it is asked for.
        std::uint32_t output_number_of(std::int32_t source_number);
        // The PDF text of a source value; past depth 64, fonts of the source,
        // missing targets, direct streams and keywords are "null", stripped
        // keys are left out.
        std::string serialize(const object& value, int depth);
        // The whole file: header, the objects, the cross-reference table and
        // the trailer (with /Info when info_number is 1 or more).
        void write_file(std::string& output, std::uint32_t catalog_number, std::int64_t info_number) const;

        // The layout reconstruction of the document into output.
        void write_layout_pdf(std::string& output);
        void write_extra_glyph_font();
        std::uint32_t write_layout_page(std::uint64_t page, std::uint32_t page_tree);
        std::string box_text(const object* box);
        std::string replaced_run_text(std::uint64_t page, std::uint64_t run) const;
        // The content as written: text operators replaced by their entries,
        // fonts dropped, inline images grayed, property lists without their
        // stripped keys, descriptions after the pictures. A form drawn by a
        // "Do" of a recorded use is named /DlibU and the use's number; those
        // names go to extra_xobjects.
        std::string rewrite_content(std::string_view content, std::int64_t stream_id, std::uint64_t page,
                                    std::string& extra_xobjects);
        std::string write_resources(const object* resources, const std::string& extra_xobjects);
        std::string overlay_font_resources() const;
        std::size_t copy_pending_objects();
        void copy_object(std::int32_t source, std::uint32_t number);

        std::vector<std::string> out_objects;
        std::map<std::int32_t, std::uint32_t> out_number_of;
        std::vector<std::pair<std::int32_t, std::uint32_t>> copy_queue;
        std::size_t copy_next = 0;
        std::int32_t first_font_number = 0;
        // Per form use: its output number, and the uses still to write.
        std::map<std::uint64_t, std::uint32_t> use_numbers;
        std::vector<std::uint64_t> use_queue;
        // (stream id, operator start, page) of each "Do" of a form use.
        std::map<std::tuple<std::int64_t, std::uint64_t, std::uint64_t>, std::uint64_t> use_of_do;
        std::set<std::int32_t> used_forms;

    private:
        // encode_code_point past printable ASCII.
        double encode_other_code_point(std::uint32_t code_point, std::int32_t style, std::vector<font_piece>* pieces);
        // The position along the run of its byte k, in page units.
        double position_of(std::uint64_t page, std::uint64_t run, std::uint64_t k, edge side) const;
        // The width of the text in the style, in thousandths of the size,
        // without counting the characters written as '?'.
        double measure(std::string_view text, std::int32_t style);
    };

    // The advance of a shown string at a byte offset, in its record's units.
    double advance_at(const shown_string_record& record, std::uint64_t offset, edge side);

    // The overlay style 0 to 11 of a shown string's font style bits.
    std::int32_t overlay_style(std::int32_t font_style);

    // Appends a code to the last piece when it has this font, else to a new one.
    inline void append_code(std::vector<font_piece>& pieces, std::int32_t font, unsigned char code, double width)
    {
        if (pieces.empty() || pieces.back().font != font) pieces.push_back({font, {}, 0});
        pieces.back().codes.push_back(static_cast<char>(code));
        pieces.back().width += width;
    }

    // The short WinAnsi text that stands for a code point no overlay font
    // holds (possibly empty), or false when there is none.
    bool fallback_text_of(std::uint32_t code_point, std::string& text);

    // The glyph name of a character of the extra-glyph font, or nullptr.
    const char* extra_glyph_name(std::uint32_t code_point);

    // The lines of the text wrapped at the width, in Helvetica at the size.
    std::vector<std::string> wrap_text(pdf_rewriter& rewriter, std::string_view text, double width, double size);

    // The keys that no written dictionary carries: metadata, private data,
    // structure links and the alternate texts of marked content.
    bool is_stripped_key(std::string_view key);

    // "/" and the name with "#XX" escapes.
    std::string pdf_name_text(std::string_view name);

    // A stream object with the extra dictionary entries (each beginning
    // with a space), compressed with FlateDecode when asked.
    std::string pdf_stream_object(std::string_view extra_entries, std::string_view data, bool compress);

    // A text string in hexadecimal UTF-16BE, "<FEFF" first.
    std::string pdf_text_string(std::string_view utf8);

    // The information dictionary of the pairs (keys reduced to ASCII
    // letters and digits), or "" when no pair is kept.
    std::string pdf_info_dictionary(const info_edits& pairs);

    // A whole PDF file of the object bodies (object n is bodies[n - 1], an
    // empty body written "null"), with its cross-reference table and a
    // trailer naming the catalog and, from 1 on, the information dictionary.
    void write_pdf_objects(std::string& output, const std::vector<std::string>& bodies, std::uint64_t catalog_number,
                           std::int64_t info_number);

    // The Differences entries ("33 /name ...") and the ToUnicode map of a
    // Helvetica font whose codes from 33 carry the code points.
    std::string extra_glyph_differences(const std::vector<std::uint32_t>& code_points);
    std::string extra_glyph_cmap(const std::vector<std::uint32_t>& code_points);

    // Numbers, strings and matrices as the written content has them.
    std::string pdf_number_text(double x);
    std::string pdf_hex_string(std::string_view bytes);
    std::string pdf_matrix_text(const matrix& m);
}
