// Network addresses: the parsers and writers of IPv4 and IPv6 text, and the
// prefix-preserving pseudonymisation of addresses (Crypto-PAn over AES-128):
// two addresses that share their first k bits get pseudonyms that share
// exactly their first k bits.
#pragma once

#include "engine/pseudonymize/crypto/aes_block_cipher.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace dlib
{
    class pseudonymizer;

    // Four dotted parts of 1 to 3 ASCII digits, each at most 255, without a
    // leading zero in parts of two or three digits. The first part goes to
    // the top byte.
    bool parse_ipv4(std::string_view text, std::uint32_t& address) noexcept;

    // Groups of 1 to 4 hexadecimal digits (either case) separated by ":",
    // eight of them, or at most seven with one "::" standing for the missing
    // zero groups. No dotted IPv4 ending, zone index, brackets or blanks.
    bool parse_ipv6(std::string_view text, unsigned char address[16]) noexcept;

    // Dotted decimal text.
    std::string format_ipv4(std::uint32_t address);

    // Canonical text of RFC 5952: lower-case groups without leading zeros,
    // the first longest run of two or more zero groups written "::" (never
    // a dotted IPv4 ending).
    std::string format_ipv6(const unsigned char address[16]);

    // The pseudonym of an IPv4 address under the scheme's AES-128 key
    // schedule and 16-byte pad block.
    std::uint32_t crypto_pan_ipv4(const aes_block_cipher& cipher, const unsigned char pad[16],
                                  std::uint32_t address) noexcept;

    // The first bit_count bits of in enciphered (encipher set) or deciphered
    // into out; the other bits of out are zero. bit_count is at most 128.
    void crypto_pan_bits(const aes_block_cipher& cipher, const unsigned char pad[16], const unsigned char in[16],
                         unsigned char out[16], unsigned int bit_count, bool encipher) noexcept;

    // The same with the pseudonymizer's address cipher and pad.
    std::uint32_t crypto_pan_ipv4(const pseudonymizer& p, std::uint32_t address) noexcept;
    void crypto_pan_bits(const pseudonymizer& p, const unsigned char in[16], unsigned char out[16],
                         unsigned int bit_count, bool encipher) noexcept;

    // The substitute of an IPv6 value already written in canonical form, in
    // the given direction; false for any other text.
    bool substitute_ipv6(const pseudonymizer& p, std::string_view value, std::string& output, bool encipher);
}
