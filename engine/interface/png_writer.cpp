/*
 * Builds a PNG in memory from raw pixels. write_png checks the sizes, puts a filter byte before
 * each row, and hands header, compressed rows and end mark to append_png_chunk, which frames them
 * with append_be32 and a checksum. The chunk order IHDR, IDAT, IEND is required by the format.
 */
#include "engine/interface/png_writer.h"

#include "engine/formats/archive/crc32.h"
#include "engine/formats/archive/deflate.h"

#include <limits>

namespace morvantel
{
    namespace
    {
        constexpr std::string_view png_signature("\x89PNG\r\n\x1a\n", 8);
        // The largest width or height a PNG header can carry.
        constexpr std::uint64_t png_max_side = 0x7FFFFFFFu;

        // The builtin returns true on overflow, hence the negation; product is meaningful only
        // when this returns true.
        bool multiply(std::uint64_t a, std::uint64_t b, std::uint64_t& product) noexcept
        {
            return !__builtin_mul_overflow(a, b, &product);
        }

        // Returns the PNG code as a byte value, not as a digit character. write_png admits 1 to 4
        // channels, so from there the default means 4, RGBA.
        char colour_type(std::uint64_t channels) noexcept
        {
            switch (channels) {
            case 1: return 0;
            case 2: return 4;
            case 3: return 2;
            default: return 6;
            }
        }
    }

    void append_be32(std::string& output, std::uint32_t value)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            output.push_back(static_cast<char>((value >> shift) & 0xFF));
    }

    void append_png_chunk(std::string& output, std::string_view type, std::string_view data)
    {
        append_be32(output, static_cast<std::uint32_t>(data.size()));
        // Marks the place after the length field, because the checksum covers type and data but
        // not the length.
        const std::size_t start = output.size();
        output.append(type);
        output.append(data);
        append_be32(output, dlib::crc32_of(std::string_view(output).substr(start)));
    }

    std::string png_chunk(std::string_view type, std::string_view data)
    {
        std::string out;
        append_png_chunk(out, type, data);
        return out;
    }

    bool bytes_at(std::string_view bytes, std::string_view pattern, std::size_t offset) noexcept
    {
        // The offset is tested first: with 4 bytes and offset 8 the subtraction would wrap, and
        // substr would throw out of a noexcept function.
        return offset <= bytes.size() && bytes.size() - offset >= pattern.size() &&
               bytes.substr(offset, pattern.size()) == pattern;
    }

    std::string write_png(std::string_view pixels, std::uint64_t width, std::uint64_t height,
                          std::uint64_t channels)
    {
        if (width == 0 || height == 0 || width > png_max_side || height > png_max_side || channels < 1 ||
            channels > 4)
            return std::string();
        std::uint64_t row = 0;
        std::uint64_t size = 0;
        std::uint64_t raw_size = 0;
        // For 2 by 3 RGB pixels, row is 6, size 18 and raw_size (6 + 1) * 3 = 21. The limits above
        // keep row + 1 from wrapping.
        if (!multiply(width, channels, row) || !multiply(row, height, size) || size != pixels.size() ||
            !multiply(row + 1, height, raw_size) || raw_size > std::numeric_limits<std::size_t>::max())
            return std::string();

        std::string raw;
        raw.reserve(static_cast<std::size_t>(raw_size));
        for (std::uint64_t y = 0; y < height; ++y) {
            // Filter type 0: the row follows unchanged.
            raw.push_back('\0');
            raw.append(pixels.substr(static_cast<std::size_t>(y * row), static_cast<std::size_t>(row)));
        }

        std::string header;
        append_be32(header, static_cast<std::uint32_t>(width));
        append_be32(header, static_cast<std::uint32_t>(height));
        // Bit depth 8, colour type, then zeros for compression, filter and interlace complete the
        // 13 bytes of IHDR.
        header.push_back(8);
        header.push_back(colour_type(channels));
        header.append(3, '\0');

        std::string out(png_signature);
        append_png_chunk(out, "IHDR", header);
        append_png_chunk(out, "IDAT", dlib::zlib_compress(raw, 6));
        append_png_chunk(out, "IEND", {});
        return out;
    }
}
