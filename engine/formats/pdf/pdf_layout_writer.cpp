// The layout reconstruction: the document with its pages, graphics kept,
// every text redrawn in the standard fonts with the edits applied,
// pictures as gray pixels, annotations kept only as the drawings of their
// appearances, and only the source objects that the written pages reach.
// A form drawn in several places is written once per use, each copy with
// the values of its own page.
#include "engine/formats/pdf/pdf_rewriter.h"

#include "engine/formats/pdf/pdf_content_interpreter.h"
#include "engine/formats/pdf/pdf_filters.h"
#include "engine/formats/pdf/pdf_font_codes.h"
#include "engine/formats/pdf/pdf_font_tables.h"
#include "engine/formats/pdf/pdf_limits.h"
#include "engine/formats/pdf/pdf_parser.h"

#include <cmath>
#include <cstdio>

namespace dlib::pdf_impl
{
    namespace
    {
        // The order is shared with standard_width_of_byte, which takes the same index (8 and up is
        // Courier), and with the /DlibF names, so an entry cannot move alone.
        constexpr const char* standard_font_names[12] = {
            "Helvetica",   "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique", "Times-Roman",    "Times-Bold",
            "Times-Italic", "Times-BoldItalic", "Courier",        "Courier-Bold",          "Courier-Oblique", "Courier-BoldOblique",
        };

        // The source catalog passes on these entries and no others; an outline, a form dictionary
        // or an open action stays behind.
        constexpr const char* kept_catalog_keys[] = {"Lang", "ViewerPreferences", "OCProperties", "PageLayout"};

        constexpr std::string_view gray_pixel = "\xE6";
    }

    // Pages are written before the objects they use, because writing a page is what queues those
    // objects. The page tree and the catalog get their numbers first and their bodies later: each
    // page names the tree as its parent before the list of kids is known.
    void pdf_rewriter::write_layout_pdf(std::string& output)
    {
        const object* catalog = lookup(trailer, "Root");
        const std::uint32_t catalog_number = new_object(), page_tree = new_object();
        // overlay_font_resources finds the fonts by counting up from this number, so the twelve
        // fonts, and the extra glyph font if there is one, must be the very next objects made.
        first_font_number = static_cast<std::int32_t>(out_objects.size() + 1);
        for (int i = 0; i < 12; ++i) {
            std::string widths;
            for (int code = 32; code <= 255; ++code) {
                if (code > 32) widths += ' ';
                widths += std::to_string(standard_width_of_byte(i, static_cast<unsigned char>(code)));
            }
            set_object(new_object(), std::string("<< /Type /Font /Subtype /Type1 /BaseFont /") + standard_font_names[i] +
                                         " /Encoding /WinAnsiEncoding /FirstChar 32 /LastChar 255 /Widths [" + widths + "] >>");
        }
        if (!extra_glyphs.empty()) write_extra_glyph_font();
        std::vector<std::uint32_t> page_numbers;
        for (std::size_t i = 0; i < page_entries.size(); ++i) page_numbers.push_back(write_layout_page(i, page_tree));
        copy_pending_objects();
        std::string kids;
        for (const std::uint32_t n : page_numbers) kids += std::to_string(n) + " 0 R ";
        set_object(page_tree, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(page_numbers.size()) + " >>");
        std::string body = "<< /Type /Catalog /Pages " + std::to_string(page_tree) + " 0 R /DlibPrivacyLayout true";
        if (catalog && catalog->is_dictionary())
            for (const char* key : kept_catalog_keys)
                if (const object* value = catalog->find(key)) body += std::string(" /") + key + " " + serialize(*value, 0);
        set_object(catalog_number, body + " >>");
        // The catalog values just serialized may refer to further source objects, so the queues
        // are drained once more before the file is written.
        copy_pending_objects();
        std::int64_t info_number = 0;
        if (const std::string dictionary = pdf_info_dictionary(info); !dictionary.empty()) {
            info_number = new_object();
            set_object(static_cast<std::uint32_t>(info_number), dictionary);
        }
        write_file(output, catalog_number, info_number);
    }

    // Makes a simple Helvetica font with one code per extra glyph, counted from 33 in the order of
    // extra_glyphs: three glyphs take the codes 33 to 35. The differences, the widths and the
    // ToUnicode map must all follow that order.
    void pdf_rewriter::write_extra_glyph_font()
    {
        std::string widths;
        for (const std::uint32_t c : extra_glyphs) widths += std::to_string(default_width_of_code_point(c)) + " ";
        // The font takes its number before the map does, since it has to be the thirteenth from
        // first_font_number.
        const std::uint32_t font = new_object();
        const std::uint32_t cmap = new_object();
        set_object(cmap, pdf_stream_object("", extra_glyph_cmap(extra_glyphs), true));
        set_object(font, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Type /Encoding /Differences [" +
                             extra_glyph_differences(extra_glyphs) + "] >> /FirstChar 33 /LastChar " +
                             std::to_string(32 + extra_glyphs.size()) + " /Widths [" + widths + "] /ToUnicode " +
                             std::to_string(cmap) + " 0 R >>");
    }

    // Writes the first four items of a box as direct numbers, with references resolved and
    // anything that is not a number read as 0. A missing or short array gives an empty string,
    // which callers take as no box.
    std::string pdf_rewriter::box_text(const object* box)
    {
        if (!box || !box->is_array() || box->items.size() < 4) return {};
        std::string out = "[";
        for (int i = 0; i < 4; ++i) {
            const object& v = resolve(box->items[static_cast<std::size_t>(i)], 1);
            out += pdf_number_text(v.is_number() ? v.number : 0) + " ";
        }
        return out + "]";
    }

    // Builds the text of a run with its edits applied, b being the first source byte not yet
    // handled. For "Ann Lee" with 0 to 3 replaced by "X" and 4 to 7 by "Y", it appends "X", copies
    // the space, appends "Y" and returns "X Y".
    std::string pdf_rewriter::replaced_run_text(std::uint64_t page, std::uint64_t run) const
    {
        const std::string& text = walk.pages[page].runs[run].text;
        std::string out;
        std::uint64_t b = 0;
        if (page < run_edits.size() && run < run_edits[page].size())
            for (const run_edit& e : run_edits[page][run]) {
                // An edit that starts inside an earlier one or past the text is skipped, which
                // keeps e.start - b from wrapping around. The edits therefore have to come in
                // order of their start.
                if (e.start < b || e.start > text.size()) continue;
                out.append(text, b, e.start - b);
                out += e.text;
                b = e.end;
            }
        if (b < text.size()) out.append(text, b);
        return out;
    }

    std::uint32_t pdf_rewriter::write_layout_page(std::uint64_t i, std::uint32_t page_tree)
    {
        const page_tree_entry& entry = page_entries[i];
        // The complement gives page contents negative ids (page 0 is -1, page 1 is -2), so they
        // cannot meet the object numbers that identify form streams in the same maps.
        const std::int64_t stream_id = ~static_cast<std::int64_t>(i);
        std::string extra;
        // The q and Q around the page's own content keep its matrix and colors from acting on the
        // appearances and runs that are appended after it.
        std::string content = "q\n" + rewrite_content(page_contents(*this, *entry.page), stream_id, i, extra) + "Q\n";
        std::uint64_t drawn = 0;
        for (const appearance_placement& a : records.appearances) {
            if (a.page_index != i) continue;
            const std::string name = "DlibA" + std::to_string(drawn++);
            extra += " /" + name + " " + std::to_string(output_number_of(a.object_number)) + " 0 R";
            content += "q " + pdf_matrix_text(a.placement) + " cm /" + name + " Do Q\n";
            if (counters) ++counters->appearances_drawn;
        }
        // Annotations beyond the number of drawn appearances count as dropped: ten annotations
        // with three drawn add seven.
        if (const object* annots = lookup(*entry.page, "Annots"); annots && annots->is_array() && annots->items.size() > drawn)
            if (counters) counters->annotations_dropped += annots->items.size() - drawn;
        std::string pieces;
        const auto& runs = walk.pages[i].runs;
        for (std::size_t j = 0; j < runs.size(); ++j) {
            // A run tied to a shown string gets its text while the content is rewritten; drawing
            // it here as well would put it on the page twice. The remaining runs are drawn at
            // their own position below.
            if (i < shown_string_of_run.size() && j < shown_string_of_run[i].size() && shown_string_of_run[i][j]) continue;
            const text_run& r = runs[j];
            const double angle = r.angle * 3.14159265358979323846 / 180;
            shown_string_record g;
            // A rotation by the run's angle followed by a move to its origin; 90 degrees gives
            // about 0, 1, -1, 0, so the text runs upward.
            g.text_matrix = {std::cos(angle), std::sin(angle), -std::sin(angle), std::cos(angle), r.x, r.y};
            g.font_size = r.size > 0.5 ? r.size : 10;
            pieces += draw_text_segment(g, replaced_run_text(i, j), 0, r.width < 1 ? 1 : r.width, 0, false);
        }
        if (!pieces.empty()) content += "BT" + pieces + " ET\n";

        std::string page = "<< /Type /Page /Parent " + std::to_string(page_tree) + " 0 R";
        const std::string media = box_text(entry.media_box);
        // A page without a usable media box gets US Letter, 612 by 792 points, because a PDF page
        // must have one.
        page += " /MediaBox " + (media.empty() ? std::string("[0 0 612 792]") : media);
        if (const std::string crop = box_text(entry.crop_box); !crop.empty()) page += " /CropBox " + crop;
        for (const char* key : {"BleedBox", "TrimBox", "ArtBox"})
            if (const std::string box = box_text(lookup(*entry.page, key)); !box.empty()) page += std::string(" /") + key + " " + box;
        // The remainder keeps the sign in C++, so -90 is turned into 270 by the added 360, while
        // 450 becomes 90 and full turns write no entry.
        if (const int r = entry.rotate % 360; r != 0) page += " /Rotate " + std::to_string((r + 360) % 360);
        for (const char* key : {"UserUnit", "Group"})
            if (const object* value = entry.page->find(key)) page += std::string(" /") + key + " " + serialize(*value, 1);
        // This must follow the rewriting of the content and the appearance loop, as both add to
        // extra the XObject names that the page's resources have to define.
        page += " /Resources " + write_resources(entry.resources, extra);
        const std::uint32_t contents = new_object();
        set_object(contents, pdf_stream_object("", content, true));
        page += " /Contents " + std::to_string(contents) + " 0 R >>";
        const std::uint32_t number = new_object();
        set_object(number, page);
        return number;
    }

    // Copies a content stream operator by operator. Operands are collected until a keyword
    // arrives, which is then copied, replaced or left out. Replacement texts are found by stream
    // id and start, the end of the previous operator, so these positions must agree with the ones
    // under which the texts were recorded. Names of newly numbered forms are added to
    // extra_xobjects for the caller's resources.
    std::string pdf_rewriter::rewrite_content(std::string_view content, std::int64_t stream_id, std::uint64_t page,
                                              std::string& extra_xobjects)
    {
        // The index from a recorded Do to its form use is built on the first call that finds
        // records. It also fills used_forms, which write_resources reads, so content has to be
        // rewritten before its resources are written.
        if (use_of_do.empty() && !records.form_uses.empty())
            for (std::size_t u = 0; u < records.form_uses.size(); ++u) {
                const form_use& f = records.form_uses[u];
                use_of_do.emplace(std::make_tuple(f.stream_id, f.start, f.page_index), u);
                used_forms.insert(f.object_number);
            }
        // A static empty map lets texts_of return a reference in both cases without pointing at a
        // dead temporary.
        static const std::map<std::uint64_t, std::string> none;
        const auto texts_of = [&](const std::map<std::int64_t, std::map<std::uint64_t, std::string>>& m) -> const auto& {
            const auto it = m.find(stream_id);
            return it == m.end() ? none : it->second;
        };
        const auto& operators = texts_of(operator_texts);
        const auto& placements = texts_of(placement_texts);
        pdf_parser parser(content, 0, nullptr);
        std::vector<std::pair<object, std::string_view>> operands;
        std::string out;
        std::uint64_t tokens = 0, start = 0;
        for (;;) {
            parser.skip_space();
            if (parser.at_end()) break;
            // Reading ends at the token limit or at a value that cannot be parsed; what was
            // written up to there is kept and the rest is left out.
            if (++tokens >= limits::content_tokens) break;
            const std::uint64_t before = parser.pos;
            object o;
            if (!parser.parse_stream_value(o)) break;
            const std::string_view source = content.substr(before, parser.pos - before);
            if (o.kind != keyword_kind) {
                operands.emplace_back(std::move(o), source);
                if (operands.size() > limits::content_operands) operands.clear();
                continue;
            }
            const std::string& op = o.text;
            const auto write_operands = [&]() {
                for (const auto& [value, text] : operands) {
                    out += text;
                    out += ' ';
                }
            };
            // The source string is never copied: the operator gives way to the text recorded for
            // its position, or to nothing. Tf goes too, since write_resources leaves out the
            // source fonts it would select.
            if (op == "Tj" || op == "TJ" || op == "'" || op == "\"") {
                if (const auto it = operators.find(start); it != operators.end()) out += it->second + "\n";
            } else if (op == "Tf") {
            } else if (op == "BI") {
                // The parser has to pass the picture's data first, or the loop would read those
                // bytes as operands and operators.
                skip_inline_image(parser, content);
                out += "BI /W 1 /H 1 /BPC 8 /CS /G ID ";
                out += gray_pixel;
                out += " EI\n";
                if (counters) ++counters->images_grayed;
            } else if (op == "BDC" && operands.size() >= 2 && operands[1].first.is_dictionary()) {
                // Unlike other operands, the property list is serialized from the parsed object
                // rather than copied as source text. With a name as second operand, BDC takes the
                // last branch.
                out += serialize(operands[0].first, 0) + " " + serialize(operands[1].first, 0) + " BDC\n";
            } else if (op == "Do") {
                const auto use = use_of_do.find(std::make_tuple(stream_id, start, page));
                if (use != use_of_do.end() && operands.size() == 1) {
                    // The first meeting with a use reserves its number and queues it; later ones
                    // reuse the number, so one copy is written. Use 3 is named /DlibU3, and its
                    // body follows in copy_pending_objects.
                    auto [number, fresh] = use_numbers.emplace(use->second, 0);
                    if (fresh) {
                        number->second = new_object();
                        use_queue.push_back(use->second);
                    }
                    const std::string name = "DlibU" + std::to_string(use->second);
                    extra_xobjects += " /" + name + " " + std::to_string(number->second) + " 0 R";
                    out += "/" + name + " Do\n";
                } else {
                    write_operands();
                    out += "Do\n";
                }
                // Text recorded for this Do is drawn right after it and so lies on top of what the
                // form painted, whether or not the form was renamed.
                if (const auto it = placements.find(start); it != placements.end()) out += it->second;
            } else {
                write_operands();
                out += op + "\n";
            }
            operands.clear();
            // The next operator's key is the end of this one, not the place of its first operand,
            // so the space between them counts as part of it.
            start = parser.pos;
        }
        return out;
    }

    // Names the standard fonts by index: with first_font_number 3, /DlibF0 is object 3, /DlibF11
    // is object 14 and the extra glyph font /DlibF12 is object 15.
    std::string pdf_rewriter::overlay_font_resources() const
    {
        std::string out = " /Font <<";
        for (int i = 0; i < 12; ++i) out += " /DlibF" + std::to_string(i) + " " + std::to_string(first_font_number + i) + " 0 R";
        if (!extra_glyphs.empty()) out += " /DlibF12 " + std::to_string(first_font_number + 12) + " 0 R";
        return out + " >>";
    }

    std::string pdf_rewriter::write_resources(const object* resources, const std::string& extra_xobjects)
    {
        std::string out = "<<";
        std::string xobjects = extra_xobjects;
        if (resources && resources->is_dictionary())
            for (const auto& [key, value] : resources->entries) {
                // The rewritten text uses the overlay fonts, which are added at the end under a
                // /Font entry of their own; keeping this one would give the dictionary the same
                // key twice.
                if (key == "Font") continue;
                if (key == "XObject") {
                    const object& x = resolve(value, 1);
                    if (!x.is_dictionary()) continue;
                    for (const auto& [name, item] : x.entries) {
                        // A form drawn through recorded uses is written once per
                        // use (the /DlibU names); a copy with one use's texts
                        // would carry the values the other uses replaced.
                        if (item.is_reference() && used_forms.count(item.object_number)) continue;
                        xobjects += " " + pdf_name_text(name) + " " + serialize(item, 1);
                    }
                } else if (key == "ExtGState") {
                    const object& states = resolve(value, 1);
                    if (!states.is_dictionary()) continue;
                    out += " /ExtGState <<";
                    for (const auto& [name, item] : states.entries) {
                        // Each graphics state is written out in place rather than by reference, so
                        // that its Font entry, which would pull in a source font, can be left out.
                        const object& state = resolve(item, 1);
                        if (!state.is_dictionary()) continue;
                        out += " " + pdf_name_text(name) + " <<";
                        for (const auto& [k, v] : state.entries)
                            if (k != "Font" && !is_stripped_key(k)) out += " " + pdf_name_text(k) + " " + serialize(v, 2);
                        out += " >>";
                    }
                    out += " >>";
                } else {
                    out += " " + pdf_name_text(key) + " " + serialize(value, 1);
                }
            }
        // Source names and new names go into a single /XObject dictionary, which is also written
        // when the source had no resources but forms or appearances were added.
        if (!xobjects.empty()) out += " /XObject <<" + xobjects + " >>";
        return out + overlay_font_resources() + " >>";
    }

    // Works off two queues until both are empty, since copying an object or a form can add to
    // either. copy_next moves on instead of removing entries, so the returned size counts all the
    // source objects queued so far.
    std::size_t pdf_rewriter::copy_pending_objects()
    {
        for (;;) {
            if (copy_next < copy_queue.size()) {
                const auto [source, number] = copy_queue[copy_next++];
                copy_object(source, number);
            } else if (!use_queue.empty()) {
                // One copy of a form per use, with that use's own texts.
                const std::uint64_t use = use_queue.back();
                // The use is taken off before its content is rewritten, because nested forms found
                // there are pushed onto the same queue.
                use_queue.pop_back();
                const form_use& f = records.form_uses[use];
                const object& form = object_at(f.object_number);
                std::string entries;
                for (const auto& [key, value] : form.entries)
                    if (key != "Length" && key != "Filter" && key != "DecodeParms" && key != "Resources" && !is_stripped_key(key))
                        entries += " " + pdf_name_text(key) + " " + serialize(value, 1);
                std::string extra;
                // Remembers whether the form already had an entry, as operator[] below creates one
                // if not. Inserting into a std::map leaves this iterator valid, even when it is
                // end().
                const auto saved = operator_texts.find(f.object_number);
                std::map<std::uint64_t, std::string> own = form_use_texts.count(use) ? form_use_texts.at(use)
                                                                                      : std::map<std::uint64_t, std::string>();
                // rewrite_content finds texts by the form's object number, which all uses of the
                // form share. This use's texts are therefore swapped in for the one call and the
                // former ones swapped back, so that the next use does not inherit them.
                std::swap(operator_texts[f.object_number], own);
                const std::string content = rewrite_content(decode_stream(*this, form), f.object_number, f.page_index, extra);
                std::swap(operator_texts[f.object_number], own);
                if (saved == operator_texts.end()) operator_texts.erase(f.object_number);
                if (form.find("Resources") || !extra.empty())
                    entries += " /Resources " + write_resources(lookup(form, "Resources"), extra);
                set_object(use_numbers.at(use), pdf_stream_object(entries, content, true));
            } else {
                break;
            }
        }
        return copy_queue.size();
    }

    // Writes one source object under its new number. The order of the cases matters: pictures and
    // drawn streams are replaced or rewritten first, and only what is left reaches the plain copy
    // of raw bytes at the end.
    void pdf_rewriter::copy_object(std::int32_t source, std::uint32_t number)
    {
        const object& value = object_at(source);
        if (!value.is_stream()) {
            set_object(number, serialize(value, 0));
            return;
        }
        const object* subtype = lookup(value, "Subtype");
        if (subtype && subtype->is_name("Image")) {
            if (counters) ++counters->images_grayed;
            // An image fills the unit square whatever its pixel size, so one pixel covers the same
            // area of the page. None of the source entries are carried over, which also drops a
            // mask or a color space.
            set_object(number, pdf_stream_object(" /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                                                 "/BitsPerComponent 8",
                                                 gray_pixel, false));
            return;
        }
        // Pattern type 1 is a tiling pattern, whose stream holds drawing operators just as a form
        // does and can show text.
        const object* pattern = lookup(value, "PatternType");
        // Every stream drawn as a form (an appearance without /Subtype too)
        // is rewritten, so that no text of it reaches the output unprotected.
        const bool drawn_as_form = (subtype && subtype->is_name("Form")) || (pattern && pattern->is_number() && pattern->number == 1) ||
                                   std::any_of(records.appearances.begin(), records.appearances.end(),
                                               [&](const appearance_placement& a) { return a.object_number == source; });
        std::string entries;
        if (drawn_as_form) {
            // An appearance written without /Subtype /Form would not be
            // drawn by the viewers that read the copy as an XObject.
            if (!subtype && !pattern) entries += " /Subtype /Form";
            for (const auto& [key, item] : value.entries)
                if (key != "Length" && key != "Filter" && key != "DecodeParms" && key != "Resources" && !is_stripped_key(key))
                    entries += " " + pdf_name_text(key) + " " + serialize(item, 1);
            // An appearance's nested forms were recorded on its page.
            std::uint64_t page = ~std::uint64_t{0};
            // The page is part of the key for a nested Do. A stream that is no appearance keeps
            // the all-ones value, which is no page index, so its Do operators match no recorded
            // use.
            for (const appearance_placement& a : records.appearances)
                if (a.object_number == source) {
                    page = a.page_index;
                    break;
                }
            std::string extra;
            const std::string content = rewrite_content(decode_stream(*this, value), source, page, extra);
            if (value.find("Resources") || !extra.empty()) entries += " /Resources " + write_resources(lookup(value, "Resources"), extra);
            set_object(number, pdf_stream_object(entries, content, true));
            return;
        }
        if (const object* type = lookup(value, "Type"); type && type->is_name("Metadata")) {
            // The object stays as an empty stream, so references to its number still lead
            // somewhere while the metadata itself is gone.
            set_object(number, "<< /Length 0 >>\nstream\n\nendstream");
            return;
        }
        // Filter and DecodeParms are kept here, unlike above, because the bytes are copied still
        // encoded and a reader needs both to decode them.
        for (const auto& [key, item] : value.entries)
            if (key != "Length" && !is_stripped_key(key)) entries += " " + pdf_name_text(key) + " " + serialize(item, 1);
        const std::string& bytes = *value.document_bytes;
        // Positions that are reversed or reach past the document give an empty stream; substr
        // would otherwise throw or take a wrapped length.
        const std::string_view raw = value.stream_start <= value.stream_end && value.stream_end <= bytes.size()
                                         ? std::string_view(bytes).substr(value.stream_start, value.stream_end - value.stream_start)
                                         : std::string_view();
        set_object(number, pdf_stream_object(entries, raw, false));
    }
}
