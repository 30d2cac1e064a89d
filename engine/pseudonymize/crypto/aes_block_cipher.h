// AES of FIPS-197, forward direction only: the key schedule of 128-, 192- and
// 256-bit keys and the encryption of single 16-byte blocks. Blocks go through
// the processor's AES instructions when it has them, otherwise through a
// table-free software implementation; both give the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace dlib
{
    struct aes_block_cipher
    {
        // The expanded key in FIPS-197 word order; blocks past the last round stay zero.
        unsigned char round_keys[15][16];
        std::int32_t rounds;       // 10, 12 or 14
        std::uint64_t key_length;  // 16, 24 or 32
        bool use_aesni;            // the processor's AES instructions encrypt

        // Raises crypto_error for a key that is not 16, 24 or 32 bytes long.
        aes_block_cipher(const void* key, std::size_t length);
        explicit aes_block_cipher(std::string_view key) : aes_block_cipher(key.data(), key.size()) {}
        aes_block_cipher(const aes_block_cipher&) = default;
        aes_block_cipher& operator=(const aes_block_cipher&) = default;
        // The schedule is overwritten with zeros when it goes.
        ~aes_block_cipher();

        // Encrypts one block; out may be in.
        void encrypt_block(const unsigned char in[16], unsigned char out[16]) const noexcept;

        // Overwrites the whole schedule with zeros.
        void wipe() noexcept;
    };

    // AES-CTR: length bytes of input XORed with the keystream of the counter
    // block, a 128-bit big-endian number incremented after each block (all
    // ones wraps to zero), into output (which may be input). The counter is
    // left on the block after the last one used. With the AES instructions,
    // eight blocks go through the rounds together.
    void aes_ctr_xor(const aes_block_cipher& cipher, unsigned char counter[16], const unsigned char* input,
                     unsigned char* output, std::size_t length) noexcept;

    // The instruction path of aes_ctr_xor, for whole blocks only; only for
    // processors that have the AES instructions.
    void aes_ctr_xor_blocks_aesni(const aes_block_cipher& cipher, unsigned char counter[16],
                                  const unsigned char* input, unsigned char* output, std::size_t blocks) noexcept;

    // The product of two bytes in GF(2^8) modulo x^8 + x^4 + x^3 + x + 1.
    unsigned char gf256_multiply(unsigned char a, unsigned char b) noexcept;

    // The AES S-box value of a byte, computed (no table): the inverse in
    // GF(2^8) followed by the affine map.
    unsigned char aes_sbox(unsigned char b) noexcept;

    // The software path of encrypt_block.
    void aes_encrypt_block(const aes_block_cipher& cipher, const unsigned char in[16],
                           unsigned char out[16]) noexcept;

    // The instruction path of encrypt_block; only for processors that have
    // the AES instructions (cpu_has_aesni()).
    void aes_encrypt_block_aesni(const aes_block_cipher& cipher, const unsigned char in[16],
                                 unsigned char out[16]) noexcept;
}
