// The text-only reconstruction: one page per source page with its box and
// rotation, holding only its laid-out runs drawn in Helvetica at their
// place (squeezed so that a run does not run over the next one of its
// line or the page edge), a second Helvetica font for the Latin letters
// WinAnsi lacks, the information values, and the /DlibPrivacy marker.
#include "engine/formats/pdf/pdf_anonymizer.h"
#include "engine/formats/pdf/pdf_font_codes.h"
#include "engine/formats/pdf/pdf_font_tables.h"
#include "engine/formats/pdf/pdf_rewriter.h"

#include "engine/formats/archive/deflate.h"
#include "engine/interface/engine_errors.h"
#include "engine/interface/utf8_text.h"

#include <cmath>
#include <cstdio>
#include <map>

namespace dlib::pdf_impl
{
    namespace
    {
        struct content_piece
        {
            // 1 is the WinAnsi font /F1, 2 the extra-character font /F2.
            int font = 1;
            std::string bytes;
        };

        // Writes at most three decimals and no exponent, which PDF numbers do not allow: 2.05
        // becomes "2.05" and 3.0 becomes "3". A tiny negative value rounds to 0 before the sign is
        // tested, so "-0" never appears.
        std::string compact_number_text(double v)
        {
            if (!std::isfinite(v)) v = 0;
            // The clamp keeps the product with 1000 within long long.
            v = std::clamp(v, -1e12, 1e12);
            long long m = std::llrint(v * 1000);   // ties to even in the default rounding mode
            std::string out;
            if (m < 0) {
                out = "-";
                m = -m;
            }
            out += std::to_string(m / 1000);
            if (m % 1000 != 0) {
                char digits[4];
                // The zero padding keeps 2.05 apart from 2.5: the rest 50 becomes "050", then
                // "05". The rest is not zero, so the trimming stops before the string is empty.
                std::snprintf(digits, sizeof digits, "%03lld", m % 1000);
                std::string fraction = digits;
                while (fraction.back() == '0') fraction.pop_back();
                out += "." + fraction;
            }
            return out;
        }

        std::string escape_pdf_literal(std::string_view bytes)
        {
            std::string out;
            for (const char c : bytes) {
                const unsigned char b = static_cast<unsigned char>(c);
                if (b < 0x20 || b >= 0x7F) {
                    char octal[5];
                    // Three octal digits are written in each case, so a digit that follows cannot
                    // be read as part of the escape.
                    std::snprintf(octal, sizeof octal, "\\%03o", b);
                    out += octal;
                } else {
                    if (c == '(' || c == ')' || c == '\\') out += '\\';
                    out += c;
                }
            }
            return out;
        }

        // The tests follow the order of page_content, which tries WinAnsi and the fallback first;
        // a character either one can show would waste a code here.
        bool is_extra_character(std::uint32_t c)
        {
            std::string unused;
            return win_ansi_byte_of(c) < 0 && !fallback_text_of(c, unused) &&
                   ((c >= 0x0100 && c <= 0x017F) || (c >= 0x0218 && c <= 0x021B));
        }

        // Neighbouring bytes of one font share a piece and so a single Tj.
        void add_byte(std::vector<content_piece>& pieces, int font, char byte)
        {
            if (pieces.empty() || pieces.back().font != font) pieces.push_back({font, {}});
            pieces.back().bytes += byte;
        }

        // Each run is first encoded while its Helvetica width is summed in thousandths, then
        // squeezed to the room it has and written as its own text object.
        std::string page_content(const std::vector<layout_run>& runs, const page_record& box,
                                 const std::map<std::uint32_t, int>& extra, std::uint64_t& replaced)
        {
            std::string out;
            std::string fallback;
            for (const layout_run& run : runs) {
                std::vector<content_piece> pieces;
                double width = 0;
                for (std::size_t at = 0; at < run.text.size();) {
                    // next_code_point moves the position on; the loop has no step of its own.
                    const std::uint32_t c = next_code_point(run.text, at);
                    if (c == '\r' || c == '\n') {
                        // A line break is drawn as a space, and the width added is that of
                        // Helvetica's space.
                        add_byte(pieces, 1, ' ');
                        width += 278;
                    } else if (const int code = win_ansi_byte_of(c); code >= 0) {
                        add_byte(pieces, 1, static_cast<char>(code));
                        width += default_width_of_code_point(c);
                    } else if (fallback_text_of(c, fallback)) {
                        for (const char b : fallback) {
                            add_byte(pieces, 1, b);
                            const unsigned char u = static_cast<unsigned char>(b);
                            // Bytes 0x80 to 0x9F differ between WinAnsi and Unicode, so the table
                            // gives their code point before the width is looked up.
                            width += u < 0x20 ? 556 : default_width_of_code_point(u >= 0x80 && u < 0xA0 ? tables::win_ansi_upper[u - 0x80] : u);
                        }
                    } else if (const auto it = extra.find(c); it != extra.end()) {
                        add_byte(pieces, 2, static_cast<char>(it->second));
                        width += default_width_of_code_point(c);
                    } else {
                        add_byte(pieces, 1, '?');
                        width += default_width_of_code_point('?');
                        ++replaced;
                    }
                }
                if (pieces.empty()) continue;
                // A size of 0.5 or less, or one that is not a number, is drawn at 10; large sizes
                // stop at 500.
                const double fs = run.size > 0.5 ? std::min(500.0, run.size) : 10;
                const double natural = fs * width / 1000;
                const double theta = run.angle * 3.14159265358979323846 / 180;
                // Stands for no limit: a run that is not within 0.5 degrees of a quarter turn is
                // not held to the page box.
                double room = 1e9;
                const double k = std::round(run.angle / 90);
                if (std::fabs(run.angle - 90 * k) < 0.5) {
                    // The double modulo brings negative turns into 0 to 3: -90 degrees gives k =
                    // -1 and q = 3, a run going down towards y0.
                    const int q = ((static_cast<int>(k) % 4) + 4) % 4;
                    room = q == 0 ? box.x1 - run.x : q == 1 ? box.y1 - run.y : q == 2 ? run.x - box.x0 : run.y - box.y0;
                    room -= 2;
                }
                for (const layout_run& other : runs) {
                    if (&other == &run || other.line != run.line) continue;
                    // The distance to the other run along this run's baseline. Runs behind it, or
                    // starting at nearly the same place, set no limit; one ahead does, less a
                    // quarter of the size as a gap.
                    const double d = (other.x - run.x) * std::cos(theta) + (other.y - run.y) * std::sin(theta);
                    if (d > 0.5) room = std::min(room, d - 0.25 * fs);
                }
                double tz = 100;
                // Text is squeezed, never stretched: a natural width of 200 in a room of 150 gives
                // 75. The floor of 35 keeps it legible, so with a room of 50 the run still passes
                // its limit.
                if (natural > room && room > 0) tz = std::max(35.0, 100 * room / natural);
                // Tz is written even at 100 because it outlasts ET, and a squeezed run would
                // otherwise narrow the next one.
                out += "BT " + compact_number_text(tz) + " Tz " + compact_number_text(std::cos(theta)) + " " +
                       compact_number_text(std::sin(theta)) + " " + compact_number_text(-std::sin(theta)) + " " +
                       compact_number_text(std::cos(theta)) + " " + compact_number_text(run.x) + " " +
                       compact_number_text(run.y) + " Tm";
                for (const content_piece& p : pieces)
                    out += " /F" + std::to_string(p.font) + " " + compact_number_text(fs) + " Tf (" + escape_pdf_literal(p.bytes) + ") Tj";
                out += " ET\n";
            }
            return out;
        }
    }

    void write_pdf_text(std::string& output, const walk_result& walk, const std::vector<std::vector<layout_run>>& runs,
                        std::uint64_t* count, const info_edits& info)
    {
        // Page p of the walk is paired with runs[p] by index alone.
        if (walk.pages.size() != runs.size()) throw dlib::pdf_error("write_pdf_text(): page count mismatch");
        std::vector<std::uint32_t> extra;
        std::map<std::uint32_t, int> code_of;
        for (const auto& page : runs)
            for (const layout_run& run : page)
                for (std::size_t at = 0; at < run.text.size();) {
                    const std::uint32_t c = next_code_point(run.text, at);
                    // Characters beyond the 223 codes are left out of the map, and page_content
                    // then writes and counts them as '?'.
                    if (!is_extra_character(c) || code_of.count(c) || extra.size() >= extra_glyph_capacity) continue;
                    // Codes follow the order of first use, so extra[i] has the code 33 + i, the
                    // order the Differences and the ToUnicode map are built from.
                    code_of.emplace(c, static_cast<int>(33 + extra.size()));
                    extra.push_back(c);
                }
        // Object n is objects[n - 1]. The first two slots wait for the catalog and the page tree,
        // whose Kids are known only after the pages. The fonts must come next, since they are
        // referred to by the fixed numbers 3, 4 and 5.
        std::vector<std::string> objects(2);
        objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
        if (!extra.empty()) {
            const std::string map = extra_glyph_cmap(extra);
            objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Type /Encoding /Differences [" +
                              extra_glyph_differences(extra) + "] >> /ToUnicode 5 0 R >>");
            objects.push_back("<< /Length " + std::to_string(map.size()) + " >>\nstream\n" + map + "\nendstream");
        }
        const std::string fonts = extra.empty() ? "/F1 3 0 R" : "/F1 3 0 R /F2 4 0 R";
        std::uint64_t replaced = 0;
        std::string kids;
        for (std::size_t p = 0; p < runs.size(); ++p) {
            const page_record& page = walk.pages[p];
            const std::string data = dlib::zlib_compress(page_content(runs[p], page, code_of, replaced), 6);
            objects.push_back("<< /Length " + std::to_string(data.size()) + " /Filter /FlateDecode >>\nstream\n" + data + "\nendstream");
            // The size just after the push is the number of the content stream: without extra
            // characters, the first page has content 4 and page object 5.
            const std::size_t content = objects.size();
            std::string body = "<< /Type /Page /Parent 2 0 R /MediaBox [" + compact_number_text(page.x0) + " " +
                               compact_number_text(page.y0) + " " + compact_number_text(page.x1) + " " +
                               compact_number_text(page.y1) + "]";
            if (page.rotation != 0) body += " /Rotate " + std::to_string(page.rotation);
            body += " /Resources << /Font << " + fonts + " >> >> /Contents " + std::to_string(content) + " 0 R >>";
            objects.push_back(std::move(body));
            kids += std::to_string(objects.size()) + " 0 R ";
        }
        objects[0] = "<< /Type /Catalog /Pages 2 0 R /DlibPrivacy true >>";
        objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(runs.size()) + " >>";
        // 0 tells write_pdf_objects to name no information dictionary in the trailer.
        std::size_t info_number = 0;
        if (const std::string dictionary = pdf_info_dictionary(info); !dictionary.empty()) {
            objects.push_back(dictionary);
            info_number = objects.size();
        }
        write_pdf_objects(output, objects, 1, static_cast<std::int64_t>(info_number));
        if (count) *count = replaced;
    }
}
