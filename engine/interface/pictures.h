// Pictures as the engine handles them: the media type a picture's first
// bytes announce, its keyed identifier, the placeholder that stands for it in
// a protected text and the finder of placeholders, and the small pictures
// that fill the place of removed ones.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morvantel
{
    // The length of "[Image@" followed by 16 hexadecimal characters and "]".
    inline constexpr std::size_t shortest_placeholder_bytes = 24;

    // "image/png", "image/jpeg", "image/gif", "image/bmp", "image/tiff",
    // "image/webp", "image/x-emf", "image/x-wmf", or empty for none.
    std::string picture_kind(std::string_view bytes);

    // The first 16 lower-case hexadecimal characters of the HMAC-SHA256,
    // under the engine's picture key, of the picture's hexadecimal SHA-256.
    std::string picture_identifier(std::string_view picture_key, std::string_view sha256_hex);

    // "[Image@" identifier "]", or "[Image@" identifier " : " description "]".
    std::string picture_placeholder(std::string_view identifier, std::string_view description);

    // The byte ranges of the placeholders of a text, in text order, each with
    // one blank beside it when removing the range leaves cleaner text.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> find_picture_placeholders(std::string_view text);

    // A picture of one pixel whose format suits the name's extension.
    std::string placeholder_picture(std::string_view name);

    // A PNG of one transparent pixel.
    std::string blank_png();
}
