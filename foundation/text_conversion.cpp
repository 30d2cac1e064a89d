/*
 * Decodes the input one code point at a time and re-encodes each in the other form. Both loops run
 * front to back and consume at least one unit per turn, so they end on any input. The append
 * helpers do no checking of their own; the loops must therefore pass them only values up to
 * U+10FFFF that are not surrogates, with U+FFFD in place of what is malformed. No state outlives a
 * call.
 */
#include "foundation/text_conversion.h"

#include <cstdint>

namespace morvantel
{
    namespace
    {
        constexpr char16_t replacement = 0xFFFD;

        void append_utf16(std::u16string& out, std::uint32_t cp)
        {
            if (cp < 0x10000) out += static_cast<char16_t>(cp);
            else
            {
                // U+1F600 leaves 0xF600 here; its upper ten bits, 0x3D, give D83D and its lower
                // ten, 0x200, give DE00.
                cp -= 0x10000;
                out += static_cast<char16_t>(0xD800 + (cp >> 10));
                out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
            }
        }

        void append_utf8(std::string& out, std::uint32_t cp)
        {
            if (cp < 0x80) out += static_cast<char>(cp);
            else if (cp < 0x800)
            {
                out += static_cast<char>(0xC0 | cp >> 6);
                out += static_cast<char>(0x80 | (cp & 0x3F));
            }
            else if (cp < 0x10000)
            {
                out += static_cast<char>(0xE0 | cp >> 12);
                out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
                out += static_cast<char>(0x80 | (cp & 0x3F));
            }
            else
            {
                out += static_cast<char>(0xF0 | cp >> 18);
                out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
                out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
                out += static_cast<char>(0x80 | (cp & 0x3F));
            }
        }
    }

    std::u16string to_wide(std::string_view utf8)
    {
        std::u16string out;
        // Enough for any input, since no sequence yields more UTF-16 units than it has bytes.
        out.reserve(utf8.size());
        const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
        const std::size_t n = utf8.size();
        std::size_t i = 0;
        while (i < n)
        {
            unsigned char b = p[i];
            if (b < 0x80)
            {
                out += static_cast<char16_t>(b);
                ++i;
                continue;
            }
            // The count of continuation bytes and the allowed range of the
            // first one; the later ones are always 80..BF.
            int more;
            unsigned char lo = 0x80, hi = 0xBF;
            std::uint32_t cp;
            // The narrowed ranges keep out overlong forms (E0, F0), surrogates (ED) and values
            // above U+10FFFF (F4). C0, C1, F5 to FF and stray continuation bytes match no branch.
            if (b >= 0xC2 && b <= 0xDF) { more = 1; cp = b & 0x1F; }
            else if (b == 0xE0) { more = 2; lo = 0xA0; cp = b & 0x0F; }
            else if (b == 0xED) { more = 2; hi = 0x9F; cp = b & 0x0F; }
            else if (b >= 0xE1 && b <= 0xEF) { more = 2; cp = b & 0x0F; }
            else if (b == 0xF0) { more = 3; lo = 0x90; cp = b & 0x07; }
            else if (b == 0xF4) { more = 3; hi = 0x8F; cp = b & 0x07; }
            else if (b >= 0xF1 && b <= 0xF3) { more = 3; cp = b & 0x07; }
            else
            {
                out += replacement;
                ++i;
                continue;
            }
            std::size_t j = i + 1;
            bool complete = true;
            for (int k = 0; k < more; ++k, ++j)
            {
                if (j >= n || p[j] < lo || p[j] > hi)
                {
                    complete = false;
                    break;
                }
                cp = cp << 6 | (p[j] & 0x3F);
                lo = 0x80;
                hi = 0xBF;
            }
            if (complete) append_utf16(out, cp);
            else out += replacement;
            // After a failure j stands on the byte that did not fit, which is then read afresh: E2
            // 82 41 gives U+FFFD, then 'A'.
            i = j;
        }
        return out;
    }

    std::string to_utf8(std::u16string_view utf16)
    {
        std::string out;
        out.reserve(utf16.size());
        for (std::size_t i = 0; i < utf16.size(); ++i)
        {
            std::uint32_t u = utf16[i];
            // The bound on i + 1 keeps a high surrogate at the end from reading past the text. A
            // surrogate without its partner consumes one unit only, so the next one is still
            // converted.
            if (u >= 0xD800 && u <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF)
            {
                append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (utf16[i + 1] - 0xDC00u));
                ++i;
            }
            else if (u >= 0xD800 && u <= 0xDFFF) append_utf8(out, replacement);
            else append_utf8(out, u);
        }
        return out;
    }
}
