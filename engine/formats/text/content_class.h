// The verdict on a file whose name the engine does not know: text, text
// holding an encoded part, or not text; and the text measures that sniffing
// uses.
#pragma once

#include <cstddef>
#include <string_view>

namespace dlib
{
    constexpr int content_class_text = 0;
    constexpr int content_class_encoded = 1;   // text holding an encoded part
    constexpr int content_class_not_text = 2;

    // 0, 1 or 2 as above; never fails. The name only reaches sniffing.
    int classify_content(std::string_view bytes, std::string_view name);

    // More than 90% printable bytes (tab, LF, CR, 20-7E, 80-F7) and less than
    // 10% other control bytes; false for an empty input.
    bool looks_like_text(const unsigned char* data, std::size_t length);

    // looks_like_text and an entropy below 6.5 bits per byte, over the first
    // 8,192 bytes.
    bool looks_like_text_sample(std::string_view bytes);

    // Shannon entropy of the byte values, in bits per byte; 0 when empty.
    double byte_entropy(const unsigned char* data, std::size_t length);
}
