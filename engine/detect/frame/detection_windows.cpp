/*
 * Splits a long text into overlapping byte windows, runs a detector on each, and merges the
 * results into one list of spans in positions of the whole text. Both detect_in_windows forms
 * share walk_windows, which shifts each span, leaves those near an inner edge to the neighbouring
 * window and drops overlaps. collect_in_windows feeds the same windows to learn_document, so bytes
 * in an overlap are passed twice.
 */
#include "engine/detect/frame/detection_windows.h"

#include <algorithm>

namespace dlib
{
    namespace
    {
        bool is_continuation(char c) noexcept { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

        bool is_cut_blank(char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    }

    std::vector<byte_window> detection_windows(std::string_view text)
    {
        std::vector<byte_window> windows;
        const std::size_t n = text.size();
        std::size_t i = 0;
        // An empty text still gives one window, [0, 0).
        for (;;) {
            std::size_t j = std::min(i + window_max_bytes, n);
            if (j < n) {
                // Only a blank at i + window_min_cut or later can end the
                // window, so the search back stops there.
                std::size_t a = j;
                while (a > i + window_min_cut && !is_cut_blank(text[a - 1]))
                    --a;
                if (a > i + window_min_cut)
                    j = a;
                // With no blank to cut at, the end may fall inside a UTF-8 sequence. It moves
                // forward to the next lead byte, so a window can be slightly longer than
                // window_max_bytes.
                while (j < n && is_continuation(text[j]))
                    ++j;
            }
            windows.push_back(byte_window{i, j});
            if (j >= n)
                break;
            // The loop advances only while window_overlap is smaller than the shortest window, so
            // it has to stay below window_min_cut.
            std::size_t next = j - window_overlap;
            while (next < j && is_continuation(text[next]))
                ++next;
            i = next;
        }
        return windows;
    }

    void collect_in_windows(std::string_view text, pii_detector& detector, const detect_context& context)
    {
        for (const byte_window& w : detection_windows(text))
            detector.learn_document(text.substr(w.begin, w.end - w.begin), context);
    }

    namespace
    {
        // The walk of both forms, with the detection of one window inlined.
        template <class Detect>
        void walk_windows(std::string_view text, Detect&& detect, std::vector<detected_span>& out)
        {
            const std::vector<byte_window> windows = detection_windows(text);
            // Spans already in out count as kept: new ones must begin at or after the end of the
            // last.
            std::uint64_t kept_end = out.empty() ? 0 : out.back().end;
            for (std::size_t k = 0; k < windows.size(); ++k) {
                const byte_window& w = windows[k];
                std::vector<detected_span> spans = detect(text.substr(w.begin, w.end - w.begin));
                // The rule pass gives a window's spans by begin already;
                // another detection is sorted here, stably.
                const auto by_begin = [](const detected_span& a, const detected_span& b) { return a.begin < b.begin; };
                if (!std::is_sorted(spans.begin(), spans.end(), by_begin))
                    std::stable_sort(spans.begin(), spans.end(), by_begin);
                // The first and last windows have no margin at the ends of the text. If the margin
                // were 100, a middle window [1000, 3000) would keep spans that begin from 1100 to
                // 2899.
                const std::uint64_t low = k == 0 ? 0 : w.begin + window_margin;
                const std::uint64_t high = k + 1 == windows.size() ? w.end : w.end - window_margin;
                for (detected_span span : spans) {
                    span.begin += w.begin;
                    span.end += w.begin;
                    // The limits are positions in the whole text, so the shift comes first. The
                    // kept_end test also removes a span found in two windows: after [10, 20) is
                    // kept, [15, 30) is dropped and [20, 25) stays.
                    if (span.begin < low || span.begin >= high || span.begin < kept_end)
                        continue;
                    out.push_back(span);
                    kept_end = span.end;
                }
            }
        }
    }

    void detect_in_windows(std::string_view text, const pii_detector& detector, const detect_context& context,
                           std::vector<detected_span>& out)
    {
        walk_windows(
            text, [&](std::string_view window) { return detector.detect(window, context); }, out);
    }

    void detect_in_windows(std::string_view text, const window_detection& detect, std::vector<detected_span>& out)
    {
        walk_windows(text, detect, out);
    }
}
