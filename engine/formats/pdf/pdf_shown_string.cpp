/*
 * Turns the string of a text operator into a positioned run of the page, and optionally into a
 * record that maps byte offsets of the run's text to advances. Both entry points split codes
 * through one shared glyph walk: decode_shown_string collects glyphs, while show_string appends
 * text and moves the text matrix glyph by glyph. Simple fonts read a per-font cache that is filled
 * on first use; composite fonts decode each code anew. The record is stored with the index of its
 * run, so run and record are either both kept or both dropped.
 */
#include "engine/formats/pdf/pdf_shown_string.h"

#include "engine/formats/pdf/pdf_cmap.h"
#include "engine/formats/pdf/pdf_font_codes.h"
#include "engine/formats/pdf/pdf_limits.h"

#include <cmath>

namespace dlib::pdf_impl
{
    namespace
    {
        // U+FFFD in UTF-8. It takes three bytes, so a code without text moves the later glyph
        // offsets by 3.
        const char* const replacement = "\xEF\xBF\xBD";

        // multiply({1, 0, 0, 1, w, 0}, t) written out: the advance of one
        // glyph, the same sums in the same order.
        matrix translated(const matrix& t, double w)
        {
            // Only e and f move for finite values: with t = {2, 0, 0, 2, 10, 20} and w = 5 the new
            // origin is (20, 20).
            return {1 * t.a + 0 * t.c, 1 * t.b + 0 * t.d, 0 * t.a + 1 * t.c,
                    0 * t.b + 1 * t.d, w * t.a + 0 * t.c + t.e, w * t.b + 0 * t.d + t.f};
        }

        // The decoding of one code of a simple font, made once per font.
        const pdf_font::decoded_code& simple_code(const pdf_font& font, unsigned char code)
        {
            // The entry is filled in place although the font is const, so the returned reference
            // points into the font's own cache.
            pdf_font::decoded_code& d = font.decoded_codes[code];
            if (!d.made) {
                const char byte = static_cast<char>(code);
                if (std::optional<std::string> text = text_of_code(font, code, std::string_view(&byte, 1))) {
                    d.has_text = true;
                    d.text = std::move(*text);
                    expand_ligatures(d.text);
                }
                d.width = width_of_code(font, code, font.unicode_of_code[code]);
                // Set last, so that an exception while decoding leaves the entry to be made again.
                d.made = true;
            }
            return d;
        }

        // Calls f(code, code length, has text, text, width) for each glyph
        // of the string, in order; missing_unicode (may be nullptr) grows by
        // one per code without text.
        template <typename F>
        void for_each_glyph(const pdf_font& font, std::string_view s, std::uint64_t* missing_unicode, F&& f)
        {
            if (font.composite) {
                std::size_t p = 0;
                while (p < s.size()) {
                    // The walk moves on by n alone, so it ends only if the length is at least 1.
                    const std::size_t n = code_length_at(font, s, p);
                    const std::string_view bytes = s.substr(p, n);
                    const std::uint32_t code = code_of_bytes(bytes);
                    std::optional<std::string> text = text_of_code(font, code, bytes);
                    if (text) expand_ligatures(*text);
                    else if (missing_unicode) ++*missing_unicode;
                    // The text view points into the local optional and dies with this iteration; f
                    // must copy what it keeps.
                    f(code, static_cast<std::uint32_t>(n), text.has_value(), text ? std::string_view(*text) : std::string_view(),
                      width_of_code(font, code, 0));
                    p += n;
                }
                return;
            }
            for (const char c : s) {
                const unsigned char code = static_cast<unsigned char>(c);
                const pdf_font::decoded_code& d = simple_code(font, code);
                if (!d.has_text && missing_unicode) ++*missing_unicode;
                f(code, 1u, d.has_text, std::string_view(d.text), d.width);
            }
        }
    }

    void expand_ligatures(std::string& text)
    {
        // U+FB00 to U+FB06 are the bytes EF AC 80 to EF AC 86, so text without an EF byte stays as
        // it is.
        if (text.find('\xEF') == std::string::npos) return;
        static const char* const expansions[7] = {"ff", "fi", "fl", "ffi", "ffl", "st", "st"};
        std::string out;
        out.reserve(text.size() + 4);
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (i + 2 < text.size() && text[i] == '\xEF' && text[i + 1] == '\xAC') {
                const auto x = static_cast<unsigned char>(text[i + 2]);
                if (x >= 0x80 && x <= 0x86) {
                    // The third byte selects the letters: EF AC 83 gives index 3, "ffi". No
                    // expansion is longer than the three bytes it replaces, so the text never
                    // grows.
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
        // A simple font yields one glyph per byte; a composite font may use several bytes per
        // code, so its count is not known yet.
        if (!font.composite) glyphs.reserve(s.size());
        for_each_glyph(font, s, missing_unicode,
                       [&](std::uint32_t code, std::uint32_t length, bool has_text, std::string_view text, double width) {
                           glyph g;
                           g.code = code;
                           g.code_length = length;
                           g.has_text = has_text;
                           g.text = text;
                           g.width = width;
                           glyphs.push_back(std::move(g));
                       });
        return glyphs;
    }

    void show_string(content_interpreter& context, const graphics_state& state, matrix& text_matrix,
                     std::string_view string)
    {
        if (string.empty()) return;
        if (string.size() > limits::shown_string_bytes) {
            ++context.long_strings;
            // The text matrix then advances past the kept bytes only.
            string = string.substr(0, limits::shown_string_bytes);
        }

        // Taken before the glyphs move text_matrix, so origin, size and angle describe the start
        // of the string.
        const matrix m = multiply(text_matrix, state.ctm);
        text_run run;
        // The run starts at the point (0, rise) carried through m.
        run.x = m.c * state.rise + m.e;
        run.y = m.d * state.rise + m.f;
        // The length of the vertical axis scales the font size: size 12 with c = 0 and d = 2 gives
        // 24. A negative font size still gives a positive run size.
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
            record.glyph_offsets.reserve(string.size() + 1);
            record.glyph_advances.reserve(string.size() + 1);
        }
        run.text.reserve(string.size());

        // Each glyph: its place in the run's text, its advance, the text
        // matrix moved past it.
        double advance = 0;
        // Offset and advance are stored before the glyph is added, so entry i is where glyph i
        // starts. With the closing entry pushed after the walk, n glyphs give n + 1 entries, and
        // advance_at relies on that last one.
        const auto take = [&](std::uint32_t code, std::uint32_t length, bool has_text, std::string_view text, double width) {
            if (recording) {
                record.glyph_offsets.push_back(run.text.size());
                record.glyph_advances.push_back(advance);
            }
            if (!has_text) run.text += replacement;
            else if (text.size() == 1) run.text.push_back(text[0]);
            else run.text += text;
            // Word spacing applies to the single-byte code 32 only, not to a longer code of the
            // same value.
            const double s = code == 32 && length == 1 ? state.word_spacing : 0;
            // Width 0.5 at size 12 with character spacing 1 and scale 1 advances by 7.
            const double w = (width * state.font_size + state.char_spacing + s) * state.horizontal_scale;
            advance += w;
            text_matrix = translated(text_matrix, w);
        };
        if (state.font) {
            for_each_glyph(*state.font, string, context.missing_unicode, take);
        } else {
            // Without a font each byte counts as a code without text, half the font size wide. The
            // missing count grows here because for_each_glyph is not called.
            ++context.runs_without_font;
            if (context.missing_unicode) *context.missing_unicode += string.size();
            for (const char c : string) take(static_cast<unsigned char>(c), 1, false, {}, 0.5);
        }
        // The advance is in text space; the length of the horizontal axis (a, b) turns it into
        // page units.
        run.width = std::sqrt(m.a * m.a + m.b * m.b) * advance;

        // A dropped run has already moved text_matrix, so the strings after it keep their place.
        if (run.text.empty() || !std::isfinite(run.x) || !std::isfinite(run.y) ||
            context.page.runs.size() >= limits::page_runs)
            return;
        if (recording) {
            record.glyph_offsets.push_back(run.text.size());
            record.glyph_advances.push_back(advance);
            // Must be read before the push below, while the size is still the index the run will
            // get.
            record.run = context.page.runs.size();
        }
        context.page.runs.push_back(std::move(run));
        if (recording) context.records->text_operators[context.op_index].shown.push_back(std::move(record));
    }
}
