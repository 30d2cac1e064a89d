/*
 * Turns the shown strings of each page into runs that carry line numbers. One flag of the walk
 * picks the method for the whole document: either the strings keep their order and touching ones
 * are joined, or they are sorted by angle and position first and each finished line goes to
 * append_line_runs. Both methods measure positions along and across the text's own angle, so
 * turned text is handled like level text. When a map is given it grows in step with the runs, so
 * that entry n of its runs describes run n of the page.
 */
#include "engine/formats/pdf/pdf_page_layout.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace dlib::pdf_impl
{
    namespace
    {
        constexpr double radians = 3.14159265358979323846 / 180;

        // The whole-degree key of an angle, in [-180, 179].
        int angle_key(double angle)
        {
            const double r = std::round(angle);
            // NaN, infinity and angles beyond the 32-bit range get key 0, which keeps the cast
            // below defined.
            if (!std::isfinite(r) || r < std::numeric_limits<std::int32_t>::min() || r > std::numeric_limits<std::int32_t>::max())
                return 0;
            const int k = static_cast<int>(r);
            // The remainder lies between -359 and 359, so adding 540 makes it positive before the
            // second modulo: 270 gives 810, then 90, then -90, the same key as -90 itself, and 180
            // becomes -180.
            return ((k % 360) + 540) % 360 - 180;
        }

        bool is_space(char c) { return c == ' '; }

        // Joins strings in their given order without sorting, then numbers the lines in a second
        // pass over the finished runs.
        void joined_page(const std::vector<text_run>& text_runs, std::vector<layout_run>& runs, run_glyph_map* map)
        {
            for (std::size_t i = 0; i < text_runs.size(); ++i) {
                const text_run& t = text_runs[i];
                if (!runs.empty()) {
                    layout_run& p = runs.back();
                    // At size 12 the tolerance is 0.17 units. Since p.width grows with every
                    // joined string, x plus width is the end of the last one joined.
                    const double tol = 0.01 * p.size + 0.05;
                    const double a = p.angle * radians;
                    if (std::fabs(t.angle - p.angle) < 0.01 && std::fabs(t.size - p.size) < 0.01 &&
                        std::fabs(t.x - (p.x + p.width * std::cos(a))) < tol &&
                        std::fabs(t.y - (p.y + p.width * std::sin(a))) < tol) {
                        // The offset has to be taken before the text is appended, while the size
                        // still marks where the new string begins.
                        if (map) map->runs.back().emplace_back(i, p.text.size());
                        p.text += t.text;
                        p.width += t.width;
                        continue;
                    }
                }
                runs.push_back({t.text, t.x, t.y, t.width, t.size, t.angle, 0});
                if (map) map->runs.push_back({{i, 0}});
            }
            for (std::size_t i = 1; i < runs.size(); ++i) {
                const layout_run& p = runs[i - 1];
                layout_run& r = runs[i];
                const double a = p.angle * radians;
                const double dx = r.x - p.x, dy = r.y - p.y;
                // A run stays on the line of its predecessor when the angles match, it strays at
                // most 0.35 of the size from that baseline and it starts further along. A step
                // backwards therefore opens a new line even at the same height.
                const bool same = std::fabs(r.angle - p.angle) < 0.01 &&
                                  std::fabs(dy * std::cos(a) - dx * std::sin(a)) <= 0.35 * std::max(1.0, p.size) &&
                                  dy * std::sin(a) + dx * std::cos(a) > 0;
                r.line = p.line + (same ? 0 : 1);
            }
        }

        void general_page(const std::vector<text_run>& text_runs, std::vector<layout_run>& runs, run_glyph_map* map)
        {
            std::map<int, std::vector<std::uint64_t>> groups;
            for (std::size_t i = 0; i < text_runs.size(); ++i)
                if (!text_runs[i].text.empty()) groups[angle_key(text_runs[i].angle)].push_back(i);
            std::vector<int> order;
            // Level text comes first, then the other angles in ascending key order.
            if (groups.count(0)) order.push_back(0);
            for (const auto& [key, members] : groups)
                if (key != 0) order.push_back(key);
            std::uint64_t line = 0;
            for (const int key : order) {
                std::vector<line_entry> entries;
                for (const std::uint64_t i : groups[key]) {
                    const text_run& t = text_runs[i];
                    entries.push_back({i, along_at(t.x, t.y, key), across_at(t.x, t.y, key)});
                }
                // PDF y coordinates grow upwards, so descending across positions read from top to
                // bottom.
                std::stable_sort(entries.begin(), entries.end(),
                                 [](const line_entry& l, const line_entry& r) { return l.across > r.across; });
                std::vector<line_entry> current;
                double g = 0, f = 0;
                for (const line_entry& e : entries) {
                    const double size = std::max(1.0, text_runs[e.index].size);
                    // g stays at the first entry of the line, so a line cannot drift downwards: at
                    // size 12, entries at 700 and 695 share a line, but 690 is 10 units from 700
                    // and starts the next.
                    if (!current.empty() && std::fabs(g - e.across) <= std::max(1.0, 0.5 * std::max(f, size))) {
                        current.push_back(e);
                        f = std::max(f, size);
                        continue;
                    }
                    if (!current.empty()) {
                        append_line_runs(current, line, runs, text_runs, map);
                        ++line;
                    }
                    current.assign(1, e);
                    g = e.across;
                    f = size;
                }
                if (!current.empty()) {
                    append_line_runs(current, line, runs, text_runs, map);
                    ++line;
                }
            }
        }
    }

    double along_at(double x, double y, double angle) { return x * std::cos(angle * radians) + y * std::sin(angle * radians); }

    // At 90 degrees the point (x, y) has along y and across -x.
    double across_at(double x, double y, double angle) { return y * std::cos(angle * radians) - x * std::sin(angle * radians); }

    // Sorts entries in place along the baseline and cuts them into runs. The map gets its entry
    // when a run opens, the run list when it closes, and the last push brings both level again.
    void append_line_runs(std::vector<line_entry>& entries, std::uint64_t line, std::vector<layout_run>& runs,
                          const std::vector<text_run>& text_runs, run_glyph_map* map)
    {
        std::stable_sort(entries.begin(), entries.end(), [](const line_entry& l, const line_entry& r) { return l.along < r.along; });
        bool open = false;
        layout_run run;
        double start = 0, edge = 0;
        const line_entry* last = nullptr;
        for (const line_entry& entry : entries) {
            const text_run& t = text_runs[entry.index];
            const double e = std::max(1.0, t.size);
            // Equal text almost on top of the last kept string counts as a second drawing of it.
            // For width 30 and size 12 the limit is 3.6 units, for a narrow string it shrinks with
            // the width.
            const double d = std::min(0.3 * std::max(0.1, t.width), 0.3 * e);
            if (last && t.text == text_runs[last->index].text && std::fabs(last->along - entry.along) < d &&
                std::fabs(last->across - entry.across) < d) {
                if (map) map->duplicates.emplace_back(entry.index, last->index);
                continue;
            }
            last = &entry;
            if (open) {
                const double gap = entry.along - edge;
                // At size 12 a run continues over gaps from -7.2 to 24 units, and a gap above 1.2
                // adds a space unless one is already there.
                if (-0.6 * e < gap && gap < 2 * e) {
                    if (gap > 0.1 * e && !(!run.text.empty() && is_space(run.text.back())) &&
                        !(!t.text.empty() && is_space(t.text.front())))
                        run.text += ' ';
                    // Recorded after the optional space, so the offset points at the string's own
                    // first byte.
                    if (map) map->runs.back().emplace_back(entry.index, run.text.size());
                    run.text += t.text;
                    // The maximum keeps the edge in place when a string ends inside the one before
                    // it.
                    edge = std::max(edge, entry.along + t.width);
                    run.width = edge - start;
                    run.size = std::max(run.size, t.size);
                    continue;
                }
                runs.push_back(std::move(run));
            }
            run = {t.text, t.x, t.y, t.width, t.size, t.angle, line};
            open = true;
            start = entry.along;
            edge = entry.along + t.width;
            if (map) map->runs.push_back({{entry.index, 0}});
        }
        if (open) runs.push_back(std::move(run));
    }

    std::vector<std::vector<layout_run>> layout_pages(const walk_result& walk, std::vector<run_glyph_map>* maps)
    {
        std::vector<std::vector<layout_run>> pages(walk.pages.size());
        if (maps) maps->assign(walk.pages.size(), run_glyph_map{});
        for (std::size_t p = 0; p < walk.pages.size(); ++p) {
            run_glyph_map* map = maps ? &(*maps)[p] : nullptr;
            if (walk.privacy_flag)
                joined_page(walk.pages[p].runs, pages[p], map);
            else
                general_page(walk.pages[p].runs, pages[p], map);
        }
        return pages;
    }
}
