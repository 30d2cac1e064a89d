// The AES instruction path. Compiled for the instructions by its target
// attribute alone, so the generic build carries it; aes_block_cipher uses it
// only when CPUID reports the instructions.
#include "engine/pseudonymize/crypto/aes_block_cipher.h"

#if defined(__x86_64__) || defined(__i386__)

#include <cstdint>
#include <immintrin.h>

namespace dlib
{
    // Yields the same bytes as aes_encrypt_block. The loads and the store are the unaligned kind,
    // because neither the round keys nor the caller's buffers are declared with 16-byte alignment.
    __attribute__((target("aes,sse4.1")))
    void aes_encrypt_block_aesni(const aes_block_cipher& cipher, const unsigned char in[16],
                                 unsigned char out[16]) noexcept
    {
        const auto key = [&](int r) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(cipher.round_keys[r]));
        };
        __m128i s = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)), key(0));
        const int rounds = cipher.rounds;
        // Each instruction does a full round including the XOR with its round key. The final round
        // uses a separate instruction because it leaves out MixColumns, so the loop stops one
        // short of rounds.
        for (int r = 1; r < rounds; ++r) s = _mm_aesenc_si128(s, key(r));
        s = _mm_aesenclast_si128(s, key(rounds));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), s);
    }

    namespace
    {
        // The first byte ends up highest, so the counter can be incremented as an ordinary
        // integer.
        std::uint64_t load_be64(const unsigned char* p) noexcept
        {
            std::uint64_t v = 0;
            for (int i = 0; i < 8; ++i) v = v << 8 | p[i];
            return v;
        }

        void store_be64(unsigned char* p, std::uint64_t v) noexcept
        {
            for (int i = 7; i >= 0; --i, v >>= 8) p[i] = static_cast<unsigned char>(v);
        }
    }

    // Works on a local copy of the counter and writes it back advanced by blocks, which
    // aes_ctr_xor relies on when it encrypts a trailing partial block. With blocks at zero the
    // counter keeps its value.
    __attribute__((target("aes,sse4.1")))
    void aes_ctr_xor_blocks_aesni(const aes_block_cipher& cipher, unsigned char counter[16],
                                  const unsigned char* input, unsigned char* output, std::size_t blocks) noexcept
    {
        constexpr std::size_t lanes = 8;
        const int rounds = cipher.rounds;
        // Room for the 15 round keys of a 14-round schedule; shorter schedules leave the upper
        // entries unset and unread.
        __m128i keys[15];
        for (int r = 0; r <= rounds; ++r)
            keys[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cipher.round_keys[r]));
        // The counter as two halves; a block's bytes are both halves in
        // big-endian order.
        std::uint64_t high = load_be64(counter);
        std::uint64_t low = load_be64(counter + 8);
        const auto next_block = [&]() {
            // The second argument fills the lower half of the register, which is stored first in
            // memory, so high goes there. The byte swaps turn the little-endian halves into
            // big-endian bytes.
            const __m128i block = _mm_set_epi64x(static_cast<long long>(__builtin_bswap64(low)),
                                                 static_cast<long long>(__builtin_bswap64(high)));
            // When low wraps from all ones to zero, the comparison yields 1 and carries into high.
            high += ++low == 0;
            return block;
        };
        std::size_t b = 0;
        // Nineteen blocks make two passes here and leave three for the single-block loop.
        for (; b + lanes <= blocks; b += lanes) {
            // Eight blocks in eight registers, so that their rounds overlap.
            __m128i s0 = _mm_xor_si128(next_block(), keys[0]);
            // Every call advances the counter, so s0 to s7 hold consecutive counter values and
            // must be paired with the input blocks in this order.
            __m128i s1 = _mm_xor_si128(next_block(), keys[0]);
            __m128i s2 = _mm_xor_si128(next_block(), keys[0]);
            __m128i s3 = _mm_xor_si128(next_block(), keys[0]);
            __m128i s4 = _mm_xor_si128(next_block(), keys[0]);
            __m128i s5 = _mm_xor_si128(next_block(), keys[0]);
            __m128i s6 = _mm_xor_si128(next_block(), keys[0]);
            __m128i s7 = _mm_xor_si128(next_block(), keys[0]);
            for (int r = 1; r < rounds; ++r) {
                const __m128i k = keys[r];
                s0 = _mm_aesenc_si128(s0, k);
                s1 = _mm_aesenc_si128(s1, k);
                s2 = _mm_aesenc_si128(s2, k);
                s3 = _mm_aesenc_si128(s3, k);
                s4 = _mm_aesenc_si128(s4, k);
                s5 = _mm_aesenc_si128(s5, k);
                s6 = _mm_aesenc_si128(s6, k);
                s7 = _mm_aesenc_si128(s7, k);
            }
            const __m128i last = keys[rounds];
            const auto* in = reinterpret_cast<const __m128i*>(input + 16 * b);
            auto* out = reinterpret_cast<__m128i*>(output + 16 * b);
            // Each input block is loaded before its output position is written, so encrypting in
            // place works.
            _mm_storeu_si128(out + 0, _mm_xor_si128(_mm_loadu_si128(in + 0), _mm_aesenclast_si128(s0, last)));
            _mm_storeu_si128(out + 1, _mm_xor_si128(_mm_loadu_si128(in + 1), _mm_aesenclast_si128(s1, last)));
            _mm_storeu_si128(out + 2, _mm_xor_si128(_mm_loadu_si128(in + 2), _mm_aesenclast_si128(s2, last)));
            _mm_storeu_si128(out + 3, _mm_xor_si128(_mm_loadu_si128(in + 3), _mm_aesenclast_si128(s3, last)));
            _mm_storeu_si128(out + 4, _mm_xor_si128(_mm_loadu_si128(in + 4), _mm_aesenclast_si128(s4, last)));
            _mm_storeu_si128(out + 5, _mm_xor_si128(_mm_loadu_si128(in + 5), _mm_aesenclast_si128(s5, last)));
            _mm_storeu_si128(out + 6, _mm_xor_si128(_mm_loadu_si128(in + 6), _mm_aesenclast_si128(s6, last)));
            _mm_storeu_si128(out + 7, _mm_xor_si128(_mm_loadu_si128(in + 7), _mm_aesenclast_si128(s7, last)));
        }
        // Continues with the same b and counter, one block at a time, for the up to seven blocks
        // left over.
        for (; b < blocks; ++b) {
            __m128i s = _mm_xor_si128(next_block(), keys[0]);
            for (int r = 1; r < rounds; ++r) s = _mm_aesenc_si128(s, keys[r]);
            s = _mm_aesenclast_si128(s, keys[rounds]);
            const auto* in = reinterpret_cast<const __m128i*>(input + 16 * b);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(output + 16 * b), _mm_xor_si128(_mm_loadu_si128(in), s));
        }
        // Stored once, after the last block, since next_block changes only the local halves.
        store_be64(counter, high);
        store_be64(counter + 8, low);
        // The round keys leave the stack.
        volatile unsigned char* wipe = reinterpret_cast<volatile unsigned char*>(keys);
        // Writing through a volatile pointer keeps the compiler from dropping stores to an array
        // that is not read again.
        for (std::size_t i = 0; i < sizeof keys; ++i) wipe[i] = 0;
    }
}

#endif
