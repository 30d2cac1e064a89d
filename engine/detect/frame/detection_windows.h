// Long texts are read in overlapping windows so that no pass works on more
// than window_max_bytes at a time. Offsets are bytes of the UTF-8 text; a
// window never begins or ends inside a character.
#pragma once

#include "engine/detect/frame/pii_detector.h"

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

namespace dlib
{
    inline constexpr std::size_t window_max_bytes = 67584;
    // Texts of at least this many bytes are read in windows.
    inline constexpr std::size_t window_min_bytes = window_max_bytes + 1;
    // A cut at white space is used only this far after the window start.
    inline constexpr std::size_t window_min_cut = 65536;
    inline constexpr std::size_t window_overlap = 2048;
    // Spans this close to an inner window edge are left to the neighbour.
    inline constexpr std::size_t window_margin = 1024;

    struct byte_window
    {
        std::size_t begin = 0;
        std::size_t end = 0;
    };

    // The windows of a text, in order; one window for a text that fits.
    std::vector<byte_window> detection_windows(std::string_view text);

    // Runs the learning pass on each window of the text.
    void collect_in_windows(std::string_view text, pii_detector& detector, const detect_context& context);

    // Runs detection on each window and appends the kept spans, shifted to
    // offsets of the whole text, to out: ordered by begin, no overlaps.
    void detect_in_windows(std::string_view text, const pii_detector& detector, const detect_context& context,
                           std::vector<detected_span>& out);

    // The same walk with any detection of one window (offsets into it).
    using window_detection = std::function<std::vector<detected_span>(std::string_view window)>;
    void detect_in_windows(std::string_view text, const window_detection& detect, std::vector<detected_span>& out);
}
