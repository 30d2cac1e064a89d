/*
 * Expands an AES key into round keys, then encrypts single blocks or counter-mode streams with
 * them. The constructor fills the schedule and fixes the path; encrypt_block and aes_ctr_xor
 * choose between instructions and software by the stored use_aesni. The S-box is computed with
 * field arithmetic, one byte at a time for the key schedule and eight at a time in the software
 * rounds, so no table is indexed by key or data bytes.
 */
#include "engine/pseudonymize/crypto/aes_block_cipher.h"

#include "engine/interface/engine_errors.h"
#include "engine/pseudonymize/crypto/cpu_features.h"
#include "engine/pseudonymize/crypto/secure_wipe.h"

#include <cstring>

namespace dlib
{
    unsigned char gf256_multiply(unsigned char a, unsigned char b) noexcept
    {
        // Shift and conditional add over the bits of b, with masks rather
        // than branches so the time does not depend on the values.
        unsigned int x = a;
        unsigned int r = 0;
        for (int i = 0; i < 8; ++i) {
            // Negating the bit gives a mask of all ones or zero, so x is added only where b has a
            // one.
            r ^= x & (0u - ((static_cast<unsigned int>(b) >> i) & 1u));
            // Doubles x in the field: 0x80 shifts out to 0x100, and folding in 0x1B leaves 0x1B,
            // the product of 0x80 and 2.
            x = ((x << 1) ^ (0x1Bu & (0u - (x >> 7)))) & 0xFFu;
        }
        return static_cast<unsigned char>(r);
    }

    unsigned char aes_sbox(unsigned char b) noexcept
    {
        // b^254 is the multiplicative inverse (0 for 0).
        const unsigned char b2 = gf256_multiply(b, b);
        const unsigned char b3 = gf256_multiply(b2, b);
        const unsigned char b6 = gf256_multiply(b3, b3);
        const unsigned char b12 = gf256_multiply(b6, b6);
        const unsigned char b15 = gf256_multiply(b12, b3);
        const unsigned char b30 = gf256_multiply(b15, b15);
        const unsigned char b60 = gf256_multiply(b30, b30);
        const unsigned char b120 = gf256_multiply(b60, b60);
        const unsigned char b240 = gf256_multiply(b120, b120);
        const unsigned char b252 = gf256_multiply(b240, b12);
        // Multiplying powers adds exponents, so this chain ends at 252 + 2 = 254.
        const unsigned int v = gf256_multiply(b252, b2);
        auto rotl = [](unsigned int x, int n) { return ((x << n) | (x >> (8 - n))) & 0xFFu; };
        // For b = 1 the inverse is 1, the rotations combine to 0x1F, and the constant makes it
        // 0x7C; b = 0 gives 0x63.
        return static_cast<unsigned char>(v ^ rotl(v, 1) ^ rotl(v, 2) ^ rotl(v, 3) ^ rotl(v, 4) ^ 0x63u);
    }

    aes_block_cipher::aes_block_cipher(const void* key, std::size_t length)
    {
        if (length != 16 && length != 24 && length != 32)
            throw crypto_error("aes_block_cipher: the key must be 16, 24 or 32 bytes long");
        // Shorter keys fill only 176 or 208 of the 240 bytes.
        std::memset(round_keys, 0, sizeof round_keys);
        // Key lengths 16, 24 and 32 give 10, 12 and 14 rounds.
        rounds = static_cast<std::int32_t>(length / 4 + 6);
        key_length = length;
        unsigned char* w = &round_keys[0][0];
        std::memcpy(w, key, length);

        // FIPS-197 key expansion over 4-byte words, always in software.
        const std::size_t nk = length / 4;
        // One round key more than there are rounds: a 16-byte key needs 44 words, the first four
        // being the key itself.
        const std::size_t total_words = 4 * static_cast<std::size_t>(rounds + 1);
        unsigned char rcon = 0x01;
        for (std::size_t i = nk; i < total_words; ++i) {
            unsigned char temp[4];
            std::memcpy(temp, w + 4 * (i - 1), 4);
            if (i % nk == 0) {
                // Kept aside because temp[0] is overwritten before temp[3] needs its old value.
                const unsigned char first = temp[0];
                temp[0] = static_cast<unsigned char>(aes_sbox(temp[1]) ^ rcon);
                temp[1] = aes_sbox(temp[2]);
                temp[2] = aes_sbox(temp[3]);
                temp[3] = aes_sbox(first);
                // Doubling in the field rather than as an integer matters for 16-byte keys, whose
                // ninth constant is 0x1B after 0x80.
                rcon = gf256_multiply(rcon, 2);
            } else if (nk > 6 && i % nk == 4) {
                for (unsigned char& t : temp) t = aes_sbox(t);
            }
            // Each word builds on the one before it and the one nk back, so they must be made in
            // ascending order.
            for (int j = 0; j < 4; ++j) w[4 * i + j] = w[4 * (i - nk) + j] ^ temp[j];
            secure_wipe(temp, sizeof temp);
        }
        // Fixed here and copied with the object, so a later change of the test switch does not
        // move an existing schedule to the other path.
        use_aesni = cpu_has_aesni();
    }

    aes_block_cipher::~aes_block_cipher() { wipe(); }

    void aes_block_cipher::wipe() noexcept
    {
        secure_wipe(round_keys, sizeof round_keys);
    }

    void aes_block_cipher::encrypt_block(const unsigned char in[16], unsigned char out[16]) const noexcept
    {
#if defined(__x86_64__) || defined(__i386__)
        if (use_aesni) {
            aes_encrypt_block_aesni(*this, in, out);
            return;
        }
#endif
        aes_encrypt_block(*this, in, out);
    }

    // The instruction path takes the whole blocks and advances the counter, and the loop finishes
    // the rest: 40 bytes are two blocks and a piece of 8. A partial piece still uses up a whole
    // counter value, so a stream split over several calls stays continuous only if every call but
    // the last has a multiple of 16 bytes.
    void aes_ctr_xor(const aes_block_cipher& cipher, unsigned char counter[16], const unsigned char* input,
                     unsigned char* output, std::size_t length) noexcept
    {
        std::size_t done = 0;
#if defined(__x86_64__) || defined(__i386__)
        if (cipher.use_aesni && length >= 16) {
            const std::size_t blocks = length / 16;
            aes_ctr_xor_blocks_aesni(cipher, counter, input, output, blocks);
            done = blocks * 16;
        }
#endif
        unsigned char keystream[16];
        for (; done < length; done += 16) {
            cipher.encrypt_block(counter, keystream);
            const std::size_t piece = length - done < 16 ? length - done : 16;
            for (std::size_t i = 0; i < piece; ++i) output[done + i] = input[done + i] ^ keystream[i];
            // Carries leftwards only while a byte wraps to zero: an ending of 00 FF becomes 01 00.
            // The work is all in the condition, hence the empty body.
            for (int i = 15; i >= 0 && ++counter[i] == 0; --i) {
            }
        }
        secure_wipe(keystream, sizeof keystream);
    }

    namespace
    {
        // The S-box over eight bytes at once, each byte of a 64-bit word on
        // its own: the same field arithmetic as aes_sbox, without tables.
        constexpr std::uint64_t low_bits = 0x0101010101010101ull;

        inline std::uint64_t gf256_multiply8(std::uint64_t a, std::uint64_t b) noexcept
        {
            std::uint64_t r = 0;
            for (int i = 0; i < 8; ++i) {
                // Multiplying the isolated bits by 0xFF widens each into a full-byte mask without
                // carrying into the neighbouring byte.
                r ^= a & (((b >> i) & low_bits) * 0xFF);
                // The top bit of each byte is cleared before the shift so that it cannot enter the
                // next byte; bytes that had it set receive 0x1B instead.
                a = ((a & 0x7f7f7f7f7f7f7f7full) << 1) ^ (((a >> 7) & low_bits) * 0x1B);
            }
            return r;
        }

        inline std::uint64_t rotl8(std::uint64_t v, int n) noexcept
        {
            // The masks remove bits shifted in from neighbouring bytes: for n = 1 they are 0xFE
            // and 0x01 in every byte.
            const std::uint64_t high = low_bits * ((0xFFu << n) & 0xFFu);
            const std::uint64_t low = low_bits * (0xFFu >> (8 - n));
            return ((v << n) & high) | ((v >> (8 - n)) & low);
        }

        // Must give the same result per byte as aes_sbox, since the key schedule uses that one and
        // the software rounds use this one.
        inline std::uint64_t aes_sbox8(std::uint64_t b) noexcept
        {
            const std::uint64_t b2 = gf256_multiply8(b, b);
            const std::uint64_t b3 = gf256_multiply8(b2, b);
            const std::uint64_t b6 = gf256_multiply8(b3, b3);
            const std::uint64_t b12 = gf256_multiply8(b6, b6);
            const std::uint64_t b15 = gf256_multiply8(b12, b3);
            const std::uint64_t b30 = gf256_multiply8(b15, b15);
            const std::uint64_t b60 = gf256_multiply8(b30, b30);
            const std::uint64_t b120 = gf256_multiply8(b60, b60);
            const std::uint64_t b240 = gf256_multiply8(b120, b120);
            const std::uint64_t b252 = gf256_multiply8(b240, b12);
            const std::uint64_t v = gf256_multiply8(b252, b2);
            return v ^ rotl8(v, 1) ^ rotl8(v, 2) ^ rotl8(v, 3) ^ rotl8(v, 4) ^ (low_bits * 0x63);
        }

        inline unsigned char xtime(unsigned char x) noexcept
        {
            return static_cast<unsigned char>((x << 1) ^ (0x1Bu & (0u - (static_cast<unsigned int>(x) >> 7))));
        }
    }

    void aes_encrypt_block(const aes_block_cipher& cipher, const unsigned char in[16],
                           unsigned char out[16]) noexcept
    {
        // The state is column-major: byte r + 4c is row r of column c.
        unsigned char s[16];
        unsigned char t[16];
        std::uint64_t half[2];
        for (int i = 0; i < 16; ++i) s[i] = in[i] ^ cipher.round_keys[0][i];
        for (int r = 1; r <= cipher.rounds; ++r) {
            // SubBytes on all sixteen bytes, then ShiftRows: row r moves r
            // columns to the left.
            std::memcpy(half, s, 16);
            // Each byte is substituted in its own place, so the processor's byte order does not
            // affect the result.
            half[0] = aes_sbox8(half[0]);
            half[1] = aes_sbox8(half[1]);
            std::memcpy(s, half, 16);
            // Needs the second array because the moves overlap; for example t[1] comes from s[5].
            for (int c = 0; c < 4; ++c)
                for (int row = 0; row < 4; ++row) t[row + 4 * c] = s[row + 4 * ((c + row) & 3)];
            // The last round has no MixColumns step.
            if (r != cipher.rounds) {
                for (int c = 0; c < 4; ++c) {
                    const unsigned char a0 = t[4 * c], a1 = t[4 * c + 1], a2 = t[4 * c + 2], a3 = t[4 * c + 3];
                    const unsigned char all = a0 ^ a1 ^ a2 ^ a3;
                    // a0 ^ all leaves a1 ^ a2 ^ a3, and xtime adds twice a0 and a1, giving 2·a0 +
                    // 3·a1 + a2 + a3 in the field.
                    t[4 * c] = a0 ^ all ^ xtime(a0 ^ a1);
                    t[4 * c + 1] = a1 ^ all ^ xtime(a1 ^ a2);
                    t[4 * c + 2] = a2 ^ all ^ xtime(a2 ^ a3);
                    t[4 * c + 3] = a3 ^ all ^ xtime(a3 ^ a0);
                }
            }
            for (int i = 0; i < 16; ++i) s[i] = t[i] ^ cipher.round_keys[r][i];
        }
        // Written only after the input has been fully read, which lets out be the same buffer as
        // in.
        std::memcpy(out, s, 16);
        secure_wipe(s, sizeof s);
        secure_wipe(t, sizeof t);
        secure_wipe(half, sizeof half);
    }
}
