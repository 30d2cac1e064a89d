// The pseudonymizer: everything the building and restoring of tags and
// substitutes needs from the installation's key. Five FF1 ciphers, the AES
// key and pad block of the network-address scheme, the key of the check
// characters, the date shift, the table of letter counts and a bounded
// cache of built tags. One object serves all concurrent engine calls; apart
// from the tag cache it never changes after construction.
#pragma once

#include "engine/pseudonymize/crypto/aes_block_cipher.h"
#include "engine/pseudonymize/crypto/hmac_sha256.h"
#include "engine/pseudonymize/ff1_cipher.h"
#include "engine/pseudonymize/pseudonymization_key.h"
#include "engine/pseudonymize/tag_cache_table.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace dlib
{
    struct pseudonymizer_options
    {
        // Appended to the fixed salt prefix of every subkey.
        std::string context = "default";
        // pseudonymizer::date_shift, date_opaque or date_leave.
        std::int32_t date_mode = 0;
        // Span of the date shift in weeks; 0 counts as 1, above 5200 as 5200.
        std::uint32_t shift_weeks = 260;
        // Ambiguous dates are read month first.
        std::int32_t month_first = 0;
    };

    class pseudonymizer
    {
    public:
        // Date modes: DATE tags carry the shifted date, get opaque bodies, or
        // DATE values are left as they are by the callers.
        static constexpr std::int32_t date_shift = 0;
        static constexpr std::int32_t date_opaque = 1;
        static constexpr std::int32_t date_leave = 2;

        // Limits of the tag cache.
        static constexpr std::size_t tag_cache_max_value = 256;
        static constexpr std::size_t tag_cache_max_entries = 65536;
        static constexpr std::uint64_t tag_cache_max_bytes = 16777216;

        // Entries of letters_needed(): byte counts 0 to 512.
        static constexpr std::size_t letters_table_max_bytes = 512;

        // Raises crypto_error "pseudonymizer: the key is not set" when the key
        // does not hold 32 bytes.
        pseudonymizer(const pseudonymization_key& key, const pseudonymizer_options& options);
        ~pseudonymizer();
        pseudonymizer(const pseudonymizer&) = delete;
        pseudonymizer& operator=(const pseudonymizer&) = delete;

        // The 32-byte subkey of a purpose: HKDF-SHA256 of the key with the
        // salt "quill.harbor.v7|" + context and the label as info.
        std::string subkey(std::string_view key, std::string_view label) const;

        // 12 lower-case hexadecimal characters that tell whether two engines
        // work under the same key and context, revealing neither.
        std::string fingerprint() const;

        const std::string& context() const noexcept { return context_; }
        std::int32_t date_mode() const noexcept { return date_mode_; }
        std::uint32_t shift_weeks() const noexcept { return shift_weeks_; }
        std::int32_t month_first() const noexcept { return month_first_; }

        const ff1_cipher& word_cipher() const noexcept { return word_cipher_; }      // radix 26
        const ff1_cipher& digits_cipher() const noexcept { return digits_cipher_; }  // radix 10
        const ff1_cipher& hex_cipher() const noexcept { return hex_cipher_; }        // radix 16
        const ff1_cipher& base36_cipher() const noexcept { return base36_cipher_; }  // radix 36
        const ff1_cipher& base62_cipher() const noexcept { return base62_cipher_; }  // radix 62
        const aes_block_cipher& address_cipher() const noexcept { return address_cipher_; }
        const unsigned char* address_pad() const noexcept { return address_pad_; }  // 16 bytes
        std::string_view check_key() const noexcept { return std::string_view(check_key_.bytes, 32); }

        // Negative: dates move back in time. Months and years are never 0.
        std::int32_t shift_days() const noexcept { return shift_days_; }
        std::int32_t shift_months() const noexcept { return shift_months_; }
        std::int32_t shift_years() const noexcept { return shift_years_; }
        static std::int32_t shift_months_for_days(std::int32_t days) noexcept;
        static std::int32_t shift_years_for_days(std::int32_t days) noexcept;

        // Entry i: the radix-26 numerals that encode i bytes (i = 0 to 512).
        const std::vector<std::uint64_t>& letters_needed() const noexcept { return letters_needed_; }

        // The tag cache of tag(), keyed by kind name and value. Values longer
        // than 256 bytes are neither looked up nor stored. A store when the
        // cache holds 65,536 entries or 16 MiB of keys and tags empties it
        // first; a key already present is left as it is.
        bool find_cached_tag(std::string_view kind_name, std::string_view value, std::string& tag) const;
        // The same lookup appending the cached tag to out; out is left as it
        // was when the value has none.
        bool append_cached_tag(std::string_view kind_name, std::string_view value, std::string& out) const;
        void store_cached_tag(std::string_view kind_name, std::string_view value, std::string_view tag) const;
        std::size_t cached_tag_count() const;
        std::uint64_t cached_tag_bytes() const;

        // Tag building, defined with the tag builder.
        std::string tag(std::int32_t kind, std::string_view value) const;
        // Appends tag(kind, value) to out, copying a cached tag straight in.
        // When tag() raises, out is left as it was.
        void append_tag(std::string& out, std::int32_t kind, std::string_view value) const;
        // True when tag(kind, value) is the same at each call: for every kind
        // but the attributes, whose tags carry a fresh nonce.
        static bool tags_are_fixed(std::int32_t kind) noexcept;
        std::string check_characters(std::int32_t kind, std::string_view value, std::string_view nonce) const;
        std::string encipher_letters(std::string_view bytes, std::string_view tweak) const;
        std::string opaque_body(std::int32_t kind, std::string_view value) const;
        std::string attribute_tag(std::int32_t kind, std::string_view value) const;
        std::string word_body(std::int32_t kind, std::string_view value) const;
        std::string encipher_word(std::string_view word) const;
        bool is_restorable(std::string_view tag, std::string_view value) const;
        // is_restorable for a tag whose check characters are
        // check_characters(kind, value, {}): a reading equal to value needs
        // no check of its own.
        bool is_restorable_plain(std::string_view tag, std::string_view value) const;
        // is_restorable_plain for a tag just built: body is the one built for
        // value (not the opaque one) and the check characters are those of
        // value without nonce. The same answer, without reading back a body
        // whose reading is known from how it was built.
        bool is_built_tag_restorable(std::int32_t kind, std::string_view tag, std::string_view body,
                                     std::string_view value) const;

        // Tag restoring, defined with the tag restorer.
        bool restore_tag(std::string_view tag, std::int32_t& kind, std::string& value) const;
        bool restore_body(std::string_view body, std::int32_t& kind, std::string& value) const;
        // The same, where checked (when not null) is a value whose check
        // characters without nonce are known to be the body's: a reading
        // equal to it is accepted without working them out again.
        bool restore_body(std::string_view body, std::int32_t& kind, std::string& value,
                          const std::string_view* checked) const;
        bool restore_attribute_body(std::int32_t kind, std::string_view body, std::string_view check,
                                    std::string& value) const;
        bool decipher_letters(std::string_view letters, std::string_view tweak, std::string& bytes) const;
        bool restore_opaque_body(std::string_view letters, std::int32_t kind, std::string& value) const;
        bool decipher_word(std::string_view word, std::string& result) const;
        std::vector<std::string> restore_word_body(std::int32_t kind, std::string_view body) const;

        // Dates, defined with the date shift.
        bool date_body(std::string_view value, std::string& body) const;
        bool restore_date_body(std::string_view body, std::string& value) const;
        // language: the date_language_* code the text around the value
        // tells, in which a month name several languages spell alike is
        // read and the shifted month is named; -1 when nothing tells (the
        // month table's first language that spells it).
        bool shift_date(std::string_view value, std::string& shifted, int language = -1) const;
        // What date_body and shift_date return, without writing the body or
        // the shifted date.
        bool makes_date_body(std::string_view value) const;
        bool makes_shifted_date(std::string_view value, int language = -1) const;

    private:
        // The tag of a value the cache does not hold, built and stored.
        std::string built_tag(std::int32_t kind, std::string_view value) const;
        // 32 key bytes that are wiped when they go, also when a later member
        // of a half-built pseudonymizer throws.
        struct key_block
        {
            char bytes[32] = {};
            ~key_block();
        };

        ff1_cipher make_cipher(std::string_view key, std::string_view label, std::uint32_t radix) const;
        aes_block_cipher make_address_cipher(std::string_view key, unsigned char pad[16]) const;
        key_block make_check_key(std::string_view key) const;
        void compute_date_shift(std::string_view key);

        std::string context_;
        std::int32_t date_mode_;
        std::uint32_t shift_weeks_;
        std::int32_t month_first_;
        ff1_cipher word_cipher_;
        ff1_cipher digits_cipher_;
        ff1_cipher hex_cipher_;
        ff1_cipher base36_cipher_;
        ff1_cipher base62_cipher_;
        unsigned char address_pad_[16] = {};
        aes_block_cipher address_cipher_;
        key_block check_key_;
        // HMAC under the check key, keyed once: each check works on copies
        // of its two key states rather than absorbing the key blocks again.
        // Wiped when it goes.
        hmac_sha256_context check_mac_;
        std::int32_t shift_days_ = 0;
        std::int32_t shift_months_ = 0;
        std::int32_t shift_years_ = 0;
        std::vector<std::uint64_t> letters_needed_;
        // The tag cache in shards chosen by the key's hash, each under its
        // own lock, so that threads asking for different values do not wait
        // on one another; the counts are of all shards together.
        // Each shard on cache lines of its own, so that a lock taken in one
        // does not slow the threads working in its neighbours.
        struct alignas(64) cache_shard
        {
            std::mutex mutex;
            tag_cache_table tags;
        };
        static constexpr std::size_t cache_shards = 16;
        cache_shard& shard_of(std::uint64_t hash) const noexcept;
        void wipe_cache() const noexcept;
        mutable cache_shard cache_[cache_shards];
        alignas(64) mutable std::atomic<std::size_t> cached_entries_{0};
        mutable std::atomic<std::uint64_t> cached_bytes_{0};
    };
}
