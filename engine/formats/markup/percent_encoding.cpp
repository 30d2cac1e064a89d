/*
 * Both encoders pass a byte test to one shared loop, which copies the bytes the test keeps and
 * writes each other byte as three characters.
 */
#include "engine/formats/markup/percent_encoding.h"

namespace dlib
{
    namespace
    {
        template <typename Keep>
        std::string encode(std::string_view text, Keep keep)
        {
            static constexpr char hex[] = "0123456789ABCDEF";
            std::string out;
            // Three characters for each byte is the longest possible result, so the string never
            // grows in the loop.
            out.reserve(text.size() * 3);
            for (const char c : text) {
                // Where char is signed, bytes from 80 are negative and would index outside the
                // table; as unsigned, C3 gives "%C3".
                const auto b = static_cast<unsigned char>(c);
                if (keep(b)) {
                    out.push_back(c);
                } else {
                    out.push_back('%');
                    out.push_back(hex[b >> 4]);
                    out.push_back(hex[b & 15]);
                }
            }
            return out;
        }
    }

    std::string percent_encode_component(std::string_view text)
    {
        return encode(text, [](unsigned char b) {
            return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' ||
                   b == '.' || b == '_' || b == '~';
        });
    }

    std::string percent_encode_url(std::string_view text)
    {
        // "%" is kept, so "%20" in an address stays as it is, while percent_encode_component turns
        // it into "%2520".
        return encode(text, [](unsigned char b) {
            if (b <= 0x20 || b >= 0x7F)
                return false;
            switch (b) {
            case '"': case '<': case '>': case '\\': case '^': case '`': case '{': case '|': case '}':
                return false;
            default:
                return true;
            }
        });
    }
}
