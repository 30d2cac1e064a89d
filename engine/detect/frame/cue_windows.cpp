/*
 * Serves repeated cue tests before a position from a ring of folded windows, found again by
 * clamped index and window length.
 */
#include "engine/detect/frame/cue_windows.h"

#include "engine/interface/text_case.h"

namespace dlib
{
    const std::string& cue_windows::folded_window(std::size_t index, std::size_t window)
    {
        if (index > text_.size())
            index = text_.size();
        for (entry& e : entries_)
            if (e.used && e.index == index && e.window == window)
                return e.folded;
        // The slot filled longest ago is overwritten, so a window just folded keeps its reference
        // through seven more misses.
        entry& e = entries_[next_];
        next_ = (next_ + 1) % slots;
        const std::size_t from = window < index ? index - window : 0;
        fold_code_points(text_.code_points.data() + from, index - from, e.folded);
        e.index = index;
        e.window = window;
        e.used = true;
        return e.folded;
    }

    bool cue_windows::has_cue_before(std::size_t index, cue_list cues, std::size_t window)
    {
        return has_cue_in_folded(folded_window(index, window), cues);
    }
}
