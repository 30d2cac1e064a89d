// The folded windows of code points before a position, kept for the
// duration of one rule pass, so that the recognizers that test several cue
// lists at one position fold that window once instead of once per test.
#pragma once

#include "engine/detect/frame/decoded_text_positions.h"

#include <array>
#include <cstddef>
#include <string>

namespace dlib
{
    class cue_windows
    {
    public:
        explicit cue_windows(const decoded_text& text) : text_(text) {}
        cue_windows(const cue_windows&) = delete;
        cue_windows& operator=(const cue_windows&) = delete;

        // The same answer as has_cue_before(text, index, cues, window).
        bool has_cue_before(std::size_t index, cue_list cues, std::size_t window);

        // fold_text of the window code points before index.
        const std::string& folded_window(std::size_t index, std::size_t window);

    private:
        struct entry
        {
            std::size_t index = 0;
            std::size_t window = 0;
            bool used = false;
            std::string folded;
        };

        // The cue windows of a recognizer are few (24 to 48 code points) and
        // asked at one position at a time: a small ring is enough.
        static constexpr std::size_t slots = 8;

        const decoded_text& text_;
        std::array<entry, slots> entries_;
        std::size_t next_ = 0;
    };

    using ::has_cue_in_folded;
}
