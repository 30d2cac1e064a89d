#include "engine/interface/text_blocks.h"

#include <algorithm>

namespace
{
    bool is_blank_or_line_feed(char c) noexcept { return c == '\n' || c == ' ' || c == '\t' || c == '\r'; }

    bool is_inline_blank(char c) noexcept { return c == ' ' || c == '\t' || c == '\r'; }
}

std::vector<std::pair<std::uint64_t, std::uint64_t>> split_text_blocks(std::string_view text)
{
    constexpr std::size_t none = std::string_view::npos;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> blocks;
    const std::size_t n = text.size();
    std::size_t start = 0;              // of the current block
    std::size_t last_line_feed = none;  // its last line feed that ended no paragraph
    std::size_t i = 0;
    while (i < n) {
        std::size_t k = text.find('\n', i);
        if (k == none)
            k = n;
        // The block reaches the cut size somewhere in [i, k] (the line feed
        // at k included, the end of the text not).
        if (last_line_feed != none && std::min(k, n - 1) - start >= text_block_cut_bytes) {
            blocks.emplace_back(start, last_line_feed);
            start = last_line_feed;
            last_line_feed = none;
        }
        if (k == n)
            break;
        std::size_t j = k + 1;
        while (j < n && is_inline_blank(text[j]))
            ++j;
        if (j < n && text[j] == '\n') {
            if (k > start)
                blocks.emplace_back(start, k);
            while (j < n && is_blank_or_line_feed(text[j]))
                ++j;
            start = j;
            last_line_feed = none;
            i = j;
            continue;
        }
        if (k > start)
            last_line_feed = k;
        i = k + 1;
    }
    if (start < n)
        blocks.emplace_back(start, n);
    return blocks;
}
