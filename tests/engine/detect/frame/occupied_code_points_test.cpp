#include "engine/detect/frame/occupied_code_points.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory_resource>
#include <random>
#include <utility>
#include <vector>

namespace
{
    using dlib::interval_set;
    using dlib::occupied_code_points;
    using range = std::pair<std::uint64_t, std::uint64_t>;
    // The former occupied set, an ordered map of begins to ends.
    using map_set = std::pmr::map<std::uint64_t, std::uint64_t>;

    // The candidate loop's former questions to the occupied set: the
    // reference that the bits must answer as.
    bool overlaps(map_set& set, std::uint64_t begin, std::uint64_t end, map_set::iterator& next)
    {
        next = set.lower_bound(end);
        if (next == set.begin())
            return false;
        return std::prev(next)->second > begin;
    }

    template <typename Set>
    std::vector<range> ranges_of(const Set& set)
    {
        return {set.begin(), set.end()};
    }

    // Ranges taken in the loop's way, the set's and the bits', from a text
    // of limit code points: the protected ranges first (sorted, joined where
    // they meet or touch), then each candidate that meets none taken, with
    // its begin moved on by the cut (as an ORG candidate's trim does) when
    // that leaves some of it.
    struct outcome
    {
        std::vector<bool> accepted;
        std::vector<range> taken;
    };

    outcome take_with_set(std::vector<range> protect, const std::vector<range>& candidates,
                          const std::vector<std::uint64_t>& cuts)
    {
        std::pmr::monotonic_buffer_resource pool;
        map_set set(&pool);
        for (const auto& [b, e] : protect) {
            if (b >= e)
                continue;
            if (!set.empty()) {
                auto last = std::prev(set.end());
                if (b <= last->second) {
                    last->second = std::max(last->second, e);
                    continue;
                }
            }
            set.emplace_hint(set.end(), b, e);
        }
        outcome out;
        for (std::size_t k = 0; k < candidates.size(); ++k) {
            auto [b, e] = candidates[k];
            map_set::iterator next;
            const bool free = !overlaps(set, b, e, next);
            out.accepted.push_back(free);
            if (!free)
                continue;
            if (b + cuts[k] < e)
                b += cuts[k];
            set.emplace_hint(next, b, e);
        }
        out.taken = ranges_of(set);
        return out;
    }

    outcome take_with_bits(occupied_code_points& bits, std::uint64_t limit, const std::vector<range>& protect,
                           const std::vector<range>& candidates, const std::vector<std::uint64_t>& cuts)
    {
        bits.reset(limit);
        std::uint64_t pb = 0;
        std::uint64_t pe = 0;
        for (const auto& [b, e] : protect) {
            if (b >= e)
                continue;
            if (pe != 0 && b <= pe) {
                pe = std::max(pe, e);
                continue;
            }
            if (pe != 0)
                bits.add(pb, pe);
            pb = b;
            pe = e;
        }
        if (pe != 0)
            bits.add(pb, pe);
        outcome out;
        for (std::size_t k = 0; k < candidates.size(); ++k) {
            auto [b, e] = candidates[k];
            const bool free = !bits.meets(b, e);
            out.accepted.push_back(free);
            if (!free)
                continue;
            if (b + cuts[k] < e)
                b += cuts[k];
            bits.add(b, e);
        }
        std::pmr::monotonic_buffer_resource pool;
        interval_set set(&pool);
        bits.put_into(set);
        out.taken = ranges_of(set);
        return out;
    }

    // Generated texts of every size around the words' edges, with ranges
    // short and long, touching, nested and across many words; one storage
    // serves them all, as the rule pass's scratch does.
    TEST(occupied_code_points, answers_and_ranges_as_the_occupied_set_over_generated_ranges)
    {
        std::mt19937_64 random(29);
        occupied_code_points bits;
        for (int round = 0; round < 4000; ++round) {
            const std::uint64_t limit = 1 + random() % (round % 4 == 0 ? 700 : 140);
            const auto some_range = [&] {
                const std::uint64_t b = random() % limit;
                const std::uint64_t longest = random() % 4 == 0 ? limit : 9;
                const std::uint64_t e = std::min<std::uint64_t>(limit, b + 1 + random() % longest);
                return range{b, e};
            };
            std::vector<range> protect(random() % 5);
            for (range& r : protect) {
                r = some_range();
                if (random() % 8 == 0)
                    r.second = r.first;  // empty, passed over
            }
            std::sort(protect.begin(), protect.end());
            std::vector<range> candidates(random() % 60);
            std::vector<std::uint64_t> cuts;
            for (range& r : candidates) {
                r = some_range();
                cuts.push_back(random() % 3 == 0 ? random() % 4 : 0);
            }
            const outcome expected = take_with_set(protect, candidates, cuts);
            const outcome got = take_with_bits(bits, limit, protect, candidates, cuts);
            ASSERT_EQ(got.accepted, expected.accepted) << "round " << round;
            ASSERT_EQ(got.taken, expected.taken) << "round " << round;
        }
    }

    // The edges of the words of bits, each range against each place.
    TEST(occupied_code_points, ranges_at_the_edges_of_words)
    {
        const std::uint64_t limit = 200;
        const std::uint64_t edges[] = {0, 1, 62, 63, 64, 65, 127, 128, 129, 191, 192, 199};
        occupied_code_points bits;
        for (const std::uint64_t b : edges) {
            for (const std::uint64_t e : edges) {
                if (b >= e)
                    continue;
                for (const std::uint64_t qb : edges) {
                    for (const std::uint64_t qe : edges) {
                        if (qb >= qe)
                            continue;
                        const std::vector<range> candidates = {{b, e}, {qb, qe}};
                        const std::vector<std::uint64_t> cuts = {0, 0};
                        const outcome expected = take_with_set({}, candidates, cuts);
                        const outcome got = take_with_bits(bits, limit, {}, candidates, cuts);
                        ASSERT_EQ(got.accepted, expected.accepted) << b << ' ' << e << ' ' << qb << ' ' << qe;
                        ASSERT_EQ(got.taken, expected.taken) << b << ' ' << e << ' ' << qb << ' ' << qe;
                    }
                }
            }
        }
    }
}
