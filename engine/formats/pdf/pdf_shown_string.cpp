#include "engine/formats/pdf/pdf_shown_string.h"

#include "engine/formats/pdf/pdf_cmap.h"
#include "engine/formats/pdf/pdf_font_codes.h"
#include "engine/formats/pdf/pdf_limits.h"

#include <cmath>

namespace dlib::pdf_impl
{
    namespace
    {
        const char* const replacement = "\xEF\xBF\xBD";

        void add_text(glyph& g, std::optional<std::string> text, std::uint64_t* missing_unicode)
        {
            if (!text) {
                g.has_text = false;
                if (missing_unicode) ++*missing_unicode;
                return;
            }
            g.text = std::move(*text);
            expand_ligatures(g.text);
        }
    }

    void expand_ligatures(std::string& text)
    {
        if (text.find('\xEF') == std::string::npos) return;
        static const char* const expansions[7] = {"ff", "fi", "fl", "ffi", "ffl", "st", "st"};
        std::string out;
        out.reserve(text.size() + 4);
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (i + 2 < text.size() && text[i] == '\xEF' && text[i + 1] == '\xAC') {
                const auto x = static_cast<unsigned char>(text[i + 2]);
                if (x >= 0x80 && x <= 0x86) {
                    out += expansions[x - 0x80];
                    i += 2;
                    continue;
                }
            }
            out += text[i];
        }
        text = std::move(out);
    }

    std::vector<glyph> decode_shown_string(const pdf_font& font, std::string_view s, std::uint64_t* missing_unicode)
    {
        std::vector<glyph> glyphs;
        if (font.composite) {
            std::size_t p = 0;
            while (p < s.size()) {
                const std::size_t n = code_length_at(font, s, p);
                const std::string_view bytes = s.substr(p, n);
                glyph g;
                g.code = code_of_bytes(bytes);
                g.code_length = static_cast<std::uint32_t>(n);
                add_text(g, text_of_code(font, g.code, bytes), missing_unicode);
                g.width = width_of_code(font, g.code, 0);
                glyphs.push_back(std::move(g));
                p += n;
            }
            return glyphs;
        }
        glyphs.reserve(s.size());
        for (std::size_t p = 0; p < s.size(); ++p) {
            glyph g;
            g.code = static_cast<unsigned char>(s[p]);
            add_text(g, text_of_code(font, g.code, s.substr(p, 1)), missing_unicode);
            g.width = width_of_code(font, g.code, font.unicode_of_code[g.code]);
            glyphs.push_back(std::move(g));
        }
        return glyphs;
    }

    void show_string(content_interpreter& context, const graphics_state& state, matrix& text_matrix,
                     std::string_view string)
    {
        if (string.empty()) return;
        if (string.size() > limits::shown_string_bytes) {
            ++context.long_strings;
            string = string.substr(0, limits::shown_string_bytes);
        }
        std::vector<glyph> glyphs;
        if (state.font) {
            glyphs = decode_shown_string(*state.font, string, context.missing_unicode);
        } else {
            ++context.runs_without_font;
            if (context.missing_unicode) *context.missing_unicode += string.size();
            glyphs.resize(string.size());
            for (glyph& g : glyphs) {
                g.width = 0.5;
                g.has_text = false;
            }
            for (std::size_t i = 0; i < string.size(); ++i) glyphs[i].code = static_cast<unsigned char>(string[i]);
        }

        const matrix m = multiply(text_matrix, state.ctm);
        text_run run;
        run.x = m.c * state.rise + m.e;
        run.y = m.d * state.rise + m.f;
        run.size = std::fabs(state.font_size) * std::sqrt(m.c * m.c + m.d * m.d);
        run.angle = std::atan2(m.b, m.a) * 180 / 3.14159265358979323846;
        if (std::fabs(run.angle) < 0.01) run.angle = 0;

        const bool recording = context.records && context.op_index < context.records->text_operators.size();
        shown_string_record record;
        if (recording) {
            record.text_matrix = text_matrix;
            record.font_size = state.font_size;
            record.horizontal_scale = state.horizontal_scale;
            record.rise = state.rise;
            record.glyph_unit_scale = state.font ? std::fabs(state.font->glyph_scale) * 1000 : 1;
            record.render_mode = state.render_mode;
            record.font_style = state.font ? static_cast<std::int32_t>(state.font->style) : 0;
            record.glyph_offsets.reserve(glyphs.size() + 1);
            record.glyph_advances.reserve(glyphs.size() + 1);
        }

        double advance = 0;
        for (const glyph& g : glyphs) {
            if (recording) {
                record.glyph_offsets.push_back(run.text.size());
                record.glyph_advances.push_back(advance);
            }
            run.text += g.has_text ? g.text : replacement;
            const double s = g.code == 32 && g.code_length == 1 ? state.word_spacing : 0;
            const double w = (g.width * state.font_size + state.char_spacing + s) * state.horizontal_scale;
            advance += w;
            text_matrix = multiply(matrix{1, 0, 0, 1, w, 0}, text_matrix);
        }
        run.width = std::sqrt(m.a * m.a + m.b * m.b) * advance;

        if (run.text.empty() || !std::isfinite(run.x) || !std::isfinite(run.y) ||
            context.page.runs.size() >= limits::page_runs)
            return;
        if (recording) {
            record.glyph_offsets.push_back(run.text.size());
            record.glyph_advances.push_back(advance);
            record.run = context.page.runs.size();
        }
        context.page.runs.push_back(std::move(run));
        if (recording) context.records->text_operators[context.op_index].shown.push_back(std::move(record));
    }
}
