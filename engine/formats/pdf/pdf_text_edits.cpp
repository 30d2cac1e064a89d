// The text edits of the page text cut onto the text runs they fall on,
// with the width a replacement over several runs may take, and the free
// room after a run on its line.
#include "engine/formats/pdf/pdf_rewriter.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace dlib::pdf_impl
{
    namespace
    {
        constexpr double degrees = 3.14159265358979323846 / 180;

        // The coordinate of the run's origin along its own baseline, comparable between runs of
        // the same angle. At 90 degrees the point (100, 200) gives 200.
        double along(const text_run& r) { return r.x * std::cos(r.angle * degrees) + r.y * std::sin(r.angle * degrees); }

        // A total advance near zero is refused because position_of divides by it.
        bool has_advances(const shown_string_record* g)
        {
            return g && !g->glyph_advances.empty() && std::fabs(g->glyph_advances.back()) > 1e-9;
        }
    }

    // An offset inside a glyph snaps outwards: down to the glyph's start for edge::start, up to
    // its end for edge::end. With offsets 0, 1, 4, 5 and advances 0, 6, 12, 18, offset 2 gives 6
    // as a start and 12 as an end, so a range covers whole glyphs.
    double advance_at(const shown_string_record& r, std::uint64_t k, edge side)
    {
        const auto& o = r.glyph_offsets;
        const auto& a = r.glyph_advances;
        const std::size_t n = std::min(o.size(), a.size());
        // Fewer than two entries means no glyph, since the last entry only closes the list.
        if (n < 2) return 0;
        if (side == edge::start) {
            const std::size_t m = static_cast<std::size_t>(std::upper_bound(o.begin(), o.begin() + static_cast<std::ptrdiff_t>(n), k) - o.begin());
            return m == 0 ? a[0] : a[std::min(m, n) - 1];
        }
        // Handled apart because k - 1 would wrap around for the unsigned offset 0.
        if (k == 0) return a[0];
        const std::size_t m = static_cast<std::size_t>(std::upper_bound(o.begin(), o.begin() + static_cast<std::ptrdiff_t>(n), k - 1) - o.begin());
        return a[std::min(std::max<std::size_t>(m, 1), n - 1)];
    }

    // Page and run must be valid indexes of the walk; only the lookup of the record is checked.
    double pdf_rewriter::position_of(std::uint64_t page, std::uint64_t run, std::uint64_t k, edge side) const
    {
        const text_run& t = walk.pages[page].runs[run];
        const shown_string_record* g = page < shown_string_of_run.size() && run < shown_string_of_run[page].size()
                                           ? shown_string_of_run[page][run]
                                           : nullptr;
        // Scales the record's advance so that its total matches the run's width in page units.
        if (has_advances(g)) return along(t) + advance_at(*g, k, side) * t.width / g->glyph_advances.back();
        // Without usable advances the bytes count as equally wide: byte 4 of a 10-byte run 50 wide
        // lies 20 along it. The minimum length of 1 avoids a division by zero.
        const double length = std::max<double>(static_cast<double>(t.text.size()), 1);
        return along(t) + std::min<double>(length, static_cast<double>(k)) * t.width / length;
    }

    void pdf_rewriter::distribute_text_edits(const std::vector<text_edit>& edits)
    {
        run_edits.assign(walk.pages.size(), {});
        for (std::size_t p = 0; p < walk.pages.size(); ++p) run_edits[p].assign(walk.pages[p].runs.size(), {});
        struct piece
        {
            std::uint64_t run, from, to;
        };
        std::vector<piece> pieces;
        for (const text_edit& e : edits) {
            // An edit with an empty range is skipped too, so a pure insertion has no effect.
            if (e.page >= run_glyph_maps.size() || e.page >= run_edits.size() || e.run >= run_glyph_maps[e.page].runs.size() ||
                e.start >= e.end)
                continue;
            const auto& runs = walk.pages[e.page].runs;
            pieces.clear();
            // The pieces of a layout run come in offset order: the search
            // starts at the last one that begins at or before the edit, so
            // that many edits on one long run stay n log n.
            const auto& map = run_glyph_maps[e.page].runs[e.run];
            // Each pair holds a text run and the offset of its text in the layout run. The search
            // finds the first piece after the edit's start, and the step back reaches the one that
            // may contain it.
            auto from_piece = std::upper_bound(map.begin(), map.end(), e.start,
                                               [](std::uint64_t v, const std::pair<std::uint64_t, std::uint64_t>& p) {
                                                   return v < p.second;
                                               });
            if (from_piece != map.begin()) --from_piece;
            for (auto it = from_piece; it != map.end() && it->second < e.end; ++it) {
                const auto [t, i] = *it;
                if (t >= runs.size()) continue;
                const std::uint64_t length = runs[t].text.size();
                // A piece at offset 10 with 5 bytes and an edit from 12 to 20 overlap in 12 to 15,
                // stored as 2 to 5 of the text run.
                const std::uint64_t from = std::max(e.start, i), to = std::min(i + length, e.end);
                if (from < to) pieces.push_back({t, from - i, to - i});
            }
            // An edit that touches no text run gets no group.
            if (pieces.empty()) continue;
            double w = -1;
            if (pieces.size() > 1) {
                const piece& first = pieces.front();
                const piece& last = pieces.back();
                // The extent runs from the first piece's start to the last one's end, gaps between
                // the runs included.
                w = position_of(e.page, last.run, last.to, edge::end) - position_of(e.page, first.run, first.from, edge::start);
                const shown_string_record* g = shown_string_of_run[e.page][first.run];
                // The inverse of the scaling in position_of: page units become units of the first
                // run's record.
                if (g && !g->glyph_advances.empty() && std::fabs(runs[first.run].width) > 1e-9)
                    w = w * g->glyph_advances.back() / runs[first.run].width;
            }
            const std::uint64_t group = edit_groups.size();
            edit_groups.emplace_back();
            for (std::size_t j = 0; j < pieces.size(); ++j) {
                // The first piece carries the whole replacement and the extent; the others have
                // empty text, so the replacement appears once.
                run_edits[e.page][pieces[j].run].push_back(
                    {pieces[j].from, pieces[j].to, j == 0 ? e.text : std::string(), j == 0 ? w : -1, group});
                edit_groups[group].push_back(pieces[j].run);
            }
        }
        // A duplicate dropped by the layout (a bold effect drawn twice) gets
        // the pieces of the run kept in its place, in groups of its own.
        for (std::size_t p = 0; p < run_edits.size() && p < run_glyph_maps.size(); ++p) {
            // Maps a kept run's group to its new one, so that the copied pieces of one edit stay
            // together on this page.
            std::map<std::uint64_t, std::uint64_t> renumbered;
            auto& page_edits = run_edits[p];
            for (const auto& [d, k] : run_glyph_maps[p].duplicates) {
                // Since d has no edits and k has some, they are different runs, and appending to d
                // cannot disturb the list of k being walked.
                if (d >= page_edits.size() || k >= page_edits.size() || !page_edits[d].empty() || page_edits[k].empty()) continue;
                for (const run_edit& kept : page_edits[k]) {
                    auto [it, fresh] = renumbered.emplace(kept.group, edit_groups.size());
                    if (fresh) edit_groups.emplace_back();
                    run_edit copy = kept;
                    copy.group = it->second;
                    page_edits[d].push_back(std::move(copy));
                    edit_groups[it->second].push_back(d);
                }
            }
        }
        // Edits arrive in the caller's order, while the lists are left ordered by start within
        // each run.
        for (auto& page : run_edits)
            for (auto& list : page)
                std::sort(list.begin(), list.end(), [](const run_edit& a, const run_edit& b) { return a.start < b.start; });
    }

    double pdf_rewriter::room_after(std::uint64_t q, std::uint64_t t)
    {
        if (room_after_run.size() != walk.pages.size()) room_after_run.resize(walk.pages.size());
        if (q >= room_after_run.size()) return 0;
        std::vector<double>& room = room_after_run[q];
        const auto& runs = walk.pages[q].runs;
        // The room of a page is computed on the first request and kept; an empty list means not
        // yet computed.
        if (room.empty() && !runs.empty()) {
            room.assign(runs.size(), 0);
            std::map<std::uint64_t, std::vector<std::uint64_t>> groups;
            if (q < layout_runs.size() && q < run_glyph_maps.size())
                for (std::size_t k = 0; k < layout_runs[q].size() && k < run_glyph_maps[q].runs.size(); ++k)
                    for (const auto& pair : run_glyph_maps[q].runs[k])
                        if (pair.first < runs.size()) groups[layout_runs[q][k].line].push_back(pair.first);
            // The limit for the last run of a horizontal line is the farthest end of such text on
            // the page, not the page edge.
            double right = walk.pages[q].x0;
            for (std::size_t r = 0; r < runs.size(); ++r)
                if (std::fabs(runs[r].angle) < 0.5) right = std::max(right, position_of(q, r, runs[r].text.size(), edge::end));
            // Per line the starts sorted once, so that each run finds the
            // next start after its end by a binary search.
            std::vector<std::pair<double, std::uint64_t>> starts;
            for (const auto& [line, members] : groups) {
                starts.clear();
                for (const std::uint64_t m : members) starts.emplace_back(position_of(q, m, 0, edge::start), m);
                std::sort(starts.begin(), starts.end());
                for (const std::uint64_t l : members) {
                    const double v = position_of(q, l, runs[l].text.size(), edge::end);
                    // A run that begins up to 0.5 before this end still counts as the next one.
                    // The run itself is skipped, since a very narrow one may start past v - 0.5.
                    auto it = std::upper_bound(starts.begin(), starts.end(), v - 0.5,
                                               [](double value, const std::pair<double, std::uint64_t>& s) { return value < s.first; });
                    while (it != starts.end() && it->second == l) ++it;
                    // The last run of a slanted or vertical line gets its own end as the limit,
                    // hence no room.
                    const double next = it != starts.end() ? it->first : (std::fabs(runs[l].angle) < 0.5 ? right : v);
                    // Keeps a gap of 0.3 of the size: a next start at 120, an end at 100 and size
                    // 10 leave 17. The cap below then cuts this to 12 for a run 6 wide.
                    double r = next - v - 0.3 * std::max(runs[l].size, 1.0);
                    r = std::min(r, 2 * std::fabs(runs[l].width));
                    room[l] = std::max(r, 0.0);
                }
            }
            for (const auto& [d, k] : run_glyph_maps[q].duplicates)
                if (d < room.size() && k < room.size()) room[d] = room[k];
        }
        return t < room.size() ? room[t] : 0;
    }
}
