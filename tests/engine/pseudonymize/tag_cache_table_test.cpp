#include "engine/pseudonymize/tag_cache_table.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace
{
    using dlib::tag_cache_table;

    // The tag found is appended after what out held; a miss leaves out as it was.
    bool lookup(const tag_cache_table& table, const std::string& key, std::string& tag)
    {
        std::string out = "before|";
        const bool found = table.append_tag(key, tag_cache_table::hash_of(key), out);
        if (!found) {
            EXPECT_EQ(out, "before|");
            return false;
        }
        EXPECT_EQ(out.compare(0, 7, "before|"), 0);
        tag = out.substr(7);
        return true;
    }

    bool store(tag_cache_table& table, const std::string& key, const std::string& tag)
    {
        return table.insert(key, tag_cache_table::hash_of(key), tag);
    }

    // Keys alike at their start (as a kind name and its separator make
    // them), of every length up to past the values the cache takes, with
    // bytes beyond ASCII and zero bytes; tags from empty to past a block.
    std::string random_key(std::mt19937& rng)
    {
        static const char* kinds[] = {"PERSON\x1f", "ORG\x1f", "PHONE\x1f", "", "\x1f"};
        std::string key = kinds[rng() % 5];
        const std::size_t n = rng() % 8 == 0 ? rng() % 300 : rng() % 12;
        for (std::size_t i = 0; i < n; ++i) key.push_back(static_cast<char>(rng() % 4 == 0 ? rng() % 256 : 'a' + rng() % 3));
        return key;
    }

    std::string random_tag(std::mt19937& rng)
    {
        const std::size_t sizes[] = {0, 1, 40, 16384 - 6 - 20, 16384, 16385, 40000};
        const std::size_t n = rng() % 20 == 0 ? sizes[rng() % 7] : rng() % 64;
        std::string tag(n, '\0');
        for (char& c : tag) c = static_cast<char>('A' + rng() % 26);
        return tag;
    }

    TEST(tag_cache_table, answers_as_a_map_of_first_stores)
    {
        for (unsigned seed = 1; seed <= 6; ++seed) {
            std::mt19937 rng(seed);
            tag_cache_table table;
            std::unordered_map<std::string, std::string> model;
            std::uint64_t bytes = 0;
            for (int step = 0; step < 6000; ++step) {
                const std::string key = random_key(rng);
                std::string tag;
                if (rng() % 3 == 0) {
                    const auto it = model.find(key);
                    ASSERT_EQ(lookup(table, key, tag), it != model.end()) << seed << " " << step;
                    if (it != model.end()) ASSERT_EQ(tag, it->second);
                    continue;
                }
                if (rng() % 2500 == 0) {
                    table.clear();
                    model.clear();
                    bytes = 0;
                }
                const std::string value = random_tag(rng);
                // A key already present keeps its first tag.
                const bool fresh = model.emplace(key, value).second;
                if (fresh) bytes += key.size() + value.size();
                ASSERT_EQ(store(table, key, value), fresh) << seed << " " << step;
                ASSERT_EQ(table.size(), model.size());
                ASSERT_EQ(table.entry_bytes(), bytes);
            }
            for (const auto& [key, value] : model) {
                std::string tag;
                ASSERT_TRUE(lookup(table, key, tag));
                ASSERT_EQ(tag, value);
            }
            table.clear();
            EXPECT_EQ(table.size(), 0u);
            EXPECT_EQ(table.entry_bytes(), 0u);
            for (const auto& entry : model) {
                std::string tag;
                EXPECT_FALSE(lookup(table, entry.first, tag));
            }
            // Usable again after clearing.
            EXPECT_TRUE(store(table, "PERSON\x1f" "Ada", "t"));
        }
    }

    TEST(tag_cache_table, keys_up_to_the_size_field_and_a_key_over_it)
    {
        tag_cache_table table;
        const std::string longest(65535, 'k');
        const std::string over(65536, 'k');
        EXPECT_TRUE(store(table, longest, "long"));
        EXPECT_FALSE(store(table, over, "over"));
        EXPECT_TRUE(store(table, "", "empty key"));
        std::string tag;
        ASSERT_TRUE(lookup(table, longest, tag));
        EXPECT_EQ(tag, "long");
        EXPECT_FALSE(lookup(table, over, tag));
        ASSERT_TRUE(lookup(table, "", tag));
        EXPECT_EQ(tag, "empty key");
        EXPECT_EQ(table.size(), 2u);
    }
}

namespace
{
    TEST(tag_cache_table, keys_of_one_hash_are_told_apart_by_their_bytes)
    {
        // Few enough entries that the table never grows (growing hashes the keys again).
        dlib::tag_cache_table table;
        const std::uint64_t hash = 0x1234567800000005ULL;
        for (const char* key : {"a", "b", "ab", ""}) EXPECT_TRUE(table.insert(key, hash, std::string("tag of ") + key));
        EXPECT_FALSE(table.insert("ab", hash, "again"));
        for (const char* key : {"a", "b", "ab", ""}) {
            std::string out;
            ASSERT_TRUE(table.append_tag(key, hash, out)) << key;
            EXPECT_EQ(out, std::string("tag of ") + key);
        }
        std::string out;
        EXPECT_FALSE(table.append_tag("ba", hash, out));
        EXPECT_FALSE(table.append_tag("a", hash ^ 0x100000000ULL, out));  // another high half
    }
}

namespace
{
    // Under one hash, so that the bytes alone decide: a kind name and a
    // value of every length up to past what a comparison reads in words,
    // asked again with one byte changed at each place of either (or of the
    // separator), miss; asked as stored, they find their tag.
    TEST(tag_cache_table, the_look_up_by_pieces_tells_keys_of_one_hash_apart_at_every_byte)
    {
        const std::uint64_t hash = 0x8765432100000003ULL;
        for (std::size_t kind_size = 0; kind_size <= 18; ++kind_size)
            for (std::size_t value_size = 0; value_size <= 40; ++value_size) {
                std::string kind, value;
                for (std::size_t i = 0; i < kind_size; ++i) kind.push_back(static_cast<char>('A' + i % 26));
                for (std::size_t i = 0; i < value_size; ++i) value.push_back(static_cast<char>('a' + (i * 7) % 26));
                const std::string key = kind + tag_cache_table::separator + value;
                tag_cache_table table;
                ASSERT_TRUE(table.insert(key, hash, "tag"));
                std::string out;
                ASSERT_TRUE(table.append_tag(kind, value, hash, out)) << key;
                EXPECT_EQ(out, "tag");
                for (std::size_t at = 0; at < key.size(); ++at) {
                    std::string changed = key;
                    changed[at] = static_cast<char>(changed[at] ^ 0x20);
                    std::string other_kind = changed.substr(0, kind_size);
                    std::string other_value = changed.substr(kind_size + 1);
                    if (at == kind_size) {
                        // The separator moved: the same bytes cut one place later.
                        if (value.empty()) continue;
                        other_kind = kind + tag_cache_table::separator;
                        other_kind.back() = value[0];
                        other_value = value.substr(1);
                    }
                    out.clear();
                    EXPECT_FALSE(table.append_tag(other_kind, other_value, hash, out)) << key << " at " << at;
                    EXPECT_EQ(out, "");
                }
            }
    }

    // The look-up by kind name and value, read in place, answers as the
    // look-up by the whole key kind name, separator, value: same hash, same
    // tag or the same miss, out untouched on a miss. The values hold
    // separators and zero bytes too, and the keys differ from stored ones
    // by a byte at either side of the separator or by their size.
    TEST(tag_cache_table, the_look_up_by_pieces_answers_as_the_whole_key)
    {
        std::mt19937 rng(41);
        const char* kinds[] = {"", "A", "ORG", "PHONE", "PERSON", "NATIONALITY", "ADDRESS_LINE_LONG"};
        tag_cache_table table;
        std::vector<std::pair<std::string, std::string>> asked;
        for (int step = 0; step < 4000; ++step) {
            const std::string kind = kinds[rng() % 7];
            std::string value;
            const std::size_t n = rng() % 8 == 0 ? rng() % 300 : rng() % 20;
            for (std::size_t i = 0; i < n; ++i) {
                const unsigned r = rng() % 8;
                value.push_back(r == 0 ? '\x1f' : r == 1 ? static_cast<char>(rng() % 256) : static_cast<char>('a' + rng() % 3));
            }
            const std::string key = kind + tag_cache_table::separator + value;
            ASSERT_EQ(tag_cache_table::hash_of(kind, value), tag_cache_table::hash_of(key)) << step;
            if (rng() % 3 == 0) store(table, key, "tag " + std::to_string(step));
            asked.emplace_back(kind, value);
            // Neighbours of what was asked: one byte more, one less, and the
            // separator moved one place.
            asked.emplace_back(kind, value + "a");
            if (!value.empty()) asked.emplace_back(kind, value.substr(1));
            if (!kind.empty()) asked.emplace_back(kind.substr(0, kind.size() - 1), kind.back() + value);
        }
        for (const auto& [kind, value] : asked) {
            const std::string key = kind + tag_cache_table::separator + value;
            std::string whole;
            const bool found = lookup(table, key, whole);
            std::string out = "before|";
            ASSERT_EQ(table.append_tag(kind, value, tag_cache_table::hash_of(kind, value), out), found) << key;
            EXPECT_EQ(out, found ? "before|" + whole : "before|") << key;
        }
    }
}
