/*
 * Executes content streams operator by operator to follow where text is shown. Operands collect
 * until a keyword arrives, the matching branch reads them, and they are cleared. The graphics
 * state, the saved states and the text matrices are locals of interpret, so every call starts
 * afresh from the matrix it is given, whereas the page, the font cache, the records and the
 * reader's operator count outlive the call. Strings and XObjects are handed to show_string and
 * do_xobject together with the interpreter itself.
 */
#include "engine/formats/pdf/pdf_content_interpreter.h"

#include "engine/formats/pdf/pdf_limits.h"
#include "engine/formats/pdf/pdf_parser.h"
#include "engine/formats/pdf/pdf_reader.h"
#include "engine/formats/pdf/pdf_shown_string.h"
#include "engine/formats/pdf/pdf_xobject.h"

#include "engine/interface/engine_errors.h"

#include <memory>

namespace dlib::pdf_impl
{
    namespace
    {
        double number_or_zero(const object& o) { return o.is_number() ? o.number : 0; }

        // The first operand's number when there is one, else 0.
        double first_number(const std::vector<object>& operands)
        {
            return operands.empty() ? 0 : number_or_zero(operands[0]);
        }

        // Needs at least six operands; callers must check the count first. Operands that are not
        // numbers count as 0.
        matrix matrix_of(const std::vector<object>& operands)
        {
            return {number_or_zero(operands[0]), number_or_zero(operands[1]), number_or_zero(operands[2]),
                    number_or_zero(operands[3]), number_or_zero(operands[4]), number_or_zero(operands[5])};
        }

        // Must name the same operators as the branches of interpret that show strings, because
        // only operators accepted here get a record.
        bool is_text_operator(const std::string& op) { return op == "Tj" || op == "TJ" || op == "'" || op == "\""; }

        bool is_white(unsigned char c) { return is_pdf_space(c); }
    }

    // Order matters. Scaling by 2 and then moving by 10 has e = 10 and takes x = 3 to 16; moving
    // first and then scaling has e = 20 and takes it to 26.
    matrix multiply(const matrix& m, const matrix& n)
    {
        return {m.a * n.a + m.b * n.c,       m.a * n.b + m.b * n.d,       m.c * n.a + m.d * n.c,
                m.c * n.b + m.d * n.d,       m.e * n.a + m.f * n.c + n.e, m.e * n.b + m.f * n.d + n.f};
    }

    bool skip_inline_image(pdf_parser& parser, std::string_view content)
    {
        for (;;) {
            parser.skip_space();
            if (parser.at_end()) break;
            object o;
            if (!parser.parse_stream_value(o)) return false;
            if (o.is_keyword("ID")) break;
        }
        const std::size_t n = content.size();
        // Steps over the one white-space byte after "ID". Starting one past the parser's position
        // also keeps content[i - 1] within the content.
        std::size_t i = parser.pos + 1;
        for (; i + 1 < n; ++i) {
            // Image data may hold the bytes "EI" by chance, so they count only after white space
            // and before white space or the end of the content.
            if (content[i] != 'E' || content[i + 1] != 'I') continue;
            if (!is_white(static_cast<unsigned char>(content[i - 1]))) continue;
            if (i + 2 < n && !is_white(static_cast<unsigned char>(content[i + 2]))) continue;
            parser.pos = i + 2;
            return true;
        }
        // Without a closing "EI" the rest of the content is taken as image data, and the result is
        // still true.
        parser.pos = n;
        return true;
    }

    // The cache key is the address of the font dictionary, so names that lead to the same object
    // share one loaded font. This relies on the reader's objects staying at their addresses while
    // the cache is in use. The returned pointer belongs to the cache.
    const pdf_font* content_interpreter::font_of_resources(const object* resources, const std::string& name)
    {
        if (!resources || !resources->is_dictionary()) return nullptr;
        const object* fonts = reader.lookup(*resources, "Font");
        if (!fonts || !fonts->is_dictionary()) return nullptr;
        const object* font = reader.lookup(*fonts, name);
        if (!font || !font->is_dictionary()) return nullptr;
        if (const auto it = font_cache.find(font); it != font_cache.end()) return it->second.get();
        auto loaded = std::make_unique<pdf_font>(load_font(reader, *font));
        const pdf_font* result = loaded.get();
        font_cache.emplace(font, std::move(loaded));
        return result;
    }

    void content_interpreter::interpret(std::string_view content, const object* resources, const matrix& ctm, int depth)
    {
        if (depth > limits::content_depth) return;
        if (resources && resources->is_null()) resources = nullptr;
        graphics_state gs;
        gs.ctm = ctm;
        matrix text_matrix;
        matrix line_matrix;
        std::vector<object> operands;
        std::vector<graphics_state> saved;
        std::uint64_t tokens = 0;
        std::uint64_t operands_start = 0;
        pdf_parser parser(content, 0, nullptr);

        // Both matrices restart from the line matrix, so text already shown on the line does not
        // shift the next one. The offset is applied first and thus scaled by the line matrix: with
        // scale 12 at (72, 700), an offset of (0, -1) leads to (72, 688).
        const auto next_line = [&](double tx, double ty) {
            line_matrix = multiply(matrix{1, 0, 0, 1, tx, ty}, line_matrix);
            text_matrix = line_matrix;
        };

        for (;;) {
            parser.skip_space();
            if (parser.at_end()) break;
            // This cap counts operands and operators of one call and ends the stream quietly. The
            // operator count below lives in the reader, adds up over calls, and throws.
            if (++tokens >= limits::content_tokens) break;
            object o;
            if (!parser.parse_stream_value(o)) break;
            if (o.kind != keyword_kind) {
                operands.push_back(std::move(o));
                if (operands.size() > limits::content_operands) operands.clear();
                continue;
            }
            if (++reader.content_operations > limits::content_operations)
                throw dlib::pdf_error("PDF: the content streams exceed the work limit");
            const std::string& op = o.text;
            // The all-ones value means no record. It is never below the size of the list, so the
            // bounds test after the branches rejects it.
            op_index = ~std::uint64_t{0};
            if (records && stream_id != 0 && is_text_operator(op)) {
                // The range starts right after the previous operator, so it covers the operands as
                // well as the operator. The line matrix is a placeholder until the operator has
                // run.
                records->text_operators.push_back({stream_id, operands_start, parser.pos, records->page_index, {}, form_use, matrix{}});
                op_index = records->text_operators.size() - 1;
            }
            const std::size_t n = operands.size();

            if (op == "q") {
                // Font, spacing and leading are saved with the matrix; the text and line matrices
                // are not part of the state and pass through q and Q unchanged.
                if (saved.size() < limits::saved_states) saved.push_back(gs);
            } else if (op == "Q") {
                if (!saved.empty()) {
                    gs = saved.back();
                    saved.pop_back();
                }
            } else if (op == "cm") {
                // The new matrix goes on the left, so it applies before the one already in force.
                if (n >= 6) gs.ctm = multiply(matrix_of(operands), gs.ctm);
            } else if (op == "BT") {
                text_matrix = line_matrix = matrix{};
            } else if (op == "Tf") {
                if (n >= 2) {
                    gs.font_size = number_or_zero(operands[1]);
                    // An unknown font name clears the font instead of keeping the previous one,
                    // while the size is set either way.
                    gs.font = operands[0].is_name() ? font_of_resources(resources, operands[0].text) : nullptr;
                }
            } else if (op == "Tc") {
                gs.char_spacing = first_number(operands);
            } else if (op == "Tw") {
                gs.word_spacing = first_number(operands);
            } else if (op == "Tz") {
                // The operand is a percentage: 80 becomes a factor of 0.8.
                gs.horizontal_scale = first_number(operands) / 100;
            } else if (op == "TL") {
                gs.leading = first_number(operands);
            } else if (op == "Ts") {
                gs.rise = first_number(operands);
            } else if (op == "Tr") {
                gs.render_mode = clamp_to_int(first_number(operands));
            } else if (op == "Td") {
                if (n >= 2) next_line(number_or_zero(operands[0]), number_or_zero(operands[1]));
            } else if (op == "TD") {
                if (n >= 2) {
                    // "0 -14 TD" sets the leading to 14, so that a following T* moves down by the
                    // same 14.
                    gs.leading = -number_or_zero(operands[1]);
                    next_line(number_or_zero(operands[0]), number_or_zero(operands[1]));
                }
            } else if (op == "Tm") {
                if (n >= 6) text_matrix = line_matrix = matrix_of(operands);
            } else if (op == "T*") {
                next_line(0, -gs.leading);
            } else if (op == "Tj") {
                if (n >= 1 && operands[0].kind == string_kind) show_string(*this, gs, text_matrix, operands[0].text);
            } else if (op == "'") {
                if (n >= 1) {
                    // The move to the next line must come before the string is shown. It happens
                    // even if the operand turns out not to be a string.
                    next_line(0, -gs.leading);
                    if (operands.back().kind == string_kind) show_string(*this, gs, text_matrix, operands.back().text);
                }
            } else if (op == "\"") {
                if (n >= 3) {
                    // Both spacings are stored in the graphics state and so stay in force after
                    // this operator.
                    gs.word_spacing = number_or_zero(operands[0]);
                    gs.char_spacing = number_or_zero(operands[1]);
                    next_line(0, -gs.leading);
                    if (operands[2].kind == string_kind) show_string(*this, gs, text_matrix, operands[2].text);
                }
            } else if (op == "TJ") {
                if (n >= 1 && operands[0].is_array()) {
                    for (const object& e : operands[0].items) {
                        if (e.kind == string_kind) {
                            show_string(*this, gs, text_matrix, e.text);
                        } else if (e.is_number()) {
                            // The number is in thousandths of the font size and is subtracted: 250
                            // at size 12 and full width gives tx = -3, a move to the left. Only
                            // the text matrix moves, so the start of the line is kept.
                            const double tx = -e.number / 1000 * gs.font_size * gs.horizontal_scale;
                            text_matrix = multiply(matrix{1, 0, 0, 1, tx, 0}, text_matrix);
                        }
                    }
                }
            } else if (op == "Do") {
                if (n >= 1 && operands[0].is_name())
                    do_xobject(*this, resources, operands[0].text, gs, depth, operands_start);
            } else if (op == "BI") {
                // The parser must jump over the binary data here, or its bytes would be read as
                // operators. An image whose dictionary does not parse is not counted.
                if (skip_inline_image(parser, content)) ++page.images;
            }
            // Stored after the branches so that the line moves made by the two quote operators are
            // included.
            if (records && op_index < records->text_operators.size()) records->text_operators[op_index].line_matrix = line_matrix;
            operands.clear();
            // The next operator's range begins here, which after an inline image is already past
            // its data.
            operands_start = parser.pos;
        }
    }
}
