/*
 * Checks how tags such as [[PERSON:body#check]] are found in a text, turned back into their
 * values, or left alone when refused. The tests make tags from known values, set them between
 * hand-built pieces of text, walk the result, and compare places, kinds, values and the counts of
 * restored and rejected regions. For written tags, whose places the caller already knows, the walk
 * that skips deciphering is held against the one that deciphers, and its shortcut test against a
 * plain reference form. The last tests cover size limits, very long input and the Crockford
 * digits.
 */
#include "engine/pseudonymize/tag_finder.h"

#include "engine/pseudonymize/crockford.h"
#include "engine/pseudonymize/pseudonymizer.h"
#include "engine/pseudonymize/tag_format.h"
#include "tests/engine/pseudonymize/pseudonymizer_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
    using test_support::make_pseudonymizer;

    // A check character other than the tag's own.
    std::string with_changed_check(std::string tag)
    {
        // A tag ends in its check and two closing brackets, so the third byte from the end is the
        // last check character. A Z becomes Y and anything else becomes Z, as #123 turns into
        // #12Z. Both are valid digits, so the tag keeps its form and only its check is wrong.
        char& c = tag[tag.size() - 3];
        c = c == 'Z' ? 'Y' : 'Z';
        return tag;
    }

    // Rewrites a tag as it may stand in a URL. The two-byte markers are cut off and written back
    // as escapes, and within the rest only the colon, number sign and space are escaped. The tag
    // must hold both markers, or the size taken for the inner part would wrap. The flag changes
    // the case of the bracket escapes alone; %3A stays in capitals, so a lower-case URL holds both
    // cases.
    std::string percent_encode_markers(const std::string& tag, bool lower)
    {
        std::string inner = tag.substr(2, tag.size() - 4);
        std::string encoded;
        for (const char c : inner) {
            if (c == ':') encoded += "%3A";
            else if (c == '#') encoded += "%23";
            else if (c == ' ') encoded += "%20";
            else encoded.push_back(c);
        }
        return (lower ? "%5b%5b" : "%5B%5B") + encoded + (lower ? "%5d%5d" : "%5D%5D");
    }

    TEST(restore_tags_in_text, puts_values_back_and_counts)
    {
        const auto p = make_pseudonymizer();
        const std::string person = p->tag(KIND_PERSON, "Marie Curie");
        const std::string phone = p->tag(KIND_PHONE, "+33 6 12 34 56 78");
        const std::string text = "De " + person + " (" + phone + "), fin.";
        dlib::restore_counts counts;
        EXPECT_EQ(dlib::restore_tags_in_text(*p, text, &counts), "De Marie Curie (+33 6 12 34 56 78), fin.");
        EXPECT_EQ(counts.restored, 2u);
        EXPECT_EQ(counts.rejected, 0u);
        // Without counters.
        EXPECT_EQ(dlib::restore_tags_in_text(*p, person), "Marie Curie");
    }

    // One case of the refusal table: the text given, the text expected back and the two expected
    // counts. The name only labels a failure.
    struct finder_row
    {
        const char* name;
        std::string text;
        std::string restored;
        std::uint64_t count_restored;
        std::uint64_t count_rejected;
    };

    TEST(restore_tags_in_text, refusals_stay_in_the_text)
    {
        const auto p = make_pseudonymizer();
        // The same name tagged under another key gives a tag of the right form, which p must
        // refuse instead of deciphering it to some other value.
        const auto other = make_pseudonymizer(test_support::test_key('\x03'));
        const std::string tag = p->tag(KIND_PERSON, "Marie Curie");
        const std::string foreign = other->tag(KIND_PERSON, "Marie Curie");
        std::string lower_kind = tag;
        // The kind name starts after the two opening brackets, and PERSON has six letters, so
        // exactly the name is replaced and body and check stay valid.
        lower_kind.replace(2, 6, "person");
        // A refusal is counted only for a region with both markers, a colon and a number sign
        // after that colon. So [[PERSON abc#123]] and [[a#b:c]] pass as ordinary text with no
        // count, while [[PERSON:#123]] has the form and counts as one. The rows with extra
        // brackets show that a region starts at the last opening marker before its closing one, so
        // stray brackets before a good tag do not hide it.
        const std::vector<finder_row> rows = {
            {"changed check", with_changed_check(tag), with_changed_check(tag), 0, 1},
            {"foreign key", foreign, foreign, 0, 1},
            {"lower-case kind", lower_kind, lower_kind, 0, 1},
            {"unknown kind", "[[FOO:abcdef#123]]", "[[FOO:abcdef#123]]", 0, 1},
            {"no colon", "[[PERSON abc#123]] " + tag, "[[PERSON abc#123]] Marie Curie", 1, 0},
            {"no number sign after the colon", "[[a#b:c]]" + tag, "[[a#b:c]]Marie Curie", 1, 0},
            {"check of two characters", "[[PERSON:abc#12]]", "[[PERSON:abc#12]]", 0, 1},
            {"empty body", "[[PERSON:#123]]", "[[PERSON:#123]]", 0, 1},
            {"second opening marker wins", "[[x " + tag, "[[x Marie Curie", 1, 0},
            {"three brackets", "[" + tag + "]", "[Marie Curie]", 1, 0},
            {"no closing marker", "[[PERSON:abc#123", "[[PERSON:abc#123", 0, 0},
            {"closing marker only", "]] " + tag + " ]]", "]] Marie Curie ]]", 1, 0},
        };
        for (const auto& row : rows) {
            // Fresh counters for each row, so that the numbers expected are those of this text
            // alone.
            dlib::restore_counts counts;
            EXPECT_EQ(dlib::restore_tags_in_text(*p, row.text, &counts), row.restored) << row.name;
            EXPECT_EQ(counts.restored, row.count_restored) << row.name;
            EXPECT_EQ(counts.rejected, row.count_rejected) << row.name;
        }
    }

    TEST(find_marked_regions, reports_places_kinds_and_values)
    {
        const auto p = make_pseudonymizer();
        const std::string a = p->tag(KIND_EMAIL, "a.b@example.org");
        const std::string b = p->tag(KIND_IPV4, "10.1.2.3");
        // The refused copy of b touches the good one with nothing between them: refusing a region
        // must not make the walk skip the tag that begins right at its end.
        const std::string text = "x " + a + " y" + with_changed_check(b) + b;
        std::vector<dlib::tag_match> matches;
        dlib::restore_counts counts;
        dlib::find_marked_regions(*p, text, dlib::tag_open, dlib::tag_close, false, &counts, matches);
        ASSERT_EQ(matches.size(), 2u);
        EXPECT_EQ(matches[0].begin, 2u);
        EXPECT_EQ(matches[0].end, 2u + a.size());
        EXPECT_EQ(matches[0].kind, KIND_EMAIL);
        EXPECT_EQ(matches[0].value, "a.b@example.org");
        // Measured from the end of the text, since the good b comes last; a match on the altered
        // copy would begin b.size() bytes earlier.
        EXPECT_EQ(matches[1].begin, text.size() - b.size());
        EXPECT_EQ(matches[1].end, text.size());
        EXPECT_EQ(matches[1].value, "10.1.2.3");
        EXPECT_EQ(counts.restored, 2u);
        EXPECT_EQ(counts.rejected, 1u);
    }

    // A region that is exactly a tag the caller wrote is listed without
    // being deciphered (empty value); one whose places differ by a byte is
    // read as usual, and a written place over text that is no region lists
    // nothing.
    // A written tag holds its places and kind in 8 bytes: what fits comes
    // back as it was given, and a place past 1 TiB, a length of 64 KiB or
    // more or a kind past 127 does not fit.
    TEST(written_tag, holds_its_places_up_to_a_length_of_sixty_four_kibibytes)
    {
        static_assert(sizeof(dlib::written_tag) == 8);
        constexpr std::uint64_t longest = 0xFFFF;
        // The last place that 40 bits can hold. With 16 bits for the length and 7 for the kind,
        // that makes 63 bits, which is how all three go into 8 bytes.
        constexpr std::uint64_t last = (std::uint64_t{1} << 40) - 1;
        struct row
        {
            std::uint64_t begin, end;
            entity_kind kind;
            bool fits;
        };
        // The rows sit on both sides of each limit. The tag ending at last + 1 is only 11 bytes
        // long and begins within range, so the end is held to the limit as well as the beginning.
        // The row 9 to 8 ends before it begins: an unsigned length taken from it would wrap to a
        // huge number, so it must be refused.
        const row rows[] = {
            {0, 0, KIND_EMAIL, true},
            {5, 40, KIND_PERSON, true},
            {last - longest, last, KIND_EMAIL, true},
            {last - 10, last + 1, KIND_EMAIL, false},
            {7, 7 + longest + 1, KIND_EMAIL, false},
            {9, 8, KIND_EMAIL, false},
            {5, 40, 127, true},
            {5, 40, 128, false},
            {5, 40, -1, false},
        };
        for (const row& r : rows) {
            EXPECT_EQ(dlib::written_tag::fits(r.begin, r.end, r.kind), r.fits) << r.begin << "-" << r.end;
            // A tag is built only from values that fit; what the constructor makes of others is
            // not tested.
            if (!r.fits)
                continue;
            const dlib::written_tag tag(r.begin, r.end, r.kind);
            EXPECT_EQ(tag.begin(), r.begin);
            EXPECT_EQ(tag.end(), r.end);
            EXPECT_EQ(tag.kind(), r.kind);
        }
    }

    TEST(find_marked_regions, written_tags_are_listed_at_their_exact_places_only)
    {
        const auto p = make_pseudonymizer();
        const std::string a = p->tag(KIND_EMAIL, "a.b@example.org");
        const std::string b = p->tag(KIND_IPV4, "10.1.2.3");
        const std::string text = "x " + a + " y[" + b + " z [[plain text";
        // Two bytes of "x ", then a, then the three bytes of " y[" come before b. The last of
        // these is a bracket, so the text also shows an opening marker one byte before b.
        const std::uint64_t b_at = 2 + a.size() + 3;
        const std::vector<dlib::written_tag> written = {
            {2, 2 + a.size(), KIND_EMAIL},
            {b_at - 1, b_at + b.size(), KIND_IPV4},  // begins a byte early: not the region
            {text.size() - 12, text.size(), KIND_PERSON},
        };
        std::vector<dlib::tag_match> read;
        dlib::find_marked_regions(*p, text, dlib::tag_open, dlib::tag_close, false, nullptr, read);
        std::vector<dlib::tag_match> listed;
        dlib::find_marked_regions(*p, text, dlib::tag_open, dlib::tag_close, false, nullptr, listed, &written);
        ASSERT_EQ(read.size(), 2u);
        ASSERT_EQ(listed.size(), 2u);
        for (std::size_t k = 0; k < 2; ++k) {
            EXPECT_EQ(listed[k].begin, read[k].begin);
            EXPECT_EQ(listed[k].end, read[k].end);
            EXPECT_EQ(listed[k].kind, read[k].kind);
        }
        EXPECT_EQ(listed[0].value, "");
        // A value that is filled in shows that b was deciphered and that the misplaced written tag
        // was not taken on trust.
        EXPECT_EQ(listed[1].value, "10.1.2.3");
    }

    // Written tags that the walk may reach directly and ones it must not
    // (an opening bracket before them, markers beside or around them): the
    // places and kinds listed are those a walk that deciphers every region
    // lists, each written one with an empty value.
    TEST(find_marked_regions, written_tags_list_as_the_deciphering_walk_does)
    {
        const auto p = make_pseudonymizer();
        const std::string a = p->tag(KIND_EMAIL, "a.b@example.org");
        const std::string b = p->tag(KIND_IPV4, "10.1.2.3");
        // Each case is a text cut into pieces. Those equal to a or b become written tags, and the
        // others are brackets and filler meant to mislead the walk, such as the pair of brackets
        // around a that gives four in a row.
        const std::vector<std::vector<std::string>> cases = {
            {a, " ", b},
            {"[[ ", a, " [", b, "]"},
            {"[[", a, "]]", b},
            {"x [[y]] ", a, "[[[[", b, "]]]]"},
            {"]]", a, "[", b, "[[ z"},
            {a, b, a},
        };
        for (const std::vector<std::string>& parts : cases) {
            std::string text;
            std::vector<dlib::written_tag> written;
            for (const std::string& part : parts) {
                // The size of the text before the piece is added is the place where the piece
                // begins, so the written tag must be recorded before the append. Going piece by
                // piece also leaves the list in text order.
                if (part == a || part == b)
                    written.push_back({text.size(), text.size() + part.size(), part == a ? KIND_EMAIL : KIND_IPV4});
                text += part;
            }
            std::vector<dlib::tag_match> read;
            dlib::find_marked_regions(*p, text, dlib::tag_open, dlib::tag_close, false, nullptr, read);
            std::vector<dlib::tag_match> listed;
            dlib::find_marked_regions(*p, text, dlib::tag_open, dlib::tag_close, false, nullptr, listed, &written);
            ASSERT_EQ(listed.size(), read.size()) << text;
            // As many listed as written: every tag was found, and filler such as [[y]] added
            // nothing. The counting walk must reach the same number with the written places and
            // without them.
            ASSERT_EQ(listed.size(), written.size()) << text;
            EXPECT_EQ(dlib::count_marked_regions(*p, text, dlib::tag_open, dlib::tag_close, false, &written),
                      listed.size())
                << text;
            EXPECT_EQ(dlib::count_marked_regions(*p, text, dlib::tag_open, dlib::tag_close, false), read.size())
                << text;
            for (std::size_t k = 0; k < listed.size(); ++k) {
                EXPECT_EQ(listed[k].begin, read[k].begin) << text;
                EXPECT_EQ(listed[k].end, read[k].end) << text;
                EXPECT_EQ(listed[k].kind, read[k].kind) << text;
                EXPECT_EQ(listed[k].value, "") << text;
            }
        }
    }

    // The test by which the walk reaches a written tag directly, as it was
    // written before it read sixteen bytes a step: each condition asked of
    // the text on its own, the searches made by memchr.
    bool former_is_next_written_region(std::string_view text, std::size_t pos, const dlib::written_tag& w)
    {
        const std::string_view open = dlib::tag_open, close = dlib::tag_close;
        const std::uint64_t w_begin = w.begin(), w_length = w.length();
        const std::uint64_t w_end = w_begin + w_length;
        // The order of these conditions matters. The beginning is checked first so that the
        // subtraction cannot wrap, and the length is known to be at least 4 before 4 is taken from
        // it and before the markers are compared. The caller must keep pos at or before the tag. A
        // single opening bracket between pos and the tag is enough for a no, because in "[[[" the
        // region starts one byte later than the first bracket.
        return w_begin <= text.size() && w_length <= text.size() - w_begin &&
               w_length >= open.size() + close.size() && text.compare(w_begin, open.size(), open) == 0 &&
               text.compare(w_end - close.size(), close.size(), close) == 0 &&
               std::memchr(text.data() + pos, open[0], w_begin - pos) == nullptr &&
               std::memchr(text.data() + w_begin + open.size(), open[0], w_length - 4) == nullptr &&
               std::memchr(text.data() + w_begin + open.size(), close[0], w_length - 4) == nullptr;
    }

    // The test answers as its former form for every place of a written tag
    // (in the text or past its end) and every place the walk may stand at
    // before it, over texts of brackets, with long runs without any, so
    // that the pieces read are of every length, below and past sixteen.
    TEST(is_next_written_region, answers_as_its_former_form_everywhere)
    {
        // A fixed seed, so that a failure comes back with the same texts on the next run.
        std::mt19937 rng(17);
        std::size_t reached = 0;
        for (int round = 0; round < 30; ++round) {
            // Pieces of text, with a bracket now and then, and tags with
            // bodies without any, but for a stray one at times.
            std::string text;
            // Drawn once a round from 0 to 11. A round that draws 0 has gaps without any bracket,
            // which gives the long clear runs, while a round with 11 breaks them up often.
            const unsigned brackets = rng() % 12;  // in a hundred bytes
            while (text.size() < 90) {
                // One gap in four may be up to 39 bytes long, the others at most 7, so the stretch
                // before a tag falls on both sides of sixteen.
                const std::size_t gap = rng() % 4 == 0 ? rng() % 40 : rng() % 8;
                for (std::size_t i = 0; i < gap; ++i)
                    text.push_back(rng() % 100 < brackets ? (rng() % 2 ? '[' : ']') : "ab: "[rng() % 4]);
                std::string body;
                const std::size_t size = rng() % 40;
                for (std::size_t i = 0; i < size; ++i) body.push_back("ABC:#"[rng() % 5]);
                // About one body in eight gets a stray bracket, which makes the right answer no
                // although both markers are in place.
                if (!body.empty() && rng() % 8 == 0) body[rng() % body.size()] = rng() % 2 ? '[' : ']';
                text += "[[" + body + "]]";
            }
            // Beginnings run to two bytes past the text and ends to three, so tags that lie partly
            // or wholly outside it are asked about too.
            for (std::size_t begin = 0; begin <= text.size() + 2; ++begin)
                for (std::size_t length = 0; begin + length <= text.size() + 3; ++length) {
                    const dlib::written_tag w(begin, begin + length, KIND_EMAIL);
                    // The walk never stands after the tag or past the text, and both forms may
                    // rely on that, so pos stops at the smaller of the two.
                    for (std::size_t pos = 0; pos <= std::min(begin, text.size()); ++pos) {
                        const bool former = former_is_next_written_region(text, pos, w);
                        ASSERT_EQ(dlib::is_next_written_region(text, pos, w), former)
                            << text << " at " << pos << ", tag " << begin << "+" << length;
                        reached += former;
                    }
                }
        }
        // Nearly all places tried are no tag, and two forms that always said no would agree
        // everywhere. This makes sure that enough of the answers were yes.
        EXPECT_GT(reached, 1000u);
    }

    // With a most, the walk lists the first tags up to one past it, with
    // or without written places, and everything below it in full; the
    // count stops where the list does.
    TEST(find_marked_regions, stops_one_past_most)
    {
        const auto p = make_pseudonymizer();
        const std::string a = p->tag(KIND_EMAIL, "a.b@example.org");
        const std::string text = a + " [[x]] " + a + " " + a;
        // The piece " [[x]] " is 7 bytes long, so the second tag ends at twice the size of a plus
        // 7. The region [[x]] is no tag and must not use up any of the limit.
        const std::vector<std::size_t> ends = {a.size(), 2 * a.size() + 7, text.size()};
        // Only the first of the three tags is written, so one walk has to count both kinds towards
        // the same limit.
        const std::vector<dlib::written_tag> written = {{0, a.size(), KIND_EMAIL}};
        for (const bool with_written : {false, true})
            for (const auto& [most, listed] : std::vector<std::pair<std::size_t, std::size_t>>{{0, 1}, {1, 2}, {2, 3}, {3, 3}}) {
                std::vector<dlib::tag_match> found;
                dlib::find_marked_regions(*p, text, dlib::tag_open, dlib::tag_close, false, nullptr, found,
                                          with_written ? &written : nullptr, most);
                ASSERT_EQ(found.size(), listed) << most;
                EXPECT_EQ(dlib::count_marked_regions(*p, text, dlib::tag_open, dlib::tag_close, false,
                                                     with_written ? &written : nullptr, most),
                          listed)
                    << most;
                for (std::size_t k = 0; k < listed; ++k)
                    EXPECT_EQ(found[k].end, ends[k]) << most;
            }
    }

    // The plain tags a restore reads on its way are those the finder lists
    // over the same text, places, kinds and values; percent-encoded ones are
    // restored but not listed.
    TEST(restore_tags_in_text, lists_the_plain_tags_the_finder_lists)
    {
        const auto p = make_pseudonymizer();
        const std::string a = p->tag(KIND_EMAIL, "a.b@example.org");
        const std::string b = p->tag(KIND_ID, "4992 7398 716");
        const std::string c = p->tag(KIND_PERSON, "Marie Curie");
        const std::vector<std::string> texts = {
            "",
            "no tag [[ at ]] all",
            "x " + a + " y" + with_changed_check(b) + b + " [[[[" + c + "]] " + a,
            "[[x " + c + " %5B%5B" + percent_encode_markers(b, false) + " " + b,
            "[[ID:1234567#ABC]] [[PERSON:abc#123 " + c,
        };
        for (const std::string& text : texts) {
            std::vector<dlib::tag_match> listed;
            dlib::restore_counts listed_counts;
            dlib::find_marked_regions(*p, text, dlib::tag_open, dlib::tag_close, false, &listed_counts, listed);
            std::vector<dlib::tag_match> read;
            dlib::restore_counts counts, counts_without;
            const std::string restored = dlib::restore_tags_in_text(*p, text, &counts, &read);
            // The counts are compared between two restores, with and without a list, and not with
            // the finder's: a restore also counts encoded tags, which the finder does not see.
            EXPECT_EQ(restored, dlib::restore_tags_in_text(*p, text, &counts_without)) << text;
            EXPECT_EQ(counts.restored, counts_without.restored) << text;
            EXPECT_EQ(counts.rejected, counts_without.rejected) << text;
            ASSERT_EQ(read.size(), listed.size()) << text;
            for (std::size_t k = 0; k < read.size(); ++k) {
                // The places refer to the text as given, not to the restored one, where each value
                // put back shifts what follows.
                EXPECT_EQ(read[k].begin, listed[k].begin) << text;
                EXPECT_EQ(read[k].end, listed[k].end) << text;
                EXPECT_EQ(read[k].kind, listed[k].kind) << text;
                EXPECT_EQ(read[k].value, listed[k].value) << text;
            }
        }
    }

    TEST(restore_percent_encoded_tags, restore_inside_addresses)
    {
        const auto p = make_pseudonymizer();
        const std::string tag = p->tag(KIND_PERSON, "Jean Dupont");
        for (const bool lower : {false, true}) {
            const std::string url = "https://example.org/search?q=" + percent_encode_markers(tag, lower) + "&x=1";
            dlib::restore_counts counts;
            // The value goes in as plain text: its space is not escaped again, even inside a URL.
            EXPECT_EQ(dlib::restore_tags_in_text(*p, url, &counts), "https://example.org/search?q=Jean Dupont&x=1");
            EXPECT_EQ(counts.restored, 1u);
        }
        // Mixed case markers count too; a text without "%" is returned as it is.
        const std::string mixed = "%5B%5b" + percent_encode_markers(tag, false).substr(6);
        EXPECT_EQ(dlib::restore_percent_encoded_tags(*p, mixed), "Jean Dupont");
        EXPECT_EQ(dlib::restore_percent_encoded_tags(*p, "no percent [[x]]"), "no percent [[x]]");
        // Only a percent sign followed by two hex digits is decoded: %41 gives A and %4a gives J,
        // while %4G and the lone sign at the end stay as they are. An escape cut short by the end
        // of the text stays too.
        EXPECT_EQ(dlib::percent_decode("%41%4a%4G%"), "AJ%4G%");
        EXPECT_EQ(dlib::percent_decode("%2"), "%2");
    }

    TEST(restore_tags_in_text, regions_longer_than_the_limit_are_not_read)
    {
        const auto p = make_pseudonymizer();
        // A body of more than max_tag_region_bytes is refused unread, and counted.
        const std::string big = "[[PERSON:" + std::string(dlib::max_tag_region_bytes, 'a') + "#123]]";
        dlib::restore_counts counts;
        EXPECT_EQ(dlib::restore_tags_in_text(*p, big, &counts), big);
        EXPECT_EQ(counts.rejected, 1u);
        entity_kind kind = KIND_NONE;
        std::string value;
        EXPECT_FALSE(p->restore_body(std::string(dlib::max_tag_region_bytes + 1, 'a'), kind, value));
        // Too many letters for an opaque body.
        EXPECT_FALSE(p->restore_tag("[[ID:" + std::string(dlib::max_body_letters + 1, 'a') + "!#123]]", kind, value));
    }

    TEST(restore_tags_in_text, many_openings_without_closing_stay_linear)
    {
        const auto p = make_pseudonymizer();
        std::string text;
        // Each opening has a colon and a number sign but no closing marker follows anywhere.
        // Searching to the end of the text anew for each of the 200000 would take hundreds of
        // billions of steps; nothing here measures time, so such a walk would show as a test that
        // hardly ends.
        for (int i = 0; i < 200000; ++i) text += "[[PERSON:x#";
        dlib::restore_counts counts;
        EXPECT_EQ(dlib::restore_tags_in_text(*p, text, &counts), text);
        std::string closings;
        // The smallest region that still counts as a refusal: a colon, then a number sign, with
        // kind, body and check all empty.
        for (int i = 0; i < 200000; ++i) closings += "[[:#]]";
        EXPECT_EQ(dlib::restore_tags_in_text(*p, closings, &counts), closings);
        EXPECT_EQ(counts.rejected, 200000u);
    }

    TEST(crockford, encodes_and_reads_leniently)
    {
        // The second argument is the number of digits, five bits each, with zeros filled in on the
        // left. 32767 is 15 bits all set, hence ZZZ, and 31 * 32 + 10 gives the digit 31, Z, and
        // then the digit 10, A.
        EXPECT_EQ(dlib::crockford_encode(0, 3), "000");
        EXPECT_EQ(dlib::crockford_encode(32767, 3), "ZZZ");
        EXPECT_EQ(dlib::crockford_encode(0xFFFFF, 4), "ZZZZ");
        EXPECT_EQ(dlib::crockford_encode(7, 4), "0007");
        EXPECT_EQ(dlib::crockford_encode(31 * 32 + 10, 2), "ZA");
        EXPECT_EQ(dlib::crockford_value('o'), 0);
        EXPECT_EQ(dlib::crockford_value('O'), 0);
        EXPECT_EQ(dlib::crockford_value('i'), 1);
        EXPECT_EQ(dlib::crockford_value('L'), 1);
        EXPECT_EQ(dlib::crockford_value('h'), 17);
        EXPECT_EQ(dlib::crockford_value('Z'), 31);
        EXPECT_EQ(dlib::crockford_value('U'), -1);
        EXPECT_EQ(dlib::crockford_value('\0'), -1);
        EXPECT_EQ(dlib::crockford_value('$'), -1);
        std::uint32_t v = 0;
        // Six digits make 30 bits, the most that is read. Seven are refused for their number even
        // when all are zero, since 35 bits would not fit the 32-bit result. An empty text is
        // refused instead of being read as 0.
        EXPECT_TRUE(dlib::crockford_decode("zzzzzz", v));
        EXPECT_EQ(v, (1u << 30) - 1);
        EXPECT_TRUE(dlib::crockford_decode("1o", v));
        EXPECT_EQ(v, 32u);
        EXPECT_FALSE(dlib::crockford_decode("", v));
        EXPECT_FALSE(dlib::crockford_decode("0000000", v));
        EXPECT_FALSE(dlib::crockford_decode("12U", v));
    }
}
