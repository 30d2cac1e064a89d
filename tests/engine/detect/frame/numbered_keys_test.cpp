// numbered_keys::learned_since against its definition: some value numbered
// from the mark on has a key among those asked.
#include "engine/detect/frame/numbered_keys.h"

#include <gtest/gtest.h>

#include <algorithm>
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
