/*
 * Checks how a pseudonymizer derives its subkeys, ciphers, fingerprint and date shift from a key
 * and a context, and how its tag cache stores and empties. Where a value can be computed another
 * way, the test does so with OpenSSL or with a second cipher built from the same subkey, and
 * compares the two. Other values, such as the pinned fingerprint and the letter table, are written
 * out as constants. The tests that need a pseudonymizer build their own, so cache counts start at
 * zero and no test depends on the order of the others.
 */
#include "engine/pseudonymize/pseudonymizer.h"

#include "engine/interface/engine_errors.h"
#include "engine/pseudonymize/numerals.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/kdf.h>

#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <thread>

namespace
{
    // Returns the message of a thrown crypto_error, so a test can compare the exact text. An
    // exception of another type passes through and fails the test, and a call that throws nothing
    // gives "no error", which matches none of the expected messages.
    std::string error_of(const std::function<void()>& f)
    {
        try {
            f();
        } catch (const dlib::crypto_error& e) {
            return e.what();
        }
        return "no error";
    }

    // The key is 'K' followed by 31 fill bytes, so it is not the key of the shared fixture.
    std::string test_key(char fill = '\x11')
    {
        std::string key(32, fill);
        key[0] = 'K';
        return key;
    }

    // HKDF-SHA256 through OpenSSL, the reference for the subkeys.
    std::string openssl_hkdf(const std::string& ikm, const std::string& salt, const std::string& info)
    {
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr);
        std::string out(32, '\0');
        // On input the length is the room in out; the derivation writes back the number of bytes
        // it produced.
        std::size_t len = 32;
        // The context must be initialised for derivation before the digest, salt, key and info can
        // be set on it.
        EVP_PKEY_derive_init(ctx);
        EVP_PKEY_CTX_set_hkdf_md(ctx, EVP_sha256());
        EVP_PKEY_CTX_set1_hkdf_salt(ctx, reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()));
        EVP_PKEY_CTX_set1_hkdf_key(ctx, reinterpret_cast<const unsigned char*>(ikm.data()), static_cast<int>(ikm.size()));
        EVP_PKEY_CTX_add1_hkdf_info(ctx, reinterpret_cast<const unsigned char*>(info.data()), static_cast<int>(info.size()));
        EVP_PKEY_derive(ctx, reinterpret_cast<unsigned char*>(out.data()), &len);
        EVP_PKEY_CTX_free(ctx);
        return out;
    }

    // The default of 260 weeks, at 7 days each, is the 1820-day limit that the date test expects.
    std::unique_ptr<dlib::pseudonymizer> make(const std::string& key, const std::string& context = "default",
                                              std::uint32_t weeks = 260)
    {
        const dlib::pseudonymization_key holder(key);
        dlib::pseudonymizer_options options;
        options.context = context;
        options.shift_weeks = weeks;
        return std::make_unique<dlib::pseudonymizer>(holder, options);
    }

    TEST(pseudonymization_key, holds_exactly_32_bytes)
    {
        // 31 and 33 are the nearest wrong lengths on either side, so a check that tests only a
        // minimum or only a maximum fails here.
        EXPECT_EQ(error_of([] { dlib::pseudonymization_key k(std::string(31, 'a')); }),
                  "pseudonymization_key: a key is exactly 32 bytes");
        EXPECT_EQ(error_of([] { dlib::pseudonymization_key k(std::string(33, 'a')); }),
                  "pseudonymization_key: a key is exactly 32 bytes");
        // Only the length counts, not the content: 32 zero bytes are accepted and come back whole,
        // which a copy that stops at the first zero byte would not manage.
        const dlib::pseudonymization_key zero(std::string(32, '\0'));
        EXPECT_EQ(zero.bytes(), std::string(32, '\0'));
    }

    TEST(pseudonymizer, subkeys_are_hkdf_with_the_fixed_salt_and_context)
    {
        const auto p = make(test_key(), "clinic-a");
        const std::string labels[] = {"ff1.word", "ff1.digits", "ff1.alnum", "ip", "check", "date"};
        std::set<std::string> seen;
        for (const auto& label : labels) {
            const std::string sub = p->subkey(test_key(), label);
            // The context goes into the salt after the '|', and the label is the HKDF info.
            // Changing either one, or the fixed prefix, changes the subkeys and so all that is
            // built from them.
            EXPECT_EQ(sub, openssl_hkdf(test_key(), "quill.harbor.v7|clinic-a", label)) << label;
            seen.insert(sub);
        }
        // Six entries in the set mean that no two labels gave the same subkey.
        EXPECT_EQ(seen.size(), 6u);
        // subkey tests the length of the raw key itself, with its own message, because this call
        // does not go through the key holder.
        EXPECT_EQ(error_of([&] { p->subkey(std::string(31, 'k'), "ip"); }), "pseudonymizer: the key is not set");
    }

    TEST(pseudonymizer, ciphers_and_address_material_come_from_their_subkeys)
    {
        const auto p = make(test_key());
        // Each numeral must be below the radix of its cipher, here 10, and below 26 for the
        // letters further down.
        const std::vector<std::uint32_t> digits = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3};
        const dlib::ff1_cipher digits_ref(p->subkey(test_key(), "ff1.digits"), 10);
        // Equal output for the same numerals and tweak shows that the built-in cipher uses the
        // "ff1.digits" subkey; the radix is checked on its own below.
        EXPECT_EQ(p->digits_cipher().crypt(digits, "t", true), digits_ref.crypt(digits, "t", true));
        const std::vector<std::uint32_t> letters = {7, 4, 11, 11, 14, 22};
        const dlib::ff1_cipher word_ref(p->subkey(test_key(), "ff1.word"), 26);
        EXPECT_EQ(p->word_cipher().crypt(letters, "t", true), word_ref.crypt(letters, "t", true));

        EXPECT_EQ(p->word_cipher().radix, 26u);
        EXPECT_EQ(p->digits_cipher().radix, 10u);
        EXPECT_EQ(p->hex_cipher().radix, 16u);
        EXPECT_EQ(p->base36_cipher().radix, 36u);
        EXPECT_EQ(p->base62_cipher().radix, 62u);
        // The three alphanumeric ciphers share one AES-256 key.
        EXPECT_EQ(p->hex_cipher().aes.key_length, 32u);
        // An AES-256 key schedule is 15 round keys of 16 bytes, 240 bytes in all, so this compares
        // the complete schedules and thereby the keys.
        EXPECT_EQ(0, std::memcmp(p->hex_cipher().aes.round_keys, p->base62_cipher().aes.round_keys, 240));
        EXPECT_EQ(0, std::memcmp(p->hex_cipher().aes.round_keys, p->base36_cipher().aes.round_keys, 240));
        // The word cipher comes from another label, so its schedule has to differ from that of the
        // alphanumeric ciphers.
        EXPECT_NE(0, std::memcmp(p->hex_cipher().aes.round_keys, p->word_cipher().aes.round_keys, 240));

        // The pad is AES-128 of subkey bytes 16-31 under bytes 0-15 (checked with OpenSSL).
        const std::string ip = p->subkey(test_key(), "ip");
        EXPECT_EQ(p->address_cipher().key_length, 16u);
        unsigned char pad[32];
        int len = 0;
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        EVP_EncryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr, reinterpret_cast<const unsigned char*>(ip.data()), nullptr);
        // With padding off and exactly one block of input, the update call writes all 16 bytes and
        // no final call is needed.
        EVP_CIPHER_CTX_set_padding(ctx, 0);
        EVP_EncryptUpdate(ctx, pad, &len, reinterpret_cast<const unsigned char*>(ip.data()) + 16, 16);
        EVP_CIPHER_CTX_free(ctx);
        EXPECT_EQ(0, std::memcmp(p->address_pad(), pad, 16));
        EXPECT_EQ(p->check_key(), p->subkey(test_key(), "check"));
    }

    TEST(pseudonymizer, fingerprint_is_stable_and_follows_key_and_context)
    {
        // Pinned: the fingerprint of this key and context must never change,
        // or reports of different installations could no longer be compared.
        EXPECT_EQ(make(std::string(32, '\0'))->fingerprint(), "d47bb8e598aa");

        const std::string fp = make(test_key())->fingerprint();
        EXPECT_EQ(fp.size(), 12u);
        EXPECT_EQ(fp.find_first_not_of("0123456789abcdef"), std::string::npos);
        EXPECT_EQ(make(test_key())->fingerprint(), fp);
        std::string other = test_key();
        // Flips one bit of the last byte, 0x11 to 0x10: the smallest change of key must already
        // give another fingerprint.
        other[31] ^= 1;
        EXPECT_NE(make(other)->fingerprint(), fp);
        EXPECT_NE(make(test_key(), "other")->fingerprint(), fp);
    }

    TEST(pseudonymizer, date_shift_weeks_and_rounding)
    {
        const auto p = make(test_key());
        // The shift goes into the past by 1 to 260 whole weeks, hence the limits -7 and -7 * 260 =
        // -1820.
        EXPECT_LE(p->shift_days(), -7);
        EXPECT_GE(p->shift_days(), -1820);
        EXPECT_EQ(p->shift_days() % 7, 0);
        // Months and years never round to zero, so a date known only to the month or year still
        // moves.
        EXPECT_LE(p->shift_months(), -1);
        EXPECT_LE(p->shift_years(), -1);

        // 0 and 1 week both give exactly one week; above 5200 counts as 5200.
        for (std::uint32_t weeks : {0u, 1u}) {
            const auto q = make(test_key(), "default", weeks);
            EXPECT_EQ(q->shift_days(), -7);
            EXPECT_EQ(q->shift_months(), -1);
            EXPECT_EQ(q->shift_years(), -1);
        }
        // The two shifts are equal only if the week count is cut to 5200 before the remainder is
        // taken, since 6000 as the modulus would in general pick another week.
        EXPECT_EQ(make(test_key(), "default", 6000)->shift_days(), make(test_key(), "default", 5200)->shift_days());

        struct row
        {
            std::int32_t days, months, years;
        };
        // The rows fit rounding to the nearest whole unit with at least one: 49 days are about 1.6
        // months and give 2, while 14 days are under half a month and still give 1. 553 days are
        // about 1.51 years and give 2.
        const row rows[] = {{-7, -1, -1},    {-14, -1, -1},   {-49, -2, -1},
                            {-189, -6, -1},  {-553, -18, -2}, {-1820, -60, -5}};
        for (const auto& r : rows) {
            EXPECT_EQ(dlib::pseudonymizer::shift_months_for_days(r.days), r.months) << r.days;
            EXPECT_EQ(dlib::pseudonymizer::shift_years_for_days(r.days), r.years) << r.days;
        }
    }

    TEST(pseudonymizer, date_shift_follows_the_date_subkey)
    {
        // Independent computation: HMAC(date subkey, "date-shift"), first 8
        // bytes big-endian, modulo the weeks.
        const auto p = make(test_key(), "ctx", 260);
        const std::string date_key = openssl_hkdf(test_key(), "quill.harbor.v7|ctx", "date");
        unsigned char mac[32];
        unsigned int len = 0;
        // The 10 is the length of "date-shift" without its terminating zero, which must stay out
        // of the MAC.
        HMAC(EVP_sha256(), date_key.data(), 32, reinterpret_cast<const unsigned char*>("date-shift"), 10, mac, &len);
        std::uint64_t h = 0;
        for (int i = 0; i < 8; ++i) h = (h << 8) | mac[i];
        // A remainder of 0 gives -7 and one of 259 gives -7 - 1813 = -1820. The cast to a signed
        // type matters, because unsigned arithmetic would wrap instead of going below zero.
        EXPECT_EQ(p->shift_days(), -7 - 7 * static_cast<std::int64_t>(h % 260));
    }

    TEST(pseudonymizer, letters_needed_table)
    {
        const auto p = make(test_key());
        const auto& t = p->letters_needed();
        // The index is a length in bytes from 0 to 512, hence 513 entries.
        ASSERT_EQ(t.size(), 513u);
        // One byte has 256 values and needs 2 letters, since 26 * 26 = 676. Two bytes have 65536
        // and need 4, since 26^3 is only 17576.
        const std::uint64_t first[] = {0, 2, 4, 6, 7, 9, 11, 12, 14, 16};
        for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(t[i], first[i]) << i;
        EXPECT_EQ(t[16], 28u);
        EXPECT_EQ(t[32], 55u);
        EXPECT_EQ(t[256], 436u);
        EXPECT_EQ(t[512], 872u);
        for (std::size_t i = 1; i < t.size(); ++i) {
            EXPECT_GT(t[i], t[i - 1]);
            EXPECT_EQ(t[i], dlib::numerals_needed(i, 26)) << i;
        }
    }

    TEST(pseudonymizer, refuses_a_half_built_key)
    {
        // The holder refuses first; the derivation refuses raw bytes of another length.
        EXPECT_EQ(error_of([] { make(std::string(16, 'k')); }), "pseudonymization_key: a key is exactly 32 bytes");
    }

    TEST(tag_cache, lookup_store_and_value_limit)
    {
        const auto p = make(test_key());
        std::string tag;
        EXPECT_FALSE(p->find_cached_tag("PERSON", "Ada", tag));
        p->store_cached_tag("PERSON", "Ada", "[[PERSON:Xyz#ABC]]");
        ASSERT_TRUE(p->find_cached_tag("PERSON", "Ada", tag));
        EXPECT_EQ(tag, "[[PERSON:Xyz#ABC]]");
        EXPECT_FALSE(p->find_cached_tag("ORG", "Ada", tag));  // the kind is part of the key
        // A second store of the same key adds nothing.
        p->store_cached_tag("PERSON", "Ada", "[[PERSON:Other#DEF]]");
        ASSERT_TRUE(p->find_cached_tag("PERSON", "Ada", tag));
        EXPECT_EQ(tag, "[[PERSON:Xyz#ABC]]");
        EXPECT_EQ(p->cached_tag_count(), 1u);
        // The count covers the stored key and the tag: kind, one 0x1f byte and value make 6 + 1 +
        // 3 = 10, and the tag adds 18. The literal is split because "\x1fAda" would read the
        // letters as more hexadecimal digits.
        EXPECT_EQ(p->cached_tag_bytes(), std::string("PERSON\x1f" "Ada").size() + tag.size());

        // A value of 256 bytes is the longest that is kept; one of 257 is passed over without an
        // error, so the count rises by one only.
        p->store_cached_tag("ID", std::string(256, 'v'), "t256");
        p->store_cached_tag("ID", std::string(257, 'v'), "t257");
        EXPECT_TRUE(p->find_cached_tag("ID", std::string(256, 'v'), tag));
        EXPECT_FALSE(p->find_cached_tag("ID", std::string(257, 'v'), tag));
        EXPECT_EQ(p->cached_tag_count(), 2u);
    }

    TEST(tag_cache, empties_when_full_by_count)
    {
        const auto p = make(test_key());
        // These entries are a few bytes each, far below the byte limit, so it is the count that
        // fills the cache.
        for (int i = 0; i < 65536; ++i) p->store_cached_tag("ID", std::to_string(i), "t");
        EXPECT_EQ(p->cached_tag_count(), 65536u);
        // Reaching the limit empties nothing by itself. The next store of a new key clears the
        // cache first and then adds its own entry, which leaves one.
        p->store_cached_tag("ID", "one more", "t");
        EXPECT_EQ(p->cached_tag_count(), 1u);
        std::string tag;
        EXPECT_TRUE(p->find_cached_tag("ID", "one more", tag));
        EXPECT_FALSE(p->find_cached_tag("ID", "0", tag));
    }

    TEST(tag_cache, empties_when_full_by_bytes)
    {
        const auto p = make(test_key());
        const std::string big_tag(1 << 20, 't');  // 1 MiB tags: 16 stores reach 16 MiB
        for (int i = 0; i < 16; ++i) p->store_cached_tag("URL", std::to_string(i), big_tag);
        EXPECT_EQ(p->cached_tag_count(), 16u);
        // The keys add a few bytes to the 16 MiB of tags. The store that reaches the limit is
        // still kept whole, and clearing waits for the next one.
        EXPECT_GE(p->cached_tag_bytes(), dlib::pseudonymizer::tag_cache_max_bytes);
        p->store_cached_tag("URL", "next", "small");
        EXPECT_EQ(p->cached_tag_count(), 1u);
        // 3 + 1 + 4 bytes of key and 5 of tag: the byte count restarts with the entries instead of
        // running on.
        EXPECT_EQ(p->cached_tag_bytes(), std::string("URL\x1fnext").size() + 5);
    }

    TEST(tag_cache, concurrent_lookups_and_stores)
    {
        const auto p = make(test_key());
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            // t is captured by value because the loop changes it, and p by reference, which holds
            // because the threads are joined before p is destroyed.
            threads.emplace_back([&p, t] {
                std::string tag;
                for (int i = 0; i < 5000; ++i) {
                    const std::string v = std::to_string(i % 700);
                    // Two threads can both miss the same value and both store it. The second store
                    // adds nothing, so the count still ends at the 700 distinct values.
                    if (!p->find_cached_tag("PHONE", v, tag)) p->store_cached_tag("PHONE", v, "tag" + v);
                    else if (tag != "tag" + v) ADD_FAILURE() << t;
                }
            });
        }
        for (auto& th : threads) th.join();
        EXPECT_EQ(p->cached_tag_count(), 700u);
    }
}
