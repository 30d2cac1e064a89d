/*
 * Fills candidate_vector objects with candidates and checks that they come back field for field,
 * whichever form the vector keeps them in. Each row of the table is assigned to a vector, written
 * to an aligned buffer with keep_at, viewed again from the buffer, the count and the form, and
 * then kept once more from the kept copy. After each of these stages expect_reads_back compares
 * the contents through iteration, indexing and append_to. The row also says which form is
 * expected, and the expected byte count follows from that. A second test covers move construction
 * and move assignment.
 */
#include "engine/detect/frame/kept_candidates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

namespace
{
    using dlib::candidate_vector;

    // Scores are compared as bit patterns because == would take 0.0 and -0.0 for the same value
    // and would find a NaN different from itself. memcpy reads the bytes of the double without
    // breaking the aliasing rules.
    std::uint64_t bits(double score)
    {
        std::uint64_t b;
        std::memcpy(&b, &score, sizeof(b));
        return b;
    }

    // Every field of a candidate, the score by its bits.
    auto fields(const rule_span& s)
    {
        // A field added to rule_span has to be added here too, or its loss in the kept form would
        // go unnoticed by these tests.
        return std::tuple(s.begin, s.end, s.kind, s.priority, bits(s.score), s.vouched, s.anchored, s.from_model,
                          s.known_kind, s.acronym);
    }

    rule_span candidate(std::uint64_t begin, std::uint64_t end, std::int32_t kind, std::int32_t priority, double score)
    {
        rule_span s;
        s.begin = begin;
        s.end = end;
        s.kind = kind;
        s.priority = priority;
        s.score = score;
        return s;
    }

    // The candidates read back from v, each way it gives them.
    void expect_reads_back(const candidate_vector& v, const std::vector<rule_span>& expected, const std::string& row)
    {
        // A failed ASSERT leaves only this helper, and the calling test goes on. Stopping here
        // keeps the loop below from indexing past the end of expected.
        ASSERT_EQ(v.size(), expected.size()) << row;
        // The target starts with one element, so append_to has to add behind what is there. That
        // is why candidate k is looked up at k + 1 below.
        std::vector<rule_span> appended{candidate(1, 2, 3, 4, 5.0)};
        v.append_to(appended);
        ASSERT_EQ(appended.size(), expected.size() + 1) << row;
        std::size_t k = 0;
        for (const rule_span& read : v) {
            EXPECT_EQ(fields(read), fields(expected[k])) << row << " #" << k;
            EXPECT_EQ(fields(v[k]), fields(expected[k])) << row << " #" << k;
            EXPECT_EQ(fields(appended[k + 1]), fields(expected[k])) << row << " #" << k;
            ++k;
        }
        EXPECT_EQ(k, expected.size()) << row;
    }

    // Kept candidates read back exactly as they were given: in 12 bytes each
    // after their distinct scores but the common ones when every one fits
    // that form, in full when one is past what it holds (at each edge of it)
    // or those scores are too many. Kept again from the kept form, they stay
    // the same.
    TEST(kept_candidates, read_back_exactly_in_the_form_that_holds_them)
    {
        constexpr std::uint64_t top32 = std::numeric_limits<std::uint32_t>::max();
        constexpr double nan = std::numeric_limits<double>::quiet_NaN();
        // Works on its own copy and sets exactly one of the five flags, so that two flags swapped
        // in the kept form would show.
        const auto flagged = [](rule_span s, int flag) {
            s.vouched = flag == 0;
            s.anchored = flag == 1;
            s.from_model = flag == 2;
            s.known_kind = flag == 3;
            s.acronym = flag == 4;
            return s;
        };
        std::vector<rule_span> many_scores;
        for (int k = 0; k < 16; ++k)
            many_scores.push_back(candidate(k, k + 1, 2, 60, 0.1 + 0.001 * k));
        // Common scores among them take no room.
        many_scores.push_back(candidate(16, 17, 2, 60, 0.9));
        // With 0.9 and 0.5 the list has 18 candidates but still only 16 scores that need room, so
        // the expected size is 16 * 8 + 18 * 12 = 344 bytes.
        many_scores.push_back(candidate(17, 18, 2, 60, 0.5));
        std::vector<rule_span> too_many_scores = many_scores;
        // The seventeenth score that needs room. It is expected to send all 19 candidates to the
        // full form, not just this one.
        too_many_scores.push_back(candidate(20, 21, 2, 60, 0.123));
        struct row
        {
            const char* name;
            std::vector<rule_span> candidates;
            bool compact;
            std::size_t own_scores;  // kept before the candidates when compact
        };
        // The first row has six candidates, but of its scores only 0.42 needs room, and it is
        // stored once for both its uses: 1 * 8 + 6 * 12 = 80 bytes. The limits come in pairs, the
        // last value that fits and the next one that does not, such as lengths 65535 and 65536. In
        // the row on bits, 0.0, -0.0 and NaN count as three scores and the second 0.0 shares the
        // first one's place.
        const row rows[] = {
            {"shared scores, common or not, and each flag",
             {flagged(candidate(0, 5, 7, 90, 0.9), 0), flagged(candidate(6, 9, 7, 90, 0.42), 1),
              flagged(candidate(10, 12, 3, 70, 0.9), 2), flagged(candidate(12, 20, 200, 250, 0.85), 3),
              flagged(candidate(20, 24, 3, 70, 0.42), 4), candidate(30, 31, 1, 50, 1.0)},
             true, 1},
            {"the longest value", {candidate(100, 100 + 65535, 2, 60, 0.9)}, true, 0},
            {"a value one longer", {candidate(0, 1, 2, 60, 0.9), candidate(100, 100 + 65536, 2, 60, 0.9)}, false, 0},
            {"a value ending at the last offset", {candidate(top32 - 3, top32, 2, 60, 0.9)}, true, 0},
            {"a value past it", {candidate(top32 - 3, top32 + 1, 2, 60, 0.9)}, false, 0},
            {"a reversed value", {candidate(9, 4, 2, 60, 0.9)}, false, 0},
            {"the widest priorities", {candidate(0, 1, 2, 32767, 0.9), candidate(1, 2, 2, -32768, 0.9)}, true, 0},
            {"a priority past them", {candidate(0, 1, 2, 32768, 0.9)}, false, 0},
            {"a priority below them", {candidate(0, 1, 2, -32769, 0.9)}, false, 0},
            {"the last kind", {candidate(0, 1, 255, 60, 0.9)}, true, 0},
            {"a kind past it", {candidate(0, 1, 256, 60, 0.9)}, false, 0},
            {"a negative kind", {candidate(0, 1, -1, 60, 0.9)}, false, 0},
            {"scores told by their bits", {candidate(0, 1, 2, 60, 0.0), candidate(1, 2, 2, 60, -0.0),
                                           candidate(2, 3, 2, 60, nan), candidate(3, 4, 2, 60, 0.0)},
             true, 3},
            {"as many scores as the form holds", many_scores, true, 16},
            {"a score more", too_many_scores, false, 0},
            {"none", {}, false, 0},
        };
        for (const row& r : rows) {
            candidate_vector filled;
            filled.assign(r.candidates.begin(), r.candidates.end());
            expect_reads_back(filled, r.candidates, r.name);
            const std::size_t full_bytes = r.candidates.size() * sizeof(rule_span);
            const std::size_t bytes = filled.kept_bytes();
            EXPECT_EQ(bytes, r.compact ? r.own_scores * sizeof(double) + r.candidates.size() * 12 : full_bytes)
                << r.name;
            // The kept vector reads straight from this buffer, as the check on data() shows, so
            // the buffer has to outlive it. keep_at is given no size, which is why the byte count
            // is asserted before the call. A second buffer keeps source and target apart when the
            // kept form is kept again.
            alignas(candidate_vector::kept_alignment) unsigned char piece[1024];
            alignas(candidate_vector::kept_alignment) unsigned char again_piece[1024];
            ASSERT_LE(bytes, sizeof(piece)) << r.name;
            const candidate_vector kept = filled.keep_at(piece);
            EXPECT_EQ(kept.compact(), r.compact) << r.name;
            if (!r.candidates.empty()) {
                EXPECT_EQ(kept.data(), static_cast<const void*>(piece)) << r.name;
            }
            expect_reads_back(kept, r.candidates, std::string(r.name) + " kept");
            ASSERT_EQ(kept.kept_bytes(), bytes) << r.name;
            // Held apart as their count and form, they are viewed again the same.
            EXPECT_EQ(kept.form(), r.compact ? r.own_scores : candidate_vector::in_full) << r.name;
            EXPECT_EQ(candidate_vector::kept_bytes(r.candidates.size(), kept.form()), bytes) << r.name;
            expect_reads_back(candidate_vector::viewing(piece, r.candidates.size(), kept.form()), r.candidates,
                              std::string(r.name) + " viewed");
            const candidate_vector again = kept.keep_at(again_piece);
            expect_reads_back(again, r.candidates, std::string(r.name) + " kept again");
        }
    }

    // A moved vector takes the elements over; the one moved from holds none.
    TEST(kept_candidates, move_takes_the_elements_over)
    {
        const std::vector<rule_span> candidates{candidate(3, 8, 7, 90, 0.9), candidate(9, 12, 4, 80, 0.7)};
        candidate_vector filled;
        filled.assign(candidates.begin(), candidates.end());
        // Noted before the move, so that an equal address afterwards shows the storage changed
        // hands and was not copied.
        const void* const elements = filled.data();
        candidate_vector moved(std::move(filled));
        EXPECT_TRUE(filled.empty());
        EXPECT_EQ(moved.data(), elements);
        candidate_vector assigned;
        assigned.assign(candidates.begin(), candidates.begin() + 1);
        // The target already holds one candidate, so the assignment has to replace it: two
        // candidates are expected afterwards, not three.
        assigned = std::move(moved);
        EXPECT_TRUE(moved.empty());
        expect_reads_back(assigned, candidates, "assigned");
        // Assigned anew, it holds the new candidates alone.
        assigned.assign(candidates.begin() + 1, candidates.end());
        expect_reads_back(assigned, {candidates[1]}, "assigned anew");
    }
}
