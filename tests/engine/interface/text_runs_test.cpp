// Text runs: the replacement orders, tags and substitutes in place of spans,
// tags already written, known substitutes found and restored, ranges removed,
// and the blocks of a plain text.
#include "engine/interface/text_runs.h"

#include "engine/detect/dates/month_names.h"
#include "engine/interface/text_case.h"

#include "engine/interface/document_job.h"
#include "engine/interface/document_report.h"
#include "engine/interface/shifted_date_count.h"
#include "engine/interface/text_blocks.h"
#include "engine/pseudonymize/pseudonymizer.h"
#include "engine/pseudonymize/tag_builder.h"
#include "tests/engine/pseudonymize/pseudonymizer_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
    const dlib::pseudonymizer& shared_pseudonymizer()
    {
        static const std::unique_ptr<dlib::pseudonymizer> p = test_support::make_pseudonymizer();
        return *p;
    }

    std::unique_ptr<dlib::pseudonymizer> pseudonymizer_with_dates(std::int32_t date_mode)
    {
        const dlib::pseudonymization_key holder(test_support::test_key());
        dlib::pseudonymizer_options options;
        options.date_mode = date_mode;
        return std::make_unique<dlib::pseudonymizer>(holder, options);
    }

    // A resolver over a fixed table, counting its questions.
    struct table_resolver
    {
        std::map<std::string, std::vector<std::string>> known;
        std::shared_ptr<int> asked = std::make_shared<int>(0);

        morvantel::resolver_function function() const
        {
            return [known = known, asked = asked](std::string_view s) {
                ++*asked;
                const auto found = known.find(std::string(s));
                return found == known.end() ? std::vector<std::string>() : found->second;
            };
        }
    };
}

TEST(text_runs, apply_span_replacements_orders_and_drops)
{
    const struct
    {
        std::vector<text_replacement> edits;
        std::string text;
        std::string expected;
    } rows[] = {
        // The one that starts inside an applied replacement is dropped.
        {{{0, 4, "A", 0}, {2, 6, "B", 1}}, "abcdefgh", "Aefgh"},
        // An insertion at the start of a replacement goes first.
        {{{0, 2, "R", 0}, {0, 0, "I", 1}}, "abcd", "IRcd"},
        // Given out of order, applied in position order.
        {{{6, 8, "Z", 0}, {0, 1, "A", 1}}, "abcdefgh", "AbcdefZ"},
        // At one begin the longer wins; then the earlier record.
        {{{1, 2, "s", 0}, {1, 3, "L", 1}}, "abcd", "aLd"},
        {{{1, 3, "first", 0}, {1, 3, "second", 1}}, "abcd", "afirstd"},
        // An end before the begin or beyond the text is dropped.
        {{{3, 2, "X", 0}, {2, 9, "Y", 1}}, "abcd", "abcd"},
        {{}, "", ""},
        {{{0, 0, "head", 0}, {4, 4, "tail", 1}}, "abcd", "headabcdtail"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(apply_span_replacements(row.edits, row.text), row.expected) << row.text;
}

TEST(text_runs, replace_spans_with_tags_applies_the_winning_spans)
{
    const dlib::pseudonymizer& p = shared_pseudonymizer();
    const std::string text = "Jean Dupont habite ici";
    const std::string tag = p.tag(KIND_PERSON, "Jean Dupont");
    document_report report;

    // A kind-0 span changes nothing.
    EXPECT_EQ(replace_spans_with_tags(p, text, {{0, 4, KIND_NONE, 1.0}}, report), text);
    // Of [0, 4) and [0, 11), only the longer one.
    EXPECT_EQ(replace_spans_with_tags(p, text, {{0, 4, KIND_PERSON, 1.0}, {0, 11, KIND_PERSON, 1.0}}, report),
              tag + " habite ici");
    // Empty, inverted and out-of-range spans are not applied; a span starting
    // inside an applied one is skipped.
    EXPECT_EQ(replace_spans_with_tags(p, text,
                                      {{5, 5, KIND_PERSON, 1.0},
                                       {9, 3, KIND_PERSON, 1.0},
                                       {19, 40, KIND_LOCATION, 1.0},
                                       {0, 11, KIND_PERSON, 1.0},
                                       {5, 18, KIND_ORG, 1.0}},
                                      report),
              tag + " habite ici");
    // The tag restores to the value.
    EXPECT_EQ(dlib::restore_tags_in_text(p, tag + " habite ici"), text);
    EXPECT_TRUE(report.notes.empty());
}

// The tags are appended where they stand and counted by kind in one go at
// the end of the walk: the output, the positions of the written tags and
// the counts (added to those already in the report) are those of tagging
// each value on its own; a value no tag can carry (an unknown kind code,
// beyond the kinds counted together) stays as it is, uncounted, with a note.
// The places listed are offset by the report's base; a tag whose place the
// list cannot hold is left out.
TEST(text_runs, tags_written_in_place_are_placed_and_counted_as_each_alone)
{
    for (const std::uint64_t base : {std::uint64_t{0}, std::uint64_t{1000}, dlib::written_tag::max_begin - 10}) {
        const dlib::pseudonymizer& p = shared_pseudonymizer();
        const std::string text = "Jean Dupont et Marie Curie, Lyon, X1, Jean Dupont.";
        const std::vector<detected_span> spans = {{0, 11, KIND_PERSON, 1.0},  {15, 26, KIND_PERSON, 1.0},
                                                  {28, 32, KIND_LOCATION, 1.0}, {34, 36, 99, 1.0},
                                                  {38, 49, KIND_PERSON, 1.0}};
        const std::string jean = p.tag(KIND_PERSON, "Jean Dupont");
        const std::string marie = p.tag(KIND_PERSON, "Marie Curie");
        const std::string lyon = p.tag(KIND_LOCATION, "Lyon");
        document_report report;
        report.values["PERSON"] = 5;
        std::vector<dlib::written_tag> written;
        report.written_tags = &written;
        report.written_tags_base = base;
        const std::string out = replace_spans_with_tags(p, text, spans, report);
        EXPECT_EQ(out, jean + " et " + marie + ", " + lyon + ", X1, " + jean + ".");
        EXPECT_EQ(report.values, (std::map<std::string, std::uint64_t>{{"PERSON", 8}, {"LOCATION", 1}}));
        ASSERT_EQ(written.size(), base < 1 << 20 ? 4u : 0u) << base;
        const std::string expected_tags[] = {jean, marie, lyon, jean};
        const entity_kind expected_kinds[] = {KIND_PERSON, KIND_PERSON, KIND_LOCATION, KIND_PERSON};
        for (std::size_t i = 0; i < written.size(); ++i) {
            ASSERT_GE(written[i].begin(), base);
            EXPECT_EQ(out.substr(written[i].begin() - base, written[i].length()), expected_tags[i]) << i;
            EXPECT_EQ(written[i].kind(), expected_kinds[i]) << i;
        }
        ASSERT_EQ(report.notes.size(), 1u);
        EXPECT_EQ(report.notes[0], std::string(unencodable_value_note) + ": " + entity_kind_name(99));
    }
}

// Tags written through a run's memo are those written without one: the
// text, the places and kinds listed, the counts and the notes, block after
// block naming values again, in one kind and another, values that differ
// by a byte or by their case, a long one and one no tag can carry (an
// unknown kind code), with a memo that keeps every value and one that keeps
// only a few. An attribute's tag carries a fresh nonce each time, memo or
// not: its two tags differ and both restore.
TEST(text_runs, tags_written_through_a_memo_are_those_written_without_one)
{
    const dlib::pseudonymizer& p = shared_pseudonymizer();
    const std::vector<std::string> values = {"Jean Dupont", "Jean Dupond", "jean dupont", "Lyon", "06 12 34 56 78",
                                             "a.b@example.org", "X1", std::string(300, 'z')};
    const entity_kind kinds[] = {KIND_PERSON, KIND_ORG, KIND_LOCATION, KIND_PHONE, KIND_EMAIL, 99};
    std::mt19937 rng(5);
    for (const std::size_t most : {std::size_t{3}, std::size_t{4096}}) {
        written_tag_memo memo(p, most);
        // The memo holds views of the texts: they stay where they are.
        std::vector<std::string> texts;
        texts.reserve(40);
        for (int block = 0; block < 40; ++block) {
            std::string& text = texts.emplace_back();
            std::vector<detected_span> spans;
            for (int k = 0; k < 6; ++k) {
                const std::string& value = values[rng() % values.size()];
                text += "x ";
                spans.push_back({text.size(), text.size() + value.size(), kinds[rng() % 6], 1.0});
                text += value;
            }
            text += ".";
            document_report with, without;
            std::vector<dlib::written_tag> written_with, written_without;
            with.written_tags = &written_with;
            without.written_tags = &written_without;
            std::string out_with = "before ", out_without = "before ";
            append_spans_with_tags(p, text, spans, with, out_with, &memo);
            append_spans_with_tags(p, text, spans, without, out_without);
            ASSERT_EQ(out_with, out_without) << most << " " << block;
            ASSERT_EQ(written_with.size(), written_without.size());
            for (std::size_t i = 0; i < written_with.size(); ++i) {
                EXPECT_EQ(written_with[i].begin(), written_without[i].begin());
                EXPECT_EQ(written_with[i].end(), written_without[i].end());
                EXPECT_EQ(written_with[i].kind(), written_without[i].kind());
            }
            EXPECT_EQ(with.values, without.values);
            EXPECT_EQ(with.notes, without.notes);
        }
    }

    written_tag_memo memo(p);
    const std::string text = "Madame et Madame";
    document_report report;
    std::string out;
    append_spans_with_tags(p, text, {{0, 6, KIND_TITLE, 1.0}, {10, 16, KIND_TITLE, 1.0}}, report, out, &memo);
    const std::size_t cut = out.find(" et ");
    ASSERT_NE(cut, std::string::npos);
    EXPECT_NE(out.substr(0, cut), out.substr(cut + 4));
    EXPECT_EQ(dlib::restore_tags_in_text(p, out), text);
}

TEST(text_runs, dates_are_left_in_leave_mode)
{
    const auto leave = pseudonymizer_with_dates(dlib::pseudonymizer::date_leave);
    const std::string text = "le 12/03/2021 a Paris";
    const std::vector<detected_span> spans = {{3, 13, KIND_DATE, 1.0}, {16, 21, KIND_LOCATION, 1.0}};
    document_report report;
    const std::string tagged = replace_spans_with_tags(*leave, text, spans, report);
    EXPECT_EQ(tagged.substr(0, 16), "le 12/03/2021 a ");
    EXPECT_EQ(dlib::restore_tags_in_text(*leave, tagged), text);

    substitute_pairs pairs;
    replace_spans(*leave, text, spans, report, &pairs);
    ASSERT_EQ(pairs.size(), 1u);  // the place only
}

TEST(text_runs, replace_spans_records_pairs_and_turns_tags_into_substitutes)
{
    const dlib::pseudonymizer& p = shared_pseudonymizer();
    const std::string value = "Jeanne Martin";
    const std::string text = "Bonjour " + value + ".";
    document_report report;
    substitute_pairs pairs;
    const std::string out = replace_spans(p, text, {{8, 8 + value.size(), KIND_PERSON, 0.9}}, report, &pairs);
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(out, "Bonjour " + pairs[0].first + ".");
    EXPECT_EQ(pairs[0].second, p.tag(KIND_PERSON, value));

    // A tag already in the text becomes the substitute of its value.
    const std::string tagged = "Bonjour " + p.tag(KIND_PERSON, value) + ".";
    substitute_pairs again;
    const std::string from_tag =
        replace_spans(p, tagged, {{8, tagged.size() - 1, KIND_PERSON, 1.0}}, report, &again);
    EXPECT_EQ(from_tag, out);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0], pairs[0]);
}

TEST(text_runs, merge_existing_tag_spans)
{
    const dlib::pseudonymizer& p = shared_pseudonymizer();
    const std::vector<detected_span> detected = {{0, 4, KIND_PERSON, 0.8}};

    // No "[[" at all: the spans as they were, even with a "]]" present.
    const std::string plain = "Jean ]] habite ici";
    const auto unchanged = merge_existing_tag_spans(p, plain, detected);
    ASSERT_EQ(unchanged.size(), 1u);
    EXPECT_EQ(unchanged[0].end, 4u);

    const std::string tag = p.tag(KIND_LOCATION, "Lyon");
    const std::string text = "Jean habite " + tag + " et [[PERSON:faux#ABC]] ici";
    const auto merged = merge_existing_tag_spans(p, text, detected);
    ASSERT_EQ(merged.size(), 2u);  // the forged tag does not restore and is not added
    EXPECT_EQ(merged[0].begin, 0u);
    EXPECT_EQ(merged[1].begin, 12u);
    EXPECT_EQ(merged[1].end, 12 + tag.size());
    EXPECT_EQ(merged[1].kind, KIND_LOCATION);
    EXPECT_EQ(merged[1].score, 1.0);

    // A detected span over the tag stays and the tag is left out.
    const auto covered = merge_existing_tag_spans(p, text, {{5, 14, KIND_ORG, 0.5}, {40, 41, KIND_ORG, 0.5}});
    ASSERT_EQ(covered.size(), 2u);
    EXPECT_EQ(covered[0].kind, KIND_ORG);
    EXPECT_EQ(covered[1].begin, 40u);
}

TEST(text_runs, find_restorations_prefers_the_longest_known_run)
{
    const dlib::pseudonymizer& p = shared_pseudonymizer();
    table_resolver table;
    table.known["Bqxv Lmnop"] = {p.tag(KIND_PERSON, "Jean Dupont")};
    table.known["Bqxv"] = {p.tag(KIND_PERSON, "Jean")};
    restore_counts counts;
    const std::string text = "Voici Bqxv Lmnop, et Bqxv seul.";
    const auto found = find_restorations(p, text, table.function(), &counts);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(text.substr(found[0].begin, found[0].end - found[0].begin), "Bqxv Lmnop");
    EXPECT_EQ(found[0].value, "Jean Dupont");
    EXPECT_EQ(found[0].kind, KIND_PERSON);
    EXPECT_EQ(found[1].value, "Jean");
    EXPECT_EQ(counts.restored, 2u);
    EXPECT_EQ(counts.rejected, 0u);
    EXPECT_EQ(restore_text(p, text, table.function()), "Voici Jean Dupont, et Jean seul.");

    // The opaque bodies end with '!', taken with the words when known so.
    table_resolver bang;
    bang.known["qwzrt!"] = {p.tag(KIND_ID, "AB-12")};
    EXPECT_EQ(restore_text(p, "code qwzrt! fin", bang.function()), "code AB-12 fin");

    // Answers that are no tag of this key count as rejected, one per answer.
    table_resolver wrong;
    wrong.known["Bqxv"] = {"not a tag", "[[PERSON:abcd#XYZ]]"};
    restore_counts rejected;
    EXPECT_TRUE(find_restorations(p, "Bqxv", wrong.function(), &rejected).empty());
    EXPECT_EQ(rejected.rejected, 2u);
    EXPECT_EQ(rejected.restored, 0u);

    // No resolver or no text: nothing is asked.
    EXPECT_TRUE(find_restorations(p, "Bqxv", {}, nullptr).empty());
    EXPECT_TRUE(find_restorations(p, "", table.function(), nullptr).empty());
}

// Substitutes that begin or end with punctuation are found and restored, and
// a side that is a word byte still needs a word boundary in the text.
TEST(text_runs, substitutes_with_punctuation_edges_are_restored)
{
    const dlib::pseudonymizer& p = shared_pseudonymizer();
    const struct
    {
        std::string substitute;
        entity_kind kind;
        std::string value;
        std::string text;      // holds the substitute
        std::string restored;  // the text with the value in its place
    } rows[] = {
        {"+33 7 98 76 54 32", KIND_PHONE, "+33 6 12 34 56 78", "Tel: +33 7 98 76 54 32.",
         "Tel: +33 6 12 34 56 78."},
        {"-33.86", KIND_GEO, "-12.34", "lat -33.86, lon 151.2", "lat -12.34, lon 151.2"},
        {"::1", KIND_IPV6, "::2", "hote ::1 seul", "hote ::2 seul"},
        {"2001:db8::7", KIND_IPV6, "2001:db8::1", "(2001:db8::7)", "(2001:db8::1)"},
        {"Dupont Sarl.", KIND_ORG, "Acme Sarl.", "chez Dupont Sarl. depuis", "chez Acme Sarl. depuis"},
        {"(0)6 11 22", KIND_PHONE, "(0)6 33 44", "appel (0)6 11 22 ok", "appel (0)6 33 44 ok"},
        {"Bloc 12)", KIND_ADDRESS, "Bloc 9)", "voir Bloc 12).", "voir Bloc 9)."},
        {"+41", KIND_PHONE, "+42", "+41", "+42"},
        {"(x)", KIND_ID, "(y)", "a(x)b", "a(y)b"},
    };
    for (const auto& row : rows) {
        table_resolver table;
        table.known[row.substitute] = {p.tag(row.kind, row.value)};
        restore_counts counts;
        EXPECT_EQ(restore_text(p, row.text, table.function(), &counts), row.restored) << row.substitute;
        EXPECT_EQ(counts.restored, 1u) << row.substitute;
    }

    // A word byte at the edge of the substitute needs a boundary in the text.
    const struct
    {
        std::string substitute;
        std::string text;
    } inside_words[] = {
        {"-33.86", "x-33.865"},
        {"abc", "xabc"},
        {"+33 7", "+33 71"},
        {"12)", "112)"},
    };
    for (const auto& row : inside_words) {
        table_resolver table;
        table.known[row.substitute] = {p.tag(KIND_ID, "AB-12")};
        EXPECT_EQ(restore_text(p, row.text, table.function()), row.text) << row.substitute;
    }

    // The substitutes the builder makes come back the same way.
    for (const auto& [kind, value] : std::vector<std::pair<entity_kind, std::string>>{
             {KIND_PHONE, "+33 6 12 34 56 78"}, {KIND_GEO, "-33.8688"}, {KIND_IPV6, "::1"}}) {
        std::string tag;
        const std::string substitute = dlib::substitute_of(p, kind, value, &tag);
        table_resolver table;
        table.known[substitute] = {tag};
        const std::string text = "avant " + substitute + ", apres";
        EXPECT_EQ(restore_text(p, text, table.function()), "avant " + value + ", apres") << substitute;
    }
}

// Addresses and links often hold more than twelve words, with no blank
// between them; their substitutes must come back too.
TEST(text_runs, substitutes_of_long_links_and_addresses_are_restored)
{
    const dlib::pseudonymizer& p = shared_pseudonymizer();
    const std::pair<entity_kind, std::string> rows[] = {
        {KIND_EMAIL, "jean-pierre.de-la-fontaine.martin.dupont.durand@mairie-de-saint-denis-sur-loire.example.fr"},
        {KIND_URL, "https://www.linkedin.com/in/jean-dupont-12345678/?originalSubdomain=fr&utm_source=mail&utm_medium=x"},
        {KIND_URL, "https://example.org/search?q=jean+dupont&page=2&lang=fr&utm_source=mail&x=1"},
        // Ten blank-separated pieces, thirteen words.
        {KIND_ADDRESS, "Bâtiment B, Escalier 3, 8 avenue des Champs-Élysées, 75008 Paris-Cedex-08"},
    };
    for (const auto& [kind, value] : rows) {
        std::string tag;
        const std::string substitute = dlib::substitute_of(p, kind, value, &tag);
        table_resolver table;
        table.known[substitute] = {tag};
        for (const std::string& around : {std::string(" "), std::string("\n")}) {
            const std::string text = "Voir" + around + substitute + "." + around + "Fin (" + substitute + ")";
            restore_counts counts;
            EXPECT_EQ(restore_text(p, text, table.function(), &counts),
                      "Voir" + around + value + "." + around + "Fin (" + value + ")")
                << substitute;
            EXPECT_EQ(counts.restored, 2u) << substitute;
        }
    }
}

// A substitute of more than twelve words over more than twelve pieces could
// not be found again: such a value is written as its tag, which restores.
TEST(text_runs, a_value_whose_substitute_could_not_be_found_again_gets_its_tag)
{
    const dlib::pseudonymizer& p = shared_pseudonymizer();
    const struct
    {
        std::string value;
        bool substitute;
    } rows[] = {
        {"Résidence Les Jardins du Parc, Bâtiment B, Escalier 3, Porte 12, 8 avenue des Champs, 75008 Paris", false},
        {"Bâtiment B, Escalier 3, 8 avenue des Champs-Élysées, 75008 Paris-Cedex-08", true},  // ten pieces
        {"8 avenue des Champs Élysées 75008 Paris", true},
    };
    for (const auto& row : rows) {
        const std::string text = "Adresse : " + row.value + ".";
        document_report report;
        substitute_pairs pairs;
        const std::string out =
            replace_spans(p, text, {{10, 10 + row.value.size(), KIND_ADDRESS, 0.9}}, report, &pairs);
        const std::string tag = p.tag(KIND_ADDRESS, row.value);
        if (row.substitute) {
            ASSERT_EQ(pairs.size(), 1u) << row.value;
            EXPECT_EQ(out, "Adresse : " + pairs[0].first + ".");
            table_resolver table;
            table.known[pairs[0].first] = {pairs[0].second};
            EXPECT_EQ(restore_text(p, out, table.function()), text);
        } else {
            EXPECT_TRUE(pairs.empty()) << row.value;
            EXPECT_EQ(out, "Adresse : " + tag + ".");
            const std::vector<tag_match> tags = find_tags(p, out);
            ASSERT_EQ(tags.size(), 1u);
            EXPECT_EQ(tags[0].value, row.value);
        }
    }
}

TEST(text_runs, find_restorations_asks_a_bounded_number_of_questions)
{
    const dlib::pseudonymizer& p = shared_pseudonymizer();
    table_resolver table;
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "mot ";
    find_restorations(p, text, table.function());
    // Words with blanks around them: one question per run length.
    EXPECT_LE(*table.asked, 200 * 12);
    EXPECT_GE(*table.asked, 200);
}

TEST(text_runs, drop_spans_over_known_substitutes)
{
    const dlib::pseudonymizer& p = shared_pseudonymizer();
    document_job job(p, nullptr);
    const std::string text = "Bqxv Lmnop et Jean";
    const std::vector<detected_span> spans = {{0, 4, KIND_PERSON, 0.5}, {14, 18, KIND_PERSON, 0.5}};
    EXPECT_EQ(drop_spans_over_known_substitutes(job, text, spans).size(), 2u);  // no resolver
    table_resolver table;
    table.known["Bqxv Lmnop"] = {p.tag(KIND_PERSON, "Jean Dupont")};
    job.substitution_resolver = table.function();
    const auto kept = drop_spans_over_known_substitutes(job, text, spans);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].begin, 14u);
}

TEST(text_runs, remove_excluded_ranges)
{
    const dlib::pseudonymizer& p = shared_pseudonymizer();
    document_job job(p, nullptr);
    document_report report;
    EXPECT_EQ(remove_excluded_ranges(job, "abcdefghij", report), "abcdefghij");
    job.removal_finder = [](std::string_view, document_report&) {
        return std::vector<std::pair<std::uint64_t, std::uint64_t>>{{2, 5}, {4, 8}, {9, 9}, {9, 40}};
    };
    EXPECT_EQ(remove_excluded_ranges(job, "abcdefghij", report), "abfghij");
    EXPECT_EQ(report.pictures_removed, 1u);
}

TEST(text_blocks, paragraphs_and_long_runs)
{
    using blocks = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
    EXPECT_EQ(split_text_blocks(""), blocks{});
    EXPECT_EQ(split_text_blocks("one"), (blocks{{0, 3}}));
    // A line of blanks between two paragraphs belongs to neither.
    EXPECT_EQ(split_text_blocks("one\ntwo\n \t\r\nthree\n"), (blocks{{0, 7}, {12, 18}}));
    EXPECT_EQ(split_text_blocks("\n\n\nabc\n\n"), (blocks{{3, 6}}));

    // 70,000 bytes of 100-byte lines: cut at a line feed once 65,536 is
    // reached, the line feed beginning the next block.
    std::string lines;
    while (lines.size() < 70000)
        lines += std::string(99, 'a') + "\n";
    const blocks cut = split_text_blocks(lines);
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_EQ(cut[0].first, 0u);
    EXPECT_LE(cut[0].second, 65536u);
    EXPECT_GT(cut[0].second, 65536u - 100);
    EXPECT_EQ(lines[cut[0].second], '\n');
    EXPECT_EQ(cut[1].first, cut[0].second);
    EXPECT_EQ(cut[1].second, lines.size());

    // Without a line feed it stays one block.
    EXPECT_EQ(split_text_blocks(std::string(70000, 'x')), (blocks{{0, 70000}}));

    // 200,000 bytes: blocks of about 64 KiB, each ending before a line feed.
    std::string big;
    while (big.size() < 200000)
        big += std::string(99, 'b') + "\n";
    const blocks many = split_text_blocks(big);
    ASSERT_EQ(many.size(), 4u);
    for (std::size_t k = 0; k + 1 < many.size(); ++k) {
        EXPECT_EQ(big[many[k].second], '\n');
        EXPECT_LE(many[k].second - many[k].first, 65536u);
        EXPECT_EQ(many[k + 1].first, many[k].second);
    }
}

// Unicode blanks, invisible characters and symbols directly on either side of
// a substitute end its words: every kind of substitute written there comes
// back, byte for byte ("Mail:" + U+00A0 before an e-mail address, U+00A0 "h"
// after a phone number, U+3000 after an address, U+202F after a date, an
// emoji before a number, U+200B before a value).
TEST(text_runs, substitutes_next_to_unicode_blanks_and_symbols_are_restored)
{
    const dlib::pseudonymizer& p = shared_pseudonymizer();
    const std::pair<entity_kind, std::string> values[] = {
        {KIND_PERSON, "Jeanne Martin"},
        {KIND_ORG, "Société Générale"},
        {KIND_LOCATION, "Lyon"},
        {KIND_ADDRESS, "8 avenue des Champs-Élysées, 75008 Paris"},
        {KIND_EMAIL, "marie.dupont@example.fr"},
        {KIND_PHONE, "06 12 34 56 78"},
        {KIND_PHONE, "+33 6 12 34 56 78"},
        {KIND_IBAN, "FR76 3000 6000 0112 3456 7890 189"},
        {KIND_CARD, "4970 1012 3456 7890"},
        {KIND_NIR, "1 85 05 78 006 084 36"},
        {KIND_SIRET, "732 829 320 00074"},
        {KIND_ID, "AB-123456"},
        {KIND_IPV4, "192.168.1.20"},
        {KIND_IPV6, "2001:db8::1"},
        {KIND_MAC, "00:1A:2B:3C:4D:5E"},
        {KIND_URL, "https://example.org/profil/jeanne"},
        {KIND_DATE, "12/03/2021"},
        {KIND_DATE, "12 mars 2021"},
        {KIND_PLATE, "AB-123-CD"},
        {KIND_GEO, "48.8566"},
    };
    const char* const sides[] = {
        "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006", "\u2007",
        "\u2008", "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F", "\u3000", "\u0085",
        "\u200B", "\u200C", "\u200D", "\u2060", "\uFEFF", "\u00AD", "\u00AB", "\u00BB", "\u2018", "\u2019",
        "\u201C", "\u201D", "\u2013", "\u2014", "\u2026", "\u2022", "\u00B7", "\u00A7", "\u00B0", "\u00A9",
        "\u00AE", "\u2122", "\u20AC", "\u00A3", "\u00D7", "\u2192", "\u2116", "\u2713", "\u260E",
        "\U0001F4DE", "\U0001F600", "\u260E\uFE0F", "\u00BF", "\u00A1", "\u3001", "\u3002", "\u300C",
        "\uFF08", "\uFF1A", "\uFF0C", "\u2011",
    };
    std::vector<std::pair<std::string, std::string>> around;
    for (const char* side : sides)
        around.emplace_back(side, side);
    around.emplace_back(":\u00A0", "\u00A0h");
    around.emplace_back("\u00A0:\u00A0", "\u00A0:");
    for (const auto& [kind, value] : values) {
        for (const auto& [left, right] : around) {
            for (const std::string& text : {"Mail" + left + value + right + "fin", left + value + right,
                                             "x " + left + value + ", " + value + right}) {
                const std::size_t begin = text.find(value);
                std::vector<detected_span> spans = {{begin, begin + value.size(), kind, 0.9}};
                const std::size_t second = text.find(value, begin + value.size());
                if (second != std::string::npos)
                    spans.push_back({second, second + value.size(), kind, 0.9});
                document_report report;
                substitute_pairs pairs;
                const std::string out = replace_spans(p, text, spans, report, &pairs);
                EXPECT_EQ(out.find(value), std::string::npos) << text;
                table_resolver table;
                for (const auto& [substitute, tag] : pairs)
                    table.known[substitute].push_back(tag);
                restore_counts counts;
                EXPECT_EQ(restore_text(p, out, table.function(), &counts), text) << out;
                EXPECT_EQ(counts.restored, pairs.size()) << out;
            }
        }
    }
}

// A value detected inside a word whose substitute would run on into the
// word around it gets its tag, which restores.
TEST(text_runs, a_substitute_that_would_join_a_neighbouring_word_gets_its_tag)
{
    const dlib::pseudonymizer& p = shared_pseudonymizer();
    const std::string value = "Martin";
    for (const std::string& text : {"M." + value + "é", "é" + value, "x" + value + "y"}) {
        const std::size_t begin = text.find(value);
        document_report report;
        substitute_pairs pairs;
        const std::string out = replace_spans(p, text, {{begin, begin + value.size(), KIND_PERSON, 0.9}}, report, &pairs);
        EXPECT_TRUE(pairs.empty()) << text;
        const std::vector<tag_match> tags = find_tags(p, out);
        ASSERT_EQ(tags.size(), 1u) << out;
        EXPECT_EQ(tags[0].value, value);
    }
}

// Spans of one begin and end are taken in the order given, however many there
// are: equal inputs give equal outputs.
TEST(text_runs, spans_of_one_extent_keep_their_order)
{
    const dlib::pseudonymizer& p = shared_pseudonymizer();
    const std::string text = "Lyon Lyon Lyon Lyon";
    for (const entity_kind first : {KIND_LOCATION, KIND_ORG, KIND_PERSON}) {
        std::vector<detected_span> spans;
        for (int i = 0; i < 100; ++i) {
            const entity_kind kinds[] = {KIND_LOCATION, KIND_ORG, KIND_PERSON};
            const entity_kind kind = i == 0 ? first : kinds[i % 3];
            for (std::uint64_t at = 0; at < text.size(); at += 5)
                spans.push_back({at, at + 4, kind, 0.5});
        }
        document_report report;
        const std::string out = replace_spans_with_tags(p, text, spans, report);
        const std::string tag = p.tag(first, "Lyon");
        EXPECT_EQ(out, tag + " " + tag + " " + tag + " " + tag) << entity_kind_name(first);
    }
}

// The count of shifted dates follows the same order: the first span given at
// an extent decides whether a date is shifted there.
TEST(text_runs, shifted_dates_are_counted_in_the_order_given)
{
    const dlib::pseudonymizer& p = shared_pseudonymizer();
    const std::string text = "12/03/2021";
    for (const entity_kind first : {KIND_DATE, KIND_ID}) {
        std::vector<detected_span> spans;
        for (int i = 0; i < 100; ++i)
            spans.push_back({0, text.size(), i == 0 ? first : (i % 2 ? KIND_DATE : KIND_ID), 0.5});
        EXPECT_EQ(shifted_date_count(p, text, spans, true), first == KIND_DATE ? 1u : 0u);
    }
}

// Spans already in span order are read as they are; others are read as a
// stable sort orders them (spans of one extent keep their order), so a
// count over spans in any order equals the count over them sorted.
TEST(text_runs, spans_are_read_in_span_order)
{
    const dlib::pseudonymizer& p = shared_pseudonymizer();
    const std::string text = "12/03/2021 et 05/06/2020, 2021-01-02";
    const std::vector<detected_span> sorted = {
        {0, 10, KIND_DATE, 0.5}, {0, 5, KIND_ID, 0.5},     {3, 10, KIND_DATE, 0.5},
        {14, 24, KIND_ID, 0.5},  {14, 24, KIND_DATE, 0.5}, {26, 36, KIND_DATE, 0.5},
    };
    std::vector<detected_span> copy;
    EXPECT_EQ(&in_span_order(sorted, copy), &sorted);
    const std::uint64_t expected = shifted_date_count(p, text, sorted, false);
    EXPECT_EQ(expected, 2u);
    std::vector<detected_span> spans = sorted;
    std::mt19937 random(9);
    for (int round = 0; round < 50; ++round) {
        std::shuffle(spans.begin(), spans.end(), random);
        std::vector<detected_span> ordered = spans;
        std::stable_sort(ordered.begin(), ordered.end(), span_order);
        const std::vector<detected_span>& read = in_span_order(spans, copy);
        ASSERT_EQ(read.size(), ordered.size());
        for (std::size_t k = 0; k < read.size(); ++k) {
            EXPECT_EQ(read[k].begin, ordered[k].begin);
            EXPECT_EQ(read[k].end, ordered[k].end);
            EXPECT_EQ(read[k].kind, ordered[k].kind);
        }
        EXPECT_EQ(shifted_date_count(p, text, spans, false), shifted_date_count(p, text, ordered, false));
    }
}

// A month name several languages spell alike is shifted into the language
// the text tells: the words before its date, else the text's other dates;
// with nothing to tell, the first language of the month table.
TEST(text_runs, shifted_months_follow_the_texts_language)
{
    const dlib::pseudonymizer& p = shared_pseudonymizer();
    ASSERT_EQ(p.date_mode(), dlib::pseudonymizer::date_shift);
    const struct
    {
        std::string text;
        std::string date;
        int language;
    } rows[] = {
        {"Mai 2021 : le contrat du 3 mars 2021 est sign\u00e9.", "Mai 2021", date_language_french},
        {"Mai 2021: der Vertrag vom 3. M\u00e4rz 2021 ist unterschrieben.", "Mai 2021", date_language_german},
        {"Bis Mai 2021 gilt er.", "Mai 2021", date_language_german},
        {"Marzo 2020: el contrato del 3 de mayo de 2020.", "Marzo 2020", date_language_spanish},
        {"Marzo 2020: il contratto del 3 maggio 2020.", "Marzo 2020", date_language_italian},
        {"Mai 2021", "Mai 2021", date_language_french},
    };
    for (const auto& row : rows) {
        std::vector<detected_span> spans;
        for (std::size_t at = 0; at < row.text.size();) {
            const std::size_t found = row.text.find(row.date, at);
            if (found == std::string::npos)
                break;
            spans.push_back({found, found + row.date.size(), KIND_DATE, 0.9});
            at = found + row.date.size();
        }
        // The other dates of the text are spans too.
        for (const char* other : {"3 mars 2021", "3. M\u00e4rz 2021", "3 de mayo de 2020", "3 maggio 2020"}) {
            const std::size_t found = row.text.find(other);
            if (found != std::string::npos)
                spans.push_back({found, found + std::strlen(other), KIND_DATE, 0.9});
        }
        document_report report;
        substitute_pairs pairs;
        const std::string out = replace_spans(p, row.text, spans, report, &pairs);
        ASSERT_FALSE(pairs.empty()) << row.text;
        const std::string shifted = to_lower_utf8(pairs[0].first);
        const std::string name = shifted.substr(0, shifted.find(' '));
        bool in_language = false;
        for (int e = month_block_begin[row.language]; e < month_block_begin[row.language + 1]; ++e)
            in_language = in_language || month_names()[static_cast<std::size_t>(e)].name == name;
        EXPECT_TRUE(in_language) << row.text << " -> " << out;
    }
}

// The search that leaves out the substitutes over given tags and may stop
// early lists what find_restorations lists, less those that overlap a tag
// (as a check of each against every tag finds them), cut after most + 1;
// with a table resolver and with a list of substitutes alike.
TEST(text_runs, restorations_besides_tags_match_the_plain_filter)
{
    const dlib::pseudonymizer& p = shared_pseudonymizer();
    const std::string tag = p.tag(KIND_PERSON, "Jean");
    std::vector<morvantel::substitution> pairs = {{"Bqxv", tag, true}, {"Bqxv Lmnop", tag, true}, {"Zuv", tag, true}};
    table_resolver table;
    for (const auto& s : pairs)
        table.known[s.substitute] = {s.tag};
    const morvantel::resolver_function listed = substitute_list(pairs);
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += i % 3 == 0 ? "Bqxv Lmnop et Zuv, " : i % 3 == 1 ? "Zuv Bqxv. " : "rien ici ";
    // Tags, sorted by begin: over a word, over two runs, inside one, a long
    // one that begins early and covers later runs, and empty ranges of text.
    const auto at = [&](std::size_t n) { return text.find("Zuv", n); };
    const std::vector<tag_match> tags = {
        {0, 4, KIND_PERSON, ""},
        {at(10) - 1, at(10) + 12, KIND_PERSON, ""},
        {at(200) + 1, at(200) + 2, KIND_PERSON, ""},
        {at(250), at(250) + 120, KIND_PERSON, ""},
        {at(250) + 2, at(250) + 3, KIND_PERSON, ""},
        {text.size() - 3, text.size(), KIND_PERSON, ""},
    };
    for (const morvantel::resolver_function& resolver : {table.function(), listed}) {
        const std::vector<tag_match> all = find_restorations(p, text, resolver);
        std::vector<tag_match> expected;
        for (const tag_match& m : all)
            if (std::none_of(tags.begin(), tags.end(),
                             [&](const tag_match& t) { return m.begin < t.end && t.begin < m.end; }))
                expected.push_back(m);
        ASSERT_GT(expected.size(), 20u);
        ASSERT_LT(expected.size(), all.size());
        for (const std::size_t most : {std::size_t{0}, std::size_t{5}, expected.size() - 1, expected.size(),
                                       static_cast<std::size_t>(-1)}) {
            const std::vector<tag_match> got = find_restorations_besides(p, text, resolver, &tags, most);
            const std::size_t n = std::min(expected.size(), most == static_cast<std::size_t>(-1) ? most : most + 1);
            ASSERT_EQ(got.size(), n) << most;
            // Counted alone, the same number.
            EXPECT_EQ(count_restorations_besides(p, text, resolver, &tags, most), n) << most;
            for (std::size_t k = 0; k < n; ++k) {
                EXPECT_EQ(got[k].begin, expected[k].begin);
                EXPECT_EQ(got[k].end, expected[k].end);
                EXPECT_EQ(got[k].kind, expected[k].kind);
                EXPECT_EQ(got[k].value, expected[k].value);
            }
        }
        EXPECT_EQ(find_restorations_besides(p, text, resolver, nullptr, static_cast<std::size_t>(-1)).size(),
                  all.size());
        EXPECT_EQ(count_restorations_besides(p, text, resolver, nullptr, static_cast<std::size_t>(-1)), all.size());
    }
    // The list of a protection's own pairs counts what it lists too.
    const morvantel::resolver_function own = substitute_list(pairs, true);
    for (const std::size_t most : {std::size_t{3}, static_cast<std::size_t>(-1)})
        EXPECT_EQ(count_restorations_besides(p, text, own, &tags, most),
                  find_restorations_besides(p, text, own, &tags, most).size());
}
