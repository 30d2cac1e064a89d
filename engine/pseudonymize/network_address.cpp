/*
 * Converts IP addresses between text and bits, and enciphers them one bit at a time from the top.
 * Each output bit is the input bit XORed with one bit of AES output that depends only on the
 * address bits before it, which is what preserves shared prefixes. Bit 0 is therefore the highest
 * bit of the first byte throughout. For an IPv6 value the path runs from parsing through a check
 * of the spelling and the cipher to formatting; the overloads taking a pseudonymizer only supply
 * its cipher and pad.
 */
#include "engine/pseudonymize/network_address.h"

#include "engine/pseudonymize/crypto/secure_wipe.h"
#include "engine/pseudonymize/pseudonymizer.h"

#include <cstring>

namespace dlib
{
    namespace
    {
        int hex_value(char c) noexcept
        {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        }

        // Reads groups separated by single ":" from a text without "::";
        // false on an empty group, a bad digit, a fifth digit or too many groups.
        bool read_groups(std::string_view text, std::uint16_t* groups, int max_groups, int& count) noexcept
        {
            count = 0;
            // Zero groups are valid here because either side of "::" may be empty.
            if (text.empty()) return true;
            std::size_t pos = 0;
            while (true) {
                const std::size_t colon = text.find(':', pos);
                const std::string_view group =
                    text.substr(pos, colon == std::string_view::npos ? std::string_view::npos : colon - pos);
                // After a trailing colon pos equals the text length, which gives an empty group
                // and so a failure. Testing count before the write keeps it inside the caller's
                // array.
                if (group.empty() || group.size() > 4 || count == max_groups) return false;
                unsigned int v = 0;
                for (const char c : group) {
                    const int d = hex_value(c);
                    if (d < 0) return false;
                    v = (v << 4) | static_cast<unsigned int>(d);
                }
                groups[count++] = static_cast<std::uint16_t>(v);
                if (colon == std::string_view::npos) return true;
                pos = colon + 1;
            }
        }

        // The pad block of bit i: the first i bits of the prefix source
        // followed by the remaining bits of the pad.
        void pad_block(const unsigned char pad[16], const unsigned char* source, unsigned int i,
                       unsigned char block[16]) noexcept
        {
            // Starts from the whole pad, then lays the prefix over it. For i = 12, byte 0 comes
            // from source, and mask 0xF0 takes the upper half of byte 1 from source and the lower
            // half from the pad.
            std::memcpy(block, pad, 16);
            const unsigned int whole = i / 8;
            std::memcpy(block, source, whole);
            // Skipped when the prefix ends on a byte boundary, as no byte is then shared between
            // the two.
            if (i % 8 != 0) {
                const unsigned char m = static_cast<unsigned char>(0xFF << (8 - i % 8));
                block[whole] = static_cast<unsigned char>((source[whole] & m) | (pad[whole] & ~m));
            }
        }

        inline unsigned int bit_of(const unsigned char* bytes, unsigned int i) noexcept
        {
            return (bytes[i / 8] >> (7 - i % 8)) & 1u;
        }
    }

    // The address is written only once the whole text has passed, so a failed call leaves it
    // unchanged.
    bool parse_ipv4(std::string_view text, std::uint32_t& address) noexcept
    {
        std::uint32_t result = 0;
        std::size_t pos = 0;
        for (int part = 0; part < 4; ++part) {
            if (part != 0) {
                if (pos >= text.size() || text[pos] != '.') return false;
                ++pos;
            }
            const std::size_t start = pos;
            unsigned int value = 0;
            while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
                // Stops at a fourth digit, so value never exceeds 999 and cannot overflow on long
                // input.
                if (pos - start == 3) return false;
                value = value * 10 + static_cast<unsigned int>(text[pos] - '0');
                ++pos;
            }
            const std::size_t digits = pos - start;
            // A lone "0" passes while "01" fails, so each address has a single accepted spelling.
            if (digits == 0 || value > 255 || (digits > 1 && text[start] == '0')) return false;
            result = (result << 8) | value;
        }
        if (pos != text.size()) return false;
        address = result;
        return true;
    }

    bool parse_ipv6(std::string_view text, unsigned char address[16]) noexcept
    {
        if (text.empty()) return false;
        std::uint16_t groups[8] = {};
        const std::size_t gap = text.find("::");
        if (gap == std::string_view::npos) {
            int count = 0;
            if (!read_groups(text, groups, 8, count) || count != 8) return false;
        } else {
            // A second "::" (three colons in a row included) fails.
            if (text.find("::", gap + 1) != std::string_view::npos) return false;
            std::uint16_t head[8], tail[8];
            int head_count = 0, tail_count = 0;
            // Each side may hold at most 7 groups, and so may both together, because "::" must
            // stand for at least one.
            if (!read_groups(text.substr(0, gap), head, 7, head_count)) return false;
            if (!read_groups(text.substr(gap + 2), tail, 7, tail_count)) return false;
            if (head_count + tail_count > 7) return false;
            for (int i = 0; i < head_count; ++i) groups[i] = head[i];
            // The tail is aligned to the end and the zeros set at the start fill the middle:
            // "2001:db8::1" puts its groups at 0, 1 and 7.
            for (int i = 0; i < tail_count; ++i) groups[8 - tail_count + i] = tail[i];
        }
        for (int i = 0; i < 8; ++i) {
            address[2 * i] = static_cast<unsigned char>(groups[i] >> 8);
            address[2 * i + 1] = static_cast<unsigned char>(groups[i]);
        }
        return true;
    }

    std::string format_ipv4(std::uint32_t address)
    {
        std::string out;
        for (int shift = 24; shift >= 0; shift -= 8) {
            if (shift != 24) out.push_back('.');
            out += std::to_string((address >> shift) & 0xFFu);
        }
        return out;
    }

    std::string format_ipv6(const unsigned char address[16])
    {
        unsigned int groups[8];
        for (int i = 0; i < 8; ++i) groups[i] = (unsigned(address[2 * i]) << 8) | address[2 * i + 1];
        // The first longest run of at least two zero groups.
        int best_start = -1, best_length = 1;
        for (int i = 0; i < 8;) {
            if (groups[i] != 0) {
                ++i;
                continue;
            }
            int j = i;
            while (j < 8 && groups[j] == 0) ++j;
            // The strict comparison keeps the first of equal runs, and the starting length of 1
            // leaves a single zero group written out. 1:0:0:2:0:0:3:4 becomes "1::2:0:0:3:4".
            if (j - i > best_length) {
                best_start = i;
                best_length = j - i;
            }
            i = j;
        }
        static const char digits[] = "0123456789abcdef";
        std::string out;
        for (int i = 0; i < 8; ++i) {
            if (i == best_start) {
                out += "::";
                // The loop's own increment steps over the last group of the run.
                i += best_length - 1;
                continue;
            }
            // No colon is added at the start or straight after "::", which already ends in one.
            if (!out.empty() && out.back() != ':') out.push_back(':');
            bool started = false;
            for (int shift = 12; shift >= 0; shift -= 4) {
                const unsigned int d = (groups[i] >> shift) & 15u;
                // Skips leading zeros, but the last digit is always written so that a zero group
                // reads "0".
                if (d != 0 || started || shift == 0) {
                    out.push_back(digits[d]);
                    started = true;
                }
            }
        }
        return out;
    }

    // Gives the same bits as crypto_pan_bits over the first 32 bits of a block that begins with
    // the address. It only enciphers.
    std::uint32_t crypto_pan_ipv4(const aes_block_cipher& cipher, const unsigned char pad[16],
                                  std::uint32_t address) noexcept
    {
        unsigned char source[16] = {static_cast<unsigned char>(address >> 24), static_cast<unsigned char>(address >> 16),
                                    static_cast<unsigned char>(address >> 8), static_cast<unsigned char>(address)};
        unsigned char block[16];
        std::uint32_t result = 0;
        for (unsigned int i = 0; i < 32; ++i) {
            pad_block(pad, source, i, block);
            cipher.encrypt_block(block, block);
            const std::uint32_t f = block[0] >> 7;
            result |= (f ^ ((address >> (31 - i)) & 1u)) << (31 - i);
        }
        secure_wipe(source, sizeof source);
        secure_wipe(block, sizeof block);
        return result;
    }

    void crypto_pan_bits(const aes_block_cipher& cipher, const unsigned char pad[16], const unsigned char in[16],
                         unsigned char out[16], unsigned int bit_count, bool encipher) noexcept
    {
        // Keeps every byte index within the 16-byte arrays.
        if (bit_count > 128) bit_count = 128;
        unsigned char input[16];
        std::memcpy(input, in, 16);  // in may be out
        unsigned char source[16] = {};
        // Enciphering reads the prefix from the address itself; deciphering
        // builds it from the address bits already found.
        if (encipher) std::memcpy(source, input, 16);
        // Must follow the copy of in, which this would erase when both are one buffer. The loop
        // only sets bits, so it needs zeros to start from.
        std::memset(out, 0, 16);
        unsigned char block[16];
        for (unsigned int i = 0; i < bit_count; ++i) {
            pad_block(pad, source, i, block);
            cipher.encrypt_block(block, block);
            // XOR with the same cipher bit undoes itself, so one expression serves both directions
            // as long as the prefix is that of the plain address.
            const unsigned int bit = (block[0] >> 7) ^ bit_of(input, i);
            out[i / 8] = static_cast<unsigned char>(out[i / 8] | (bit << (7 - i % 8)));
            // The bit just recovered belongs to the prefix of the next round, so deciphering has
            // to go from the top bit down.
            if (!encipher) source[i / 8] = static_cast<unsigned char>(source[i / 8] | (bit << (7 - i % 8)));
        }
        secure_wipe(source, sizeof source);
        secure_wipe(input, sizeof input);
        secure_wipe(block, sizeof block);
    }

    std::uint32_t crypto_pan_ipv4(const pseudonymizer& p, std::uint32_t address) noexcept
    {
        return crypto_pan_ipv4(p.address_cipher(), p.address_pad(), address);
    }

    void crypto_pan_bits(const pseudonymizer& p, const unsigned char in[16], unsigned char out[16],
                         unsigned int bit_count, bool encipher) noexcept
    {
        crypto_pan_bits(p.address_cipher(), p.address_pad(), in, out, bit_count, encipher);
    }

    bool substitute_ipv6(const pseudonymizer& p, std::string_view value, std::string& output, bool encipher)
    {
        unsigned char bytes[16];
        if (!parse_ipv6(value, bytes)) return false;
        // Only canonical texts are substituted, so the substitute restores
        // to exactly the value.
        if (format_ipv6(bytes) != value) return false;
        unsigned char result[16];
        crypto_pan_bits(p, bytes, result, 128, encipher);
        output = format_ipv6(result);
        return true;
    }
}
