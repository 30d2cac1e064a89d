/*
 * Sorts the bytes of a file into three verdicts: text, text that holds an encoded part, or not
 * text. classify_content tests in a fixed order, from binary signatures and the sniffed format,
 * through decoding to UTF-8, to byte statistics and forbidden characters, and the first refusal
 * settles the verdict. The tests after decoding read the decoded text, so UTF-16 input is measured
 * as UTF-8. No state is kept between calls.
 */
#include "engine/formats/text/content_class.h"

#include "engine/formats/text/document_format.h"
#include "engine/formats/text/encoded_content.h"
#include "engine/formats/text/text_decoding.h"
#include "engine/interface/text_utilities.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <string>

namespace dlib
{
    namespace
    {
        // Bounds the work of looks_like_text_sample; classify_content measures the whole text.
        constexpr std::size_t text_sample_size = 8192;
        // In bits per byte, out of a possible 8: 64 equally frequent byte values give 6.0 and
        // pass, 128 give 7.0 and are refused.
        constexpr double entropy_limit = 6.5;

        struct binary_signature
        {
            std::string_view bytes;
            // Must equal bytes.size(): the match cuts this many bytes from the input and compares
            // them with all of bytes, so a row with another length would match nothing.
            std::uint64_t length;
            std::string_view family;  // documents the row only
            std::uint64_t offset;
        };

        using namespace std::string_view_literals;
        // The sv suffix keeps the zero bytes inside the II and MM rows, where a plain C string
        // would end. The ELF literal is split because E is a hex digit and would be read into the
        // \x7F escape.
        constexpr std::array<binary_signature, 25> binary_signatures = {{
            {"\x89PNG\r\n\x1A\n"sv, 8, "picture", 0},
            {"\xFF\xD8\xFF\xE0"sv, 4, "picture", 0},
            {"\xFF\xD8\xFF\xE1"sv, 4, "picture", 0},
            {"\xFF\xD8\xFF\xDB"sv, 4, "picture", 0},
            {"\xFF\xD8\xFF\xEE"sv, 4, "picture", 0},
            {"GIF87a"sv, 6, "picture", 0},
            {"GIF89a"sv, 6, "picture", 0},
            {"II*\0"sv, 4, "picture", 0},
            {"MM\0*"sv, 4, "picture", 0},
            {"BM"sv, 2, "picture", 0},
            {"%PDF"sv, 4, "PDF", 0},
            {"PK\x03\x04"sv, 4, "archive", 0},
            {"\x1F\x8B"sv, 2, "archive", 0},
            {"7z\xBC\xAF\x27\x1C"sv, 6, "archive", 0},
            {"Rar!\x1A\x07"sv, 6, "archive", 0},
            {"MZ"sv, 2, "executable", 0},
            {"\x7F" "ELF"sv, 4, "executable", 0},
            {"\xFE\xED\xFA\xCE"sv, 4, "executable", 0},
            {"\xFE\xED\xFA\xCF"sv, 4, "executable", 0},
            {"ID3"sv, 3, "audio", 0},
            {"\xFF\xFB"sv, 2, "audio", 0},
            {"fLaC"sv, 4, "audio", 0},
            {"OggS"sv, 4, "audio", 0},
            {"ftyp"sv, 4, "video", 4},
            {"\x1A\x45\xDF\xA3"sv, 4, "video", 0},
        }};

        bool has_binary_signature(std::string_view bytes)
        {
            for (const auto& row : binary_signatures) {
                // A text may begin with "BM" or "MZ": short signatures that
                // start with a printable character refuse nothing.
                const auto lead = static_cast<unsigned char>(row.bytes[0]);
                // The two-byte rows 1F 8B and FF FB still count, because their first byte is not
                // printable ASCII.
                if (row.length < 3 && lead >= 0x20 && lead <= 0x7E)
                    continue;
                // The size is tested first because substr throws for an offset past the end. The
                // "ftyp" row, with offset 4 and length 4, needs at least 8 bytes.
                if (bytes.size() >= row.offset + row.length && bytes.substr(row.offset, row.length) == row.bytes)
                    return true;
            }
            return false;
        }

        // Characters that no protected text may hold: control bytes other
        // than tab, LF, FF and CR, DEL, the C1 controls, the noncharacters
        // U+FFFE and U+FFFF, and U+FFFD when decoding had to write it.
        bool has_forbidden_character(std::string_view text, bool decoded)
        {
            const std::size_t n = text.size();
            for (std::size_t i = 0; i < n; ++i) {
                const auto b = static_cast<unsigned char>(text[i]);
                if (b < 0x20 && b != 0x09 && b != 0x0A && b != 0x0C && b != 0x0D)
                    return true;
                if (b == 0x7F)
                    return true;
                // U+0080 to U+009F are written C2 80 to C2 9F in UTF-8; C2 A0, the no-break space,
                // passes.
                if (b == 0xC2 && i + 1 < n && static_cast<unsigned char>(text[i + 1]) < 0xA0)
                    return true;
                if (b == 0xEF && i + 2 < n && static_cast<unsigned char>(text[i + 1]) == 0xBF) {
                    const auto last = static_cast<unsigned char>(text[i + 2]);
                    // The last bytes BE and BF stand for U+FFFE and U+FFFF, BD for U+FFFD. The
                    // latter is accepted in input that was valid UTF-8 from the start, since the
                    // file itself may hold it.
                    if (last == 0xBE || last == 0xBF || (decoded && last == 0xBD))
                        return true;
                }
            }
            return false;
        }

        const unsigned char* bytes_of(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }
    }

    bool looks_like_text(const unsigned char* data, std::size_t length)
    {
        if (length == 0)
            return false;
        std::size_t printable = 0;
        std::size_t control = 0;
        for (std::size_t i = 0; i < length; ++i) {
            const unsigned char b = data[i];
            // 7F and F8 to FF fall in neither group but still lower the printable share. Form feed
            // counts as control here, although has_forbidden_character accepts it.
            if (b == 0x09 || b == 0x0A || b == 0x0D || (b >= 0x20 && b <= 0x7E) || (b >= 0x80 && b <= 0xF7))
                ++printable;
            else if (b < 0x20)
                ++control;
        }
        const double n = static_cast<double>(length);
        // Both limits are strict: of 100 bytes, 90 printable ones fail, while 91 printable and 9
        // control pass.
        return static_cast<double>(printable) / n > 0.9 && static_cast<double>(control) / n < 0.1;
    }

    double byte_entropy(const unsigned char* data, std::size_t length)
    {
        if (length == 0)
            return 0.0;
        std::array<std::uint64_t, 256> counts{};
        for (std::size_t i = 0; i < length; ++i)
            ++counts[data[i]];
        const double n = static_cast<double>(length);
        double entropy = 0.0;
        for (const std::uint64_t count : counts) {
            // log2(0) is minus infinity, and zero times that would turn the sum into NaN.
            if (count == 0)
                continue;
            const double p = static_cast<double>(count) / n;
            entropy -= p * std::log2(p);
        }
        return entropy;
    }

    bool looks_like_text_sample(std::string_view bytes)
    {
        const std::string_view sample = bytes.substr(0, text_sample_size);
        return looks_like_text(bytes_of(sample), sample.size()) &&
               byte_entropy(bytes_of(sample), sample.size()) < entropy_limit;
    }

    int classify_content(std::string_view bytes, std::string_view name)
    {
        if (bytes.empty())
            return content_class_text;
        if (has_binary_signature(bytes))
            return content_class_not_text;
        const document_format format = sniff_document_format(bytes, name);
        if (format != document_format::txt && format != document_format::csv && format != document_format::xml)
            return content_class_not_text;

        // Declared outside the decoding block because text may view it until the function returns.
        std::string decoded_copy;
        std::string_view text = bytes;
        bool decoded = false;
        const bool utf16_mark = bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF";
        if (utf16_mark || utf16_byte_order(bytes) != 0 || !is_valid_utf8(bytes)) {
            int code = 0;
            // The error code is not read; whether the result is valid UTF-8 decides.
            decoded_copy = decode_text_to_utf8(bytes, code);
            if (!is_valid_utf8(decoded_copy))
                return content_class_not_text;
            text = decoded_copy;
            decoded = true;
        }
        // Matches the verdict for empty input; looks_like_text would refuse it.
        if (text.empty())
            return content_class_text;
        if (!looks_like_text(bytes_of(text), text.size()) || byte_entropy(bytes_of(text), text.size()) >= entropy_limit)
            return content_class_not_text;
        if (has_forbidden_character(text, decoded))
            return content_class_not_text;
        if (has_encoded_part(text) || has_base64_block(text))
            return content_class_encoded;
        return content_class_text;
    }
}
