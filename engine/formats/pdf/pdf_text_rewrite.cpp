// The replacement content of every text-showing operator: each operator
// of a page (or each line of operators that an edit touches) and of a
// form is redrawn in the overlay fonts with the edits applied; kept text
// lands on its old extent, replacements are fitted into the room of what
// they replace, and take the free room after them when they would
// otherwise be squeezed below 80 %.
#include "engine/formats/pdf/pdf_rewriter.h"

#include "engine/interface/utf8_text.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace dlib::pdf_impl
{
    namespace
    {
        // A piece of a line: its text points into the page's runs or the
        // rewriter's edits, which outlive the line.
        struct rewrite_segment
        {
            // Empty in a spacer; a segment with neither text nor record only moves the pen.
            std::string_view text;
            // Start and width are lengths along the baseline of the line's first text matrix,
            // before that matrix is applied.
            double start = 0;
            double width = 0;
            // The width to draw at. For measured text it is computed later from the overlay font;
            // for the others it is set when the segment is built.
            double target = 0;
            // Measured segments share the squeeze of their chunk; the unmeasured ones keep their
            // target and reduce the room left for the rest.
            bool measured = true;
            bool replacement = false;
            const shown_string_record* record = nullptr;
            std::uint64_t run = 0;
            double offset = 0;   // of the record, along the line's first matrix
            std::uint64_t begin = 0;   // of a kept segment, in the run's text
        };

        // True when one horizontal scaling of the kept segment puts every
        // word start within 2 % of an em of where the source drew it.
        bool fits_one_scaling(pdf_rewriter& rewriter, const rewrite_segment& s, std::int32_t style)
        {
            // Both sums are in the overlay font's width units, which cancel out in the scale, so
            // only the source advances fix the result.
            const shown_string_record& g = *s.record;
            double natural_total = 0;
            for (std::size_t at = 0; at < s.text.size();)
                natural_total += rewriter.encode_code_point(next_code_point(s.text, at), style, nullptr);
            // With no natural width or no extent there is no scale to compare by, so the segment
            // goes out in one piece.
            if (natural_total <= 0 || std::fabs(s.width) < 1e-9) return true;
            const double origin = advance_at(g, s.begin, edge::start);
            const double scale = s.width / natural_total;
            // At size 10 the tolerance is 0.2; sizes below 1 are treated as 1, so tiny fonts do
            // not fail on rounding.
            const double tolerance = 0.02 * std::max(std::fabs(g.font_size), 1.0);
            double natural = 0;
            bool in_word = false;
            for (std::size_t at = 0; at < s.text.size();) {
                const std::size_t here = at;
                const std::uint32_t c = next_code_point(s.text, at);
                const bool word = c != ' ';
                // Only the first character of a word is tested. Five characters of 500 units over
                // a width of 25 give a scale of 0.01, so in "ab cd" the c is expected at 15; if
                // the source drew it at 15.3 in size 10, the answer is false.
                if (word && !in_word && std::fabs(advance_at(g, s.begin + here, edge::start) - origin - natural * scale) > tolerance)
                    return false;
                in_word = word;
                natural += rewriter.encode_code_point(c, style, nullptr);
            }
            return true;
        }

        double unit_scale(const shown_string_record& g) { return g.glyph_unit_scale > 1e-6 ? g.glyph_unit_scale : 1; }

        bool has_advances(const shown_string_record& g) { return !g.glyph_advances.empty(); }

        // Applies the edits in list order and skips one that starts before the end of the last one
        // applied. "abcdef" with 1 to 3 replaced by X and 2 to 4 by Y gives "aXdef".
        // rewrite_text_line skips by the same test, so the two must change together.
        std::string new_run_text(const std::string& text, const std::vector<run_edit>& edits)
        {
            std::string out;
            std::uint64_t cursor = 0;
            for (const run_edit& e : edits) {
                if (e.start < cursor) continue;
                // Both offsets are clamped because append throws when its position lies past the
                // end of the string.
                out.append(text, std::min<std::size_t>(cursor, text.size()),
                           std::min<std::size_t>(e.start, text.size()) - std::min<std::size_t>(cursor, text.size()));
                out += e.text;
                cursor = e.end;
            }
            if (cursor < text.size()) out.append(text, cursor);
            return out;
        }
    }

    // Sums the piece widths in thousandths of the font size; callers divide by 1000 and multiply
    // by the size.
    double pdf_rewriter::measure(std::string_view text, std::int32_t style)
    {
        // Measuring encodes text that is encoded again when drawn, so the counter is put back to
        // keep a replaced character from being counted twice.
        const std::uint64_t saved = counters ? counters->characters_replaced : 0;
        double width = 0;
        for (const font_piece& p : encode_text(text, style)) width += p.width;
        if (counters) counters->characters_replaced = saved;
        return width;
    }

    void pdf_rewriter::rewrite_text_operators()
    {
        // Registers the whole new text of each edited run, kept parts included, before the first
        // line is measured or drawn. run_edits may be shorter than the walk, hence the double
        // bounds.
        for (std::size_t p = 0; p < walk.pages.size() && p < run_edits.size(); ++p)
            for (std::size_t t = 0; t < walk.pages[p].runs.size() && t < run_edits[p].size(); ++t)
                if (!run_edits[p][t].empty()) register_extra_glyphs(new_run_text(walk.pages[p].runs[t].text, run_edits[p][t]));

        // Each replacement sets its own text matrix; it ends by giving the
        // line matrix back as the operator left it, so that the positioning
        // operators kept after it (Td, TD, T*) move from the right place.
        const auto entry = [](const text_operator_record& r, std::string text) {
            // With an empty text this still restores the line matrix, which is what an operator
            // absorbed by its group is replaced with.
            return text + " " + pdf_matrix_text(r.line_matrix) + " Tm";
        };
        // Null means the run has no edit list at all; a list that exists can still be empty, so
        // callers check both.
        const auto edits_of = [&](std::uint64_t page, std::uint64_t run) -> const std::vector<run_edit>* {
            if (page >= run_edits.size() || run >= run_edits[page].size()) return nullptr;
            return &run_edits[page][run];
        };

        // Forms: by default each operator with the edits of the use where it
        // carries the most; each use also on its own.
        std::map<std::pair<std::int64_t, std::uint64_t>, std::pair<std::uint64_t, const text_operator_record*>> kept;
        for (const text_operator_record& r : records.text_operators) {
            // Negative stream ids mark operators of page content; those of forms carry the form's
            // object number, or 0.
            if (r.stream_id < 0) continue;
            std::uint64_t size = 0;
            // Weighs a use by the characters its edits cover plus one per edit, so that a pure
            // insertion counts too: an edit from 3 to 7 weighs 5, one from 3 to 3 weighs 1.
            for (const shown_string_record& g : r.shown)
                if (const auto* list = edits_of(r.page_index, g.run))
                    for (const run_edit& e : *list) size += e.end - e.start + 1;
            auto [it, fresh] = kept.emplace(std::make_pair(r.stream_id, r.start), std::make_pair(size, &r));
            // The comparison is strict, so on a tie the use recorded first stays. The map holds
            // pointers into the records, which must not grow during this loop.
            if (!fresh && size > it->second.first) it->second = {size, &r};
            // All bits set means the operator belongs to no recorded use, so it gets no text of
            // its own here.
            if (r.form_use != ~std::uint64_t{0}) form_use_texts[r.form_use][r.start] = entry(r, rewrite_text_line({&r}));
        }
        for (const auto& [key, chosen] : kept) operator_texts[key.first][key.second] = entry(*chosen.second, rewrite_text_line({chosen.second}));

        // Pages: operators that continue one another on a line form a group.
        std::vector<const text_operator_record*> group;
        // Writes out the pending group and empties it. Only an edited group of several operators
        // is merged; a single operator takes the other branch, where rewrite_text_line applies its
        // edits just the same.
        const auto flush = [&]() {
            if (group.empty()) return;
            bool edited = false;
            if (group.size() > 1)
                for (const text_operator_record* r : group)
                    for (const shown_string_record& g : r->shown)
                        if (const auto* list = edits_of(r->page_index, g.run); list && !list->empty()) edited = true;
            if (edited) {
                // The first operator draws the whole line and the others draw nothing, otherwise
                // their text would appear twice.
                operator_texts[group[0]->stream_id][group[0]->start] = entry(*group[0], rewrite_text_line(group));
                for (std::size_t i = 1; i < group.size(); ++i)
                    operator_texts[group[i]->stream_id][group[i]->start] = entry(*group[i], "");
            } else {
                for (const text_operator_record* r : group)
                    operator_texts[r->stream_id][r->start] = entry(*r, rewrite_text_line({r}));
            }
            group.clear();
        };
        for (const text_operator_record& r : records.text_operators) {
            // Form operators are passed over without a flush, so they do not break a group of page
            // operators around them.
            if (r.stream_id >= 0) continue;
            bool joins = group.empty();
            if (!joins) {
                const text_operator_record& q = *group.back();
                if (q.stream_id == r.stream_id && q.page_index == r.page_index && !q.shown.empty() && !r.shown.empty()) {
                    const shown_string_record& l = q.shown.back();
                    const shown_string_record& c = r.shown.front();
                    const std::int64_t line = line_of_run(q.page_index, l.run);
                    const matrix& lm = l.text_matrix;
                    const matrix& cm = c.text_matrix;
                    const double s = std::fabs(l.font_size * l.glyph_unit_scale);
                    const double norm = lm.a * lm.a + lm.b * lm.b;
                    // Joining needs the same line of the page, the same matrix apart from its
                    // translation, and drawn sizes within 1 %. The last three tests guard the next
                    // step, which divides by the norm and reads the last advance.
                    joins = line >= 0 && line == line_of_run(r.page_index, c.run) && std::fabs(lm.a - cm.a) <= 1e-6 &&
                            std::fabs(lm.b - cm.b) <= 1e-6 && std::fabs(lm.c - cm.c) <= 1e-6 && std::fabs(lm.d - cm.d) <= 1e-6 &&
                            s >= 1e-6 && std::fabs(std::fabs(c.glyph_unit_scale * c.font_size) - s) <= 0.01 * s &&
                            norm >= 1e-12 && has_advances(l);
                    if (joins) {
                        // Projects the step between the two origins on the baseline and takes off
                        // the length of the earlier string. With a = 2, origins at 100 and 186 and
                        // a last advance of 40, this is 86 * 2 / 4 - 40 = 3.
                        const double g = ((cm.e - lm.e) * lm.a + (cm.f - lm.f) * lm.b) / norm - l.glyph_advances.back();
                        // Allows an overlap of half the size up to a gap of one size: for size 10,
                        // from -5 to 10.
                        joins = g >= -0.5 * s && g <= s;
                    }
                }
            }
            if (!joins) flush();
            group.push_back(&r);
        }
        flush();
    }

    std::string pdf_rewriter::rewrite_text_line(const std::vector<const text_operator_record*>& line)
    {
        // An empty result makes the caller's entry a bare matrix restore, so the operator draws
        // nothing.
        if (line.empty() || line[0]->shown.empty()) return {};
        const std::uint64_t page = line[0]->page_index;
        if (page >= walk.pages.size()) return {};
        const bool visible = page < scanned_pages.size() && scanned_pages[page];
        const shown_string_record& f = line[0]->shown[0];
        const std::int32_t style0 = overlay_style(f.font_style);
        const matrix& fm = f.text_matrix;
        // Squared length of the baseline direction; dividing by it turns page distances into
        // lengths along the first matrix.
        const double d = fm.a * fm.a + fm.b * fm.b;
        const double z = unit_scale(f) * f.font_size;
        // z keeps its sign for the output, while em is positive and never zero because gaps are
        // compared with it.
        const double em = std::max(std::fabs(z), 1e-6);
        const auto& runs = walk.pages[page].runs;

        // The runs of the line, sorted, gathered for the first edit that asks.
        std::vector<std::uint64_t> in_line;
        // True when every run of the edit's group lies in this line, so its text can be fitted
        // here as a whole. A group number outside the list counts as whole.
        const auto group_in_line = [&](std::uint64_t group) {
            if (group >= edit_groups.size()) return true;
            if (in_line.empty()) {
                for (const text_operator_record* r : line)
                    for (const shown_string_record& g : r->shown) in_line.push_back(g.run);
                std::sort(in_line.begin(), in_line.end());
            }
            return std::all_of(edit_groups[group].begin(), edit_groups[group].end(),
                               [&](std::uint64_t run) { return std::binary_search(in_line.begin(), in_line.end(), run); });
        };

        std::vector<rewrite_segment> segments;
        // Maps a group to the index of its latest piece with text; an index stays valid when the
        // vector reallocates, a pointer would not.
        std::map<std::uint64_t, std::size_t> remembered;
        for (const text_operator_record* r : line)
            for (const shown_string_record& g : r->shown) {
                if (g.run >= runs.size()) continue;
                const std::string& text = runs[g.run].text;
                // Distance of this string's origin from the first one's along the baseline. Adding
                // it to a string's own advances puts all strings of the line on one axis; a
                // degenerate matrix gives 0.
                const double o = d < 1e-12 ? 0 : ((g.text_matrix.e - fm.e) * fm.a + (g.text_matrix.f - fm.f) * fm.b) / d;
                const auto kept_segment = [&](std::uint64_t p, std::uint64_t q) {
                    const double s = advance_at(g, p, edge::start);
                    rewrite_segment k;
                    // Position and length are clamped: substr throws past the end, and the
                    // unsigned difference would wrap if p were greater than q.
                    k.text = std::string_view(text).substr(std::min<std::size_t>(p, text.size()), q - std::min<std::size_t>(p, q));
                    k.start = o + s;
                    k.width = advance_at(g, q, edge::end) - s;
                    k.record = &g;
                    k.run = g.run;
                    k.offset = o;
                    k.begin = p;
                    segments.push_back(std::move(k));
                };
                std::uint64_t cursor = 0;
                // Gives the reference below a lasting empty list to bind to when the run has no
                // edits.
                static const std::vector<run_edit> none;
                const std::vector<run_edit>& edits =
                    page < run_edits.size() && g.run < run_edits[page].size() ? run_edits[page][g.run] : none;
                for (const run_edit& u : edits) {
                    if (u.start < cursor) continue;
                    if (cursor < u.start) kept_segment(cursor, std::min<std::uint64_t>(u.start, text.size()));
                    const double s = advance_at(g, u.start, edge::start);
                    const double w = advance_at(g, u.end, edge::end) - s;
                    const bool whole = group_in_line(u.group);
                    rewrite_segment piece;
                    piece.text = u.text;
                    piece.start = o + s;
                    piece.width = w;
                    piece.replacement = true;
                    piece.record = &g;
                    piece.run = g.run;
                    piece.offset = o;
                    // The group reaches beyond this line, so the piece gets a fixed width: the one
                    // the edit carries if it has text and that width is not negative, otherwise
                    // the old extent.
                    if (!whole) {
                        piece.measured = false;
                        piece.target = !u.text.empty() && u.width >= 0 ? u.width : w;
                        segments.push_back(std::move(piece));
                    } else if (!u.text.empty()) {
                        remembered[u.group] = segments.size();
                        segments.push_back(std::move(piece));
                    } else if (const auto it = remembered.find(u.group); it != remembered.end()) {
                        rewrite_segment& first = segments[it->second];
                        first.width = std::max(first.width, o + s + w - first.start);
                    }
                    cursor = u.end;
                }
                if (cursor < text.size()) kept_segment(cursor, text.size());
            }

        std::string out;
        for (std::size_t begin = 0; begin < segments.size();) {
            std::size_t end = begin + 1;
            // Gathers segments whose gaps are at most one em, so distant parts such as columns are
            // fitted apart: at em 10 a gap of 8 stays together and one of 12 splits.
            while (end < segments.size() &&
                   segments[end].start - (segments[end - 1].start + segments[end - 1].width) <= em)
                ++end;
            const bool replaced = std::any_of(segments.begin() + static_cast<std::ptrdiff_t>(begin),
                                              segments.begin() + static_cast<std::ptrdiff_t>(end),
                                              [](const rewrite_segment& s) { return s.replacement; });
            if (!replaced) {
                // Kept text lands on its old extent. One scaling of the whole
                // segment keeps every word in place unless the source spaced
                // its words or letters apart; then it goes word by word.
                for (std::size_t i = begin; i < end; ++i) {
                    const rewrite_segment& s = segments[i];
                    const std::int32_t style = overlay_style(s.record->font_style);
                    if (fits_one_scaling(*this, s, style)) {
                        // The offset is taken off again because the record's own text matrix
                        // already contains it.
                        out += draw_text_segment(*s.record, s.text, s.start - s.offset, s.width, style, visible);
                        continue;
                    }
                    for (std::size_t w = 0; w < s.text.size();) {
                        // Spaces are not drawn here; the next word is placed by its own source
                        // position.
                        if (s.text[w] == ' ') {
                            ++w;
                            continue;
                        }
                        std::size_t e = s.text.find(' ', w);
                        if (e == std::string::npos) e = s.text.size();
                        const double from = advance_at(*s.record, s.begin + w, edge::start);
                        const double to = advance_at(*s.record, s.begin + e, edge::end);
                        out += draw_text_segment(*s.record, std::string_view(s.text).substr(w, e - w), from, to - from, style,
                                                 visible);
                        w = e;
                    }
                }
                begin = end;
                continue;
            }
            std::vector<rewrite_segment> chunk;
            for (std::size_t i = begin; i < end; ++i) {
                if (!chunk.empty()) {
                    // A gap can be negative where segments overlap; the spacer then moves the pen
                    // back.
                    const double gap = segments[i].start - (chunk.back().start + chunk.back().width);
                    if (std::fabs(gap) > 1e-9) {
                        rewrite_segment spacer;
                        // The spacer stays marked as measured, so its gap is squeezed by the same
                        // factor as the text around it.
                        spacer.width = gap;
                        spacer.target = gap;
                        chunk.push_back(std::move(spacer));
                    }
                }
                chunk.push_back(segments[i]);
            }
            const double x0 = chunk.front().start;
            // The old extent of the chunk, from its first start to the end of its last segment;
            // the new text has to fit into this.
            const double extent = chunk.back().start + chunk.back().width - x0;
            double measured = 0, fixed = 0;
            for (rewrite_segment& s : chunk) {
                if (s.measured && !s.text.empty() && s.record)
                    s.target = measure(s.text, overlay_style(s.record->font_style)) / 1000 * s.record->font_size * unit_scale(*s.record);
                (s.measured ? measured : fixed) += s.target;
            }
            double k = 1;
            const double room = extent - fixed;
            if (measured > 1e-9 && room > 1e-9) {
                // Text is squeezed but never stretched. If the room or the measured sum is not
                // positive, k stays 1.
                k = std::min(room / measured, 1.0);
                if (k < 0.8) {
                    double extra = 0;
                    if (end < segments.size()) {
                        // Another chunk follows, so free room ends 0.3 em before it: a gap of 12
                        // at em 10 lends 9.
                        extra = std::max(0.0, segments[end].start - (x0 + extent) - 0.3 * em);
                    } else {
                        const rewrite_segment& last = segments[end - 1];
                        extra = room_after(page, last.run);
                        const double run_width = last.run < runs.size() ? runs[last.run].width : 0;
                        // Converts the free room from the units of the run's width to those of the
                        // advances: with a last advance of 40 and a run width of 80, a room of 10
                        // becomes 5.
                        if (std::fabs(run_width) > 1e-9 && has_advances(*last.record))
                            extra *= std::fabs(last.record->glyph_advances.back() / run_width);
                    }
                    // Borrowed room lifts k to 0.8 at most. With 60 of room for 100 of text, k is
                    // 0.6; 15 extra gives 0.75, and 40 extra gives 0.8, not 1.
                    k = std::max(k, std::min((room + extra) / measured, 0.8));
                }
            }
            // A single TJ has one font, one size and one scaling, so all text must be measured,
            // share the first style and size, and encode without a fallback font. The size must
            // not be near zero because spacers are divided by it.
            bool one_operator = std::fabs(f.font_size) > 1e-6;
            for (const rewrite_segment& s : chunk) {
                if (!one_operator) break;
                if (!s.measured) one_operator = false;
                else if (!s.text.empty()) {
                    if (!s.record || overlay_style(s.record->font_style) != style0 ||
                        std::fabs(s.record->font_size * unit_scale(*s.record) - z) > 1e-6) {
                        one_operator = false;
                    } else {
                        // This encoding is only a trial; the counter is restored so that the one
                        // that is written counts alone.
                        const std::uint64_t saved = counters ? counters->characters_replaced : 0;
                        for (const font_piece& p : encode_text(s.text, style0))
                            if (p.font != style0) one_operator = false;
                        if (counters) counters->characters_replaced = saved;
                    }
                }
            }
            if (one_operator) {
                out += visible ? " 0 Tr" : "";
                // The squeeze goes into Tz as a percentage, 0.8 becoming 80. Character and word
                // spacing are zeroed because they would add to the measured widths, and the origin
                // is moved by x0 along the baseline.
                out += " " + pdf_number_text(k * 100) + " Tz " + pdf_number_text(f.rise) + " Ts 0 Tc 0 Tw " +
                       pdf_matrix_text({fm.a, fm.b, fm.c, fm.d, fm.a * x0 + fm.e, fm.b * x0 + fm.f}) + " Tm /DlibF" +
                       std::to_string(style0) + " " + pdf_number_text(z) + " Tf [";
                for (const rewrite_segment& s : chunk) {
                    if (!s.text.empty()) {
                        std::string codes;
                        for (const font_piece& p : encode_text(s.text, style0)) codes += p.codes;
                        out += pdf_hex_string(codes);
                    } else {
                        // TJ subtracts its numbers, in thousandths of the font size: a gap of 3 at
                        // size 10 is written as -300 and moves the pen right, scaled by Tz like
                        // the text.
                        out += " " + pdf_number_text(s.target * -1000 / z) + " ";
                    }
                }
                out += "] TJ";
            } else {
                double x = x0;
                for (const rewrite_segment& s : chunk) {
                    // Fixed pieces keep their target here, since k was worked out from the room
                    // that remained without them.
                    const double w = s.measured ? s.target * k : s.target;
                    if (!s.text.empty() && s.record) {
                        // x runs along the line's first matrix, so the copy gets that matrix; with
                        // the record's own one its offset would be added twice. Font, size and
                        // style still come from the record.
                        shown_string_record placed = *s.record;
                        placed.text_matrix = fm;
                        out += draw_text_segment(placed, s.text, x, w, overlay_style(s.record->font_style), visible);
                    }
                    x += w;
                }
            }
            begin = end;
        }
        return out;
    }
}
