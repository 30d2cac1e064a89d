// The compact list of the substitutes a call wrote: read back as added, its
// JSON text byte for byte the one write_substitutions_json gives for the
// same pairs, and the resolver made from it the one made from those pairs.
#include "engine/interface/engine_result.h"
#include "engine/interface/text_runs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    using morvantel::substitution;
    using morvantel::substitution_records;

    substitution_records records_of(const std::vector<substitution>& list)
    {
        substitution_records records;
        for (const substitution& s : list)
            records.add(s.substitute, s.tag, s.text);
        return records;
    }

    std::vector<substitution> read_back(const substitution_records& records)
    {
        std::vector<substitution> list;
        records.for_each([&](std::string_view substitute, std::string_view tag, bool text) {
            list.push_back({std::string(substitute), std::string(tag), text});
        });
        return list;
    }

    bool same(const std::vector<substitution>& a, const std::vector<substitution>& b)
    {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (a[i].substitute != b[i].substitute || a[i].tag != b[i].tag || a[i].text != b[i].text)
                return false;
        return true;
    }

    // Lists whose texts the JSON writer copies as they are, escapes, or
    // mends (invalid UTF-8), short and long (a record past 256 bytes is
    // added piece by piece), with and without the text flag; pairs given
    // again (held as references to their first records), beside pairs that
    // share one text or differ by the flag alone; and more pairs than the
    // list remembers, given again after it has stopped remembering.
    std::vector<std::vector<substitution>> sample_lists()
    {
        const std::string long_text(300, 'x');
        std::string many_escapes;
        for (int i = 0; i < 40; ++i)
            many_escapes += "\"\\\n\x01\x7F";
        std::vector<substitution> thousands;
        for (int i = 0; i < 3000; ++i)
            thousands.push_back({"Name " + std::to_string(i % 37), "[[PERSON:Name " + std::to_string(i) + "#ABC]]",
                                 i % 5 != 0});
        const substitution first = {"Jeanne Martin", "[[PERSON:Jeanne Martin#Q2X]]", true};
        const substitution other_flag = {"Jeanne Martin", "[[PERSON:Jeanne Martin#Q2X]]", false};
        const substitution other_tag = {"Jeanne Martin", "[[PERSON:Jeanne Martin#R7K]]", true};
        const substitution other_substitute = {"Jeanne Mart", "[[PERSON:Jeanne Martin#Q2X]]", true};
        const substitution long_pair = {long_text, long_text + "#TAG", true};
        const substitution escaped = {many_escapes, "x", true};
        const substitution empty = {"", "", false};
        std::vector<substitution> repeated = {first,  first,     other_flag,       other_tag, first, other_substitute,
                                              empty,  long_pair, escaped,          empty,     other_flag};
        for (int i = 0; i < 50; ++i)
            repeated.push_back(i % 3 == 0 ? long_pair : i % 3 == 1 ? escaped : other_tag);
        repeated.push_back(first);
        std::vector<substitution> past_remembered;
        for (int i = 0; i < 70000; ++i)
            past_remembered.push_back({"V" + std::to_string(i), "[[ID:V" + std::to_string(i) + "#X]]", true});
        for (const int i : {0, 1, 65535, 65536, 69999, 0, 69999})
            past_remembered.push_back(past_remembered[static_cast<std::size_t>(i)]);
        return {
            {},
            repeated,
            past_remembered,
            {{"Jeanne Martin", "[[PERSON:Jeanne Martin#Q2X]]", true}},
            {{"a", "b", false}, {"a", "b", true}, {"", "", true}},
            {{"Zo\xC3\xA9 \"Jo\" \\ Orion", "[[ORG:tab\there#AAA]]", true},
             {"bad \xFF\xC3 bytes", "control \x1F and \x7F", false},
             {"exactly sixteen!", "fifteen bytes..", true}},
            {{long_text, long_text + "#TAG", true}, {many_escapes, "x", true}, {"y", many_escapes, false}},
            thousands,
        };
    }
}

TEST(substitution_records, read_back_in_the_order_added)
{
    for (const std::vector<substitution>& list : sample_lists()) {
        const substitution_records records = records_of(list);
        EXPECT_EQ(records.size(), list.size());
        EXPECT_EQ(records.empty(), list.empty());
        EXPECT_TRUE(same(read_back(records), list));
    }
}

TEST(substitution_records, json_text_is_that_of_the_same_pairs)
{
    const std::pair<std::string, std::string> frames[] = {
        {"", ""},
        {"{\"name\":\"document\",\"tags\":[],\"substitutions\":", "}"},
        {std::string(5000, ' '), "]]"},
        // A result far larger than the records, for which the block cannot
        // grow where it lies and is moved before the list is written.
        {std::string(std::size_t{1} << 21, ' '), "}"},
    };
    for (const std::vector<substitution>& list : sample_lists())
        for (const auto& [before, after] : frames) {
            substitution_records records = records_of(list);
            std::string expected = before;
            morvantel::write_substitutions_json(expected, list);
            expected += after;
            morvantel::engine_bytes text = records.take_as_json(before, after);
            EXPECT_EQ(text.view(), expected) << list.size() << " pairs";
            EXPECT_EQ(expected, before + morvantel::substitutions_to_json(list).dump() + after);
            EXPECT_TRUE(records.empty());
        }
}

TEST(substitution_records, resolver_is_that_of_the_same_pairs)
{
    for (const std::vector<substitution>& list : sample_lists()) {
        const substitution_records records = records_of(list);
        const substitute_list from_records(records);
        const substitute_list from_pairs(list, true);
        EXPECT_EQ(from_records.empty(), from_pairs.empty());
        EXPECT_TRUE(from_records.own_tags());
        EXPECT_EQ(from_records.longest_substitute(), from_pairs.longest_substitute());
        EXPECT_EQ(from_records.pair_count(), from_pairs.pair_count());
        for (const substitution& s : list) {
            const std::vector<std::string> a = from_records(s.substitute);
            const std::vector<std::string> b = from_pairs(s.substitute);
            EXPECT_EQ(a, b) << s.substitute;
        }
        EXPECT_TRUE(from_records("no such substitute").empty());
    }
}
