// The AES instruction path. Compiled for the instructions by its target
// attribute alone, so the generic build carries it; aes_block_cipher uses it
// only when CPUID reports the instructions.
#include "engine/pseudonymize/crypto/aes_block_cipher.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

namespace dlib
{
    __attribute__((target("aes,sse4.1")))
    void aes_encrypt_block_aesni(const aes_block_cipher& cipher, const unsigned char in[16],
                                 unsigned char out[16]) noexcept
    {
        const auto key = [&](int r) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(cipher.round_keys[r]));
        };
        __m128i s = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)), key(0));
        const int rounds = cipher.rounds;
        for (int r = 1; r < rounds; ++r) s = _mm_aesenc_si128(s, key(r));
        s = _mm_aesenclast_si128(s, key(rounds));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), s);
    }
}

#endif
