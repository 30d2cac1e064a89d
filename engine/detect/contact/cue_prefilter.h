// A cheap test run before has_cue_before, whose fold of the window is the
// costly part: most windows of plain ASCII text hold no word that starts
// like one of the cues.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "engine/interface/utf8_text.h"

namespace dlib::contact_scan
{

constexpr bool is_small_letter(std::uint32_t c) noexcept { return c >= 'a' && c <= 'z'; }
constexpr bool is_ascii_letter(std::uint32_t c) noexcept { return (c | 0x20) - 'a' < 26u; }

// True when every cue starts with three small ASCII letters, as
// may_hold_cue needs.
constexpr bool cues_start_with_three_letters(std::span<const std::string_view> cues) noexcept
{
    for (std::string_view cue : cues)
        if (cue.size() < 3 || !is_small_letter(static_cast<unsigned char>(cue[0])) ||
            !is_small_letter(static_cast<unsigned char>(cue[1])) || !is_small_letter(static_cast<unsigned char>(cue[2])))
            return false;
    return true;
}

// False only when has_cue_before(text, index, cues, window) is false, for
// cues that each start with three small letters. A window of ASCII code
// points folds to the same code points with the capitals lowered and the
// blanks joined and trimmed, so a cue found in it starts at a letter that
// follows no letter in the window (or starts the window), with its first
// three letters in the next code points. A window holding any other code
// point is left to the full test.
inline bool may_hold_cue(const decoded_text& text, std::size_t index, std::span<const std::string_view> cues,
                         std::size_t window) noexcept
{
    if (index > text.size())
        index = text.size();
    const std::size_t from = window < index ? index - window : 0;
    const std::uint32_t* cp = text.code_points.data();
    for (std::size_t k = from; k < index; ++k)
        if (cp[k] >= 0x80)
            return true;
    const auto lower = [](std::uint32_t c) { return static_cast<char>(c | 0x20); };
    for (std::size_t k = from; k + 2 < index; ++k) {
        if (!is_ascii_letter(cp[k]) || (k > from && is_ascii_letter(cp[k - 1])))
            continue;
        const char a = lower(cp[k]);
        const char b = lower(cp[k + 1]);
        const char c = lower(cp[k + 2]);
        for (std::string_view cue : cues)
            if (cue[0] == a && cue[1] == b && cue[2] == c)
                return true;
    }
    return false;
}

}  // namespace dlib::contact_scan
