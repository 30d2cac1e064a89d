#include "engine/interface/utf8_text.h"

#include <bit>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
    constexpr std::uint32_t replacement = 0xFFFD;

    // The high bit of each of eight bytes: a word of text is pure ASCII when
    // none of them is set.
    constexpr std::uint64_t high_bits = 0x8080808080808080ull;

    bool is_continuation(unsigned char byte) noexcept { return (byte & 0xC0) == 0x80; }
}

std::uint32_t next_code_point_strict_beyond_ascii(std::string_view text, std::size_t& position) noexcept
{
    const auto lead = static_cast<unsigned char>(text[position]);
    // Two bytes, the form of the accented Latin letters: a lead of 0xC2 to
    // 0xDF and a continuation byte give U+0080 to U+07FF, always valid.
    if (lead - 0xC2u <= 0xDFu - 0xC2u && text.size() - position >= 2) {
        const auto next = static_cast<unsigned char>(text[position + 1]);
        if (is_continuation(next)) {
            position += 2;
            return (std::uint32_t{lead & 0x1Fu} << 6) | (next & 0x3Fu);
        }
    }
    std::size_t length;
    std::uint32_t value;
    std::uint32_t least;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        value = lead & 0x1F;
        least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        value = lead & 0x0F;
        least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        value = lead & 0x07;
        least = 0x10000;
    } else {
        ++position;
        return replacement;
    }
    if (text.size() - position < length) {
        ++position;
        return replacement;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[position + i]);
        if (!is_continuation(byte)) {
            ++position;
            return replacement;
        }
        value = (value << 6) | (byte & 0x3F);
    }
    if (value < least || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) {
        ++position;
        return replacement;
    }
    position += length;
    return value;
}

std::uint32_t next_code_point_beyond_ascii(std::string_view text, std::size_t& position) noexcept
{
    const auto lead = static_cast<unsigned char>(text[position]);
    if (lead < 0xC0) {
        ++position;
        return replacement;
    }
    std::size_t length;
    std::uint32_t value;
    if (lead >= 0xF0) {
        length = 4;
        value = lead & 0x07;
    } else if (lead >= 0xE0) {
        length = 3;
        value = lead & 0x0F;
    } else {
        length = 2;
        value = lead & 0x1F;
    }
    if (text.size() - position < length) {
        position = text.size();
        return replacement;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[position + i]);
        if (!is_continuation(byte)) {
            ++position;
            return replacement;
        }
        value = (value << 6) | (byte & 0x3F);
    }
    position += length;
    return value;
}

void append_utf8_beyond_ascii(std::string& out, std::uint32_t c)
{
    if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | ((c >> 18) & 0x07)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

void append_code_point(std::string& out, std::uint32_t c)
{
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        c = replacement;
    append_utf8(out, c);
}

namespace
{
    // The position of the first byte beyond ASCII from position on, or the
    // text's size: sixteen bytes a step with SSE2, then eight, then one.
    std::size_t first_beyond_ascii(const unsigned char* bytes, std::size_t n, std::size_t position) noexcept
    {
#if defined(__SSE2__)
        while (n - position >= 16) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + position));
            const auto high = static_cast<unsigned>(_mm_movemask_epi8(block));
            if (high != 0)
                return position + static_cast<std::size_t>(std::countr_zero(high));
            position += 16;
        }
#endif
        if constexpr (std::endian::native == std::endian::little) {
            while (n - position >= 8) {
                std::uint64_t word;
                std::memcpy(&word, bytes + position, 8);
                if ((word & high_bits) != 0)
                    return position + static_cast<std::size_t>(std::countr_zero(word & high_bits)) / 8;
                position += 8;
            }
        }
        while (position < n && bytes[position] < 0x80)
            ++position;
        return position;
    }
}

namespace
{
#if defined(__SSE2__)
    // The bits of the leads from 0xC2 to 0xDF and of the continuation bytes
    // among sixteen bytes. Leads 0xC2 to 0xDF less 0x42 are 0x80 to 0x9D:
    // as signed bytes, those below -98; the continuation bytes are, as
    // signed bytes, those below -64.
    [[gnu::always_inline]] inline unsigned two_byte_leads(__m128i block) noexcept
    {
        return static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpgt_epi8(_mm_set1_epi8(-98), _mm_sub_epi8(block, _mm_set1_epi8(0x42)))));
    }

    [[gnu::always_inline]] inline unsigned continuations(__m128i block) noexcept
    {
        return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(block, _mm_set1_epi8(-64))));
    }

    // The position of the first byte beyond ASCII from position on that
    // does not stand in a block of thirty-two bytes, then of sixteen,
    // holding only ASCII and whole two-byte sequences of a lead from 0xC2
    // to 0xDF and a continuation byte, which are valid; the text's size
    // when there is none. Past the last whole block, the bytes are read as
    // first_beyond_ascii reads them.
    std::size_t first_beyond_two_byte_blocks(const unsigned char* bytes, std::size_t n, std::size_t position) noexcept
    {
        const auto load = [bytes](std::size_t at) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
        };
        // Each byte beyond ASCII a lead or a continuation, each lead
        // followed in the block by a continuation and each continuation
        // after a lead: the shifted leads are read in 64 bits, so that a
        // lead at the block's end has no continuation to meet.
        const auto whole_pairs = [](std::uint64_t high, std::uint64_t lead, std::uint64_t continuation) {
            return (lead | continuation) == high && continuation == lead << 1;
        };
        while (n - position >= 32) {
            const __m128i low = load(position);
            const __m128i next = load(position + 16);
            const std::uint64_t high = static_cast<unsigned>(_mm_movemask_epi8(low)) |
                                       std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(next))} << 16;
            if (high != 0 &&
                !whole_pairs(high, two_byte_leads(low) | std::uint64_t{two_byte_leads(next)} << 16,
                             continuations(low) | std::uint64_t{continuations(next)} << 16))
                return position + static_cast<std::size_t>(std::countr_zero(high));
            position += 32;
        }
        if (n - position >= 16) {
            const __m128i block = load(position);
            const auto high = static_cast<unsigned>(_mm_movemask_epi8(block));
            if (high != 0 && !whole_pairs(high, two_byte_leads(block), continuations(block)))
                return position + static_cast<std::size_t>(std::countr_zero(high));
            position += 16;
        }
        return first_beyond_ascii(bytes, n, position);
    }
#else
    std::size_t first_beyond_two_byte_blocks(const unsigned char* bytes, std::size_t n, std::size_t position) noexcept
    {
        return first_beyond_ascii(bytes, n, position);
    }
#endif
}

bool is_valid_utf8(std::string_view text) noexcept
{
    const auto* const bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t position = first_beyond_two_byte_blocks(bytes, n, 0); position < n;
         position = first_beyond_two_byte_blocks(bytes, n, position)) {
        // Two bytes, a lead of 0xC2 to 0xDF and a continuation byte, are
        // always valid: the accented Latin letters pass here.
        const unsigned lead = bytes[position];
        if (lead - 0xC2u <= 0xDFu - 0xC2u && n - position >= 2 && is_continuation(bytes[position + 1])) {
            position += 2;
            continue;
        }
        const std::size_t start = position;
        const std::uint32_t c = next_code_point_strict_beyond_ascii(text, position);
        // A decoded U+FFFD is genuine only when it took its three bytes.
        if (c == replacement && position - start != 3)
            return false;
    }
    return true;
}

decoded_text::decoded_text(std::string_view text, bool normalise) { assign(text, normalise); }

void decoded_text::assign(std::string_view text, bool normalise)
{
    // A text has at most one code point per byte. Arrays kept from a text
    // at least as long are written in place and cut to the code points
    // found at the end. Other arrays are written in place as far as the
    // elements they hold reach, and are then cut there; the code points
    // after those and their offsets are gathered in a block on the stack
    // and appended a whole block at a time (growing the arrays in place
    // would fill them first): 512 halves the appends of 256 while each stays
    // a copy of a few kilobytes. Arrays without room for the text are
    // emptied before they get it, so that none of their elements is copied.
    // The walk is made once for each of the two ways.
    const std::size_t n = text.size();
    const auto decode = [&](auto in_place_constant) __attribute__((always_inline)) {
        constexpr bool in_place = decltype(in_place_constant)::value;
        const auto* const bytes = reinterpret_cast<const unsigned char*>(text.data());
        constexpr std::size_t block_size = 512;
        std::uint32_t wide_block[in_place ? 1 : block_size];
        std::uint64_t at_block[in_place ? 1 : block_size];
        std::uint32_t* wide = code_points.data();
        std::uint64_t* at = offsets.data();
        // The code points written at wide before a flush, first in the
        // arrays' elements, then in the block once gathering.
        std::size_t most = offsets.empty() ? 0 : std::min(code_points.size(), offsets.size() - 1);
        bool gathering = false;
        std::size_t m = 0;
        // Written in place where it is called, so that the count and the
        // pointers it changes stay in registers through the steps rather
        // than in memory for a call.
        const auto flush = [&]() __attribute__((always_inline)) {
            if constexpr (!in_place) {
                if (gathering) {
                    code_points.insert(code_points.end(), wide, wide + m);
                    offsets.insert(offsets.end(), at, at + m);
                } else {
                    code_points.resize(m);
                    offsets.resize(m);
                    wide = wide_block;
                    at = at_block;
                    most = block_size;
                    gathering = true;
                }
                m = 0;
            }
        };
        // A code point beyond ASCII that starts at start, kept unless the
        // normalisation leaves it out.
        const auto keep = [&](std::uint32_t c, std::size_t start) {
            if (normalise) {
                if (is_dropped_when_normalised(c))
                    return;
                c = normalised_code_point(c);
            }
            wide[m] = c;
            at[m++] = start;
        };
        // The two-byte form of the accented Latin letters, as
        // next_code_point_strict_beyond_ascii reads it first.
        const auto two_bytes_at = [&](std::size_t p) {
            return bytes[p] - 0xC2u <= 0xDFu - 0xC2u && n - p >= 2 && is_continuation(bytes[p + 1]);
        };
        const auto two_byte_value = [&](std::size_t p) {
            return (std::uint32_t{bytes[p] & 0x1Fu} << 6) | (bytes[p + 1] & 0x3Fu);
        };
#if defined(__SSE2__)
        // A step reads sixteen bytes from a position before steps_end.
        const std::size_t steps_end = n < 16 ? 0 : n - 15;
#endif
        std::size_t position = 0;
        while (position < n) {
            // ASCII is neither dropped nor changed by the normalisation: each
            // byte is its own code point starting at its own offset. With SSE2,
            // sixteen bytes a step are widened into the block, and the ASCII
            // ones before the first other byte kept.
#if defined(__SSE2__)
            while (position < steps_end && (in_place || m + 16 <= most)) {
                const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + position));
                const __m128i zero = _mm_setzero_si128();
                const __m128i low = _mm_unpacklo_epi8(block, zero);
                const __m128i high = _mm_unpackhi_epi8(block, zero);
                auto* const to = reinterpret_cast<__m128i*>(wide + m);
                _mm_storeu_si128(to, _mm_unpacklo_epi16(low, zero));
                _mm_storeu_si128(to + 1, _mm_unpackhi_epi16(low, zero));
                _mm_storeu_si128(to + 2, _mm_unpacklo_epi16(high, zero));
                _mm_storeu_si128(to + 3, _mm_unpackhi_epi16(high, zero));
                // The sixteen offsets, two a store, each pair the one before
                // plus two, added in place. The empty asm keeps the compiler
                // from adding each pair to the first instead, which takes a
                // copy of the first pair a store.
                __m128i offset =
                    _mm_add_epi64(_mm_set1_epi64x(static_cast<long long>(position)), _mm_set_epi64x(1, 0));
                const __m128i two = _mm_set1_epi64x(2);
                auto* const offsets_to = reinterpret_cast<__m128i*>(at + m);
                const auto store_pair = [&](int k) {
                    _mm_storeu_si128(offsets_to + k, offset);
                    offset = _mm_add_epi64(offset, two);
                    __asm__("" : "+x"(offset));
                };
                store_pair(0);
                store_pair(1);
                store_pair(2);
                store_pair(3);
                store_pair(4);
                store_pair(5);
                store_pair(6);
                _mm_storeu_si128(offsets_to + 7, offset);
                const auto beyond = static_cast<unsigned>(_mm_movemask_epi8(block));
                if (beyond == 0) {
                    m += 16;
                    position += 16;
                    continue;
                }
                const auto ascii = static_cast<std::size_t>(std::countr_zero(beyond));
                m += ascii;
                position += ascii;
                // A two-byte form after the ASCII bytes (none, at the step's
                // start) is read in the step, whose offsets already hold its
                // start: of its values only U+00A0 and U+00AD are touched by
                // the normalisation, the others are kept without its tests.
                // When the lead is not the step's last byte, the byte after it
                // lies in the step too: both are read as one 16-bit word, the
                // lead in its low byte (x86 is little-endian), a lead of 0xC2
                // to 0xDF having a bit of 0x1E set.
                std::uint32_t c;
                if (ascii < 15) {
                    std::uint16_t pair;
                    std::memcpy(&pair, bytes + position, sizeof pair);
                    if ((pair & 0xC0E0u) != 0x80C0u || (pair & 0x1Eu) == 0)
                        break;
                    c = (std::uint32_t{pair & 0x1Fu} << 6) | ((pair >> 8) & 0x3Fu);
                } else {
                    if (!two_bytes_at(position))
                        break;
                    c = two_byte_value(position);
                }
                if (normalise && c - 0xA0u <= 0xADu - 0xA0u) {
                    keep(c, position);
                } else {
                    wide[m] = c;
                    ++m;
                }
                position += 2;
            }
            if (!in_place && position < steps_end && m + 16 > most) {
                flush();
                continue;
            }
            if (position == n)
                break;
#endif
            if (!in_place && m == most)
                flush();
            const unsigned char lead = bytes[position];
            if (lead < 0x80) {
                wide[m] = lead;
                at[m++] = position;
                ++position;
                continue;
            }
            const std::size_t start = position;
            std::uint32_t c;
            if (two_bytes_at(position)) {
                c = two_byte_value(position);
                position += 2;
            } else {
                // The reader moves a copy of the position, which keeps the
                // position itself out of memory in the steps.
                std::size_t next = position;
                c = next_code_point_strict_beyond_ascii(text, next);
                position = next;
            }
            keep(c, start);
        }
        // The offset of the text's end needs an element of its own.
        if (!in_place && m == most)
            flush();
        if (in_place || !gathering) {
            at[m] = n;
            code_points.resize(m);
            offsets.resize(m + 1);
        } else {
            flush();
            offsets.push_back(n);
        }
    };
    if (code_points.size() >= n && offsets.size() > n) {
        decode(std::true_type{});
        return;
    }
    if (code_points.capacity() < n || offsets.capacity() <= n) {
        code_points.clear();
        offsets.clear();
        code_points.reserve(n);
        offsets.reserve(n + 1);
    }
    decode(std::false_type{});
}

std::string utf16be_to_utf8(std::string_view bytes)
{
    std::string out;
    if (bytes.size() < 2)
        return out;
    out.reserve(bytes.size() + bytes.size() / 2);
    const std::size_t units = bytes.size() / 2;
    auto unit_at = [&](std::size_t i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[2 * i]) << 8 |
                                          static_cast<unsigned char>(bytes[2 * i + 1]));
    };
    for (std::size_t i = 0; i < units; ++i) {
        const std::uint32_t unit = unit_at(i);
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units) {
            const std::uint32_t low = unit_at(i + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                append_utf8(out, (unit - 0xD800) * 0x400 + (low - 0xDC00) + 0x10000);
                ++i;
                continue;
            }
        }
        append_utf8(out, unit >= 0xD800 && unit <= 0xDFFF ? replacement : unit);
    }
    return out;
}
