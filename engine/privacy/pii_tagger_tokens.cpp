#include "engine/privacy/pii_tagger_tokens.h"

#include "engine/detect/frame/word_tokens.h"
#include "engine/interface/text_case.h"
#include "engine/interface/utf8_text.h"

namespace dlib
{
    namespace
    {
        bool is_blank(std::uint32_t c)
        {
            return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
                   c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
        }

        bool is_word(std::uint32_t c) { return c == '_' || is_letter_or_digit(c); }
        bool is_digit(std::uint32_t c) { return c - '0' < 10u; }
    }

    std::vector<pii_tagger_token> pii_tagger_tokenize(std::string_view text)
    {
        const decoded_text decoded(text, true);
        const auto& cp = decoded.code_points;
        const std::size_t n = cp.size();
        std::vector<pii_tagger_token> tokens;
        std::size_t i = 0;
        while (i < n) {
            const std::uint32_t c = cp[i];
            if (is_blank(c)) {
                ++i;
                continue;
            }
            const bool handle = c == '@' && i + 1 < n && is_word(cp[i + 1]) && !(i > 0 && is_word(cp[i - 1]));
            if (!handle && !is_word(c)) {
                tokens.emplace_back(decoded.offsets[i], decoded.offsets[i + 1]);
                ++i;
                continue;
            }
            const std::size_t start = i;
            const std::size_t checked_from = handle ? 2 : 1;
            std::size_t j = i + 1;
            while (j < n) {
                const std::uint32_t d = cp[j];
                if (!is_word(d)) {
                    if (d != '.' || j + 1 >= n || !is_word(cp[j + 1]) || !is_word(cp[j - 1]))
                        break;
                    // Initials such as "J.P" stay apart.
                    if (j == start + 1 && is_upper_letter(cp[start]) && is_upper_letter(cp[j + 1]))
                        break;
                    ++j;
                    continue;
                }
                if (j - start >= checked_from) {
                    const std::uint32_t e = cp[j - 1];
                    const std::uint32_t f = j + 1 < n ? cp[j + 1] : 0;
                    if (is_lower_letter(e) && is_upper_letter(d))
                        break;
                    if (is_upper_letter(e) && is_upper_letter(d) && is_lower_letter(f))
                        break;
                    if (is_digit(e) && is_upper_letter(d) && is_lower_letter(f))
                        break;
                }
                ++j;
            }
            tokens.emplace_back(decoded.offsets[start], decoded.offsets[j]);
            i = j;
        }
        return tokens;
    }
}
