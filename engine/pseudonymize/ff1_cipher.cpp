#include "engine/pseudonymize/ff1_cipher.h"

#include "engine/interface/engine_errors.h"
#include "engine/pseudonymize/bignum.h"
#include "engine/pseudonymize/crypto/secure_wipe.h"

#include <bit>
#include <cstring>
#include <utility>

namespace dlib
{
    namespace
    {
        // Overwrites a vector's elements with zeros before it goes.
        template <typename T>
        struct wiped_vector
        {
            std::vector<T> v;
            ~wiped_vector() { secure_wipe(v.data(), v.size() * sizeof(T)); }
        };

        bool power_reaches_million(std::uint32_t radix, std::size_t n) noexcept
        {
            std::uint64_t p = 1;
            for (std::size_t k = 0; k < n; ++k) {
                p *= radix;
                if (p >= 1000000) return true;
            }
            return false;
        }

        // The byte length of radix^v - 1 (power is radix^v, at least radix).
        std::size_t numeral_bytes(const wide_bignum& power)
        {
            std::uint64_t bits = wide_bit_length(power);
            // radix^v - 1 has one bit fewer only when radix^v is a power of two.
            bool power_of_two = (power.back() & (power.back() - 1)) == 0;
            for (std::size_t i = 0; power_of_two && i + 1 < power.size(); ++i) power_of_two = power[i] == 0;
            if (power_of_two) --bits;
            return static_cast<std::size_t>((bits + 7) / 8);
        }

        // block ^= other, 16 bytes, two 64-bit words at a time.
        inline void xor_block(unsigned char block[16], const unsigned char* other) noexcept
        {
            std::uint64_t x[2], y[2];
            std::memcpy(x, block, 16);
            std::memcpy(y, other, 16);
            x[0] ^= y[0];
            x[1] ^= y[1];
            std::memcpy(block, x, 16);
        }

        inline std::uint64_t load_be64(const unsigned char* p) noexcept
        {
            std::uint64_t v;
            std::memcpy(&v, p, 8);
            return __builtin_bswap64(v);
        }

        // What the ten rounds share: Q with the tweak and zero padding in
        // place (each round writes its round byte and NUM(B or A) in b bytes
        // after them), and the CBC-MAC state after P and the blocks of Q
        // before the round byte, which are the same in every round. Wiped
        // when it goes.
        struct round_frame
        {
            wiped_vector<unsigned char> q;
            std::size_t round_byte = 0;
            std::size_t constant_blocks = 0;
            unsigned char prefix_state[16] = {};
            ~round_frame() { secure_wipe(prefix_state, sizeof prefix_state); }

            // Writes round i's byte; NUM(B or A) goes in the b bytes returned.
            unsigned char* start_round(int i)
            {
                q.v[round_byte] = static_cast<unsigned char>(i);
                return q.v.data() + round_byte + 1;
            }

            // R = the CBC-MAC of P and Q, from the state after Q's fixed blocks.
            void mac(const aes_block_cipher& aes, unsigned char r[16]) const
            {
                std::memcpy(r, prefix_state, 16);
                for (std::size_t blk = constant_blocks; blk < q.v.size() / 16; ++blk) {
                    xor_block(r, q.v.data() + 16 * blk);
                    aes.encrypt_block(r, r);
                }
            }
        };

        void start_rounds(const aes_block_cipher& aes, std::uint32_t radix, std::size_t n, std::size_t u,
                          std::string_view tweak, std::size_t b, round_frame& frame)
        {
            const std::size_t t = tweak.size();
            // P, encrypted once: the start of every round's CBC-MAC.
            unsigned char p[16] = {1, 2, 1,
                                   static_cast<unsigned char>(radix >> 16), static_cast<unsigned char>(radix >> 8),
                                   static_cast<unsigned char>(radix), 10, static_cast<unsigned char>(u & 0xFF),
                                   static_cast<unsigned char>(n >> 24), static_cast<unsigned char>(n >> 16),
                                   static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n),
                                   static_cast<unsigned char>(t >> 24), static_cast<unsigned char>(t >> 16),
                                   static_cast<unsigned char>(t >> 8), static_cast<unsigned char>(t)};
            aes.encrypt_block(p, p);
            const std::size_t pad = (16 - (t + b + 1) % 16) % 16;
            frame.q.v.assign(t + pad + 1 + b, 0);
            if (t != 0) std::memcpy(frame.q.v.data(), tweak.data(), t);
            frame.round_byte = t + pad;
            frame.constant_blocks = frame.round_byte / 16;
            std::memcpy(frame.prefix_state, p, 16);
            for (std::size_t blk = 0; blk < frame.constant_blocks; ++blk) {
                xor_block(frame.prefix_state, frame.q.v.data() + 16 * blk);
                aes.encrypt_block(frame.prefix_state, frame.prefix_state);
            }
            secure_wipe(p, sizeof p);
        }
    }

    ff1_cipher::ff1_cipher(const void* key, std::size_t key_length, std::uint32_t radix_)
        : aes(key, key_length), radix(radix_)
    {
        if (radix < 2 || radix > 65536) throw crypto_error("ff1_cipher: the radix must lie in [2, 65536]");
    }

    void ff1_cipher::check_input(const std::vector<std::uint32_t>& x, std::string_view tweak) const
    {
        const std::size_t n = x.size();
        if (n < 2 || !power_reaches_million(radix, n))
            throw crypto_error("ff1_cipher: radix^n must be at least 1,000,000 and n at least 2");
        if (n >= 0xFFFFFFFFull || tweak.size() >= 0xFFFFFFFFull)
            throw crypto_error("ff1_cipher: input or tweak too long");
        for (const std::uint32_t numeral : x)
            if (numeral >= radix) throw crypto_error("ff1_cipher: numeral out of range for the radix");
    }

    std::vector<std::uint32_t> ff1_cipher::crypt(const std::vector<std::uint32_t>& x, std::string_view tweak,
                                                 bool encrypt) const
    {
        check_input(x, tweak);
        // radix^v, the larger half's modulus, while it stays below 2^63.
        const std::size_t v = x.size() - x.size() / 2;
        std::uint64_t power_v = 1;
        for (std::size_t k = 0; k < v; ++k) {
            if (power_v > ((std::uint64_t{1} << 63) - 1) / radix) return crypt_wide(x, tweak, encrypt);
            power_v *= radix;
        }
        return crypt_narrow(x, tweak, encrypt, power_v);
    }

    std::vector<std::uint32_t> ff1_cipher::crypt_narrow(const std::vector<std::uint32_t>& x, std::string_view tweak,
                                                        bool encrypt, std::uint64_t power_v) const
    {
        // The steps of crypt_wide with each half in one 64-bit integer: both
        // moduli are below 2^63, so a sum of two values below them cannot
        // overflow; b is at most 8 bytes, d at most 12, so S is R alone and
        // y fits 128 bits.
        const std::size_t n = x.size();
        const std::size_t u = n / 2;
        const std::size_t v = n - u;
        const std::uint64_t power_u = u == v ? power_v : power_v / radix;
        // The byte length of radix^v - 1.
        const std::size_t b = static_cast<std::size_t>((std::bit_width(power_v - 1) + 7) / 8);
        const std::size_t d = 4 * ((b + 3) / 4) + 4;

        round_frame frame;
        start_rounds(aes, radix, n, u, tweak, b, frame);

        std::uint64_t a = 0, bv = 0;
        for (std::size_t k = 0; k < u; ++k) a = a * radix + x[k];
        for (std::size_t k = u; k < n; ++k) bv = bv * radix + x[k];
        unsigned char r[16];
        __extension__ using wide = unsigned __int128;
        wide y = 0;
        std::uint64_t c = 0;

        for (int step = 0; step < 10; ++step) {
            const int i = encrypt ? step : 9 - step;
            unsigned char* const num_bytes = frame.start_round(i);
            std::uint64_t num = encrypt ? bv : a;
            for (std::size_t k = b; k-- > 0; num >>= 8) num_bytes[k] = static_cast<unsigned char>(num);
            frame.mac(aes, r);
            // NUM of R's first d bytes, d being 8 or 12.
            y = load_be64(r + d - 8);
            if (d == 12) y |= static_cast<wide>(load_be64(r) >> 32) << 64;

            const std::uint64_t modulus = (i % 2 == 0) ? power_u : power_v;
            c = static_cast<std::uint64_t>(y % modulus);
            if (encrypt) {
                // C = (NUM(A) + y) mod radix^m; A = B, B = C.
                c += a;
                if (c >= modulus) c -= modulus;
                a = bv;
                bv = c;
            } else {
                // C = (NUM(B) - y) mod radix^m; B = A, A = C.
                c = bv >= c ? bv - c : bv + (modulus - c);
                bv = a;
                a = c;
            }
        }

        std::vector<std::uint32_t> result(n);
        for (std::size_t k = u; k-- > 0; a /= radix) result[k] = static_cast<std::uint32_t>(a % radix);
        for (std::size_t k = n; k-- > u; bv /= radix) result[k] = static_cast<std::uint32_t>(bv % radix);
        secure_wipe(r, sizeof r);
        secure_wipe(&y, sizeof y);
        secure_wipe(&c, sizeof c);
        return result;
    }

    std::vector<std::uint32_t> ff1_cipher::crypt_wide(const std::vector<std::uint32_t>& x, std::string_view tweak,
                                                      bool encrypt) const
    {
        check_input(x, tweak);
        const std::size_t n = x.size();
        const std::size_t u = n / 2;
        const std::size_t v = n - u;
        // radix^u and radix^v: the halves are kept as numbers through the
        // rounds, so that numerals are read and written only at both ends.
        const wide_bignum power_v = wide_radix_power(radix, v);
        wide_bignum power_u = power_v;
        if (u != v) {
            wide_bignum rest;
            wide_divide(power_v, wide_bignum{radix}, &power_u, rest);
        }
        const std::size_t b = numeral_bytes(power_v);
        const std::size_t d = 4 * ((b + 3) / 4) + 4;

        round_frame frame;
        start_rounds(aes, radix, n, u, tweak, b, frame);

        // NUM(A) and NUM(B).
        wide_bignum a, bv, y, c;
        wide_from_numerals(a, x.data(), u, radix);
        wide_from_numerals(bv, x.data() + u, v, radix);
        const std::size_t s_blocks = (d + 15) / 16;
        wiped_vector<unsigned char> s;
        s.v.resize(16 * s_blocks);
        unsigned char block[16];

        for (int step = 0; step < 10; ++step) {
            const int i = encrypt ? step : 9 - step;
            // NUM of B when enciphering, of A when deciphering, in b bytes.
            if (!wide_store_bytes(encrypt ? bv : a, frame.start_round(i), b))
                throw crypto_error("ff1_cipher: internal size error");
            unsigned char* r = s.v.data();
            frame.mac(aes, r);
            // S = R, then CIPH(R xor [j]) for j = 1, 2, ... up to d bytes.
            for (std::size_t j = 1; j < s_blocks; ++j) {
                std::memcpy(block, r, 16);
                for (int k = 0; k < 8; ++k) block[8 + k] ^= static_cast<unsigned char>(std::uint64_t(j) >> (56 - 8 * k));
                aes.encrypt_block(block, s.v.data() + 16 * j);
            }
            wide_load_bytes(y, s.v.data(), d);

            // y mod radix^m: y exceeds radix^m by a few limbs at most, so the
            // division is linear in the length.
            const wide_bignum& modulus = (i % 2 == 0) ? power_u : power_v;
            wide_divide(y, modulus, nullptr, c);
            if (encrypt) {
                // C = (NUM(A) + y) mod radix^m; A = B, B = C.
                wide_add(c, a);
                if (wide_compare(c, modulus) >= 0) wide_subtract(c, modulus);
                a.swap(bv);
                bv.swap(c);
            } else {
                // C = (NUM(B) - y) mod radix^m; B = A, A = C.
                if (wide_compare(bv, c) >= 0) {
                    wide_subtract(bv, c);
                } else {
                    wide_add(bv, modulus);
                    wide_subtract(bv, c);
                }
                bv.swap(c);
                bv.swap(a);
                a.swap(c);
            }
        }

        std::vector<std::uint32_t> result(n);
        wide_to_numerals(a, u, radix, result.data());
        wide_to_numerals(bv, v, radix, result.data() + u);
        secure_wipe(block, sizeof block);
        return result;
    }

    std::vector<std::uint32_t> ff1_cipher::map_alphabet(std::string_view text, std::string_view alphabet) const
    {
        if (alphabet.size() != radix) throw crypto_error("ff1_cipher: the alphabet size must equal the radix");
        // First position of each byte value; alphabets of at most 256 distinct
        // bytes are all that can be matched anyway.
        std::int64_t position[256];
        for (auto& pos : position) pos = -1;
        for (std::size_t i = alphabet.size(); i-- > 0;)
            position[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int64_t>(i);
        std::vector<std::uint32_t> numerals;
        numerals.reserve(text.size());
        for (const char ch : text) {
            const std::int64_t pos = position[static_cast<unsigned char>(ch)];
            if (pos < 0) throw crypto_error("ff1_cipher: character outside the alphabet");
            numerals.push_back(static_cast<std::uint32_t>(pos));
        }
        return numerals;
    }
}
