/*
 * Recognises pictures by their opening bytes, and writes and finds the short text that stands for
 * a picture. picture_identifier and picture_placeholder build that text. find_picture_placeholders
 * looks for each opening and lets placeholder_end decide whether a whole placeholder follows, so
 * the writing and the reading side share placeholder_opening and identifier_bytes.
 * placeholder_picture and blank_png give one-pixel files instead, from the constants or through
 * write_png. Nothing is kept between calls.
 */
#include "engine/interface/pictures.h"

#include "engine/interface/png_writer.h"
#include "engine/interface/text_checks.h"
#include "engine/pseudonymize/crypto/hmac_sha256.h"

#include <cctype>

namespace morvantel
{
    namespace
    {
        constexpr std::string_view placeholder_opening = "[Image@";
        // picture_identifier cuts to this length and placeholder_end demands exactly as many
        // digits. With the 7 bytes of the opening and the closing bracket it makes 7 + 16 + 1 =
        // 24, the header's shortest_placeholder_bytes, which has to follow a change here.
        constexpr std::size_t identifier_bytes = 16;
        // A description is scanned this far from its placeholder's opening,
        // and a tag inside it is skipped when it is no longer than this.
        constexpr std::size_t placeholder_scan_bytes = 8192;
        constexpr std::size_t placeholder_tag_max_bytes = 1024;

        // The length is given because the data holds zero bytes, and a view made from the literal
        // alone would end at the first one.
        constexpr std::string_view gif_pixel(
            "\x47\x49\x46\x38\x39\x61\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xFF\xFF\xFF\x21\xF9\x04\x01\x00"
            "\x00\x00\x00\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3B",
            43);
        constexpr std::string_view bmp_pixel(
            "\x42\x4D\x3A\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00\x28\x00\x00\x00\x01\x00\x00\x00\x01\x00"
            "\x00\x00\x01\x00\x18\x00\x00\x00\x00\x00\x04\x00\x00\x00\x13\x0B\x00\x00\x13\x0B\x00\x00\x00\x00"
            "\x00\x00\x00\x00\x00\x00\xFF\xFF\xFF\x00",
            58);
        constexpr std::string_view jpeg_pixel_hex =
            "ffd8ffe000104a46494600010100000100010000ffdb004300100b0c0e0c0a100e0d0e1211101318281a181616183123"
            "251d283a333d3c3933383740485c4e404457453738506d51575f626768673e4d71797064785c656763ffdb0043011112"
            "121815182f1a1a2f63423842636363636363636363636363636363636363636363636363636363636363636363636363"
            "6363636363636363636363636363ffc00011080001000103012200021101031101ffc400150001010000000000000000"
            "0000000000000007ffc40014100100000000000000000000000000000000ffc400140101000000000000000000000000"
            "00000000ffc40014110100000000000000000000000000000000ffda000c03010002110311003f00a0000fffd9";
        constexpr std::string_view svg_pixel =
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1\" height=\"1\"/>";

        bool lower_hex(char c) noexcept { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

        // Expects digits and lower-case letters and checks neither: "d8" gives 13 * 16 + 8 = 216.
        // An odd last digit is dropped.
        std::string from_hex(std::string_view hex)
        {
            std::string out;
            out.reserve(hex.size() / 2);
            const auto value = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
            for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
                out.push_back(static_cast<char>(value(hex[i]) * 16 + value(hex[i + 1])));
            return out;
        }

        // Where the placeholder opening at begin ends (one past its ']'), or
        // npos when none stands there.
        std::size_t placeholder_end(std::string_view text, std::size_t begin)
        {
            std::size_t pos = begin + placeholder_opening.size();
            // The caller found the opening at begin, so pos is at most text.size() and the
            // subtraction cannot wrap.
            if (text.size() - pos < identifier_bytes)
                return std::string_view::npos;
            for (std::size_t k = 0; k < identifier_bytes; ++k)
                if (!lower_hex(text[pos + k]))
                    return std::string_view::npos;
            pos += identifier_bytes;
            if (pos < text.size() && text[pos] == ']')
                return pos + 1;
            if (!bytes_at(text, " : ", pos))
                return std::string_view::npos;
            pos += 3;
            while (pos < text.size() && pos - begin < placeholder_scan_bytes) {
                // A tag is jumped over whole, so that its own brackets do not end the description;
                // a single '[' outside a tag stops the scan.
                if (bytes_at(text, "[[", pos)) {
                    const std::size_t close = text.find("]]", pos + 2);
                    if (close == std::string_view::npos || close + 2 - pos > placeholder_tag_max_bytes)
                        break;
                    pos = close + 2;
                } else if (text[pos] == ']') {
                    return pos + 1;
                } else if (text[pos] == '[') {
                    break;
                } else {
                    ++pos;
                }
            }
            // A description cut short at the end of the text.
            std::size_t end = text.size();
            while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\n' || text[end - 1] == '\r'))
                --end;
            // Without a closing ']' the description must end in "..." and have no '[' from pos on.
            // When the loop broke off at a bracket, pos still stands on it, so this search rejects
            // the text. An accepted range runs to the end of the text, trailing blanks included.
            if (end >= begin + 3 && text.substr(end - 3, 3) == "..." && end - begin <= placeholder_scan_bytes - 1 &&
                text.find('[', pos) == std::string_view::npos)
                return text.size();
            return std::string_view::npos;
        }
    }

    std::string picture_kind(std::string_view bytes)
    {
        if (bytes_at(bytes, "\x89PNG\r\n\x1a\n", 0))
            return "image/png";
        if (bytes_at(bytes, "\xFF\xD8\xFF", 0))
            return "image/jpeg";
        if (bytes_at(bytes, "GIF87a", 0) || bytes_at(bytes, "GIF89a", 0))
            return "image/gif";
        // Two letters are weak evidence, so the bytes must also go beyond the 14 of a BMP file
        // header.
        if (bytes.size() > 14 && bytes_at(bytes, "BM", 0))
            return "image/bmp";
        // Patterns with a zero byte need their length spelled out; "II*\0" is compared as four
        // bytes, not three.
        if (bytes_at(bytes, std::string_view("II*\0", 4), 0) || bytes_at(bytes, std::string_view("MM\0*", 4), 0))
            return "image/tiff";
        // RIFF also holds sound and video, so the form name at byte 8 has to match too.
        if (bytes_at(bytes, "RIFF", 0) && bytes_at(bytes, "WEBP", 8))
            return "image/webp";
        // The first four bytes alone are too common a start; the signature at byte 40 settles it.
        if (bytes_at(bytes, std::string_view("\x01\0\0\0", 4), 0) && bytes_at(bytes, " EMF", 40))
            return "image/x-emf";
        if (bytes_at(bytes, "\xD7\xCD\xC6\x9A", 0) || bytes_at(bytes, std::string_view("\x01\0\x09\0", 4), 0) ||
            bytes_at(bytes, std::string_view("\x02\0\x09\0", 4), 0))
            return "image/x-wmf";
        return std::string();
    }

    std::string picture_identifier(std::string_view picture_key, std::string_view sha256_hex)
    {
        return to_hex(dlib::hmac_sha256(picture_key, sha256_hex)).substr(0, identifier_bytes);
    }

    std::string picture_placeholder(std::string_view identifier, std::string_view description)
    {
        std::string out(placeholder_opening);
        out += identifier;
        if (!description.empty()) {
            out += " : ";
            // The description goes in as it stands, and placeholder_end reads it back only up to
            // the first ']' outside a tag: "a]b" would end after "a".
            out += description;
        }
        out += ']';
        return out;
    }

    std::vector<std::pair<std::uint64_t, std::uint64_t>> find_picture_placeholders(std::string_view text)
    {
        std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
        std::size_t from = 0;
        for (;;) {
            const std::size_t begin = text.find(placeholder_opening, from);
            if (begin == std::string_view::npos)
                break;
            std::size_t end = placeholder_end(text, begin);
            if (end == std::string_view::npos) {
                // Resumes right after the rejected opening and not after the text scanned for it,
                // so a placeholder that begins inside a failed description is still found.
                from = begin + placeholder_opening.size();
                continue;
            }
            std::size_t first = begin;
            // Removing the range should leave one blank between words: "a [Image@...] b" loses the
            // blank after it and becomes "a b", while "x[Image@...] y" keeps its only blank. At
            // the end of a line the blank before goes instead, so "a [Image@...]" leaves no
            // trailing blank.
            const bool space_after = end < text.size() && text[end] == ' ';
            if (space_after) {
                if (begin == 0 || text[begin - 1] == '\n' || text[begin - 1] == ' ')
                    ++end;
            } else if (begin > 0 && text[begin - 1] == ' ' &&
                       (end == text.size() || text[end] == '\n' || text[end] == '\r')) {
                --first;
            }
            ranges.emplace_back(first, end);
            from = end;
        }
        return ranges;
    }

    std::string placeholder_picture(std::string_view name)
    {
        // A name without a dot is taken whole as the extension, so "gif" gives a GIF just as
        // "photo.GIF" does. An extension not listed below, or an empty one, gets the PNG.
        const std::size_t dot = name.rfind('.');
        std::string extension(dot == std::string_view::npos ? name : name.substr(dot + 1));
        for (char& c : extension)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (extension == "gif")
            return std::string(gif_pixel);
        if (extension == "jpg" || extension == "jpeg" || extension == "jpe")
            return from_hex(jpeg_pixel_hex);
        if (extension == "bmp" || extension == "dib")
            return std::string(bmp_pixel);
        if (extension == "svg")
            return std::string(svg_pixel);
        return blank_png();
    }

    // The explicit 4 matters: the bare literal would make an empty view, and write_png returns
    // nothing when the pixel bytes do not match 1 * 1 * 4.
    std::string blank_png() { return write_png(std::string_view("\0\0\0\0", 4), 1, 1, 4); }
}
