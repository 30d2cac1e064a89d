// The descriptions of the placed pictures, printed in dark gray inside
// the gray boxes that replace them: asked once per image, fitted into
// each box by size and word wrap, never drawn mirrored.
#include "engine/formats/pdf/pdf_pictures.h"
#include "engine/formats/pdf/pdf_rewriter.h"

#include <cmath>
#include <map>

namespace dlib::pdf_impl
{
    namespace
    {
        // Bytes of the UTF-8 character at position: a lone continuation byte
        // or a broken sequence counts one byte; a cut one takes the rest.
        std::size_t character_bytes(std::string_view s, std::size_t at)
        {
            const unsigned char lead = static_cast<unsigned char>(s[at]);
            const std::size_t n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
            if (n == 1) return 1;
            if (at + n > s.size()) return s.size() - at;
            for (std::size_t i = 1; i < n; ++i)
                if ((static_cast<unsigned char>(s[at + i]) & 0xC0) != 0x80) return 1;
            return n;
        }

        // Piece widths are in thousandths of the font size, so a total of 2500 at size 10 gives
        // 25.
        double width_at(pdf_rewriter& r, std::string_view text, double size)
        {
            // Wrapping measures the same words many times over; putting the counter back keeps
            // these trial encodings out of characters_replaced.
            const std::uint64_t saved = r.counters ? r.counters->characters_replaced : 0;
            double w = 0;
            for (const font_piece& p : r.encode_text(text, 0)) w += p.width;
            if (r.counters) r.counters->characters_replaced = saved;
            return w / 1000 * size;
        }
    }

    // Greedy wrap: a word joins the current line while the joined text still fits. Runs of
    // separators, line breaks included, shrink to one space, and text of separators alone gives no
    // lines.
    std::vector<std::string> wrap_text(pdf_rewriter& rewriter, std::string_view text, double width, double size)
    {
        std::vector<std::string> lines;
        std::string current;
        const auto separator = [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; };
        for (std::size_t at = 0; at < text.size();) {
            if (separator(text[at])) {
                ++at;
                continue;
            }
            std::size_t end = at;
            while (end < text.size() && !separator(text[end])) ++end;
            const std::string_view word = text.substr(at, end - at);
            at = end;
            std::string candidate = current.empty() ? std::string(word) : current + " " + std::string(word);
            if (width_at(rewriter, candidate, size) <= width) {
                current = std::move(candidate);
                continue;
            }
            if (!current.empty()) lines.push_back(current);
            std::string part;
            // A word that did not fit starts a fresh line and is added character by character, so
            // one too long for a whole line is broken between characters. A character wider than
            // the line still gets its own line, because an empty part is not pushed.
            for (std::size_t i = 0; i < word.size();) {
                const std::size_t n = character_bytes(word, i);
                const std::string_view character = word.substr(i, n);
                i += n;
                if (!part.empty() && width_at(rewriter, part + std::string(character), size) > width) {
                    lines.push_back(part);
                    part.clear();
                }
                part += character;
            }
            current = std::move(part);
        }
        if (!current.empty()) lines.push_back(current);
        return lines;
    }

    dlib::document_image pdf_rewriter::picture_of(std::int32_t object_number, std::uint64_t page_index)
    {
        return pdf_impl::picture_of(*this, object_number, page_index);
    }

    void pdf_rewriter::describe_pictures(const picture_function& pictures)
    {
        // Keeps empty descriptions too, so an image that gave no text is not asked about again.
        std::map<std::int32_t, std::string> described;
        for (const image_placement& placement : records.images) {
            if (placement.object_number <= 0) continue;
            const auto placed = placement_texts.find(placement.stream_id);
            // The first text stored for a stream and start position stays. A placement whose
            // overlay came out empty stores nothing, so a later record of the same spot can still
            // get one.
            if (placed != placement_texts.end() && placed->second.count(placement.start)) continue;
            auto it = described.find(placement.object_number);
            if (it == described.end()) {
                const dlib::document_image picture = picture_of(placement.object_number, placement.page_index);
                std::string description = picture.bytes.empty() ? std::string() : pictures(picture);
                register_extra_glyphs(description);
                it = described.emplace(placement.object_number, std::move(description)).first;
            }
            if (it->second.empty()) continue;
            std::string content = overlay_text(it->second, placement.ctm);
            if (content.empty()) continue;
            placement_texts[placement.stream_id][placement.start] = std::move(content);
            if (counters) ++counters->boxes_described;
        }
    }

    std::string pdf_rewriter::overlay_text(std::string_view text, const matrix& m)
    {
        // The lengths of the unit square's sides under m, which rotation does not change: a = 0, b
        // = 200 gives 200 just as a = 200, b = 0 does.
        const double w = std::sqrt(m.a * m.a + m.b * m.b);
        const double h = std::sqrt(m.c * m.c + m.d * m.d);
        // Negated comparisons, so that a NaN side is refused too.
        if (!(w >= 24) || !(h >= 10)) return {};
        const bool mirrored = m.a * m.d - m.b * m.c < 0;
        const double margin = std::min(std::min(w, h) / 10, 4.0);
        const double usable_w = w - 2 * margin, usable_h = h - 2 * margin;
        double z = 10;
        std::vector<std::string> lines;
        bool fits = false;
        // Takes the largest size whose lines, 1.2 sizes apart, fit. In a 200 by 100 box the margin
        // is 4 and the usable height 92: seven lines fit at size 10 (84), eight need size 9.5
        // (91.2).
        for (; z >= 3; z -= 0.5) {
            lines = wrap_text(*this, text, usable_w, z);
            if (usable_h >= static_cast<double>(lines.size()) * z * 1.2) {
                fits = true;
                break;
            }
        }
        if (!fits) {
            // The loop ran out with z at 2.5, so it is set back to 3; the 3.6 below is the line
            // height at that size.
            z = 3;
            lines = wrap_text(*this, text, usable_w, 3);
            const std::size_t budget = std::max<std::size_t>(1, static_cast<std::size_t>(usable_h / 3.6));
            if (lines.size() > budget) lines.resize(budget);
            if (!lines.empty()) {
                std::string& last = lines.back();
                // Makes room for the dots by whole characters, since stopping inside a UTF-8
                // sequence would leave broken bytes to encode.
                while (!last.empty() && width_at(*this, last + "...", 3) > usable_w) {
                    // Drop the last UTF-8 character.
                    std::size_t cut = last.size() - 1;
                    while (cut > 0 && (static_cast<unsigned char>(last[cut]) & 0xC0) == 0x80) --cut;
                    last.resize(cut);
                }
                last += "...";
            }
        }
        if (lines.empty()) return {};
        // The scaling undoes the side lengths in m, so letters are not stretched. For a mirrored
        // matrix y becomes 1 - y / h, which cancels the flip. The operators after BT reset text
        // state that the surrounding content may have left, and q and Q keep the changes inside.
        std::string out = "q " + pdf_number_text(1 / w) + " 0 0 " + pdf_number_text((mirrored ? -1 : 1) / h) + " 0 " +
                          (mirrored ? "1" : "0") + " cm BT 0 Tr 100 Tz 0 Ts 0 Tc 0 Tw 0.25 g";
        const double n = static_cast<double>(lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const double line_width = width_at(*this, lines[i], z);
            // Centres the block of lines, with the first baseline one size below its top: for h =
            // 100, z = 10 and two lines, 12 + 50 - 10 = 52, then 40.
            const double y = n * z * 1.2 / 2 + h / 2 - z - static_cast<double>(i) * z * 1.2;
            out += " 1 0 0 1 " + pdf_number_text(std::max((w - line_width) / 2, margin)) + " " + pdf_number_text(y) + " Tm";
            for (const font_piece& p : encode_text(lines[i], 0))
                out += " /DlibF" + std::to_string(p.font) + " " + pdf_number_text(z) + " Tf " + pdf_hex_string(p.codes) + " Tj";
        }
        return out + " ET Q\n";
    }
}
