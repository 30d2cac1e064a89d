/*
 * Walks a page's annotations after its content and turns form fields, free-text comments and
 * stamps into text on the page. One that has a rectangle and may be drawn gets its normal
 * appearance stream interpreted through a matrix that fits the stream's box onto that rectangle.
 * Without a stream, or when a field's stream adds no run, a text run is built from the stored
 * value. What is not handled in this way raises the page's annotation count. Runs go to the page
 * record, while the placement of an indirect stream goes to the interpreter's records when it has
 * them.
 */
#include "engine/formats/pdf/pdf_annotations.h"

#include "engine/formats/pdf/pdf_document_parts.h"
#include "engine/formats/pdf/pdf_font_codes.h"
#include "engine/formats/pdf/pdf_parser.h"
#include "engine/formats/pdf/pdf_reader.h"
#include "engine/formats/pdf/pdf_xobject.h"

#include "engine/interface/utf8_text.h"

#include <algorithm>
#include <cmath>

namespace dlib::pdf_impl
{
    namespace
    {
        // Resolves references and reads an entry that is not a number as 0. On false v is left
        // untouched: draw_appearance() relies on this to keep its default box, and a caller
        // without defaults must not read v.
        bool four_numbers(pdf_reader& reader, const object* array, double (&v)[4])
        {
            if (!array || !array->is_array() || array->items.size() < 4) return false;
            for (int i = 0; i < 4; ++i) {
                const object& e = reader.resolve(array->items[static_cast<std::size_t>(i)], 1);
                v[i] = e.is_number() ? e.number : 0;
            }
            return true;
        }

        // The appearance stream a viewer draws for the annotation, with the
        // object number it is stored under (0 when it is direct).
        const object* appearance_of(pdf_reader& reader, const object& annotation, std::int32_t& number)
        {
            number = 0;
            const object* ap = reader.lookup(annotation, "AP");
            if (!ap || !ap->is_dictionary()) return nullptr;
            const object* normal = reader.lookup(*ap, "N");
            if (!normal) return nullptr;
            // Taken from the raw entry, since lookup() has already followed the reference. The
            // number counts only when a stream is returned; it may be set although a later check
            // gives null.
            if (const object* own = ap->find("N"); own && own->is_reference()) number = own->object_number;
            // A dictionary holds one stream per state, as for a check box. With /AS /Yes the entry
            // Yes gives both the stream and its number, which replaces the number of the
            // dictionary itself.
            if (normal->is_dictionary()) {
                const object* state = reader.lookup(annotation, "AS");
                if (!state || !state->is_name()) return nullptr;
                const object* entry = normal->find(state->text);
                if (!entry) return nullptr;
                number = entry->is_reference() ? entry->object_number : 0;
                normal = &reader.resolve(*entry, 1);
            }
            return normal->is_stream() ? normal : nullptr;
        }

        // Expects rect with its corners in order, since a reversed one would give negative scales
        // and mirror the text. For a box 0 0 100 20, an identity matrix and the rectangle 50 700
        // 250 740, both scales are 2 and the shift is 50, 700.
        void draw_appearance(pdf_reader& reader, content_interpreter& context, const object& stream, std::int32_t number,
                             const double (&rect)[4], const object* default_resources)
        {
            double b[4] = {0, 0, 1, 1};
            four_numbers(reader, reader.lookup(stream, "BBox"), b);
            const matrix m = xobject_matrix(context, stream);
            double min_x = INFINITY, max_x = -INFINITY, min_y = INFINITY, max_y = -INFINITY;
            // Under a rotation any corner can be an extreme, so all four are transformed: a
            // quarter turn makes a box of 100 by 20 into bounds of 20 by 100.
            const double corners[4][2] = {{b[0], b[1]}, {b[2], b[1]}, {b[0], b[3]}, {b[2], b[3]}};
            for (const auto& p : corners) {
                const double x = m.a * p[0] + m.c * p[1] + m.e;
                const double y = m.b * p[0] + m.d * p[1] + m.f;
                min_x = std::min(min_x, x);
                max_x = std::max(max_x, x);
                min_y = std::min(min_y, y);
                max_y = std::max(max_y, y);
            }
            // Bounds without width or height keep scale 1 on that axis, which avoids a division by
            // zero.
            const double sx = max_x - min_x > 0.000001 ? (rect[2] - rect[0]) / (max_x - min_x) : 1;
            const double sy = max_y - min_y > 0.000001 ? (rect[3] - rect[1]) / (max_y - min_y) : 1;
            const matrix placement{sx, 0, 0, sy, rect[0] - sx * min_x, rect[1] - sy * min_y};
            run_form(context, stream, default_resources, placement, 0, number);
            // A direct stream has number 0, so there is no object to record the placement under.
            if (context.records && number > 0)
                context.records->appearances.push_back({context.records->page_index, number, placement});
        }

        // A field value without appearance as one run inside the rectangle.
        // A free-text comment without appearance or value shows its
        // /Contents, as viewers draw it. False when there is nothing to draw.
        bool draw_value(pdf_reader& reader, const object& annotation, bool free_text, const double (&rect)[4],
                        page_record& page)
        {
            // A field may keep its value and /DA on its parent. Only one level up is searched, and
            // the annotation's own entries win.
            const object* parent = reader.lookup(annotation, "Parent");
            if (parent && !parent->is_dictionary()) parent = nullptr;
            const object* value = reader.lookup(annotation, "V");
            if (!value && parent) value = reader.lookup(*parent, "V");
            if (!value && free_text) value = reader.lookup(annotation, "Contents");
            if (!value || value->kind != string_kind || value->text.empty()) return false;
            text_run run;
            run.text = decode_text_string(value->text);
            // The value is set on one line, so line breaks become spaces; a CR LF pair gives two.
            std::replace(run.text.begin(), run.text.end(), '\r', ' ');
            std::replace(run.text.begin(), run.text.end(), '\n', ' ');
            const object* da = reader.lookup(annotation, "DA");
            if (!da && parent) da = reader.lookup(*parent, "DA");
            const double s = da && da->kind == string_kind ? default_appearance_size(da->text) : 10;
            const double h = rect[3] - rect[1];
            // The /DA size is capped at 0.8 of the height, and the cap is at least 4: a height of
            // 10 with size 12 gives 8.
            run.size = std::min(std::max(0.8 * h, 4.0), s);
            run.x = rect[0] + 2;
            // Centers the run and lifts the baseline by a fifth of the size: height 20 and size 10
            // give 5 + 2 = 7 above the lower edge.
            run.y = rect[1] + std::max((h - run.size) * 0.5, 0.0) + 0.2 * run.size;
            double units = 0;
            for (std::size_t at = 0; at < run.text.size();) units += default_width_of_code_point(next_code_point(run.text, at));
            // Widths are in thousandths of the font size: 5000 units at size 10 make 50.
            run.width = units * run.size / 1000;
            page.runs.push_back(std::move(run));
            return true;
        }
    }

    // Scans backwards from "Tf" over blanks, then over digits and points: "/Helv 12 Tf 0 g" gives
    // 12. A size of 0, which asks for automatic sizing in PDF, gives 10.
    double default_appearance_size(std::string_view da)
    {
        if (da.size() < 2) return 10;
        const std::size_t tf = da.find("Tf");
        if (tf == std::string_view::npos || tf == 0) return 10;
        std::size_t end = tf;
        const auto blank = [](unsigned char c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; };
        while (end > 0 && blank(static_cast<unsigned char>(da[end - 1]))) --end;
        std::size_t begin = end;
        while (begin > 0 && ((da[begin - 1] >= '0' && da[begin - 1] <= '9') || da[begin - 1] == '.')) --begin;
        const double size = parse_pdf_number(da.data() + begin, da.data() + end);
        return size > 0 ? size : 10;
    }

    void draw_annotations(pdf_reader& reader, content_interpreter& context, const object& page_dictionary,
                          page_record& page, const object* default_resources)
    {
        const object* annots = reader.lookup(page_dictionary, "Annots");
        if (!annots || !annots->is_array()) return;
        for (const object& item : annots->items) {
            const object& annotation = reader.resolve(item, 1);
            if (!annotation.is_dictionary()) continue;
            const object* subtype_object = reader.lookup(annotation, "Subtype");
            const std::string subtype = subtype_object && subtype_object->is_name() ? subtype_object->text : std::string();
            if (subtype == "Popup") continue;
            const object* f = reader.lookup(annotation, "F");
            const std::int32_t flags = f && f->is_number() ? clamp_to_int(f->number) : 0;
            double rect[4];
            // The order of the tests matters: rect is filled by the last one and read only when it
            // succeeds. A drawable kind without a usable /Rect falls through to the count.
            if ((subtype == "Widget" || subtype == "FreeText" || subtype == "Stamp") && (flags & annotation_not_drawn) == 0 &&
                four_numbers(reader, reader.lookup(annotation, "Rect"), rect)) {
                // /Rect may name any two opposite corners, so they are put in order here.
                const double box[4] = {std::min(rect[0], rect[2]), std::min(rect[1], rect[3]), std::max(rect[0], rect[2]),
                                       std::max(rect[1], rect[3])};
                std::int32_t number = 0;
                if (const object* stream = appearance_of(reader, annotation, number)) {
                    const std::size_t runs_before = page.runs.size();
                    draw_appearance(reader, context, *stream, number, box, default_resources);
                    // A field whose appearance shows no text (a writer that leaves
                    // it to viewers, as with /NeedAppearances) shows its value.
                    if (subtype == "Widget" && page.runs.size() == runs_before)
                        draw_value(reader, annotation, false, box, page);
                    continue;
                }
                // A field with nothing to show is simply empty and is not counted; a comment or
                // stamp with nothing to draw is.
                if (draw_value(reader, annotation, subtype == "FreeText", box, page) || subtype == "Widget") continue;
            }
            ++page.annotations;
        }
    }
}
