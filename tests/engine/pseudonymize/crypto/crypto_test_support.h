// Helpers shared by the crypto tests: hexadecimal text of bytes, random
// inputs, and a fixture parameter that runs a test on the instruction path
// and on the software path.
#pragma once

#include "engine/pseudonymize/crypto/cpu_features.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

namespace crypto_test
{
    inline std::string hex(std::string_view bytes)
    {
        static const char digits[] = "0123456789abcdef";
        std::string out;
        for (unsigned char c : bytes) {
            out.push_back(digits[c >> 4]);
            out.push_back(digits[c & 15]);
        }
        return out;
    }

    inline std::string random_bytes(std::mt19937_64& rng, std::size_t n)
    {
        std::string s(n, '\0');
        for (char& c : s) c = static_cast<char>(rng() & 0xFF);
        return s;
    }

    // Parameter false: the processor's instructions when present; true: the
    // software path forced.
    class both_paths : public ::testing::TestWithParam<bool>
    {
    protected:
        void SetUp() override { dlib::disable_cpu_crypto_for_testing(GetParam()); }
        void TearDown() override { dlib::disable_cpu_crypto_for_testing(false); }
    };

    inline std::string path_name(const ::testing::TestParamInfo<bool>& info)
    {
        return info.param ? "software" : "instructions";
    }
}
