/*
 * Tells whether a cue stands in the text shortly before a position. has_cue_before has
 * folded_window fold the code points that end just before the index, then has_cue_in_folded
 * searches them for each cue. Folded windows stay in a ring of entries, so several cue lists asked
 * about one position and window size can share one folding.
 */
#include "engine/detect/cue_windows.h"

#include "engine/interface/text_case.h"

namespace dlib
{
    namespace
    {
        constexpr bool continues_word(unsigned char b) noexcept { return (b >= 'a' && b <= 'z') || b >= 0x80; }
    }

    bool has_cue_in_folded(const std::string& folded, cue_list cues)
    {
        for (std::string_view cue : cues) {
            const bool prefix = !cue.empty() && cue.back() == '*';
            if (prefix)
                cue.remove_suffix(1);
            // A bare "*" is empty by now and would match any text.
            if (cue.empty() || cue.size() > folded.size())
                continue;
            for (std::size_t at = folded.find(cue); at != std::string::npos; at = folded.find(cue, at + 1)) {
                if (at > 0 && continues_word(static_cast<unsigned char>(folded[at - 1])))
                    continue;
                const std::size_t after = at + cue.size();
                // Digits block a whole-word cue only when they follow it: "12tel" holds "tel",
                // "tel12" only "tel*".
                if (!prefix && after < folded.size()) {
                    const auto b = static_cast<unsigned char>(folded[after]);
                    if (continues_word(b) || (b >= '0' && b <= '9'))
                        continue;
                }
                return true;
            }
        }
        return false;
    }

    const std::string& cue_windows::folded_window(std::size_t index, std::size_t window)
    {
        if (index > text_.size())
            index = text_.size();
        for (entry& e : entries_)
            if (e.used && e.index == index && e.window == window)
                return e.folded;
        // Overwrites the slot filled longest ago, so a returned reference holds only until its
        // slot is reused.
        entry& e = entries_[next_];
        next_ = (next_ + 1) % slots;
        // Stops at the text's start: index 5 with window 20 reads code points 0 to 4.
        const std::size_t from = window < index ? index - window : 0;
        std::string raw;
        for (std::size_t i = from; i < index; ++i)
            append_utf8(raw, text_.code_points[i]);
        e.folded = fold_text(raw);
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
