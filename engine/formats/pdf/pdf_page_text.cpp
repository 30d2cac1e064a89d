/*
 * Builds text units from the runs of a page, walking its lines from top to bottom once. A line of
 * several runs gives a unit per run and may set or use the label columns that later lines inherit;
 * consecutive lines of one run are gathered into a paragraph. While a line is handled, a word cut
 * by a hyphen may take bytes from a run on the next line, and the split marks tell that next line
 * which bytes are gone. The order of the walk therefore matters: columns and split marks must be
 * set before the lines that read them.
 */
#include "engine/formats/pdf/pdf_page_text.h"

#include "engine/formats/pdf/pdf_anonymizer.h"

#include "engine/detect/labels/field_labels.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace dlib::pdf_impl
{
    namespace
    {
        // These two measure a point at a given angle, so that two runs can be compared in the
        // frame of one of them; the overloads below use the run's own angle.
        double along(double x, double y, double angle) { return along_at(x, y, angle); }
        double across(double x, double y, double angle) { return across_at(x, y, angle); }
        double along(const layout_run& r) { return along_at(r.x, r.y, r.angle); }
        double across(const layout_run& r) { return across_at(r.x, r.y, r.angle); }

        std::uint64_t code_points(std::string_view s)
        {
            std::uint64_t n = 0;
            // UTF-8 continuation bytes have the form 10xxxxxx and are not counted, so a two-byte
            // letter counts once.
            for (const char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
            return n;
        }

        // ASCII only: a word that starts with an accented small letter is not accepted.
        bool lower_or_digit(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

        // A cell can head a column when it has one to five words and neither a digit nor an @.
        // Text made of blanks alone has no words and fails.
        bool header_cell(std::string_view text)
        {
            if (text.empty()) return false;
            int words = 0;
            bool in_word = false;
            for (const char c : text) {
                if ((c >= '0' && c <= '9') || c == '@') return false;
                const bool blank = c == ' ' || c == '\t';
                if (!blank && !in_word) ++words;
                in_word = !blank;
            }
            return words >= 1 && words <= 5;
        }

        // A break between two lines of a paragraph that joins them without a
        // line feed: nothing after a hyphen or next to a space, else a space.
        const char* soft_separator(const std::string& p, const std::string& r)
        {
            if (ends_with_hyphen(p) || (!p.empty() && p.back() == ' ') || (!r.empty() && r.front() == ' ')) return "";
            return " ";
        }

        // Marks a run whose bytes from prefix up to suffix were given to a unit of the line above.
        // Both are offsets from the start of the run's text, not lengths.
        struct split_state
        {
            bool split = false;
            std::uint64_t prefix = 0;
            std::uint64_t suffix = 0;
        };

        // The extent of a header cell along the baseline. The kind is 0 for a header cell that is
        // no known label.
        struct label_column
        {
            double start = 0, end = 0;
            entity_kind kind = 0;
        };

        struct continuation
        {
            std::uint64_t run = 0;
            std::uint64_t begin = 0, end = 0;
        };

        class page_text
        {
        public:
            page_text(const pdf_anonymizer& o, std::uint64_t p, const std::vector<layout_run>& r, std::vector<page_text_unit>& u)
                : anonymizer(o), page(p), runs(r), units(u), split(r.size())
            {
                // Consecutive runs with equal line numbers form one half-open range, so the runs
                // must arrive grouped by line.
                for (std::size_t i = 0; i < runs.size();) {
                    std::size_t j = i + 1;
                    while (j < runs.size() && runs[j].line == runs[i].line) ++j;
                    lines.emplace_back(i, j);
                    i = j;
                }
            }

            void run()
            {
                const bool labels = !anonymizer.restore && anonymizer.has_detector();
                for (std::size_t i = 0; i < lines.size(); ++i) {
                    const auto [first, last] = lines[i];
                    // Only lines of several runs take bytes from the next line, so a line's split
                    // marks are final by the time the loop reaches it. The paragraph call returns
                    // the last line it used, and the loop's increment steps past it.
                    if (last - first >= 2)
                        several_runs(i, labels);
                    else if (!split[first].split)
                        i = paragraph(i);
                    else {
                        page_text_unit unit{page, {}, {}, 0, 0};
                        own_parts(first, unit);
                        if (!unit.segments.empty()) units.push_back(std::move(unit));
                    }
                }
            }

        private:
            // Adds what a run still owns. An unsplit run has prefix and suffix at its end and is
            // added whole; with 10 bytes split at 3 and 7, bytes 0 to 3 and 7 to 10 are added with
            // a line feed between them. A run taken completely leaves the unit without segments,
            // which callers use to drop it.
            void own_parts(std::uint64_t r, page_text_unit& unit)
            {
                const std::string& text = runs[r].text;
                const std::uint64_t prefix = split[r].split ? std::min<std::uint64_t>(split[r].prefix, text.size()) : text.size();
                const std::uint64_t suffix = split[r].split ? std::min<std::uint64_t>(split[r].suffix, text.size()) : text.size();
                if (prefix > 0) add(unit, r, 0, prefix);
                if (suffix < text.size()) {
                    if (!unit.text.empty()) unit.text += '\n';
                    add(unit, r, suffix, text.size());
                }
            }

            void add(page_text_unit& unit, std::uint64_t r, std::uint64_t from, std::uint64_t to)
            {
                const std::uint64_t begin = unit.text.size();
                unit.text.append(runs[r].text, from, to - from);
                unit.segments.push_back({r, begin, unit.text.size(), from});
            }

            void several_runs(std::size_t i, bool labels)
            {
                const auto [first, last] = lines[i];
                const layout_run& f = runs[first];
                const double a = across(f), s = std::max(1.0, f.size);
                // The columns hold while successive lines of several runs lie within three sizes
                // of each other, 36 units at size 12. As k moves on with each such line, a table
                // may be of any length.
                if (!columns.empty() && std::fabs(a - k) > 3 * std::max(e, s)) columns.clear();
                std::vector<entity_kind> label(last - first, 0);
                bool header = labels;
                std::size_t labelled = 0;
                if (labels)
                    for (std::size_t o = 0; o < label.size(); ++o) {
                        const std::string& text = runs[first + o].text;
                        label[o] = field_label_kind(normalize_field_label(text));
                        labelled += label[o] != 0;
                        header = header && header_cell(text);
                    }
                const std::size_t n = label.size();
                // A header needs every cell to be a label, or at least two labels making up 60
                // percent of three or more cells: 2 of 3 and 3 of 5 pass, 2 of 4 does not.
                header = header && labelled >= 1 && (labelled == n || (n >= 3 && labelled >= 2 && 10 * labelled >= 6 * n));
                for (std::size_t o = 0; o < n; ++o) {
                    const std::uint64_t r = first + o;
                    page_text_unit unit{page, {}, {}, 0, 0};
                    const bool was_split = split[r].split;
                    own_parts(r, unit);
                    if (unit.segments.empty()) continue;
                    if (!anonymizer.restore && !was_split)
                        if (const auto c = hyphen_continuation(i, r)) {
                            // The continuation is appended straight after the hyphen, which stays
                            // in the text, so "infor-" and "mation" become "infor-mation" in two
                            // segments of different runs.
                            const std::uint64_t end = std::min<std::uint64_t>(c->end, runs[c->run].text.size());
                            if (c->begin < end) add(unit, c->run, c->begin, end);
                            // Without this mark the next line would output the same bytes a second
                            // time.
                            split[c->run] = {true, c->begin, c->end};
                        }
                    if (!anonymizer.restore && !header) {
                        // A label directly to the left wins over the column above.
                        if (o > 0 && label[o - 1] != 0)
                            unit.label_kind = label[o - 1];
                        else if (!columns.empty()) {
                            // The column with the widest overlap gives the kind. A cell from 100
                            // to 140 shares 30 units with a column from 90 to 130 and 5 with one
                            // from 135 to 200, so it takes the first. If the best column has kind
                            // 0, the unit stays without a label.
                            const double a0 = along(runs[r]), a1 = a0 + std::max(1.0, runs[r].width);
                            double best = 0;
                            for (const label_column& c : columns) {
                                const double overlap = std::min(c.end, a1) - std::max(c.start, a0);
                                if (overlap > best) {
                                    best = overlap;
                                    unit.label_kind = c.kind;
                                }
                            }
                        }
                    }
                    units.push_back(std::move(unit));
                }
                if (header) {
                    // A new header replaces the old columns as a whole, once its own units are
                    // out.
                    columns.clear();
                    for (std::size_t o = 0; o < n; ++o) {
                        const double start = along(runs[first + o]);
                        columns.push_back({start, start + std::max(1.0, runs[first + o].width), label[o]});
                    }
                }
                k = a;
                e = s;
            }

            // The lines from i that join its single run into one paragraph;
            // returns the last line consumed.
            std::size_t paragraph(std::size_t i)
            {
                const std::uint64_t r0 = lines[i].first;
                std::vector<std::uint64_t> p{r0};
                while (i + 1 < lines.size() && lines[i + 1].second - lines[i + 1].first == 1 && !split[lines[i + 1].first].split) {
                    // Each candidate is compared with the line accepted last, not with the first,
                    // so a paragraph may shift gradually.
                    const layout_run& u = runs[p.back()];
                    const layout_run& o = runs[lines[i + 1].first];
                    const double w = std::max({1.0, u.size, o.size});
                    if (std::fabs(u.angle - o.angle) > 0.5 || std::fabs(u.size - o.size) > 0.25 * w) break;
                    // The distance down the page must be 0.5 to 2.5 sizes, 6 to 30 units at size
                    // 12. A negative step, meaning a line higher up, ends the paragraph too.
                    const double step = across(u.x, u.y, u.angle) - across(o.x, o.y, u.angle);
                    if (step < 0.5 * w || step > 2.5 * w) break;
                    const double au = along(u.x, u.y, u.angle), ao = along(o.x, o.y, u.angle);
                    const double dx = std::fabs(au - ao);
                    // Lines match by their left edges or, for centred text, by their middles. Only
                    // the second line may be offset by up to four sizes, which allows for an
                    // indented first line.
                    const bool aligned = dx <= std::max(0.6 * w, 1.5) || (p.size() == 1 && dx <= 4 * w) ||
                                         (std::fabs(au + u.width / 2 - ao - o.width / 2) <= w && u.width < 40 * w);
                    if (!aligned) break;
                    p.push_back(lines[i + 1].first);
                    ++i;
                }
                // A lone line close below a table keeps the columns alive for the rows after it; a
                // real paragraph or a larger distance ends them.
                if (p.size() >= 2 || std::fabs(across(runs[r0]) - k) > 3 * e) columns.clear();
                page_text_unit unit;
                units.push_back(std::move(paragraph_unit(anonymizer, unit, page, runs, p)));
                return i;
            }

            // Looks on the next line for the rest of a word that ends in a hyphen in run a_index.
            // The result is a byte range of the first run there that fits in angle, distance and
            // position and whose range starts with a small letter or digit.
            std::optional<continuation> hyphen_continuation(std::size_t i, std::uint64_t a_index)
            {
                const layout_run& a = runs[a_index];
                if (i + 1 >= lines.size() || !ends_with_hyphen(a.text)) return std::nullopt;
                const double h = std::max(1.0, a.size);
                const double t = along(a.x, a.y, a.angle), ta = across(a.x, a.y, a.angle);
                for (std::uint64_t qi = lines[i + 1].first; qi < lines[i + 1].second; ++qi) {
                    const layout_run& q = runs[qi];
                    if (split[qi].split || std::fabs(q.angle - a.angle) > 0.5 || q.text.empty()) continue;
                    const double step = ta - across(q.x, q.y, a.angle);
                    if (step < 0.5 * h || step > 2.5 * h) continue;
                    const double d = along(q.x, q.y, a.angle);
                    continuation c{qi, 0, q.text.size()};
                    // A run that starts at the same left edge is taken whole, as the range was
                    // preset.
                    if (std::fabs(t - d) <= std::max(0.6 * h, 1.5)) {
                    } else if (d < t - h && d + q.width > t + h) {
                        // A wide run passing below the cell is searched for the word start nearest
                        // to the cell's left edge, taking all characters as equally wide. With d
                        // 50, width 200 and 40 characters, u is 5, so a word after 20 characters
                        // is placed at 150. Starts two sizes or more away are ignored.
                        const double u = q.width / std::max<double>(1, static_cast<double>(code_points(q.text)));
                        double best = 2 * h;
                        std::uint64_t found = 0, n = 0;
                        for (std::uint64_t at = 1; at < q.text.size(); ++at) {
                            n += (static_cast<unsigned char>(q.text[at - 1]) & 0xC0) != 0x80;
                            if (q.text[at - 1] != ' ' || q.text[at] == ' ') continue;
                            const double distance = std::fabs(static_cast<double>(n) * u + d - t);
                            if (distance < best) {
                                best = distance;
                                found = at;
                            }
                        }
                        if (found == 0) continue;
                        const std::size_t space = q.text.find(' ', found);
                        // Only the single word up to the next space is taken from such a run.
                        c = {qi, found, space == std::string::npos ? q.text.size() : space};
                    } else {
                        continue;
                    }
                    if (!lower_or_digit(q.text[c.begin])) continue;
                    return c;
                }
                return std::nullopt;
            }

            const pdf_anonymizer& anonymizer;
            std::uint64_t page;
            const std::vector<layout_run>& runs;
            std::vector<page_text_unit>& units;
            std::vector<split_state> split;
            std::vector<std::pair<std::uint64_t, std::uint64_t>> lines;   // [first, last) runs
            std::vector<label_column> columns;
            // Across position and size of the last line of several runs; paragraphs read them but
            // leave them unchanged.
            double k = 0, e = 0;
        };
    }

    bool ends_with_hyphen(std::string_view s)
    {
        if (s.size() < 2) return false;
        if (s.back() == '-') {
            // A byte from 0x80 up is the end of a multi-byte character and passes as a letter. A
            // digit does not, so "12-" is no hyphenated word.
            const unsigned char c = static_cast<unsigned char>(s[s.size() - 2]);
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80;
        }
        // The size checks demand at least one byte before the two-byte soft hyphen or the
        // three-byte U+2010.
        return (s.size() >= 3 && s.substr(s.size() - 2) == "\xC2\xAD") || (s.size() >= 4 && s.substr(s.size() - 3) == "\xE2\x80\x90");
    }

    page_text_unit& paragraph_unit(const pdf_anonymizer& anonymizer, page_text_unit& unit, std::uint64_t page,
                                   const std::vector<layout_run>& runs, const std::vector<std::uint64_t>& indices)
    {
        unit = page_text_unit{page, {}, {}, 0, 0};
        if (indices.empty()) return unit;
        const double theta = runs[indices[0]].angle;
        double right = 0;
        // The furthest right end among the lines serves as the margin against which full lines are
        // judged below.
        for (const std::uint64_t i : indices) right = std::max(right, along(runs[i].x, runs[i].y, theta) + runs[i].width);
        for (std::size_t n = 0; n < indices.size(); ++n) {
            const layout_run& r = runs[indices[n]];
            if (n > 0) {
                const layout_run& p = runs[indices[n - 1]];
                const char* separator = "\n";
                if (anonymizer.restore) {
                    // Restore mode never puts a line feed between lines.
                    separator = soft_separator(p.text, r.text);
                } else {
                    const double g = std::max(1.0, p.size);
                    const std::uint64_t cp = code_points(r.text);
                    const std::size_t space = r.text.find(' ');
                    const std::uint64_t fw = space == std::string::npos ? cp : code_points(std::string_view(r.text).substr(0, space));
                    // A line is full when the first word of the next one would not have fitted.
                    // With the margin at 500 and size 12, a line ending at 470 plus 3.36 for a
                    // space plus a 30 unit word reaches 503.36, beyond 499.5, so the break is
                    // soft. A line ending at 300 keeps its line feed.
                    const bool full = p.width >= 10 * g &&
                                      along(p.x, p.y, theta) + p.width + 0.28 * g +
                                              static_cast<double>(fw) * r.width / std::max<double>(1, static_cast<double>(cp)) >
                                          right - 0.5;
                    // A line holding one hyphenated word is joined even when it is too short to be
                    // full.
                    const bool hyphenated_word = ends_with_hyphen(p.text) && p.text.find(' ') == std::string::npos &&
                                                 !r.text.empty() && lower_or_digit(r.text[0]);
                    if (full || hyphenated_word) separator = soft_separator(p.text, r.text);
                }
                unit.text += separator;
            }
            // Taken after the separator, so the separator belongs to no segment and maps back to
            // no run.
            const std::uint64_t begin = unit.text.size();
            unit.text += r.text;
            unit.segments.push_back({indices[n], begin, unit.text.size(), 0});
        }
        return unit;
    }

    void page_text_units(const pdf_anonymizer& anonymizer, std::uint64_t page, const std::vector<layout_run>& runs,
                         std::vector<page_text_unit>& units)
    {
        page_text(anonymizer, page, runs, units).run();
    }
}
