// Restoring generated texts through the engine, with and without a list of
// substitutes: the texts mix real tags and substitutes with hostile
// tag-shaped regions, punctuation, Unicode blanks and malformed bytes. The
// outputs and reports are pinned by a digest taken from the build before the
// restore search was made faster, so that a change of any byte fails.
#include "engine/interface/engine.h"
#include "engine/interface/morvantel_engine.h"
#include "engine/interface/text_runs.h"
#include "engine/pseudonymize/pseudonymizer.h"
#include "foundation/json.h"
#include "tests/engine/pseudonymize/pseudonymizer_fixture.h"
#include "tests/support/engine_calls.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace
{
    using morvantel::json;

    // Owns the engine for one test. The destructor also runs when an ASSERT returns early from the
    // test body.
    struct engine_holder
    {
        mvt_engine* engine = nullptr;
        engine_holder()
        {
            // The five listed bytes are followed by 27 zero bytes; sizeof gives 32 because key is
            // an array here, not a pointer.
            const unsigned char key[32] = {9, 8, 7, 6, 5};
            engine = mvt_create(key, sizeof key, nullptr, nullptr);
        }
        ~engine_holder() { mvt_destroy(engine); }
    };

    // FNV-1a over every byte given, lengths included so that the pieces
    // cannot run into each other.
    struct digest
    {
        // Every pinned digest below starts from this value, so changing it changes them all.
        std::uint64_t value = 1469598103934665603ull;
        // The length goes in first as eight bytes. Adding "ab" then "c" therefore feeds 2 before
        // the letters and "a" then "bc" feeds 1, and the two digests differ.
        void add(const std::string& bytes)
        {
            const std::uint64_t size = bytes.size();
            // Shifting takes the low byte first on any machine, so the digest does not depend on
            // its byte order.
            for (int i = 0; i < 8; ++i) byte(static_cast<unsigned char>(size >> (8 * i)));
            for (const char c : bytes) byte(static_cast<unsigned char>(c));
        }
        void byte(unsigned char c)
        {
            value ^= c;
            value *= 1099511628211ull;
        }
    };

    // A text whose values the contact and identifier rules find.
    const char* const seed_text =
        "Mail: marie.dupont@example.fr, tel. +33 6 12 34 56 78 or 06 98 76 54 32.\n"
        "IBAN FR76 3000 6000 0112 3456 7890 189, card 4970 1012 3456 7890.\n"
        "Contact jan.jansen@voorbeeld.nl or +31 20 123 4567, IP 192.168.10.24.\n"
        "Server fe80::1ff:fe23:4567:890a, MAC 00:1A:2B:3C:4D:5E, born 12/03/1985.\n";

    // Digits come straight from the generator, whose sequence the C++ standard fixes. A standard
    // distribution may differ between libraries and would change the pinned digests.
    std::string random_digits(std::mt19937_64& random, std::size_t count)
    {
        std::string out;
        for (std::size_t i = 0; i < count; ++i) out.push_back(static_cast<char>('0' + random() % 10));
        return out;
    }

    // One generated text of pieces: known substitutes and tags, hostile
    // markers, words, punctuation and blanks of several scripts.
    std::string generated_text(std::mt19937_64& random, const std::vector<std::string>& substitutes,
                               const std::vector<std::string>& tags)
    {
        // Some pieces are parts of a UTF-8 character: "\xC3" followed by "\xA9" joins into a valid
        // letter, while either alone is malformed. Adding or removing a piece changes the modulus
        // below, and with it the generated texts and their digests.
        static const char* const pieces[] = {
            "[[", "]]", "[[x", "%5B%5B", "%5D%5D", "%5b", "[[PERSON:", "[[ID:", "#ABC]]", "x", "Paul",
            " ", "  ", "\n", "\xC2\xA0", "\xE2\x80\xAF", "\xE3\x80\x80", "\xE2\x80\x8B", ":", ";", "(", ")",
            "+", "-", ".", ",", "\xC2\xAB", "\xC2\xBB", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xC3\xA9t\xC3\xA9",
            "\xC3", "\xA9", "\xE2\x82", "\xFF", "Abcdefg", "Abcdefgh", "word", "mail=", "%40", "#"};
        std::string text;
        const int count = 20 + static_cast<int>(random() % 200);
        for (int i = 0; i < count; ++i) {
            // Of eight equally likely draws, two add a substitute, one a real tag, one a tag
            // written by hand, and four (4 to 7) a piece from the table.
            switch (random() % 8) {
            case 0:
            case 1:
                if (!substitutes.empty()) text += substitutes[random() % substitutes.size()];
                break;
            case 2:
                if (!tags.empty()) text += tags[random() % tags.size()];
                break;
            case 3: {
                // Hand-written tags with a fixed ending after "#", not one computed from the
                // value. The sizes vary: 6 to 45 digits for ID, 8 to 27 for PHONE, 0 to 29
                // repeated words for PERSON and 1 to 30 letters for EMAIL.
                const std::size_t n = random() % 4;
                if (n == 0)
                    text += "[[ID:" + random_digits(random, 6 + random() % 40) + "#" + "ABC]]";
                else if (n == 1)
                    text += "[[PHONE:" + random_digits(random, 8 + random() % 20) + "#7QZ]]";
                else if (n == 2) {
                    text += "[[PERSON:";
                    for (std::size_t w = random() % 30; w > 0; --w) text += "Abcdefg ";
                    text += "Xyz#K3M]]";
                } else
                    text += "[[EMAIL:" + std::string(1 + random() % 30, 'q') + "@x.fr#ZZZ]]";
                break;
            }
            default:
                text += pieces[random() % (sizeof pieces / sizeof pieces[0])];
                break;
            }
        }
        return text;
    }
}

TEST(restore_outputs, generated_texts_restore_as_the_unchanged_search_did)
{
    engine_holder holder;
    ASSERT_NE(holder.engine, nullptr);

    // Substitutes and tags of the seed text, as a host keeps them.
    const auto substituted = morvantel::testing::anonymize_text(holder.engine, seed_text, false);
    ASSERT_TRUE(substituted.ok) << substituted.error;
    const json& list = substituted.result.member("substitutions");
    // A floor for the material: with an empty list, the draws for substitutes would add nothing
    // and the test would lose most of its matches unnoticed.
    ASSERT_GE(list.size(), 6u);
    std::vector<std::string> substitutes;
    for (const json& s : list.items()) substitutes.push_back(s.member("substitute").string_or(""));
    const auto tagged = morvantel::testing::anonymize_text(holder.engine, seed_text, true);
    ASSERT_TRUE(tagged.ok) << tagged.error;
    std::vector<std::string> tags;
    // Cuts out each tag with both markers. For a 12-byte tag at 5, "]]" is found at 15 and the
    // length is 15 + 2 - 5 = 12. An opening marker with no closing one after it is skipped.
    for (std::size_t at = tagged.output.find("[["); at != std::string::npos; at = tagged.output.find("[[", at + 2)) {
        const std::size_t end = tagged.output.find("]]", at);
        if (end != std::string::npos) tags.push_back(tagged.output.substr(at, end + 2 - at));
    }
    ASSERT_GE(tags.size(), 6u);

    // The fixed seed and the order of the draws decide every text, so an added draw anywhere
    // shifts all that follow.
    std::mt19937_64 random(20261227);
    // One digest for each way of restoring, so a failure tells which of the two changed.
    digest with_list, without_list;
    std::size_t restored = 0;
    for (int i = 0; i < 400; ++i) {
        const std::string text = generated_text(random, substitutes, tags);
        const auto a = morvantel::testing::restore_text(holder.engine, text, list);
        ASSERT_TRUE(a.ok) << a.error;
        with_list.add(a.output);
        // The report is added as dumped text, so a change in how it is written out fails as well.
        with_list.add(a.result.member("report").dump());
        // The comparison adds 1 when restoring with the list changed the text.
        restored += a.output != text;
        const auto b = morvantel::testing::restore_text(holder.engine, text);
        ASSERT_TRUE(b.ok) << b.error;
        without_list.add(b.output);
        without_list.add(b.result.member("report").dump());
    }
    // More than 300 of the 400 texts must have changed; otherwise the digests could pin texts that
    // merely pass through.
    EXPECT_GT(restored, 300u);
    // Taken from the build before the faster search.
    EXPECT_EQ(with_list.value, 11927773060439158876ull);
    // The digests also depend on the seed text, the key and the output of anonymizing, since the
    // generated texts contain its substitutes and tags. A change there fails here even if
    // restoring is untouched.
    EXPECT_EQ(without_list.value, 1369649861291900379ull);
}

namespace
{
    // The shapes of the restore benchmark, in regions of about 2 KB over
    // 64 KB of text.
    std::string hostile_text(int shape)
    {
        std::string region;
        switch (shape) {
        case 0: region = "[[" + std::string(2046, 'x'); break;
        case 1:
            for (int i = 0; i < 1024; ++i) region += "[[";
            break;
        // Two characters follow "#" here, where the other closed PERSON, ID and PHONE shapes have
        // three.
        case 2: region = "[[PERSON:" + std::string(2039, 'A') + "#AB]]"; break;
        case 3:
            while (region.size() < 2044) region += "[[x";
            region += "]]";
            break;
        case 4:
            while (region.size() < 2048) region += "%5B%5Bx";
            break;
        case 5:
            region = "[[PERSON:";
            while (region.size() < 2034) region += "Abcdefgh ";
            region += "Abc#ABC]]";
            break;
        case 6: region = "[[ID:" + std::string(2034, '7') + "#ABC]]"; break;
        default: region = "[[PHONE:" + std::string(2034, '7') + "#ABC]]"; break;
        }
        // Whole regions are added until 64 KB is reached: shape 0 has 2 + 2046 = 2048 bytes, so 32
        // copies give exactly 65536.
        std::string text;
        while (text.size() < 65536) text += region;
        // Shapes 0, 1 and 4 contain no closing marker of their own, so the first one they meet is
        // at the very end, in both the plain and the percent-encoded spelling.
        return text + "]]%5D%5D";
    }
}

TEST(restore_outputs, hostile_shapes_restore_as_the_unchanged_search_did)
{
    engine_holder holder;
    ASSERT_NE(holder.engine, nullptr);
    // A list of one pair whose substitute occurs in none of the shapes: the search with a list
    // runs, but has no substitute to find.
    json list = json::empty_array();
    json one = json::empty_object();
    one["substitute"] = json("Xqzt Vbnm");
    one["tag"] = json("[[PERSON:Abc#ABC]]");
    list.push_back(one);
    digest outputs;
    for (int shape = 0; shape < 8; ++shape) {
        const auto a = morvantel::testing::restore_text(holder.engine, hostile_text(shape), list);
        ASSERT_TRUE(a.ok) << a.error;
        outputs.add(a.output);
        outputs.add(a.result.member("report").dump());
    }
    // One digest covers all eight shapes in order, so a mismatch does not say which shape changed.
    EXPECT_EQ(outputs.value, 3836561304579732533ull);
}

// The search with a list of substitutes asks fewer questions than with any
// other resolver: both must find the same, over substitutes of many words
// and pieces, with punctuation at their edges, among words that begin or
// end them.
TEST(restore_outputs, a_list_finds_what_asking_every_run_finds)
{
    const auto p = test_support::make_pseudonymizer();
    std::mt19937_64 random(77);
    static const char* const words[] = {"x", "Paul", "Marie", "06", "12", "example", "fr", "\xC3\xA9t\xC3\xA9", "a"};
    // The draws below use 12 for this table and 9 for the words, so both numbers must follow the
    // table sizes. The single space is listed twice to be drawn twice as often.
    static const char* const gaps[] = {" ", " ", ".", "@", "-", "+", "\xC2\xA0", ":", "(", ")", "[[", "  "};
    auto random_run = [&](std::size_t most_words) {
        std::string run;
        if (random() % 4 == 0) run += gaps[random() % 12];
        const std::size_t n = 1 + random() % most_words;
        for (std::size_t w = 0; w < n; ++w) {
            if (w) run += gaps[random() % 12];
            run += words[random() % 9];
        }
        if (random() % 4 == 0) run += gaps[random() % 12];
        return run;
    };
    std::size_t found = 0;
    for (int round = 0; round < 60; ++round) {
        std::vector<morvantel::substitution> pairs;
        std::vector<std::string> substitutes;
        for (int k = 0; k < 12; ++k) {
            // Four substitutes of up to 3 words and eight of up to 20. Short ones may coincide,
            // and then both searches must still settle on the same answer.
            substitutes.push_back(random_run(k < 4 ? 3 : 20));
            // Each pair gets a tag of its own value, so that taking the wrong pair can show when
            // the values are compared.
            pairs.push_back({substitutes.back(), p->tag(KIND_PERSON, "Value " + std::to_string(k)), true});
        }
        const morvantel::resolver_function list = morvantel::resolver_of_list(pairs);
        // target returns null unless the function holds exactly a substitute_list, so this makes
        // sure that the list type can be recognized in the first search.
        ASSERT_NE(list.target<substitute_list>(), nullptr);
        // Wrapping the list in a lambda hides its type while giving the same answers. It refers to
        // list, which must outlive it; both last for the round.
        const morvantel::resolver_function every_run = [&list](std::string_view s) { return list(s); };
        std::string text;
        // Pieces are joined without a separator, so a substitute can touch a word, as in
        // "PaulMarie", and its edges are tested too.
        for (int piece = 0; piece < 150; ++piece)
            text += random() % 3 == 0 ? substitutes[random() % substitutes.size()] : random_run(4);
        text += gaps[random() % 12];
        restore_counts fast, slow;
        const std::vector<tag_match> a = find_restorations(*p, text, list, &fast);
        const std::vector<tag_match> b = find_restorations(*p, text, every_run, &slow);
        // Stops the test on different sizes, since the loop indexes b by the size of a.
        ASSERT_EQ(a.size(), b.size()) << round;
        for (std::size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(a[i].begin, b[i].begin);
            EXPECT_EQ(a[i].end, b[i].end);
            EXPECT_EQ(a[i].value, b[i].value);
        }
        EXPECT_EQ(fast.restored, slow.restored);
        EXPECT_EQ(fast.rejected, slow.rejected);
        found += a.size();
    }
    // More than five matches a round on average, so that two searches finding nothing cannot pass
    // as equal.
    EXPECT_GT(found, 300u);
}
