// The cells of imposed columns: the addresses they may hold, the blanks,
// ports, prefixes and zones kept around a substitute, one substitute per
// value, and the restore through the recorded substitutes.
#include "engine/formats/text/imposed_cells.h"

#include "engine/pseudonymize/pseudonymizer.h"
#include "engine/pseudonymize/tag_builder.h"
#include "tests/engine/formats/driver_fixture.h"

#include <gtest/gtest.h>

using driver_testing::driver_fixture;

// The range found covers the bare address, with end one past its last character. In
// "[fe80::1]:443" the address has 7 characters after the bracket, hence 1 and 8; brackets, port,
// prefix and zone stay outside. A surrounding part that is out of range, such as port 65536 or
// prefix 33, rejects the whole value instead of being cut off.
TEST(parse_address_cell, finds_the_address_inside_the_value)
{
    const struct
    {
        std::string value;
        entity_kind kind;
        std::size_t begin;
        std::size_t end;
    } rows[] = {
        {"10.1.2.3", KIND_IPV4, 0, 8},
        {"10.1.2.3:8080", KIND_IPV4, 0, 8},
        {"10.1.2.3:65536", KIND_NONE, 0, 0},
        {"10.1.2.3/24", KIND_IPV4, 0, 8},
        {"10.1.2.3/33", KIND_NONE, 0, 0},
        {"10.1.2.3/", KIND_NONE, 0, 0},
        {"[fe80::1]:443", KIND_IPV6, 1, 8},
        {"[fe80::1]", KIND_IPV6, 1, 8},
        {"[fe80::1]x", KIND_NONE, 0, 0},
        {"[10.1.2.3]", KIND_NONE, 0, 0},
        {"fe80::1%eth0", KIND_IPV6, 0, 7},
        {"fe80::1%", KIND_NONE, 0, 0},
        {"2001:db8::/32", KIND_IPV6, 0, 10},
        {"2001:db8::/129", KIND_NONE, 0, 0},
        {"fe80::1%eth0/64", KIND_NONE, 0, 0},
        {"host:80", KIND_NONE, 0, 0},
        {"", KIND_NONE, 0, 0},
    };
    for (const auto& row : rows) {
        const address_range found = parse_address_cell(row.value);
        EXPECT_EQ(found.kind, row.kind) << row.value;
        // Positions are compared only where an address is expected; for the other rows just the
        // kind counts.
        if (row.kind != KIND_NONE) {
            EXPECT_EQ(found.begin, row.begin) << row.value;
            EXPECT_EQ(found.end, row.end) << row.value;
        }
    }
    // Reads from index 2 to the end of the text, with at most 5 digits and a value up to 65535.
    // "000001" fails by its six digits although its value is 1, and "1x" fails because the number
    // must reach the end.
    EXPECT_TRUE(is_number_within("a:65535", 2, 5, 65535));
    EXPECT_FALSE(is_number_within("a:65536", 2, 5, 65535));
    EXPECT_FALSE(is_number_within("a:", 2, 5, 65535));
    EXPECT_FALSE(is_number_within("a:000001", 2, 5, 65535));
    EXPECT_FALSE(is_number_within("a:1x", 2, 5, 65535));
}

TEST(imposed_cells, substitutes_keep_what_surrounds_the_value)
{
    const driver_fixture f;
    const dlib::pseudonymizer& p = f.pseudonymizer();
    document_job job(p, nullptr);
    document_report report;
    // Shared by the calls below, even where they fill another report, so later expectations depend
    // on what earlier calls stored.
    imposed_substitute_cache cache;

    EXPECT_EQ(substitute_imposed_cell(job, "  \t", KIND_PERSON, report, cache), "  \t");
    // The expected substitute is made for the trimmed name, which shows that the blanks around a
    // cell are put back and do not change its substitute.
    const std::string person = dlib::substitute_of(p, KIND_PERSON, "Jean Dupont");
    EXPECT_EQ(substitute_imposed_cell(job, " Jean Dupont ", KIND_PERSON, report, cache), " " + person + " ");
    EXPECT_EQ(substitute_imposed_cell(job, "Jean Dupont", KIND_PERSON, report, cache), person);
    EXPECT_EQ(report.substitutions.size(), 1u);  // cached
    // The two counts differ on purpose: each cell replaced adds to values, while the pair of value
    // and substitute is recorded once.
    EXPECT_EQ(report.values.at("PERSON"), 2u);

    // A cell holding a tag gets the substitute of the tag's value.
    EXPECT_EQ(substitute_imposed_cell(job, p.tag(KIND_PERSON, "Jean Dupont"), KIND_PERSON, report, cache), person);

    const std::string v4 = dlib::substitute_of(p, KIND_IPV4, "10.1.2.3");
    EXPECT_EQ(substitute_imposed_cell(job, "10.1.2.3:8080", KIND_IPV4, report, cache), v4 + ":8080");
    EXPECT_EQ(substitute_imposed_cell(job, "10.1.2.3", KIND_IPV6, report, cache), v4);  // the kind found wins
    // Prefix 33 is no valid one, so no address is found inside; the whole text becomes the value
    // and no suffix is kept.
    EXPECT_EQ(substitute_imposed_cell(job, "10.1.2.3/33", KIND_IPV4, report, cache),
              dlib::substitute_of(p, KIND_IPV4, "10.1.2.3/33"));
    const std::string v6 = dlib::substitute_of(p, KIND_IPV6, "fe80::1");
    EXPECT_EQ(substitute_imposed_cell(job, "[fe80::1]:443", KIND_IPV6, report, cache), "[" + v6 + "]:443");

    // Genders are never cached.
    document_report genders;
    // The results are dropped because only the record matters: a cached second call would leave
    // one entry in this fresh report.
    substitute_imposed_cell(job, "F", KIND_GENDER, genders, cache);
    substitute_imposed_cell(job, "F", KIND_GENDER, genders, cache);
    EXPECT_EQ(genders.substitutions.size(), 2u);

    // Dates left as they are stay unchanged.
    dlib::pseudonymizer_options leave;
    // The mode has to be set before the pseudonymizer is built from these options on the next
    // line.
    leave.date_mode = dlib::pseudonymizer::date_leave;
    const dlib::pseudonymizer left(dlib::pseudonymization_key(driver_testing::key32), leave);
    document_job dates(left, nullptr);
    EXPECT_EQ(substitute_imposed_cell(dates, "2024-05-01", KIND_DATE, report, cache), "2024-05-01");
}

TEST(imposed_cells, recorded_substitutes_restore)
{
    const driver_fixture f;
    const dlib::pseudonymizer& p = f.pseudonymizer();
    document_job job(p, nullptr);
    document_report report;
    imposed_substitute_cache cache;
    // The leading blank and the port are there to show that both survive the way out and back.
    const std::string cell = substitute_imposed_cell(job, " 10.1.2.3:8080", KIND_IPV4, report, cache);
    const std::string name = substitute_imposed_cell(job, "Jean Dupont", KIND_PERSON, report, cache);

    std::string restored;
    // A report of its own, so the final count covers the restores alone.
    document_report back;
    EXPECT_FALSE(restore_imposed_cell(job, cell, KIND_IPV4, back, restored));  // no resolver
    // Built after both cells were replaced, when the report already lists the two pairs to look
    // up.
    job.substitution_resolver = driver_testing::resolver_of(report.substitutions);
    // Fatal on failure, because the next line reads the restored text and would otherwise judge a
    // stale one.
    ASSERT_TRUE(restore_imposed_cell(job, cell, KIND_IPV4, back, restored));
    EXPECT_EQ(restored, " 10.1.2.3:8080");
    ASSERT_TRUE(restore_imposed_cell(job, name, KIND_PERSON, back, restored));
    EXPECT_EQ(restored, "Jean Dupont");
    EXPECT_FALSE(restore_imposed_cell(job, name, KIND_ORG, back, restored));  // another kind
    EXPECT_FALSE(restore_imposed_cell(job, "   ", KIND_PERSON, back, restored));
    // Two of the five calls succeeded. The one without a resolver, the one with the other kind and
    // the blank cell add nothing.
    EXPECT_EQ(back.substitutes_restored, 2u);

    std::string original;
    EXPECT_TRUE(find_substituted_value(job, name, KIND_PERSON, original));
    EXPECT_EQ(original, "Jean Dupont");
    EXPECT_FALSE(find_substituted_value(job, "", KIND_PERSON, original));

    // A value that is already a recorded substitute is left as it is.
    document_report again;
    // Replacing it again would give the substitute of a substitute, and one restore would then no
    // longer lead back to the name. The fresh report shows that nothing was recorded either.
    EXPECT_EQ(substitute_imposed_cell(job, name, KIND_PERSON, again, cache), name);
    EXPECT_TRUE(again.substitutions.empty());
}
