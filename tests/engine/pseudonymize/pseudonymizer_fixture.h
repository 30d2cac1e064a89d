// Pseudonymizers of fixed test keys for the substitute and tag tests.
#pragma once

#include "engine/pseudonymize/pseudonymizer.h"

#include <memory>
#include <string>

namespace test_support
{
    // Gives 32 bytes: 'T', thirty fill bytes, then 'k'. Keys of two fills therefore still agree at
    // both ends.
    inline std::string test_key(char fill = '\x5a')
    {
        std::string key(32, fill);
        key[0] = 'T';
        key[31] = 'k';
        return key;
    }

    inline std::unique_ptr<dlib::pseudonymizer> make_pseudonymizer(const std::string& key = test_key(),
                                                                    const std::string& context = "default")
    {
        // The holder ends with this function, while the returned object lives on.
        const dlib::pseudonymization_key holder(key);
        dlib::pseudonymizer_options options;
        options.context = context;
        return std::make_unique<dlib::pseudonymizer>(holder, options);
    }

    // The Luhn test written out again, independent of the code under test.
    inline bool reference_luhn(const std::string& digits)
    {
        // Without this, an empty text would sum to 0 and pass.
        if (digits.empty()) return false;
        int sum = 0;
        for (std::size_t i = 0; i < digits.size(); ++i) {
            const char c = digits[digits.size() - 1 - i];
            if (c < '0' || c > '9') return false;
            int d = c - '0';
            // Every second digit from the right is doubled and its digits added: 8 gives 16, then
            // 16 - 9 = 7.
            if (i % 2 == 1) d = d * 2 > 9 ? d * 2 - 9 : d * 2;
            sum += d;
        }
        return sum % 10 == 0;
    }

    // Works on bytes; those of a multi-byte UTF-8 character are never ASCII digits, so they drop
    // out.
    inline std::string only_digits(const std::string& text)
    {
        std::string out;
        for (const char c : text)
            if (c >= '0' && c <= '9') out.push_back(c);
        return out;
    }
}
