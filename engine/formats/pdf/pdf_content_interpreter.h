// The content-stream interpreter: it reads the decoded content of a page,
// a form or an appearance and follows the graphics and text state far
// enough to know where every shown string lies on the page. Shown strings
// become text runs of the page (pdf_shown_string.h), "Do" runs forms and
// counts images (pdf_xobject.h), inline images are skipped. While the
// rewriter is prepared it also records the byte range of every
// text-showing operator. Every loop is bounded by the limits of
// pdf_limits.h and the reader's document-wide count of operators.
#pragma once

#include "engine/formats/pdf/pdf_font.h"
#include "engine/formats/pdf/pdf_object.h"

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace dlib::pdf_impl
{
    class pdf_parser;
    class pdf_reader;

    // [a b c d e f]: (x, y) maps to (a·x + c·y + e, b·x + d·y + f).
    struct matrix
    {
        double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    };

    // m × n: m applied first.
    matrix multiply(const matrix& m, const matrix& n);

    struct graphics_state
    {
        matrix ctm;
        const pdf_font* font = nullptr;
        double font_size = 0;
        double char_spacing = 0;
        double word_spacing = 0;
        double horizontal_scale = 1;
        double leading = 0;
        double rise = 0;
        std::int32_t render_mode = 0;
    };

    // One positioned run of a page: the text of one shown string.
    struct text_run
    {
        std::string text;   // UTF-8, U+FFFD for each code without text
        double x = 0;       // start of the baseline (rise applied) in user space
        double y = 0;
        double width = 0;   // advance along the run's direction, in page units
        double size = 0;    // font size in page units
        double angle = 0;   // degrees, counter-clockwise, -180 to 180
    };

    // What the rewriter needs to redraw part of a kept run.
    struct shown_string_record
    {
        std::uint64_t run = 0;
        matrix text_matrix;
        double font_size = 0;
        double horizontal_scale = 1;
        double rise = 0;
        double glyph_unit_scale = 1;
        std::int32_t render_mode = 0;
        std::int32_t font_style = 0;
        std::vector<std::uint64_t> glyph_offsets;   // per glyph, then the total length
        std::vector<double> glyph_advances;         // per glyph, then the total advance
    };

    struct text_operator_record
    {
        std::int64_t stream_id = 0;
        std::uint64_t start = 0;   // where the operands begin
        std::uint64_t end = 0;     // just after the operator
        std::uint64_t page_index = 0;
        std::vector<shown_string_record> shown;
        // The form use (index in rewrite_records::form_uses) that drew it,
        // or none for a page's own content and appearances.
        std::uint64_t form_use = ~std::uint64_t{0};
        // The text line matrix once the operator has run.
        matrix line_matrix;
    };

    // One "Do" of a form XObject while the rewriter is prepared: a form
    // drawn in several places is rewritten once per use, so that each use
    // carries the values of its own page.
    struct form_use
    {
        std::int64_t stream_id = 0;   // of the stream that holds the "Do"
        std::uint64_t start = 0;
        std::uint64_t page_index = 0;
        std::int32_t object_number = 0;
    };

    // One image XObject drawn by "Do".
    struct image_placement
    {
        std::int64_t stream_id = 0;
        std::uint64_t start = 0;
        std::uint64_t page_index = 0;
        matrix ctm;
        std::int32_t object_number = 0;
    };

    // One annotation appearance drawn into a page: matrix maps the
    // appearance's transformed bounding box onto the annotation rectangle.
    struct appearance_placement
    {
        std::uint64_t page_index = 0;
        std::int32_t object_number = 0;
        matrix placement;
    };

    struct rewrite_records
    {
        std::uint64_t page_index = 0;
        std::vector<text_operator_record> text_operators;
        std::vector<appearance_placement> appearances;
        std::vector<image_placement> images;
        std::vector<form_use> form_uses;
    };

    // The part of a walked page that content interpretation fills.
    struct page_record
    {
        double x0 = 0, y0 = 0, x1 = 612, y1 = 792;
        std::int32_t rotation = 0;
        std::vector<text_run> runs;
        std::uint64_t images = 0;
        std::uint64_t annotations = 0;
    };

    class content_interpreter
    {
    public:
        content_interpreter(pdf_reader& r, dlib::pdf_impl::font_cache& fonts, page_record& p, std::uint64_t* missing)
            : reader(r), font_cache(fonts), page(p), missing_unicode(missing)
        {
        }

        // Interprets decoded content with its resources (nullptr or a null
        // object for none) from the starting matrix. Depths above 12 are
        // not interpreted. Throws dlib::pdf_error at the document's work
        // limit; syntax errors stop the stream silently.
        void interpret(std::string_view content, const object* resources, const matrix& ctm, int depth);

        // The font that a Tf names in the resources, loaded once per font
        // dictionary; nullptr when there is none.
        const pdf_font* font_of_resources(const object* resources, const std::string& name);

        pdf_reader& reader;
        dlib::pdf_impl::font_cache& font_cache;
        page_record& page;
        std::uint64_t* missing_unicode;
        std::set<const object*> forms_in_progress;
        std::uint64_t runs_without_font = 0;
        std::uint64_t long_strings = 0;
        rewrite_records* records = nullptr;
        std::int64_t stream_id = 0;
        std::uint64_t op_index = ~std::uint64_t{0};
        std::uint64_t form_use = ~std::uint64_t{0};
    };

    // Moves the parser past an inline image begun by "BI": over its
    // dictionary, the "ID" and the data up to an "EI" between white space.
    // False when the dictionary does not parse (the parser stays there).
    bool skip_inline_image(pdf_parser& parser, std::string_view content);
}
