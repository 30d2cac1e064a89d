// numbered_keys::learned_since against its definition: some value numbered
// from the mark on has a key among those asked.
#include "engine/detect/frame/numbered_keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

namespace
{
    using key_type = dlib::numbered_keys::key_type;

    bool defined_answer(const std::vector<std::vector<key_type>>& values, std::size_t mark,
                        const std::vector<key_type>& asked)
    {
        for (std::size_t v = mark; v < values.size(); ++v)
            for (const key_type key : values[v])
                if (std::find(asked.begin(), asked.end(), key) != asked.end())
                    return true;
        return false;
    }

    // Keys drawn from a small range, so that values share keys and asked
    // keys hit old and new values alike, and the open table grows several
    // times; asked lists from none to many more than the values learned,
    // with repeats or without.
    TEST(numbered_keys, learned_since_as_its_definition)
    {
        std::mt19937 random(20261230);
        for (const std::size_t per_value : {1u, 2u}) {
            for (int round = 0; round < 300; ++round) {
                const key_type range = 8 + random() % 4000;
                dlib::numbered_keys keys(per_value);
                std::vector<std::vector<key_type>> values(random() % 200);
                for (auto& value : values) {
                    for (std::size_t k = 0; k < per_value; ++k)
                        value.push_back(random() % range);
                    keys.add(value.data());
                }
                ASSERT_EQ(keys.size(), values.size());
                std::vector<key_type> asked(random() % 3 == 0 ? random() % 4 : random() % 500);
                for (key_type& key : asked)
                    key = random() % range;
                if (random() % 2 == 0) {
                    std::sort(asked.begin(), asked.end());
                    asked.erase(std::unique(asked.begin(), asked.end()), asked.end());
                    std::shuffle(asked.begin(), asked.end(), random);
                }
                for (std::size_t mark = 0; mark <= values.size() + 1; ++mark)
                    ASSERT_EQ(keys.learned_since(mark, asked), defined_answer(values, mark, asked))
                        << "round " << round << ", mark " << mark << " of " << values.size() << ", "
                        << asked.size() << " asked";
            }
        }
    }

    // The index of three tables (of one, two and one keys a value, the key
    // 0 among the others) against each table's own learned_since, for
    // every set of tables asked and marks from none to past the last value.
    TEST(numbered_key_index, learned_since_as_each_table)
    {
        std::mt19937 random(20261231);
        const std::size_t per_value[] = {1, 2, 1};
        for (int round = 0; round < 300; ++round) {
            const key_type range = 4 + random() % 3000;
            std::vector<dlib::numbered_keys> tables;
            for (const std::size_t n : per_value) {
                tables.emplace_back(n);
                for (std::size_t v = random() % 150; v > 0; --v) {
                    key_type keys[2];
                    for (std::size_t k = 0; k < n; ++k)
                        keys[k] = random() % range;
                    tables.back().add(keys);
                }
            }
            dlib::numbered_key_index index;
            index.index({&tables[0], &tables[1], round % 5 == 0 ? nullptr : &tables[2]});
            for (int ask = 0; ask < 40; ++ask) {
                std::vector<key_type> asked(random() % 3 == 0 ? random() % 3 : random() % 200);
                for (key_type& key : asked)
                    key = random() % range;
                std::array<std::size_t, dlib::numbered_key_index::max_tables> since{};
                for (std::size_t t = 0; t < since.size(); ++t)
                    since[t] = random() % (tables[t].size() + 2);
                for (unsigned asked_tables = 0; asked_tables < 8; ++asked_tables) {
                    bool expected = false;
                    for (std::size_t t = 0; t < tables.size(); ++t)
                        expected = expected || ((asked_tables >> t & 1U) != 0 && (round % 5 != 0 || t != 2) &&
                                                tables[t].learned_since(since[t], asked));
                    ASSERT_EQ(index.learned_since(asked_tables, since, asked), expected)
                        << "round " << round << ", tables " << asked_tables << ", " << asked.size() << " asked";
                }
            }
        }
    }

    TEST(numbered_keys, clear_forgets_every_value)
    {
        dlib::numbered_keys keys(2);
        const key_type pair[2] = {7, 9};
        keys.add(pair);
        const std::vector<key_type> asked = {7};
        EXPECT_TRUE(keys.learned_since(0, asked));
        keys.clear();
        EXPECT_EQ(keys.size(), 0u);
        EXPECT_FALSE(keys.learned_since(0, asked));
        EXPECT_EQ(keys, dlib::numbered_keys(2));
    }
}
