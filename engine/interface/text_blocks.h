// The blocks in which the text driver reads a plain text it protects: the
// paragraphs between blank lines, a long paragraph cut at a line feed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

// A paragraph that reaches this size is cut before its last line feed.
inline constexpr std::size_t text_block_cut_bytes = 65536;

// The (begin, end) byte offsets of the blocks, in order and not overlapping.
// A blank line (a line feed, any spaces, tabs or carriage returns, and
// another line feed) ends a block; the run of blanks and line feeds after it
// belongs to no block. A block that has grown to text_block_cut_bytes and has
// seen a line feed is cut before the last one, which begins the next block.
std::vector<std::pair<std::uint64_t, std::uint64_t>> split_text_blocks(std::string_view text);
