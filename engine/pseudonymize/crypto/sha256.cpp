/*
 * Computes SHA-256 over input that arrives in pieces of any size. update() gathers loose bytes in
 * block and hands full blocks to sha256_compress_blocks, which picks the processor's instructions
 * or the portable rounds; final() pads the last block, writes the digest and starts over. The
 * members state, total and fill have to stay in step, since the padding and the length field are
 * worked out from them. A wiped object needs reset() before it can hash again.
 */
#include "engine/pseudonymize/crypto/sha256.h"

#include "engine/pseudonymize/crypto/cpu_features.h"
#include "engine/pseudonymize/crypto/secure_wipe.h"

#include <algorithm>
#include <cstring>

namespace dlib
{
    // Defined in sha256_shani.cpp; present on x86 builds only.
    void sha256_compress_blocks_shani(std::uint32_t state[8], const unsigned char* blocks,
                                      std::size_t count) noexcept;

    namespace
    {
        constexpr std::uint32_t initial_state[8] = {
            0x6a09e667u, 0xbb67ae85u, 0x3c6ef372u, 0xa54ff53au,
            0x510e527fu, 0x9b05688cu, 0x1f83d9abu, 0x5be0cd19u};

        constexpr std::uint32_t round_constants[64] = {
            0x428a2f98u, 0x71374491u, 0xb5c0fbcfu, 0xe9b5dba5u, 0x3956c25bu, 0x59f111f1u, 0x923f82a4u, 0xab1c5ed5u,
            0xd807aa98u, 0x12835b01u, 0x243185beu, 0x550c7dc3u, 0x72be5d74u, 0x80deb1feu, 0x9bdc06a7u, 0xc19bf174u,
            0xe49b69c1u, 0xefbe4786u, 0x0fc19dc6u, 0x240ca1ccu, 0x2de92c6fu, 0x4a7484aau, 0x5cb0a9dcu, 0x76f988dau,
            0x983e5152u, 0xa831c66du, 0xb00327c8u, 0xbf597fc7u, 0xc6e00bf3u, 0xd5a79147u, 0x06ca6351u, 0x14292967u,
            0x27b70a85u, 0x2e1b2138u, 0x4d2c6dfcu, 0x53380d13u, 0x650a7354u, 0x766a0abbu, 0x81c2c92eu, 0x92722c85u,
            0xa2bfe8a1u, 0xa81a664bu, 0xc24b8b70u, 0xc76c51a3u, 0xd192e819u, 0xd6990624u, 0xf40e3585u, 0x106aa070u,
            0x19a4c116u, 0x1e376c08u, 0x2748774cu, 0x34b0bcb5u, 0x391c0cb3u, 0x4ed8aa4au, 0x5b9cca4fu, 0x682e6ff3u,
            0x748f82eeu, 0x78a5636fu, 0x84c87814u, 0x8cc70208u, 0x90befffau, 0xa4506cebu, 0xbef9a3f7u, 0xc67178f2u};

        // n must lie between 1 and 31, since a shift by 32 is undefined; the callers pass
        // constants in that range.
        inline std::uint32_t rotr(std::uint32_t x, int n) noexcept { return (x >> n) | (x << (32 - n)); }

        inline std::uint32_t load_be32(const unsigned char* p) noexcept
        {
            // Each byte is widened to unsigned before the shift, as an int could overflow at 24
            // bits, and reading bytewise asks no alignment of the input.
            return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) |
                   (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
        }

        // The four sigma functions, their rotations nested so that each
        // rotates a value once (rotr(x, 2) ^ rotr(x, 13) ^ rotr(x, 22) is
        // rotr(rotr(rotr(x, 9) ^ x, 11) ^ x, 2)): fewer copies of x.
        inline std::uint32_t big_sigma0(std::uint32_t x) noexcept { return rotr(rotr(rotr(x, 9) ^ x, 11) ^ x, 2); }
        // The rotations add up from the inside out: 14 + 5 + 6 gives 25, 5 + 6 gives 11, and the
        // last is 6.
        inline std::uint32_t big_sigma1(std::uint32_t x) noexcept { return rotr(rotr(rotr(x, 14) ^ x, 5) ^ x, 6); }
        // Rotations by 18 (11 + 7) and by 7, then a plain shift that drops the low three bits.
        inline std::uint32_t small_sigma0(std::uint32_t x) noexcept { return rotr(rotr(x, 11) ^ x, 7) ^ (x >> 3); }
        inline std::uint32_t small_sigma1(std::uint32_t x) noexcept { return rotr(rotr(x, 2) ^ x, 17) ^ (x >> 10); }

        // One round, kw being the round constant plus the message word. The
        // new e goes into d and the new a into h; rather than every word
        // moving one place, the next round names them one place further on.
        inline void round(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t& d, std::uint32_t e,
                          std::uint32_t f, std::uint32_t g, std::uint32_t& h, std::uint32_t kw) noexcept
        {
            // The choice takes the bit of f where e has a 1 and the bit of g where e has a 0.
            const std::uint32_t t1 = h + big_sigma1(e) + (g ^ (e & (f ^ g))) + kw;  // choose(e, f, g)
            d += t1;
            h = t1 + big_sigma0(a) + ((a & b) | (c & (a | b)));  // majority(a, b, c)
        }

        void compress_software(std::uint32_t state[8], const unsigned char* blocks,
                               std::size_t count) noexcept
        {
            std::uint32_t w[64];
            for (; count != 0; --count, blocks += 64) {
                for (int t = 0; t < 16; ++t) w[t] = load_be32(blocks + 4 * t);
                // Each later word mixes four earlier ones, so w must be filled in rising order:
                // w[16] needs w[0], w[1], w[9] and w[14].
                for (int t = 16; t < 64; ++t)
                    w[t] = w[t - 16] + small_sigma0(w[t - 15]) + w[t - 7] + small_sigma1(w[t - 2]);
                std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
                std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
                // Eight rounds bring the names back to where they started.
                for (int t = 0; t < 64; t += 8) {
                    round(a, b, c, d, e, f, g, h, round_constants[t] + w[t]);
                    // The round before left the new a in h and the new e in d, so the arguments
                    // move one place: h is now first and d fifth.
                    round(h, a, b, c, d, e, f, g, round_constants[t + 1] + w[t + 1]);
                    round(g, h, a, b, c, d, e, f, round_constants[t + 2] + w[t + 2]);
                    round(f, g, h, a, b, c, d, e, round_constants[t + 3] + w[t + 3]);
                    round(e, f, g, h, a, b, c, d, round_constants[t + 4] + w[t + 4]);
                    round(d, e, f, g, h, a, b, c, round_constants[t + 5] + w[t + 5]);
                    round(c, d, e, f, g, h, a, b, round_constants[t + 6] + w[t + 6]);
                    round(b, c, d, e, f, g, h, a, round_constants[t + 7] + w[t + 7]);
                }
                // Adding to the old state, not replacing it, chains this block to those before it.
                state[0] += a; state[1] += b; state[2] += c; state[3] += d;
                state[4] += e; state[5] += f; state[6] += g; state[7] += h;
            }
            // The schedule starts with the raw message words, and under HMAC those can be the
            // masked key block.
            secure_wipe(w, sizeof w);
        }
    }

    void sha256_compress_blocks(std::uint32_t state[8], const unsigned char* blocks,
                                std::size_t count) noexcept
    {
#if defined(__x86_64__) || defined(__i386__)
        // Only x86 builds refer to the accelerated function, so other builds link although it is
        // declared for all.
        if (cpu_has_sha_ni()) {
            sha256_compress_blocks_shani(state, blocks, count);
            return;
        }
#endif
        compress_software(state, blocks, count);
    }

    void sha256_compress(std::uint32_t state[8], const unsigned char block[64]) noexcept
    {
        sha256_compress_blocks(state, block, 1);
    }

    sha256::sha256() noexcept { reset(); }

    void sha256::reset() noexcept
    {
        std::memcpy(state, initial_state, sizeof state);
        total = 0;
        std::memset(block, 0, sizeof block);
        fill = 0;
    }

    void sha256::wipe() noexcept
    {
        secure_wipe(state, sizeof state);
        secure_wipe(block, sizeof block);
        total = 0;
        fill = 0;
    }

    void sha256::update(const void* bytes, std::size_t count) noexcept
    {
        // Returning here lets an empty view with a null pointer through without passing null to
        // memcpy.
        if (count == 0) return;
        auto in = static_cast<const unsigned char*>(bytes);
        total += count;
        if (fill != 0) {
            // With 60 bytes waiting and 100 arriving, 4 complete the block, 64 are compressed in
            // place and 32 are kept.
            const std::size_t take = std::min<std::size_t>(64 - fill, count);
            std::memcpy(block + fill, in, take);
            fill += take;
            in += take;
            count -= take;
            // Still short of 64 means that take was the whole input.
            if (fill < 64) return;
            sha256_compress_blocks(state, block, 1);
            fill = 0;
        }
        // Whole blocks are compressed straight from the caller's bytes.
        const std::size_t whole = count / 64;
        if (whole != 0) {
            sha256_compress_blocks(state, in, whole);
            in += whole * 64;
            count -= whole * 64;
        }
        if (count != 0) {
            std::memcpy(block, in, count);
            fill = count;
        }
    }

    void sha256::final(unsigned char digest[32]) noexcept
    {
        // The padding is written straight into block, not through update(), so total still counts
        // message bytes alone.
        const std::uint64_t bits = total * 8;
        block[fill++] = 0x80;
        // The length needs the last 8 bytes of a block. A 55-byte message gives fill 56 and fits
        // in one block; at 56 bytes fill is 57 and the length goes into a second.
        if (fill > 56) {
            std::memset(block + fill, 0, 64 - fill);
            sha256_compress_blocks(state, block, 1);
            fill = 0;
        }
        std::memset(block + fill, 0, 56 - fill);
        for (int i = 0; i < 8; ++i) block[56 + i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
        sha256_compress_blocks(state, block, 1);
        for (int i = 0; i < 8; ++i) {
            digest[4 * i] = static_cast<unsigned char>(state[i] >> 24);
            digest[4 * i + 1] = static_cast<unsigned char>(state[i] >> 16);
            digest[4 * i + 2] = static_cast<unsigned char>(state[i] >> 8);
            digest[4 * i + 3] = static_cast<unsigned char>(state[i]);
        }
        reset();
    }

    std::string sha256_digest(const void* bytes, std::size_t count)
    {
        sha256 h;
        h.update(bytes, count);
        std::string out(32, '\0');
        h.final(reinterpret_cast<unsigned char*>(out.data()));
        return out;
    }

    std::string sha256_digest(std::string_view bytes)
    {
        return sha256_digest(bytes.data(), bytes.size());
    }
}
