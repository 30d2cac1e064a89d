// Conservative floors under the figures the person evaluation set gives
// (bench_person_evaluation prints them all): a change that loses persons or
// tags look-alikes fails here before the benchmark is read.
#include "bench/person_evaluation/evaluation_set.h"

#include <gtest/gtest.h>

TEST(person_evaluation, rule_pass_stays_above_its_floors)
{
    const std::vector<person_evaluation::record> records = person_evaluation::load(MVT_SOURCE_DIR);
    ASSERT_GT(records.size(), 1000u);
    std::size_t bytes = 0;
    const auto tallies = person_evaluation::score(records, false, bytes);
    const auto& person = tallies.at(KIND_PERSON);
    ASSERT_GE(person.marked, 1000u);
    EXPECT_GE(double(person.found_right) / double(person.found), 0.95);
    EXPECT_GE(double(person.listed_hit) / double(person.listed), 0.85);
    for (const std::int32_t kind : {KIND_TITLE, KIND_NATIONALITY, KIND_GENDER}) {
        const auto& t = tallies.at(kind);
        EXPECT_GE(double(t.found_right) / double(t.found), 0.95) << kind;
        EXPECT_GE(double(t.marked_hit) / double(t.marked), 0.5) << kind;
    }
}
