#include "engine/pseudonymize/pseudonymizer.h"

#include "engine/interface/engine_errors.h"
#include "engine/pseudonymize/bignum.h"
#include "engine/pseudonymize/crypto/hkdf_sha256.h"
#include "engine/pseudonymize/crypto/hmac_sha256.h"
#include "engine/pseudonymize/crypto/secure_wipe.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace dlib
{
    namespace
    {
        // Fixed in every installation: changing either changes every subkey
        // or every fingerprint.
        constexpr std::string_view subkey_salt_prefix = "quill.harbor.v7|";
        constexpr std::string_view fingerprint_label = "morvantel-fingerprint-v1";
        static_assert(subkey_salt_prefix.size() == 16);
        static_assert(fingerprint_label.size() == 24);

        // A subkey copy that is wiped when it goes.
        struct wiped_text
        {
            std::string bytes;
            ~wiped_text() { secure_wipe(bytes); }
        };
    }

    pseudonymizer::key_block::~key_block() { secure_wipe(bytes, sizeof bytes); }

    std::string pseudonymizer::subkey(std::string_view key, std::string_view label) const
    {
        if (key.size() != pseudonymization_key::key_size) throw crypto_error("pseudonymizer: the key is not set");
        std::string salt;
        salt.reserve(subkey_salt_prefix.size() + context_.size());
        salt.append(subkey_salt_prefix).append(context_);
        return hkdf_sha256(key, salt, label, 32);
    }

    ff1_cipher pseudonymizer::make_cipher(std::string_view key, std::string_view label, std::uint32_t radix) const
    {
        wiped_text sub{subkey(key, label)};
        return ff1_cipher(sub.bytes, radix);
    }

    aes_block_cipher pseudonymizer::make_address_cipher(std::string_view key, unsigned char pad[16]) const
    {
        // Bytes 0 to 15 key AES-128; bytes 16 to 31 encrypted under it give the pad.
        wiped_text sub{subkey(key, "ip")};
        aes_block_cipher cipher(sub.bytes.data(), 16);
        cipher.encrypt_block(reinterpret_cast<const unsigned char*>(sub.bytes.data()) + 16, pad);
        return cipher;
    }

    pseudonymizer::key_block pseudonymizer::make_check_key(std::string_view key) const
    {
        wiped_text sub{subkey(key, "check")};
        key_block block;
        std::memcpy(block.bytes, sub.bytes.data(), sizeof block.bytes);
        return block;
    }

    pseudonymizer::pseudonymizer(const pseudonymization_key& key, const pseudonymizer_options& options)
        : context_(options.context),
          date_mode_(options.date_mode),
          shift_weeks_(options.shift_weeks),
          month_first_(options.month_first),
          word_cipher_(make_cipher(key.bytes(), "ff1.word", 26)),
          digits_cipher_(make_cipher(key.bytes(), "ff1.digits", 10)),
          hex_cipher_(make_cipher(key.bytes(), "ff1.alnum", 16)),
          base36_cipher_(make_cipher(key.bytes(), "ff1.alnum", 36)),
          base62_cipher_(make_cipher(key.bytes(), "ff1.alnum", 62)),
          address_cipher_(make_address_cipher(key.bytes(), address_pad_)),
          check_key_(make_check_key(key.bytes())),
          check_mac_(check_key_.bytes, sizeof check_key_.bytes)
    {
        try {
            compute_date_shift(key.bytes());

            // letters_needed[i] = least n with 26^n >= 256^i, that is with a
            // bit length of 26^n of at least 8i + 1. The table increases, so
            // one power of 26 serves every entry in turn.
            letters_needed_.assign(letters_table_max_bytes + 1, 0);
            bignum power{1};
            std::uint64_t n = 0;
            for (std::size_t i = 1; i <= letters_table_max_bytes; ++i) {
                while (bignum_bit_length(power) < 8 * std::uint64_t(i) + 1) {
                    bignum_multiply_add(power, 26, 0);
                    ++n;
                }
                letters_needed_[i] = n;
            }
            wipe_bignum(power);
        } catch (...) {
            secure_wipe(address_pad_, sizeof address_pad_);
            throw;
        }
    }

    void pseudonymizer::compute_date_shift(std::string_view key)
    {
        wiped_text date_key{subkey(key, "date")};
        hmac_sha256_context context(date_key.bytes);
        context.update("date-shift");
        unsigned char mac[32];
        hmac_sha256_final(context, mac);
        wipe_hmac_state(context);
        std::uint64_t h = 0;
        for (int i = 0; i < 8; ++i) h = (h << 8) | mac[i];
        secure_wipe(mac, sizeof mac);

        const std::uint64_t weeks = shift_weeks_ <= 1 ? 1 : std::min<std::uint32_t>(shift_weeks_, 5200);
        shift_days_ = static_cast<std::int32_t>(-7 - 7 * static_cast<std::int64_t>(h % weeks));
        // std::lround rounds halves away from zero.
        shift_months_ = shift_months_for_days(shift_days_);
        shift_years_ = shift_years_for_days(shift_days_);
        h = 0;
    }

    // The nearest whole number of months or years (halves away from zero, as
    // std::lround rounds), at least one back.
    std::int32_t pseudonymizer::shift_months_for_days(std::int32_t days) noexcept
    {
        return static_cast<std::int32_t>(std::min<long>(-1, std::lround(days / 30.436875)));
    }

    std::int32_t pseudonymizer::shift_years_for_days(std::int32_t days) noexcept
    {
        return static_cast<std::int32_t>(std::min<long>(-1, std::lround(days / 365.2425)));
    }

    pseudonymizer::~pseudonymizer()
    {
        // check_key_ and the cipher schedules also wipe themselves as members go.
        secure_wipe(check_key_.bytes, sizeof check_key_.bytes);
        wipe_cache();
        letters_needed_.clear();
        letters_needed_.shrink_to_fit();
        secure_wipe(address_pad_, sizeof address_pad_);
        address_cipher_.wipe();
        word_cipher_.aes.wipe();
        digits_cipher_.aes.wipe();
        hex_cipher_.aes.wipe();
        base36_cipher_.aes.wipe();
        base62_cipher_.aes.wipe();
    }

    std::string pseudonymizer::fingerprint() const
    {
        wiped_text mac{hmac_sha256(check_key(), fingerprint_label)};
        static const char digits[] = "0123456789abcdef";
        std::string out;
        for (int i = 0; i < 6; ++i) {
            const auto b = static_cast<unsigned char>(mac.bytes[i]);
            out.push_back(digits[b >> 4]);
            out.push_back(digits[b & 15]);
        }
        return out;
    }

    namespace
    {
        // The cache key: kind name, 0x1F, value. Its storage is reserved up
        // front so no partial copy of the value is left behind by growth.
        std::string cache_key(std::string_view kind_name, std::string_view value)
        {
            std::string key;
            key.reserve(kind_name.size() + 1 + value.size());
            key.append(kind_name).push_back('\x1f');
            key.append(value);
            return key;
        }
    }

    pseudonymizer::cache_shard& pseudonymizer::shard_of(std::uint64_t hash) const noexcept
    {
        // Bits the shard's table does not use for its slots (the low ones)
        // nor compares (the high half).
        return cache_[(hash >> 28) % cache_shards];
    }

    void pseudonymizer::wipe_cache() const noexcept
    {
        for (cache_shard& shard : cache_) {
            std::lock_guard<std::mutex> lock(shard.mutex);
            cached_entries_.fetch_sub(shard.tags.size(), std::memory_order_relaxed);
            cached_bytes_.fetch_sub(shard.tags.entry_bytes(), std::memory_order_relaxed);
            shard.tags.clear();
        }
    }

    namespace
    {
        // Calls look(key) with the cache key built on the stack when it fits,
        // wiped after; a longer key is built in a text, wiped after as well.
        template <typename Look>
        bool with_cache_key(std::string_view kind_name, std::string_view value, Look look)
        {
            const std::size_t size = kind_name.size() + 1 + value.size();
            char buffer[384];
            if (size > sizeof buffer) {
                std::string key = cache_key(kind_name, value);
                const bool found = look(std::string_view(key));
                secure_wipe(key);
                return found;
            }
            std::memcpy(buffer, kind_name.data(), kind_name.size());
            buffer[kind_name.size()] = '\x1f';
            if (!value.empty()) std::memcpy(buffer + kind_name.size() + 1, value.data(), value.size());
            const bool found = look(std::string_view(buffer, size));
            secure_wipe(buffer, size);
            return found;
        }
    }

    bool pseudonymizer::find_cached_tag(std::string_view kind_name, std::string_view value, std::string& tag) const
    {
        std::string found;
        if (!append_cached_tag(kind_name, value, found)) return false;
        tag = std::move(found);
        return true;
    }

    bool pseudonymizer::append_cached_tag(std::string_view kind_name, std::string_view value, std::string& out) const
    {
        if (value.size() > tag_cache_max_value) return false;
        // Asked with the kind name and the value in place: no key holding
        // the value is built, so none is left to wipe.
        const std::uint64_t hash = tag_cache_table::hash_of(kind_name, value);
        cache_shard& shard = shard_of(hash);
        std::lock_guard<std::mutex> lock(shard.mutex);
        return shard.tags.append_tag(kind_name, value, hash, out);
    }

    void pseudonymizer::store_cached_tag(std::string_view kind_name, std::string_view value,
                                         std::string_view tag) const
    {
        if (value.size() > tag_cache_max_value) return;
        with_cache_key(kind_name, value, [&](std::string_view key) {
            if (cached_entries_.load(std::memory_order_relaxed) >= tag_cache_max_entries ||
                cached_bytes_.load(std::memory_order_relaxed) >= tag_cache_max_bytes)
                wipe_cache();
            const std::uint64_t hash = tag_cache_table::hash_of(key);
            cache_shard& shard = shard_of(hash);
            std::lock_guard<std::mutex> lock(shard.mutex);
            if (!shard.tags.insert(key, hash, tag)) return false;
            cached_entries_.fetch_add(1, std::memory_order_relaxed);
            cached_bytes_.fetch_add(key.size() + tag.size(), std::memory_order_relaxed);
            return true;
        });
    }

    std::size_t pseudonymizer::cached_tag_count() const
    {
        return cached_entries_.load(std::memory_order_relaxed);
    }

    std::uint64_t pseudonymizer::cached_tag_bytes() const
    {
        return cached_bytes_.load(std::memory_order_relaxed);
    }
}
