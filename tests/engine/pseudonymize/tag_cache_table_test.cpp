#include "engine/pseudonymize/tag_cache_table.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unordered_map>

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
