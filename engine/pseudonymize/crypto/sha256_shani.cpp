// SHA-256 compression with the processor's SHA extensions. The function is
// compiled for those instructions by its target attribute alone, so the
// generic build carries it too; sha256.cpp calls it only when CPUID reports
// the extensions.
#include "engine/pseudonymize/crypto/sha256.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

namespace dlib
{
    namespace
    {
        alignas(16) constexpr std::uint32_t k[64] = {
            0x428a2f98u, 0x71374491u, 0xb5c0fbcfu, 0xe9b5dba5u, 0x3956c25bu, 0x59f111f1u, 0x923f82a4u, 0xab1c5ed5u,
            0xd807aa98u, 0x12835b01u, 0x243185beu, 0x550c7dc3u, 0x72be5d74u, 0x80deb1feu, 0x9bdc06a7u, 0xc19bf174u,
            0xe49b69c1u, 0xefbe4786u, 0x0fc19dc6u, 0x240ca1ccu, 0x2de92c6fu, 0x4a7484aau, 0x5cb0a9dcu, 0x76f988dau,
            0x983e5152u, 0xa831c66du, 0xb00327c8u, 0xbf597fc7u, 0xc6e00bf3u, 0xd5a79147u, 0x06ca6351u, 0x14292967u,
            0x27b70a85u, 0x2e1b2138u, 0x4d2c6dfcu, 0x53380d13u, 0x650a7354u, 0x766a0abbu, 0x81c2c92eu, 0x92722c85u,
            0xa2bfe8a1u, 0xa81a664bu, 0xc24b8b70u, 0xc76c51a3u, 0xd192e819u, 0xd6990624u, 0xf40e3585u, 0x106aa070u,
            0x19a4c116u, 0x1e376c08u, 0x2748774cu, 0x34b0bcb5u, 0x391c0cb3u, 0x4ed8aa4au, 0x5b9cca4fu, 0x682e6ff3u,
            0x748f82eeu, 0x78a5636fu, 0x84c87814u, 0x8cc70208u, 0x90befffau, 0xa4506cebu, 0xbef9a3f7u, 0xc67178f2u};
    }

    __attribute__((target("sha,sse4.1,ssse3")))
    void sha256_compress_blocks_shani(std::uint32_t state[8], const unsigned char* blocks,
                                      std::size_t count) noexcept
    {
        // Byte order of each message word: big-endian in memory.
        const __m128i swap = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);

        // The instructions keep the state as ABEF and CDGH.
        __m128i tmp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));
        __m128i state1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));
        tmp = _mm_shuffle_epi32(tmp, 0xB1);              // CDAB
        state1 = _mm_shuffle_epi32(state1, 0x1B);        // EFGH
        __m128i state0 = _mm_alignr_epi8(tmp, state1, 8);   // ABEF
        state1 = _mm_blend_epi16(state1, tmp, 0xF0);        // CDGH

        for (; count != 0; --count, blocks += 64) {
            const __m128i abef_save = state0;
            const __m128i cdgh_save = state1;

            // msg[j] holds the four message words of group g with g % 4 == j.
            __m128i msg[4];
            for (int j = 0; j < 4; ++j)
                msg[j] = _mm_shuffle_epi8(
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * j)), swap);

            // Group g runs rounds 4g to 4g + 3. Group g also completes the
            // words of group g + 1 (msg2, from g = 3) and starts those of
            // group g + 3 (msg1, up to g = 12).
#pragma GCC unroll 16
            for (int g = 0; g < 16; ++g) {
                __m128i w = _mm_add_epi32(msg[g & 3],
                                          _mm_load_si128(reinterpret_cast<const __m128i*>(k + 4 * g)));
                state1 = _mm_sha256rnds2_epu32(state1, state0, w);
                if (g >= 3 && g <= 14) {
                    const __m128i t = _mm_alignr_epi8(msg[g & 3], msg[(g + 3) & 3], 4);
                    msg[(g + 1) & 3] = _mm_add_epi32(msg[(g + 1) & 3], t);
                    msg[(g + 1) & 3] = _mm_sha256msg2_epu32(msg[(g + 1) & 3], msg[g & 3]);
                }
                w = _mm_shuffle_epi32(w, 0x0E);
                state0 = _mm_sha256rnds2_epu32(state0, state1, w);
                if (g >= 1 && g <= 12)
                    msg[(g + 3) & 3] = _mm_sha256msg1_epu32(msg[(g + 3) & 3], msg[g & 3]);
            }

            state0 = _mm_add_epi32(state0, abef_save);
            state1 = _mm_add_epi32(state1, cdgh_save);
        }

        tmp = _mm_shuffle_epi32(state0, 0x1B);           // FEBA
        state1 = _mm_shuffle_epi32(state1, 0xB1);        // DCHG
        state0 = _mm_blend_epi16(tmp, state1, 0xF0);     // DCBA
        state1 = _mm_alignr_epi8(state1, tmp, 8);        // HGFE
        _mm_storeu_si128(reinterpret_cast<__m128i*>(state), state0);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), state1);
    }
}

#endif
