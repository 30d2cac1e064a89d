// One shard of the pseudonymizer's tag cache: built tags by key (kind name,
// 0x1F, value), held compactly. Entries lie back to back in blocks of
// 16 KiB, each its key's size, its tag's size, the key and the tag; a table
// of open slots finds them by the key's hash. A value cached in a text
// costs little more than its bytes, where a node of a hash map with two
// strings of its own took several times as much. Keys hold values in
// clear: every block and slot is overwritten with zeros when it goes. Not
// safe for concurrent use; the pseudonymizer locks each shard.
#pragma once

#include "engine/pseudonymize/crypto/secure_wipe.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dlib
{
    class tag_cache_table
    {
    public:
        // The separator between a key's kind name and its value.
        static constexpr char separator = '\x1f';

        // The hash the table is asked with.
        static std::uint64_t hash_of(std::string_view key);
        // hash_of(key) of the key kind_name, separator, value, without the key
        // being built, where the kind name holds no separator.
        static std::uint64_t hash_of(std::string_view kind_name, std::string_view value);

        // Appends the tag stored under key to out; false, out as it was, when
        // there is none. hash is hash_of(key).
        bool append_tag(std::string_view key, std::uint64_t hash, std::string& out) const;
        // The same for the key kind_name, separator, value, read in place:
        // no copy of the value is made. hash is hash_of(kind_name, value).
        bool append_tag(std::string_view kind_name, std::string_view value, std::uint64_t hash,
                        std::string& out) const;
        // Stores tag under key, unless the key is present or the entry does
        // not fit (a key of 65,536 bytes or more, or a table grown past what
        // its slots address): true when stored. When it raises, the entries
        // are as they were.
        bool insert(std::string_view key, std::uint64_t hash, std::string_view tag);
        // Every entry goes; the storage is overwritten with zeros and given back.
        void clear() noexcept;

        std::size_t size() const noexcept { return count_; }
        // The bytes of the keys and tags stored, without the table's own.
        std::uint64_t entry_bytes() const noexcept { return entry_bytes_; }

    private:
        using block = std::vector<char, wiping_allocator<char>>;
        static constexpr std::size_t block_size = 16384;
        static constexpr unsigned offset_bits = 14;  // block_size = 2^offset_bits
        static constexpr std::size_t header_size = 6;

        // The slot whose key same(key) accepts, or the empty slot where it
        // would go.
        template <typename Same>
        std::size_t slot_where(std::uint64_t hash, Same same) const noexcept;
        // The slot that holds key, or the empty slot where it would go.
        std::size_t slot_of(std::string_view key, std::uint64_t hash) const noexcept;
        // The entry a slot's low half names (its place + 1).
        const char* entry_at(std::uint64_t slot) const noexcept;
        static std::string_view key_of(const char* entry) noexcept;
        static std::string_view tag_of(const char* entry) noexcept;
        void grow_table();

        std::vector<block> blocks_;
        // The high half of the entry's hash, and in the low half its place
        // (block << offset_bits | offset) + 1; 0 for an empty slot.
        std::vector<std::uint64_t, wiping_allocator<std::uint64_t>> slots_;
        std::size_t count_ = 0;
        std::uint64_t entry_bytes_ = 0;
    };
}
