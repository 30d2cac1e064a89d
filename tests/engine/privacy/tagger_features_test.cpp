#include "engine/privacy/pii_tagger_features.h"

#include "engine/interface/entity_kind.h"

#include <dlib/error.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace dlib;

namespace
{
    // Ids computed apart from the engine (FNV-1a over 64 bits from
    // 0x14650FB0739D0383, name, 0x1F, value, halves XORed): the trained
    // weights are addressed by these numbers.
    TEST(TaggerFeatures, FeatureIdsArePinned)
    {
        struct pinned
        {
            const char* name;
            const char* value;
            std::uint32_t id;
        };
        const pinned table[] = {
            {"b", "", 0x5DF09624u},          {"w", "dupont", 0x8B85B213u},    {"s", "Xxxx", 0xC0FBE382u},
            {"ss", "Xx", 0x8CAD4256u},       {"len", "5-7", 0xCA267FC6u},     {"p", "d", 0x13A15703u},
            {"x", "nt", 0x545FE691u},        {"w-1", "jean", 0xBCCBD309u},    {"s1", "_", 0x6CEEFC2Cu},
            {"bg-1", "jean|dupont", 0xFC034957u}, {"bg+1", "dupont|</s>", 0xB65F7E95u},
            {"sh3", "Xx|Xx|_", 0xD7D1D471u}, {"pos", "eol", 0xC0BAABCCu},     {"field", "PERSON", 0xC5B429BCu},
            {"field_s", "PERSONXx", 0x9EC736BCu}, {"lex", "first", 0xFACA7C86u}, {"w", "\xC3\xA9", 0xED6DF9EBu},
        };
        for (const pinned& p : table)
            EXPECT_EQ(feature_id(p.name, p.value), p.id) << p.name << " " << p.value;
    }

    using pair_list = std::vector<std::pair<std::string, std::string>>;

    void add_lexicon(pair_list& out, const char* name, const std::string& folded)
    {
        for (const char* c : pii_token_lexicon_features(folded))
            out.emplace_back(name, c);
    }

    std::vector<std::uint32_t> ids_of(const pair_list& pairs)
    {
        std::vector<std::uint32_t> ids;
        for (const auto& p : pairs)
            ids.push_back(feature_id(p.first, p.second));
        return ids;
    }

    std::vector<pii_token_features> features_of(const std::string& text)
    {
        return pii_tagger_token_features(pii_tagger_features(20), text, pii_tagger_tokenize(text));
    }

    TEST(TaggerFeatures, TheFeaturesOfATokenInOrder)
    {
        const auto records = features_of("Jean Dupont");
        ASSERT_EQ(records.size(), 2u);
        pair_list expected = {{"b", ""},    {"w", "dupont"}, {"s", "Xxx"},  {"ss", "Xx"},   {"len", "5-7"},
                              {"p", "d"},   {"x", "t"},      {"p", "du"},   {"x", "nt"},    {"p", "dup"},
                              {"x", "ont"}, {"p", "dupo"},   {"x", "pont"}};
        add_lexicon(expected, "lex", "dupont");
        const pair_list window = {{"w-2", "<s>"}, {"s-2", "_"}, {"w-1", "jean"}, {"s-1", "Xx"},
                                  {"w1", "</s>"}, {"s1", "_"},  {"w2", "</s>"},  {"s2", "_"}};
        expected.insert(expected.end(), window.begin(), window.end());
        add_lexicon(expected, "lex-1", "jean");
        const pair_list rest = {{"bg-1", "jean|dupont"}, {"bg+1", "dupont|</s>"}, {"sh3", "Xx|Xx|_"}, {"pos", "eol"}};
        expected.insert(expected.end(), rest.begin(), rest.end());
        EXPECT_EQ(records[1].ids, ids_of(expected));
        EXPECT_FALSE(records[1].line_break);
        EXPECT_TRUE(records[0].line_break);
    }

    bool has(const pii_token_features& r, const std::string& name, const std::string& value)
    {
        const std::uint32_t id = feature_id(name, value);
        for (std::uint32_t f : r.ids)
            if (f == id)
                return true;
        return false;
    }

    TEST(TaggerFeatures, ASingleTokenIsBothEndsOfItsLine)
    {
        const auto r = features_of("x");
        ASSERT_EQ(r.size(), 1u);
        EXPECT_TRUE(has(r[0], "pos", "bol"));
        EXPECT_TRUE(has(r[0], "pos", "eol"));
        EXPECT_TRUE(has(r[0], "w-1", "<s>"));
        EXPECT_TRUE(has(r[0], "w1", "</s>"));
        EXPECT_TRUE(has(r[0], "sh3", "_|x|_"));
        EXPECT_FALSE(has(r[0], "p", "x"));  // one byte: no affixes
    }

    TEST(TaggerFeatures, AffixesAreCutOnBytes)
    {
        // "\xC3\xA9t\xC3\xA9" folds to "ete": use a word that keeps its accent
        // bytes apart from the fold, the Greek "αβγ" (6 bytes).
        const auto r = features_of("\xCE\xB1\xCE\xB2\xCE\xB3");
        ASSERT_EQ(r.size(), 1u);
        EXPECT_TRUE(has(r[0], "p", "\xCE"));
        EXPECT_TRUE(has(r[0], "x", "\xB3"));
        EXPECT_TRUE(has(r[0], "p", "\xCE\xB1\xCE\xB2"));
    }

    TEST(TaggerFeatures, FlagsOfPositionAndForm)
    {
        const auto r = features_of("a\tb_c : x.yz\n@moi");
        // tokens: a, b_c, :, x.yz, @moi
        ASSERT_EQ(r.size(), 5u);
        EXPECT_TRUE(has(r[1], "pos", "tab"));
        EXPECT_TRUE(r[1].line_break);
        EXPECT_TRUE(has(r[1], "has", "underscore"));
        EXPECT_TRUE(has(r[3], "pos", "colon"));
        EXPECT_TRUE(has(r[3], "has", "inner_period"));
        EXPECT_TRUE(has(r[3], "pos", "eol"));
        EXPECT_TRUE(has(r[4], "pos", "bol"));
        EXPECT_TRUE(has(r[4], "has", "at_sign"));
        EXPECT_FALSE(has(features_of("a.")[0], "has", "inner_period"));
    }

    // The kind of the field each token stands in, by its "field" feature.
    std::vector<std::string> field_kinds(const std::string& text)
    {
        std::vector<std::string> kinds;
        for (const auto& r : features_of(text)) {
            std::string found = "-";
            for (entity_kind k : all_entity_kinds())
                if (has(r, "field", entity_kind_name(k)))
                    found = entity_kind_name(k);
            kinds.push_back(found);
        }
        return kinds;
    }

    TEST(TaggerFeatures, FieldKindsFollowTheirLabels)
    {
        using list = std::vector<std::string>;
        // After "label :" on its line, and no further.
        EXPECT_EQ(field_kinds("Email : a\nb"), (list{"-", "-", "EMAIL", "-"}));
        // The line after a line ending in "label :", not the one after it.
        EXPECT_EQ(field_kinds("Email :\nab\ncd"), (list{"-", "-", "EMAIL", "-"}));
        // The cell after a label cell.
        EXPECT_EQ(field_kinds("Email\tab\tcd"), (list{"-", "EMAIL", "-"}));
        // A colon that opens a segment looks nothing up.
        EXPECT_EQ(field_kinds(": ab"), (list{"-", "-"}));
    }

    TEST(TaggerFeatures, LexiconClassesInTheirOrder)
    {
        const auto jean = pii_token_lexicon_features("jean");
        ASSERT_FALSE(jean.empty());
        EXPECT_EQ(std::string(jean[0]), "first");
        EXPECT_TRUE(pii_token_lexicon_features("zzqxw").empty());
    }

    // The features of a token's own text come from a per-thread cache of
    // recent words: a thread whose cache is full of other words (slots
    // taken over many times) gives the features of a thread that starts
    // cold, for repeated words, words of other cases, long tokens that
    // bypass the cache, and a text that follows itself.
    TEST(TaggerFeatures, TheWordCacheGivesTheFeaturesOfAColdThread)
    {
        const std::string long_word(40, 'k');
        const std::vector<std::string> texts = {
            "Jean Dupont, Jean DUPONT et jean dupont",
            "Nom : DUPONT\nPr\xC3\xA9nom : Jean-Pierre\tVille: Lyon\n@jdupont42 user_42 a.b.c " + long_word + " " +
                long_word + "x",
            "a\tb c\nx\ny z M. Lyon 69 Lyon. LYON lyon",
        };
        const auto flat_of = [](const std::string& text) {
            pii_flat_features flat;
            pii_tagger_flat_features(text, pii_tagger_tokenize(text), flat);
            return std::make_pair(flat.ids, flat.starts);
        };
        std::vector<std::pair<std::vector<std::uint32_t>, std::vector<std::uint32_t>>> cold;
        for (const std::string& text : texts)
            std::thread([&] { cold.push_back(flat_of(text)); }).join();
        std::thread([&] {
            std::string others;
            for (int k = 0; k < 20000; ++k)
                others += "Mot" + std::to_string(k) + (k % 7 == 0 ? "\n" : " ");
            flat_of(others);
            for (int round = 0; round < 2; ++round)
                for (std::size_t t = 0; t < texts.size(); ++t) {
                    const auto warm = flat_of(texts[t]);
                    EXPECT_EQ(warm.first, cold[t].first) << texts[t];
                    EXPECT_EQ(warm.second, cold[t].second) << texts[t];
                }
        }).join();
    }

    TEST(TaggerFeatures, HashBitsAreChecked)
    {
        EXPECT_NO_THROW(pii_tagger_features(10));
        EXPECT_NO_THROW(pii_tagger_features(26));
        EXPECT_THROW(pii_tagger_features(9), dlib::fatal_error);
        EXPECT_THROW(pii_tagger_features(27), dlib::fatal_error);
    }
}
