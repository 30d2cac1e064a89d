#include "engine/pseudonymize/tag_cache_table.h"

#include <cstring>

namespace dlib
{
    namespace
    {
        constexpr std::uint64_t high_half = 0xFFFFFFFF00000000ULL;
        // Block numbers stay below this, so that a place + 1 fits the slot's low half.
        constexpr std::size_t max_blocks = (std::size_t{1} << 18) - 1;
    }

    namespace
    {
        std::uint64_t load8(const char* p) noexcept
        {
            std::uint64_t v = 0;
            std::memcpy(&v, p, sizeof v);
            return v;
        }

        std::uint64_t load4(const char* p) noexcept
        {
            std::uint32_t v = 0;
            std::memcpy(&v, p, sizeof v);
            return v;
        }

        // True when the n bytes at a and b are the same. Kind names and most
        // values are a few bytes long: up to sixteen they are compared by two
        // overlapping words (or halves of one, or bytes), without a call.
        inline bool same_bytes(const char* a, const char* b, std::size_t n) noexcept
        {
            if (n >= 8) {
                if (n > 16) return std::memcmp(a, b, n) == 0;
                return load8(a) == load8(b) && load8(a + n - 8) == load8(b + n - 8);
            }
            if (n >= 4) return load4(a) == load4(b) && load4(a + n - 4) == load4(b + n - 4);
            for (std::size_t i = 0; i < n; ++i)
                if (a[i] != b[i]) return false;
            return true;
        }

        // One word folded into the state: multiplied up, then shifted down,
        // so that each byte reaches every bit of the state.
        std::uint64_t fold(std::uint64_t state, std::uint64_t word) noexcept
        {
            state = (state ^ word) * 0x9E3779B97F4A7C15ULL;
            return state ^ (state >> 29);
        }
    }

    namespace
    {
        // The bytes of a piece folded into the state after its size, eight
        // a step; the last (partial) word is read as the piece's last eight
        // bytes, overlapping the one before, or from two four-byte or three
        // one-byte reads when the piece is shorter than eight. A key of some
        // twenty bytes takes a few words, where a general byte hash spent
        // several times as much on its setup and tail.
        inline __attribute__((always_inline)) std::uint64_t fold_piece(std::uint64_t h, std::string_view piece) noexcept
        {
            const char* p = piece.data();
            const std::size_t n = piece.size();
            h = fold(h, n);
            if (n >= 8) {
                for (std::size_t i = 0; i + 8 < n; i += 8) h = fold(h, load8(p + i));
                return fold(h, load8(p + n - 8));
            }
            if (n >= 4) return fold(h, load4(p) | load4(p + n - 4) << 32);
            if (n > 0)
                return fold(h, static_cast<unsigned char>(p[0]) |
                                   std::uint64_t{static_cast<unsigned char>(p[n / 2])} << 8 |
                                   std::uint64_t{static_cast<unsigned char>(p[n - 1])} << 16);
            return h;
        }

        // A last mix, so that the high half (kept in each slot and choosing
        // the pseudonymizer's shard) depends on every byte as much as the
        // low half.
        std::uint64_t finish(std::uint64_t h) noexcept
        {
            h ^= h >> 33;
            h *= 0xFF51AFD7ED558CCDULL;
            return h ^ (h >> 33);
        }

        constexpr std::uint64_t seed = 0x6A09E667F3BCC909ULL;
        constexpr std::uint64_t seed_without_separator = 0xBB67AE8584CAA73BULL;
    }

    std::uint64_t tag_cache_table::hash_of(std::string_view key)
    {
        const std::size_t cut = key.find(separator);
        if (cut == std::string_view::npos) return finish(fold_piece(seed_without_separator, key));
        return hash_of(key.substr(0, cut), key.substr(cut + 1));
    }

    std::uint64_t tag_cache_table::hash_of(std::string_view kind_name, std::string_view value)
    {
        return finish(fold_piece(fold_piece(seed, kind_name), value));
    }

    std::string_view tag_cache_table::key_of(const char* entry) noexcept
    {
        std::uint16_t size = 0;
        std::memcpy(&size, entry, sizeof size);
        return std::string_view(entry + header_size, size);
    }

    std::string_view tag_cache_table::tag_of(const char* entry) noexcept
    {
        std::uint16_t key_size = 0;
        std::uint32_t size = 0;
        std::memcpy(&key_size, entry, sizeof key_size);
        std::memcpy(&size, entry + sizeof key_size, sizeof size);
        return std::string_view(entry + header_size + key_size, size);
    }

    const char* tag_cache_table::entry_at(std::uint64_t slot) const noexcept
    {
        const auto place = static_cast<std::uint32_t>(slot) - 1;
        return blocks_[place >> offset_bits].data() + (place & (block_size - 1));
    }

    template <typename Same>
    std::size_t tag_cache_table::slot_where(std::uint64_t hash, Same same) const noexcept
    {
        const std::size_t mask = slots_.size() - 1;
        const std::uint64_t high = hash & high_half;
        for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
            const std::uint64_t value = slots_[slot];
            if (value == 0) return slot;
            if ((value & high_half) == high && same(key_of(entry_at(value)))) return slot;
        }
    }

    std::size_t tag_cache_table::slot_of(std::string_view key, std::uint64_t hash) const noexcept
    {
        return slot_where(hash, [key](std::string_view stored) { return stored == key; });
    }

    bool tag_cache_table::append_tag(std::string_view key, std::uint64_t hash, std::string& out) const
    {
        if (count_ == 0) return false;
        const std::uint64_t slot = slots_[slot_of(key, hash)];
        if (slot == 0) return false;
        out.append(tag_of(entry_at(slot)));
        return true;
    }

    bool tag_cache_table::append_tag(std::string_view kind_name, std::string_view value, std::uint64_t hash,
                                     std::string& out) const
    {
        if (count_ == 0) return false;
        // The stored key is compared with kind name, separator and value in
        // place, piece by piece.
        const std::size_t size = kind_name.size() + 1 + value.size();
        const std::uint64_t slot = slots_[slot_where(hash, [&](std::string_view stored) {
            const char* at = stored.data();
            return stored.size() == size && same_bytes(at, kind_name.data(), kind_name.size()) &&
                   at[kind_name.size()] == separator &&
                   same_bytes(at + kind_name.size() + 1, value.data(), value.size());
        })];
        if (slot == 0) return false;
        out.append(tag_of(entry_at(slot)));
        return true;
    }

    void tag_cache_table::grow_table()
    {
        decltype(slots_) grown(slots_.empty() ? 16 : slots_.size() * 2, 0);
        const std::size_t mask = grown.size() - 1;
        for (const std::uint64_t value : slots_) {
            if (value == 0) continue;
            std::size_t slot = hash_of(key_of(entry_at(value))) & mask;
            while (grown[slot] != 0) slot = (slot + 1) & mask;
            grown[slot] = value;
        }
        slots_.swap(grown);
    }

    bool tag_cache_table::insert(std::string_view key, std::uint64_t hash, std::string_view tag)
    {
        if (key.size() > UINT16_MAX || tag.size() > UINT32_MAX - header_size - key.size()) return false;
        if (count_ != 0 && slots_[slot_of(key, hash)] != 0) return false;
        // At most three slots in four are taken, so that a search ends soon.
        if ((count_ + 1) * 4 > slots_.size() * 3) grow_table();

        const std::size_t size = header_size + key.size() + tag.size();
        const bool fits = !blocks_.empty() && blocks_.back().capacity() == block_size &&
                          blocks_.back().size() + size <= block_size;
        if (!fits) {
            // A new block; an entry larger than one gets a block of its own size.
            if (blocks_.size() >= max_blocks) return false;
            block fresh;
            fresh.reserve(size > block_size ? size : block_size);
            blocks_.push_back(std::move(fresh));
        }
        block& last = blocks_.back();
        const std::size_t offset = last.size();
        const auto key_size = static_cast<std::uint16_t>(key.size());
        const auto tag_size = static_cast<std::uint32_t>(tag.size());
        // Written into reserved room: the block never moves, so no copy of
        // a key is left behind.
        last.resize(offset + size);
        char* entry = last.data() + offset;
        std::memcpy(entry, &key_size, sizeof key_size);
        std::memcpy(entry + sizeof key_size, &tag_size, sizeof tag_size);
        if (!key.empty()) std::memcpy(entry + header_size, key.data(), key.size());
        if (!tag.empty()) std::memcpy(entry + header_size + key.size(), tag.data(), tag.size());

        const std::uint64_t place = (blocks_.size() - 1) << offset_bits | offset;
        slots_[slot_of(key, hash)] = (hash & high_half) | (place + 1);
        ++count_;
        entry_bytes_ += key.size() + tag.size();
        return true;
    }

    void tag_cache_table::clear() noexcept
    {
        // The allocators overwrite each block and the slots as they are given back.
        decltype(blocks_)().swap(blocks_);
        decltype(slots_)().swap(slots_);
        count_ = 0;
        entry_bytes_ = 0;
    }
}
