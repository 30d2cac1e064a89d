// Crypto primitives against OpenSSL's libcrypto in the same run: SHA-256,
// HMAC-SHA256 and single-block AES-128/256, plus FF1 encryptions of a
// 10-digit decimal value.
#include "engine/pseudonymize/crypto/aes_block_cipher.h"
#include "engine/pseudonymize/crypto/cpu_features.h"
#include "engine/pseudonymize/crypto/hmac_sha256.h"
#include "engine/pseudonymize/crypto/sha256.h"
#include "engine/pseudonymize/ff1_cipher.h"

// The low-level AES calls are deprecated but still the cheapest single-block
// path of OpenSSL, which is the figure to compare with.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <benchmark/benchmark.h>
#include <openssl/aes.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

#include <string>
#include <vector>

namespace
{
    // Builds n bytes by the rule i * 131 + 7, cut to eight bits: 7, 138, 13 (269 - 256) and so on.
    // As 131 is odd, 256 different bytes pass before the pattern repeats. Both libraries hash the
    // same bytes for a given size.
    std::string message(std::size_t n)
    {
        std::string s(n, '\0');
        for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 131 + 7);
        return s;
    }

    void sha256_ours(benchmark::State& state)
    {
        // The second argument, not 0, turns the processor's crypto instructions off. It has to
        // come before the first digest, or part of the run would be timed on the other path.
        dlib::disable_cpu_crypto_for_testing(state.range(1) != 0);
        const std::string m = message(static_cast<std::size_t>(state.range(0)));
        for (auto _ : state) benchmark::DoNotOptimize(dlib::sha256_digest(m));
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
        // Sets the switch back, since the benchmarks that run later in this process, such as
        // hmac_ours, do not set it themselves.
        dlib::disable_cpu_crypto_for_testing(false);
    }
    // The pairs are bytes and software: 16384 bytes run both ways, which gives the gain from the
    // processor's instructions, and 64 bytes only with them.
    BENCHMARK(sha256_ours)->ArgNames({"bytes", "software"})->Args({64, 0})->Args({16384, 0})->Args({16384, 1});

    void sha256_openssl(benchmark::State& state)
    {
        const std::string m = message(static_cast<std::size_t>(state.range(0)));
        unsigned char out[32];
        for (auto _ : state) {
            SHA256(reinterpret_cast<const unsigned char*>(m.data()), m.size(), out);
            benchmark::DoNotOptimize(out);
        }
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
    }
    BENCHMARK(sha256_openssl)->ArgName("bytes")->Arg(64)->Arg(16384);

    void hmac_ours(benchmark::State& state)
    {
        const std::string key(32, 'k');
        const std::string m = message(static_cast<std::size_t>(state.range(0)));
        for (auto _ : state) benchmark::DoNotOptimize(dlib::hmac_sha256(key, m));
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
    }
    BENCHMARK(hmac_ours)->ArgName("bytes")->Arg(32)->Arg(4096);

    void hmac_openssl(benchmark::State& state)
    {
        const std::string key(32, 'k');
        const std::string m = message(static_cast<std::size_t>(state.range(0)));
        unsigned char out[32];
        unsigned int len = 0;
        for (auto _ : state) {
            // The one-shot call takes the raw key each time, so preparing the key is part of the
            // time, as it is for hmac_ours. This weighs most on the 32-byte message.
            HMAC(EVP_sha256(), key.data(), 32, reinterpret_cast<const unsigned char*>(m.data()), m.size(), out, &len);
            benchmark::DoNotOptimize(out);
        }
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
    }
    BENCHMARK(hmac_openssl)->ArgName("bytes")->Arg(32)->Arg(4096);

    // One block at a time, each depending on the last (as in FF1 and the
    // address scheme).
    void aes_block_ours(benchmark::State& state)
    {
        dlib::disable_cpu_crypto_for_testing(state.range(1) != 0);
        // The switch is on only while the cipher is built and is reset before the loop. The
        // software row therefore relies on the constructor choosing the path, not encrypt_block.
        const dlib::aes_block_cipher c(std::string(static_cast<std::size_t>(state.range(0)), 'k'));
        dlib::disable_cpu_crypto_for_testing(false);
        unsigned char block[16] = {1, 2, 3};
        for (auto _ : state) {
            // The output overwrites the input, so a block cannot start before the last one is
            // done: the figure is the latency of one block, not the rate of several in parallel.
            c.encrypt_block(block, block);
            benchmark::DoNotOptimize(block);
        }
        state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    }
    // The key argument is in bytes: 16 gives AES-128 and 32 gives AES-256.
    BENCHMARK(aes_block_ours)->ArgNames({"key", "software"})->Args({16, 0})->Args({32, 0})->Args({32, 1});

    void aes_block_openssl_evp(benchmark::State& state)
    {
        const std::string key(static_cast<std::size_t>(state.range(0)), 'k');
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        // ECB makes each update the bare block cipher, with no chaining of its own. A size other
        // than 16 selects AES-256, which reads 32 bytes of key, so a new argument here must fit
        // one of the two.
        EVP_EncryptInit_ex(ctx, state.range(0) == 16 ? EVP_aes_128_ecb() : EVP_aes_256_ecb(), nullptr,
                           reinterpret_cast<const unsigned char*>(key.data()), nullptr);
        // The loop gives whole blocks and makes no final call, so no padding is wanted: 16 bytes
        // in, 16 bytes out.
        EVP_CIPHER_CTX_set_padding(ctx, 0);
        unsigned char block[16] = {1, 2, 3};
        int len = 0;
        for (auto _ : state) {
            EVP_EncryptUpdate(ctx, block, &len, block, 16);
            benchmark::DoNotOptimize(block);
        }
        EVP_CIPHER_CTX_free(ctx);
        state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    }
    BENCHMARK(aes_block_openssl_evp)->ArgName("key")->Arg(16)->Arg(32);

    void aes_block_openssl_low_level(benchmark::State& state)
    {
        const std::string key(static_cast<std::size_t>(state.range(0)), 'k');
        AES_KEY schedule;
        // This call takes the key length in bits: 16 bytes become 128, 32 become 256. The schedule
        // is made once, outside the timed loop.
        AES_set_encrypt_key(reinterpret_cast<const unsigned char*>(key.data()), static_cast<int>(8 * key.size()),
                            &schedule);
        unsigned char block[16] = {1, 2, 3};
        for (auto _ : state) {
            AES_encrypt(block, block, &schedule);
            benchmark::DoNotOptimize(block);
        }
        state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    }
    BENCHMARK(aes_block_openssl_low_level)->ArgName("key")->Arg(16)->Arg(32);

    void ff1_ten_digits(benchmark::State& state)
    {
        const dlib::ff1_cipher cipher(std::string(32, 'k'), 10);
        std::vector<std::uint32_t> x = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
        for (auto _ : state) {
            // Each result is the next input, so the digits change from one encryption to the next
            // while their count stays ten. The time includes the vector that crypt returns.
            x = cipher.crypt(x, "PHONE", true);
            benchmark::DoNotOptimize(x.data());
        }
        state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    }
    BENCHMARK(ff1_ten_digits);
}

BENCHMARK_MAIN();
