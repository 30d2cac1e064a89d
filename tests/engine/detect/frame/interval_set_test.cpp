#include "engine/detect/frame/interval_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory_resource>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

namespace
{
    using dlib::interval_set;
    using range = std::pair<std::uint64_t, std::uint64_t>;
    // The former occupied set, an ordered map of begins to ends: the
    // reference that the chunked set must answer as.
    using map_set = std::map<std::uint64_t, std::uint64_t>;

    template <typename Set>
    std::vector<range> ranges_of(const Set& set)
    {
        return {set.begin(), set.end()};
    }

    // The ranges walked from the last to the first.
    template <typename Set>
    std::vector<range> ranges_backwards(const Set& set)
    {
        std::vector<range> out;
        for (auto it = set.end(); it != set.begin();) {
            --it;
            out.emplace_back(it->first, it->second);
        }
        return out;
    }

    // The former question of the rule pass and its final passes, as they
    // asked it of the map.
    bool map_is_free(const map_set& set, std::uint64_t begin, std::uint64_t end)
    {
        auto it = set.lower_bound(end);
        if (it == set.begin())
            return true;
        --it;
        return it->second <= begin;
    }

    // The range that begins at a key and the one after it, as
    // extend_departement_brackets reads them; {0, 0} for none.
    template <typename Set>
    std::pair<range, range> own_and_next(Set& set, std::uint64_t key)
    {
        const auto own = set.find(key);
        if (own == set.end())
            return {};
        const auto next = std::next(own);
        return {range{own->first, own->second}, next == set.end() ? range{} : range{next->first, next->second}};
    }

    // The range at an iterator, {0, 0} at the end.
    template <typename Set, typename Iterator>
    range at_place(const Set& set, Iterator it)
    {
        return it == set.end() ? range{} : range{it->first, it->second};
    }

    // How the keys of a round come: at random over a span, rising (each
    // put before the ranges put earlier after it, as the title pass puts
    // its titles), or after every range (as the pass puts its protected
    // ranges).
    enum class keys
    {
        random,
        rising,
        appended,
    };

    // Random questions and changes, the same to both sets, in the ways the
    // rule pass and its final passes make them: every answer and the
    // ranges after each change alike, walked both ways. Sets of a few
    // ranges and of many chunks, so that chunks fill, split and empty, and
    // the first and last ranges change.
    TEST(interval_set, answers_and_changes_as_an_ordered_map)
    {
        struct row
        {
            keys order;
            std::uint64_t span;
            int steps;
        };
        const row rows[] = {
            {keys::random, 40, 200},    {keys::random, 400, 600},    {keys::random, 3000, 3000},
            {keys::rising, 3000, 2000}, {keys::appended, 6000, 2000},
        };
        std::mt19937_64 random(41);
        for (const row& r : rows) {
            for (int round = 0; round < 20; ++round) {
                std::pmr::monotonic_buffer_resource pool;
                interval_set set(&pool);
                map_set expected;
                // The rising keys start over the span and go down to its
                // start at each pass; appended keys go on from the last.
                std::uint64_t next_key = 0;
                const auto some_key = [&]() -> std::uint64_t {
                    switch (r.order) {
                    case keys::rising:
                        next_key += 1 + random() % 3;
                        if (next_key >= r.span)
                            next_key = random() % 3;
                        return next_key;
                    case keys::appended:
                        return expected.empty() ? random() % 4 : std::prev(expected.end())->second + random() % 3;
                    default:
                        return random() % r.span;
                    }
                };
                for (int step = 0; step < r.steps; ++step) {
                    const std::uint64_t a = some_key();
                    const std::uint64_t b = a + random() % 12;
                    // Changes come more often than erasures, so that the set grows.
                    switch (random() % 10) {
                    case 0: {
                        ASSERT_EQ(set.is_free(a, b), map_is_free(expected, a, b));
                        interval_set::const_iterator place;
                        ASSERT_EQ(set.is_free(a, b, place), map_is_free(expected, a, b));
                        ASSERT_EQ(at_place(set, place), at_place(expected, expected.lower_bound(b)));
                        ASSERT_TRUE(place == set.lower_bound(b));
                        break;
                    }
                    case 1:
                    case 2:
                    case 3: {
                        // A range put where the rule pass puts one: at the place
                        // is_free leaves, when it meets none and none begins at
                        // its begin, its begin maybe moved on (as the trim of an
                        // ORG candidate's start moves it).
                        interval_set::const_iterator place;
                        if (b > a && set.is_free(a, b, place) && expected.count(a) == 0) {
                            const std::uint64_t from = a + random() % (b - a);
                            const auto put = set.insert_at(place, from, b);
                            ASSERT_EQ(put->first, from);
                            ASSERT_EQ(put->second, b);
                            expected.emplace(from, b);
                        }
                        break;
                    }
                    case 4:
                        set[a] = b;
                        expected[a] = b;
                        break;
                    case 5: {
                        // Mostly the key of a range there, as the passes erase.
                        const auto there = expected.lower_bound(a);
                        const std::uint64_t key = there != expected.end() && random() % 4 != 0 ? there->first : a;
                        ASSERT_EQ(set.erase(key), expected.erase(key));
                        break;
                    }
                    case 6:
                        ASSERT_EQ(own_and_next(set, a), own_and_next(expected, a));
                        if (set.find(a) != set.end()) {
                            set.find(a)->second = b;
                            expected.find(a)->second = b;
                        }
                        break;
                    case 7: {
                        const auto it = set.lower_bound(a);
                        const auto e = expected.lower_bound(a);
                        ASSERT_EQ(at_place(set, it), at_place(expected, e));
                        ASSERT_EQ(it == set.begin(), e == expected.begin());
                        if (e != expected.begin()) {
                            ASSERT_EQ(at_place(set, std::prev(it)), at_place(expected, std::prev(e)));
                        }
                        break;
                    }
                    case 8: {
                        // Moved as move_range moves a span's range.
                        const auto there = expected.lower_bound(a);
                        if (there != expected.end()) {
                            const std::uint64_t old = there->first;
                            set.erase(old);
                            set[a] = b;
                            expected.erase(old);
                            expected[a] = b;
                        }
                        break;
                    }
                    default: {
                        const interval_set& view = set;
                        if (expected.count(a) != 0)
                            ASSERT_EQ(view.at(a), expected.at(a));
                        else
                            ASSERT_THROW(view.at(a), std::out_of_range);
                        break;
                    }
                    }
                    ASSERT_EQ(set.empty(), expected.empty());
                    ASSERT_EQ(set.size(), expected.size());
                    if (step % 16 == 0 || step + 1 == r.steps) {
                        ASSERT_EQ(ranges_of(set), ranges_of(expected)) << "span " << r.span << " step " << step;
                        ASSERT_EQ(ranges_backwards(set), ranges_backwards(expected)) << "span " << r.span;
                    }
                }
                // A copy holds the same ranges, and is equal until one changes.
                interval_set copy = set;
                ASSERT_TRUE(copy == set);
                copy[r.span * 3] = r.span * 3 + 1;
                ASSERT_FALSE(copy == set);
                // Erased range by range in random order, the set empties.
                std::vector<std::uint64_t> begins;
                for (const auto& [begin, end] : expected)
                    begins.push_back(begin);
                std::shuffle(begins.begin(), begins.end(), random);
                for (const std::uint64_t begin : begins) {
                    ASSERT_EQ(set.erase(begin), 1u);
                    expected.erase(begin);
                    ASSERT_EQ(set.is_free(begin, begin + 1), map_is_free(expected, begin, begin + 1));
                }
                ASSERT_TRUE(set.empty());
                ASSERT_TRUE(set.begin() == set.end());
            }
        }
    }

    // Made from a list in any order, the set holds the ranges sorted, and
    // of two that begin alike the first, as a map made from the list.
    TEST(interval_set, made_from_a_list_as_a_map_is)
    {
        struct row
        {
            interval_set set;
            map_set expected;
        };
        const row rows[] = {
            {{}, {}},
            {{{6, 8}, {0, 4}}, {{6, 8}, {0, 4}}},
            {{{3, 5}, {3, 9}, {1, 2}}, {{3, 5}, {3, 9}, {1, 2}}},
            {{{10, 11}, {0, 1}, {5, 7}, {0, 3}}, {{10, 11}, {0, 1}, {5, 7}, {0, 3}}},
        };
        for (const row& r : rows)
            EXPECT_EQ(ranges_of(r.set), ranges_of(r.expected));
    }
}
