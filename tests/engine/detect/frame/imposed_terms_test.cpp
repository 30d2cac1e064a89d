#include "engine/detect/frame/detection_windows.h"
#include "engine/detect/frame/pii_detector.h"
#include "engine/detect/frame/term_tokenizer.h"
#include "engine/interface/text_case.h"
#include "engine/interface/utf8_text.h"
#include "tests/engine/detect/frame/detector_fixture.h"

#include <gtest/gtest.h>

#include <cctype>

namespace
{
    using detector_test::make_detector;
    using detector_test::text_of;

    struct found_value
    {
        std::string text;
        entity_kind kind;
        bool operator==(const found_value&) const = default;
    };

    std::ostream& operator<<(std::ostream& os, const found_value& v) { return os << v.text << "/" << v.kind; }

    std::vector<found_value> values_of(const std::string& text, const std::vector<detected_span>& spans)
    {
        std::vector<found_value> values;
        for (const detected_span& s : spans)
            values.push_back({text_of(text, s), s.kind});
        return values;
    }

    struct term_row
    {
        const char* name;
        std::vector<imposed_term> terms;
        std::string text;
        std::vector<found_value> expected;
    };

    // Numbers below a bound, the same from run to run.
    struct draws
    {
        std::uint64_t state;
        std::size_t operator()(std::size_t bound)
        {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            return static_cast<std::size_t>((state >> 33) % bound);
        }
    };

    // The term matches by their definition, without the ring and the tries:
    // at each word, every indexed term whose words are those from there on,
    // each after the first joined; the longest, the first listed among
    // equals.
    std::vector<term_match> matches_by_definition(const std::string& text, const dlib::pii_detector& detector)
    {
        std::vector<dlib::term_token> words;
        dlib::tokenize_terms(text, [&](const dlib::term_token& w) { words.push_back(w); });
        std::vector<term_match> found;
        for (std::size_t i = 0; i < words.size(); ++i) {
            bool any = false;
            term_match best;
            for (const auto& term : detector.term_sequences) {
                const std::size_t n = term.words.size();
                if (n == 0 || i + n > words.size())
                    continue;
                bool same = true;
                for (std::size_t j = 0; j < n && same; ++j) {
                    const dlib::term_token& w = words[i + j];
                    same = (j == 0 || w.joined) && (term.case_sensitive ? w.text : w.folded) == term.words[j];
                }
                if (same && (!any || words[i + n - 1].end > best.end)) {
                    best = term_match{words[i].begin, words[i + n - 1].end, term.kind};
                    any = true;
                }
            }
            if (any)
                found.push_back(best);
        }
        return found;
    }

    void expect_same_matches(const std::vector<term_match>& got, const std::vector<term_match>& want,
                             const std::string& text)
    {
        EXPECT_EQ(got.size(), want.size()) << text;
        for (std::size_t k = 0; k < got.size() && k < want.size(); ++k) {
            EXPECT_EQ(got[k].begin, want[k].begin) << text;
            EXPECT_EQ(got[k].end, want[k].end) << text;
            EXPECT_EQ(got[k].kind, want[k].kind) << text;
        }
    }

    // The matches of the quick term search, checked against those of the
    // plain one, word by word, and against their definition; their number.
    std::size_t same_matches_both_ways(const std::string& text, const dlib::pii_detector& detector)
    {
        const std::vector<term_match> quick = dlib::tokenize_skipping_tags(text, detector);
        const std::vector<term_match> plain = dlib::tokenize_skipping_tags_word_by_word(text, detector);
        expect_same_matches(quick, plain, text);
        expect_same_matches(plain, matches_by_definition(text, detector), text);
        return quick.size();
    }

    TEST(imposed_terms, found_by_find_spans)
    {
        const imposed_term orion{"Projet Orion", KIND_ORG, false};
        const imposed_term orion_exact{"Projet Orion", KIND_ORG, true};
        const std::vector<term_row> rows = {
            {"folded match", {orion}, "le projet orion avance", {{"projet orion", KIND_ORG}}},
            {"written in capitals", {orion}, "PROJET ORION.", {{"PROJET ORION", KIND_ORG}}},
            {"case-sensitive refuses other case", {orion_exact}, "le projet orion", {}},
            {"case-sensitive exact", {orion_exact}, "le Projet Orion", {{"Projet Orion", KIND_ORG}}},
            {"across a line break", {orion}, "Projet\nOrion", {}},
            {"across a carriage return", {orion}, "Projet\r\nOrion", {}},
            {"three separators", {orion}, "Projet - Orion", {}},
            {"two blanks", {orion}, "Projet  Orion", {{"Projet  Orion", KIND_ORG}}},
            {"hyphen joins", {orion}, "projet-orion", {{"projet-orion", KIND_ORG}}},
            {"not inside a longer word", {{"Orion", KIND_ORG, false}}, "Orions et xOrion", {}},
            {"accents folded", {{"Élodie", KIND_PERSON, false}}, "ELODIE et élodie",
             {{"ELODIE", KIND_PERSON}, {"élodie", KIND_PERSON}}},
            {"accented capital first", {{"Etienne", KIND_PERSON, false}}, "\xC3\x89TIENNE, \xC3\xA9tienne",
             {{"\xC3\x89TIENNE", KIND_PERSON}, {"\xC3\xA9tienne", KIND_PERSON}}},
            {"accent inside, term without", {{"Rhone", KIND_LOCATION, false}}, "RH\xC3\x94NE rh\xC3\xB4ne rhones",
             {{"RH\xC3\x94NE", KIND_LOCATION}, {"rh\xC3\xB4ne", KIND_LOCATION}}},
            {"accent in the term, none in the text", {{"Ren\xC3\xA9", KIND_PERSON, false}}, "RENE et ren",
             {{"RENE", KIND_PERSON}}},
            {"ligature spelled out", {{"oeuvre", KIND_ORG, false}}, "\xC5\x92uvre \xC5\x93UVRE oeuvres",
             {{"\xC5\x92uvre", KIND_ORG}, {"\xC5\x93UVRE", KIND_ORG}}},
            {"ligature in the term", {{"\xC5\x93uvre", KIND_ORG, false}}, "OEUVRE", {{"OEUVRE", KIND_ORG}}},
            {"dotted capital I", {{"istanbul", KIND_LOCATION, false}}, "\xC4\xB0stanbul", {{"\xC4\xB0stanbul", KIND_LOCATION}}},
            {"Greek and Cyrillic", {{"\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1", KIND_LOCATION, false},
                                    {"\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0", KIND_LOCATION, false}},
             "\xCE\xB1\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1 \xD0\xBC\xD0\x9E\xD0\xA1\xD0\x9A\xD0\x92\xD0\x90",
             {{"\xCE\xB1\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1", KIND_LOCATION},
              {"\xD0\xBC\xD0\x9E\xD0\xA1\xD0\x9A\xD0\x92\xD0\x90", KIND_LOCATION}}},
            {"case-sensitive accented", {{"\xC3\x89zrapo", KIND_ORG, true}}, "\xC3\xA9zrapo \xC3\x89zrapo Ezrapo",
             {{"\xC3\x89zrapo", KIND_ORG}}},
            {"long words", {{"Anticonstitutionnellementissimes", KIND_ORG, false}},
             "anticonstitutionnellementissime ANTICONSTITUTIONNELLEMENTISSIMES",
             {{"ANTICONSTITUTIONNELLEMENTISSIMES", KIND_ORG}}},
            {"cut by invisible characters", {{"Projet Orion", KIND_ORG, false}}, "Pro\xE2\x80\x8Bjet O\xC2\xADri\xC2\xADon",
             {{"Pro\xE2\x80\x8Bjet O\xC2\xADri\xC2\xADon", KIND_ORG}}},
            {"case-sensitive cut by an invisible character", {{"Orion", KIND_ORG, true}}, "Or\xC2\xADion or\xC2\xADion",
             {{"Or\xC2\xADion", KIND_ORG}}},
            {"digits in a term", {{"Lot 42", KIND_ID, false}}, "le lot 42 et le lot 421", {{"lot 42", KIND_ID}}},
            {"first begin wins", {{"New York", KIND_LOCATION, false}, {"York City", KIND_ORG, false}},
             "New York City", {{"New York", KIND_LOCATION}}},
            {"longer wins at one begin", {{"New", KIND_ORG, false}, {"New York", KIND_LOCATION, false}},
             "in New York", {{"New York", KIND_LOCATION}}},
            {"after a tag", {{"Orion", KIND_ORG, false}}, "[[PERSON:abc#XYZ]]Orion", {{"Orion", KIND_ORG}}},
            {"inside a tag", {{"Orion", KIND_ORG, false}}, "[[ORG:Orion#XYZ]] x", {}},
            {"tag breaks a phrase", {orion}, "Projet [[PERSON:abc#XYZ]] Orion", {}},
            {"malformed bytes separate", {{"Orion", KIND_ORG, false}}, "Ori\xffon Orion\xff\xfe",
             {{"Orion", KIND_ORG}}},
            {"truncated sequence at the end", {{"Orion", KIND_ORG, false}}, "Orion \xc3", {{"Orion", KIND_ORG}}},
            {"soft hyphen inside", {{"Orion", KIND_ORG, false}}, "Ori\xc2\xadon", {{"Ori\xc2\xadon", KIND_ORG}}},
            {"disabled kind 0 is not indexed", {{"Orion", KIND_NONE, false}}, "Orion", {}},
            {"a shorter term after the first", {{"x y", KIND_ORG, false}, {"y z", KIND_PERSON, false}, {"z", KIND_ID, false}},
             "x y z", {{"x y", KIND_ORG}, {"z", KIND_ID}}},
            {"one term twice: the first listed", {{"Orion", KIND_ORG, false}, {"orion", KIND_PERSON, false}},
             "Orion", {{"Orion", KIND_ORG}}},
            {"exact after folded: the first listed", {{"orion", KIND_PERSON, false}, {"Orion", KIND_ORG, true}},
             "Orion", {{"Orion", KIND_PERSON}}},
            {"folded after exact: the first listed", {{"Orion", KIND_ORG, true}, {"orion", KIND_PERSON, false}},
             "Orion", {{"Orion", KIND_ORG}}},
            {"exact longer than folded", {{"b", KIND_PERSON, false}, {"A b", KIND_ORG, true}}, "A b, a b",
             {{"A b", KIND_ORG}, {"b", KIND_PERSON}}},
            {"nested terms", {{"a", KIND_ID, false}, {"a a", KIND_ORG, false}, {"a a a", KIND_PERSON, false}},
             "a a a a a", {{"a a a", KIND_PERSON}, {"a a", KIND_ORG}}},
        };
        for (const term_row& row : rows) {
            const auto detector = make_detector(row.terms);
            EXPECT_EQ(values_of(row.text, detector->find_spans(row.text, {})), row.expected) << row.name;
        }
    }

    // Terms "a", "a a", ... up to a hundred words over a text of "a a a ...":
    // one match is kept per word where one begins, the longest, so memory
    // stays linear in the text.
    TEST(imposed_terms, nested_terms_keep_one_match_per_beginning)
    {
        std::vector<imposed_term> terms;
        std::string term = "a";
        for (int n = 1; n <= 100; ++n, term += " a")
            terms.push_back({term, KIND_ORG, false});
        const auto detector = make_detector(terms);
        std::string text;
        for (int i = 0; i < 5000; ++i)
            text += "a ";
        const std::vector<term_match> found = dlib::tokenize_skipping_tags(text, *detector);
        ASSERT_EQ(found.size(), 5000u);
        for (std::size_t i = 0; i < found.size(); ++i) {
            EXPECT_EQ(found[i].begin, 2 * i);
            EXPECT_EQ(found[i].end, 2 * std::min<std::size_t>(i + 100, 5000) - 1);
        }
        const auto spans = detector->find_spans(text, {});
        ASSERT_EQ(spans.size(), 50u);
        EXPECT_EQ(spans[0].end, 199u);
    }

    // Words written beyond ASCII are folded once and their answer kept by
    // the word as written: a word met again, in the same text or a later
    // one, and words met after the kept answers were emptied, are found as
    // the first time.
    TEST(imposed_terms, words_beyond_ascii_found_again_after_their_first_fold)
    {
        const auto detector = make_detector({{"\xC3\xA9t\xC3\xA9 Rh\xC3\xB4ne", KIND_ORG, false}});
        const std::string text = "\xC3\xA9t\xC3\xA9 RH\xC3\x94NE, \xC3\xA9t\xC3\xA9 rh\xC3\xB4nes, ETE RHONE";
        const std::vector<term_match> first = dlib::tokenize_skipping_tags(text, *detector);
        ASSERT_EQ(first.size(), 2u);
        EXPECT_EQ(text.substr(first[0].begin, first[0].end - first[0].begin), "\xC3\xA9t\xC3\xA9 RH\xC3\x94NE");
        EXPECT_EQ(text.substr(first[1].begin, first[1].end - first[1].begin), "ETE RHONE");
        const std::vector<term_match> again = dlib::tokenize_skipping_tags(text, *detector);
        ASSERT_EQ(again.size(), first.size());
        for (std::size_t k = 0; k < first.size(); ++k) {
            EXPECT_EQ(again[k].begin, first[k].begin);
            EXPECT_EQ(again[k].end, first[k].end);
        }

        // More distinct words beyond ASCII than the detector keeps, then the term.
        std::string many;
        for (std::size_t k = 0; k <= dlib::pii_detector::term_trie::max_written_numbers + 10; ++k)
            many += "\xC3\xA9" + std::to_string(k) + " ";
        many += "\xC3\x89t\xC3\xA9 rh\xC3\xB4ne";
        const std::vector<term_match> late = dlib::tokenize_skipping_tags(many, *detector);
        ASSERT_EQ(late.size(), 1u);
        EXPECT_EQ(late[0].end, many.size());
        EXPECT_EQ(dlib::tokenize_skipping_tags(text, *detector).size(), 2u);
    }

    // The term search answers most words of ASCII letters and digits inside
    // the tokenizer, from their shape; it finds what the word-by-word search
    // finds, on texts that mix such words with the cases where the two paths
    // part: words beyond ASCII, accents and capitals that fold onto a term
    // word, invisible characters inside words, hyphens and apostrophes,
    // tags, line breaks, malformed bytes, and a term at the text's end.
    TEST(term_tokenizer, words_passed_over_as_found_word_by_word)
    {
        const std::vector<std::vector<imposed_term>> term_lists = {
            // Terms of the same words, folded and as written: the first
            // listed wins.
            {{"Jeanne Martin", KIND_PERSON, false}, {"Banque du Rhone", KIND_ORG, false},
             {"Saint-Etienne", KIND_LOCATION, false}, {"ACME-42", KIND_ID, false}, {"du", KIND_ORG, false},
             {"jeanne  MARTIN", KIND_ORG, false}, {"Jeanne Martin", KIND_TITLE, true}, {"DU", KIND_TITLE, true}},
            {{"Projet Orion", KIND_ORG, true}, {"orion", KIND_PERSON, false}, {"\xC3\x89lodie", KIND_PERSON, false},
             {"l'avocat", KIND_TITLE, false}},
            {{"Rh\xC3\xB4ne", KIND_LOCATION, true}, {"a b", KIND_ORG, false}, {"42", KIND_ID, false}},
        };
        const std::vector<std::string> pieces = {
            "Jeanne", "MARTIN", "martin", "jeanne", "banque", "du", "DU", "Du", "Rhone", "rh\xC3\xB4ne",
            "RH\xC3\x94NE", "Rh\xC3\xB4ne", "Saint", "etienne", "\xC3\x89tienne", "ACME", "42", "421",
            "Projet", "projet", "Orion", "ORION", "Or\xC2\xADion", "Ori\xE2\x80\x8Bon", "\xC3\xA9lodie", "ELODIE",
            "l", "avocat", "a", "b", "de", "xdu", "dux", "Orions", "\xC3\xA9t\xC3\xA9", "\xD0\x9C\xD0\xBE",
            "[[PERSON:Jeanne Martin#XYZ]]", "[[ORG:x]]", "[[", "]]", " ", "  ", "   ", "-", "'", "\n", "\r\n", ".",
            ", ", "\xC2\xA0", "\xC2\xAD", "\xE2\x80\x8B", "\xff", "\xc3",
        };
        draws next{12345};
        std::size_t matched = 0;
        for (const auto& terms : term_lists) {
            const auto detector = make_detector(terms);
            for (int round = 0; round < 1000; ++round) {
                std::string text;
                const std::size_t count = 1 + next(24);
                for (std::size_t k = 0; k < count; ++k)
                    text += pieces[next(pieces.size())];
                // Often a term word last, with nothing after it.
                if (round % 3 == 0)
                    text += " " + pieces[next(4)];
                matched += same_matches_both_ways(text, *detector);
                if (::testing::Test::HasFailure())
                    return;
            }
        }
        // The texts hold terms enough for the comparison to tell.
        EXPECT_GT(matched, 250u);
        // A term as the text's last bytes, after ASCII words of no term.
        const auto detector = make_detector({{"Saint-Etienne", KIND_LOCATION, false}});
        const std::string text = "de la ville de Saint-Etienne";
        const std::vector<term_match> found = dlib::tokenize_skipping_tags(text, *detector);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].begin, 15u);
        EXPECT_EQ(found[0].end, text.size());
    }

    // The quick walk against the plain one over long texts: pieces at every
    // place of 64 bytes (letters of two bytes, words of 62 bytes and more, a
    // lead byte last), words beyond ASCII, invisible characters, tags and
    // malformed bytes, under the bench's terms, terms of letters beyond
    // ASCII, and more term words than the first-byte tables are made for
    // (the quick walk then hashes words instead of chaining them).
    TEST(term_tokenizer, long_texts_passed_over_as_found_word_by_word)
    {
        std::vector<imposed_term> many;
        for (int k = 0; k < 70; ++k)
            many.push_back({"w" + std::to_string(k) + " du", KIND_ORG, k % 2 == 0});
        many.push_back({"Jeanne Martin", KIND_PERSON, false});
        const std::vector<std::vector<imposed_term>> term_lists = {
            {{"Jeanne Martin", KIND_PERSON, false}, {"Paul Girard", KIND_PERSON, false},
             {"Projet Orion", KIND_ORG, false}, {"Atelier Vega", KIND_ORG, false},
             {"Banque du Rhone", KIND_ORG, false}, {"Villeurbanne", KIND_LOCATION, false},
             {"Saint-Etienne", KIND_LOCATION, false}, {"ACME-42", KIND_ID, false}},
            {{"\xC3\x89lodie Dur\xC3\xA9", KIND_PERSON, false}, {"\xD0\x9C\xD0\xBE\xD1\x81", KIND_LOCATION, true},
             {"sign\xC3\xA9", KIND_ORG, false}, {"du du", KIND_ORG, false}, {"Du", KIND_TITLE, true},
             {std::string(70, 'a'), KIND_ID, false}},
            many,
        };
        const std::vector<std::string> pieces = {
            "Jeanne", "MARTIN", "Paul", "girard", "projet", "Orion", "du", "banque", "RHONE", "Rh\xC3\xB4ne",
            "Saint", "Etienne", "\xC3\x89tienne", "ACME", "42", "w3", "w12", "W7", "Villeurbanne", "Vega",
            "\xC3\xA9lodie", "Dur\xC3\xA9", "DUR\xC3\x89", "sign\xC3\xA9", "SIGN\xC3\x89", "pr\xC3\xA9vu",
            "\xD0\x9C\xD0\xBE\xD1\x81", "\xD0\xBC\xD0\xBE\xD1\x81", "\xC3\xA0", "\xC3\x97", "\xC2\xAB",
            "Jean\xC2\xADne", "Mar\xE2\x80\x8Btin", "\xE2\x80\x99", "\xC2\xA0", "\xEF\xBB\xBF",
            std::string(62, 'a'), std::string(63, 'a'), std::string(70, 'A'), std::string(40, 'x') + "\xC3\xA9",
            "[[PERSON:Jeanne Martin#A1]]", "[[ORG:du]]", "[[", "[", "]]", "[[NOPE:x]]",
            " ", " ", " ", "  ", "   ", "-", "'", "\n", "\r\n", ".", ", ", "\t",
            "\xff", "\xc3", "\xc0\xaf", "\xe2\x80", "\x80",
        };
        draws next{777};
        std::size_t matched = 0;
        for (const auto& terms : term_lists) {
            const auto detector = make_detector(terms);
            for (int round = 0; round < 1500; ++round) {
                // A run of separators or of one letter first moves the rest
                // to every place of 64 bytes.
                std::string text(next(70), round % 2 == 0 ? ' ' : 'q');
                const std::size_t count = 1 + next(60);
                for (std::size_t k = 0; k < count; ++k) {
                    text += pieces[next(pieces.size())];
                    if (next(3) != 0)
                        text += ' ';
                }
                // Often a word or a lead byte last, with nothing after it.
                if (round % 3 == 0)
                    text += pieces[next(24)];
                else if (round % 7 == 0)
                    text += "\xc3";
                matched += same_matches_both_ways(text, *detector);
                if (::testing::Test::HasFailure())
                    return;
            }
        }
        EXPECT_GT(matched, 2000u);
    }

    // The quick walk leaves out the words after a word of no term that no
    // term can begin by their first letter: against the plain walk under
    // terms drawn at random (letters beyond ASCII first or within, capitals,
    // hyphens, digits, case-sensitive or not), over texts of their words as
    // written, in capitals, without accents or cut by invisible characters,
    // among words of other first letters and the separators that end or
    // carry on words and lines (blanks beyond ASCII, tags, a lone "[").
    TEST(term_tokenizer, words_no_term_begins_passed_over_as_found_word_by_word)
    {
        const std::vector<std::string> letters = {
            "a", "b", "e", "j", "m", "p", "s", "v", "x", "z", "A", "B", "E", "J", "P", "S", "V", "Z", "4", "7",
            "\xC3\xA9", "\xC3\x89", "\xC3\xA0", "\xC3\x80", "\xC3\xA7", "\xC3\x9F", "\xD0\xBC", "\xD0\x9C",
            "\xE1\xBA\x9E", "\xCF\x89", "\xCE\xA9",
        };
        // What a letter of a term may become in the text, as written last.
        const std::vector<std::vector<std::string>> forms = {
            {"\xC3\xA9", "e", "E", "\xC3\x89"}, {"\xC3\x89", "e", "\xC3\xA9", "E"}, {"\xC3\xA0", "a", "\xC3\x80"},
            {"\xC3\x80", "A", "\xC3\xA0"},      {"\xC3\xA7", "c", "\xC3\x87"},      {"\xC3\x9F", "ss", "SS"},
            {"\xD0\xBC", "\xD0\x9C"},           {"\xD0\x9C", "\xD0\xBC"},           {"\xE1\xBA\x9E", "ss", "\xC3\x9F"},
            // The capital omega folds to a small one of another lead byte.
            {"\xCF\x89", "\xCE\xA9"},           {"\xCE\xA9", "\xCF\x89"},
        };
        const std::vector<std::string> fillers = {
            "le", "de", "du", "rapport", "comit\xC3\xA9", "\xC3\xA9t\xC3\xA9", "\xC3\xA9quipe", "\xC3\xA0", "pour",
            "avec", "Budget", "suivante", "sign\xC3\xA9", "x", "Zo", "42", "q7", "\xC3\xB1u", "\xC3\x97", "\xD0\xBC\xD0\xB8",
            "\xE2\x80\x94", "l'ann\xC3\xA9" "e", "R\xC3\xA9union", "n\xC2\xAD" "e", "w\xE2\x80\x8Bj",
        };
        const std::vector<std::string> separators = {
            " ", " ", " ", "  ", "   ", "\n", "\r\n", "-", "'", ", ", "\xC2\xA0", "\xC2\xAB ", "\xE2\x80\x94",
            "\xC2\xAD", "\xE2\x80\x8B", "\xEF\xBB\xBF", "[", "[[PERSON:Jean#Z1]]", "[[ORG:p]] ", "\xff", "\xc3 ",
        };
        draws next{4242};
        std::size_t matched = 0;
        for (int list = 0; list < 60; ++list) {
            // Terms of one to three words of one to six letters.
            std::vector<imposed_term> terms;
            std::vector<std::vector<std::string>> term_words;
            const std::size_t term_count = 1 + next(6);
            for (std::size_t t = 0; t < term_count; ++t) {
                std::vector<std::string> words;
                std::string term;
                const std::size_t word_count = 1 + next(3);
                for (std::size_t w = 0; w < word_count; ++w) {
                    std::string word;
                    const std::size_t length = 1 + next(6);
                    for (std::size_t k = 0; k < length; ++k)
                        word += letters[next(letters.size())];
                    if (w > 0)
                        term += next(3) == 0 ? "-" : " ";
                    term += word;
                    words.push_back(word);
                }
                terms.push_back({term, static_cast<entity_kind>(next(2) == 0 ? KIND_PERSON : KIND_ORG), next(3) == 0});
                term_words.push_back(words);
            }
            const auto detector = make_detector(terms);
            // A word of a term as it may stand in a text.
            auto written = [&](const std::string& word) {
                std::string out;
                for (std::size_t k = 0; k < word.size();) {
                    std::size_t length = 1;
                    while (k + length < word.size() && (static_cast<unsigned char>(word[k + length]) & 0xC0) == 0x80)
                        ++length;
                    std::string letter = word.substr(k, length);
                    k += length;
                    const std::size_t how = next(8);
                    if (how == 0 && letter.size() == 1)
                        letter[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(letter[0])));
                    else if (how == 1 && letter.size() == 1)
                        letter[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(letter[0])));
                    else if (how == 2)
                        for (const auto& f : forms)
                            if (f.front() == letter)
                                letter = f[next(f.size())];
                    out += letter;
                    if (next(20) == 0)
                        out += next(2) == 0 ? "\xC2\xAD" : "\xE2\x80\x8B";
                }
                return out;
            };
            for (int round = 0; round < 100; ++round) {
                // Spaces or letters first move the rest to every place of
                // sixteen bytes.
                std::string text(next(17), round % 2 == 0 ? ' ' : 'k');
                const std::size_t count = 1 + next(40);
                for (std::size_t k = 0; k < count; ++k) {
                    const std::size_t what = next(10);
                    if (what < 3) {
                        const auto& words = term_words[next(term_words.size())];
                        for (std::size_t w = 0; w < words.size(); ++w) {
                            if (w > 0)
                                text += next(4) == 0 ? separators[next(separators.size())] : " ";
                            text += written(words[w]);
                        }
                    } else if (what < 4) {
                        const auto& words = term_words[next(term_words.size())];
                        text += written(words[next(words.size())]);
                    } else {
                        text += fillers[next(fillers.size())];
                    }
                    text += next(3) == 0 ? separators[next(separators.size())] : " ";
                }
                if (round % 4 == 0)
                    text += written(term_words[next(term_words.size())].back());
                matched += same_matches_both_ways(text, *detector);
                if (::testing::Test::HasFailure())
                    return;
            }
        }
        EXPECT_GT(matched, 1000u);
    }

    // The quick walk also leaves out, after a word of no term, the words
    // whose first two bytes begin no term's first word: against the plain
    // walk under terms whose first words share their first letter and
    // differ from the second byte on (a word of one letter, small letters
    // and capitals, a digit, a letter beyond ASCII, folded or as written,
    // a first letter of two bytes), over each near miss of those words (the
    // first letter a capital or of two bytes that folds to it, the second
    // byte changed, made a capital, a letter beyond ASCII, an invisible
    // character, the word cut after its second letter), after a word of no
    // term, at every place of sixteen bytes, with each separator after it
    // and a term to find last.
    TEST(term_tokenizer, words_no_term_begins_by_two_bytes_passed_over_as_found_word_by_word)
    {
        const std::vector<std::vector<imposed_term>> term_lists = {
            {{"Pa Orion", KIND_ORG, false}, {"p", KIND_PERSON, false}, {"P4x", KIND_ID, false},
             {"p\xC3\xA9tra", KIND_LOCATION, false}, {"Pw", KIND_TITLE, true}, {"\xC3\x87" "a", KIND_TITLE, true}},
            {{"pR\xC3\x89vu", KIND_ORG, true}, {"sa du", KIND_PERSON, false}, {"S", KIND_TITLE, true},
             {"\xC3\x9F" "a", KIND_ORG, false}},
            {{"Jeanne Martin", KIND_PERSON, false}, {"Paul Girard", KIND_PERSON, false},
             {"Projet Orion", KIND_ORG, false}, {"Atelier Vega", KIND_ORG, false},
             {"Banque du Rhone", KIND_ORG, false}, {"Villeurbanne", KIND_LOCATION, false},
             {"Saint-Etienne", KIND_LOCATION, false}, {"ACME-42", KIND_ID, false}},
            // First letters of two bytes that fold to one ASCII byte or two.
            {{"\xC3\x9F" "a", KIND_ORG, false}, {"\xC3\xA0 la", KIND_ORG, false}, {"Ef", KIND_PERSON, false},
             {"\xC3\xA6" "b", KIND_ID, false}, {"\xC5\x93" "il", KIND_ID, false}},
        };
        const std::vector<std::string> first_words = {
            "pa", "p", "p4x", "p\xC3\xA9tra", "pw", "pr\xC3\xA9vu", "sa", "s", "ssa", "jeanne", "paul", "projet",
            "atelier", "banque", "villeurbanne", "saint", "acme", "a", "ef", "ca", "aeb", "oeil",
        };
        // Letters of two bytes that fold to the small letter alone or with
        // more ("\xC3\xA6" to "ae").
        const std::vector<std::pair<char, std::string>> two_byte_letters = {
            {'a', "\xC3\xA0"}, {'a', "\xC3\x80"}, {'e', "\xC3\xA9"}, {'c', "\xC3\xA7"}, {'c', "\xC3\x87"},
            {'s', "\xC3\x9F"}, {'a', "\xC3\xA6"}, {'a', "\xC3\x86"}, {'o', "\xC5\x93"},
        };
        // What a word may have second: nothing, another letter, a capital,
        // a digit, letters beyond ASCII that fold to an ASCII letter or not,
        // a soft hyphen or a zero-width space, a separator.
        const std::vector<std::string> seconds = {
            "", "a", "q", "r", "w", "A", "R", "W", "4", "5", "\xC3\xA9", "\xC3\x89", "\xC3\xA0", "\xC3\x9F",
            "\xE1\xBA\x9E", "s", "S", "e", "E", "c", "\xC2\xAD", "\xE2\x80\x8B", "-", "'",
        };
        const std::vector<std::string> separators = {
            " ", "  ", "\n", "-", ", ", "[", "[[ORG:x]]", "\xC2\xA0", "",
        };
        std::size_t matched = 0;
        for (const auto& terms : term_lists) {
            const auto detector = make_detector(terms);
            for (const std::string& first : first_words) {
                // The bytes of the word after its second letter.
                std::size_t rest = first.size() > 1 ? 2 : 1;
                while (rest < first.size() && (static_cast<unsigned char>(first[rest]) & 0xC0) == 0x80)
                    ++rest;
                // The first letter small, a capital or of two bytes.
                std::vector<std::string> first_letters = {
                    first.substr(0, 1),
                    std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(first[0]))))};
                for (const auto& [small, letter] : two_byte_letters)
                    if (small == first[0])
                        first_letters.push_back(letter);
                for (const std::string& second : seconds) {
                    // Then the second byte changed and the rest of the word,
                    // or nothing more.
                    for (std::size_t how = 0; how < 2 * first_letters.size(); ++how) {
                        std::string word = first_letters[how / 2] + second;
                        if (how % 2 == 0)
                            word += first.substr(rest);
                        for (std::size_t place = 0; place < 17; ++place) {
                            const std::string& separator = separators[place % separators.size()];
                            const std::string text = "xq " + std::string(place, ' ') + word + separator +
                                                     (separator.empty() ? " " : "") + "du Orion de " + word +
                                                     " Rhone " + first + " orion";
                            matched += same_matches_both_ways(text, *detector);
                            if (::testing::Test::HasFailure())
                                return;
                        }
                    }
                }
            }
        }
        EXPECT_GT(matched, 5000u);
    }

    // The quick walk also leaves out the words whose first two bytes are
    // ASCII and the third, beyond ASCII, goes on no term's first word by
    // its fold: against the plain walk, under first words whose third
    // letter is ASCII, beyond ASCII folding to an ASCII letter or not,
    // written with capitals or not, or of two letters, over words of each
    // first two letters, small or capitals, and each third byte (letters
    // that fold to one ASCII letter, to two, beyond ASCII, of three bytes,
    // no letters, invisible characters, a malformed byte), with the rest
    // of the first word or not, after and before each separator.
    TEST(term_tokenizer, words_no_term_begins_by_a_third_byte_passed_over_as_found_word_by_word)
    {
        const std::vector<std::vector<imposed_term>> term_lists = {
            {{"pr\xC3\xA9vu Orion", KIND_ORG, false}, {"pro", KIND_PERSON, false}, {"pa", KIND_ID, false},
             {"PR\xC3\x89T", KIND_TITLE, true}},
            {{"sa\xC3\x9F" "e", KIND_ORG, false}, {"pas", KIND_PERSON, false}, {"Pr\xC3\xB8", KIND_TITLE, true},
             {"ko\xE2\x84\xAA", KIND_ID, false}, {"ab\xC5\xBF", KIND_ID, true}},
            {{"Jeanne Martin", KIND_PERSON, false}, {"Projet Orion", KIND_ORG, false},
             {"Saint-Etienne", KIND_LOCATION, false}, {"ACME-42", KIND_ID, false}},
        };
        const std::vector<std::string> beginnings = {"pr", "PR", "Pr", "pa", "PA", "sa", "SA", "ko", "ab", "AB",
                                                     "je", "JE", "ac", "AC", "sai"};
        const std::vector<std::string> thirds = {
            "", "o", "O", "s", "S", "e", "\xC3\xA9", "\xC3\x89", "\xC3\xB8", "\xC3\x98", "\xC3\x9F",
            "\xC5\xBF", "\xE2\x84\xAA", "\xC3\x97", "\xCC\x81", "\xC2\xAD", "\xE2\x80\x8B", "\xC3",
            "\xC2\xA0", "\xD0\xBC", "-",
        };
        const std::vector<std::string> rests = {"", "vu", "VU", "t", "anne", "jet", "e", "nt", "me"};
        const std::vector<std::string> separators = {" ", "  ", "\n", ", ", "[[ORG:x]]", "\xC2\xA0", ""};
        std::size_t matched = 0;
        for (const auto& terms : term_lists) {
            const auto detector = make_detector(terms);
            for (std::size_t b = 0; b < beginnings.size(); ++b)
                for (std::size_t t = 0; t < thirds.size(); ++t)
                    for (std::size_t r = 0; r < rests.size(); ++r) {
                        const std::string word = beginnings[b] + thirds[t] + rests[r];
                        const std::string& separator = separators[(b + t + r) % separators.size()];
                        for (std::size_t place = 0; place < 17; place += 1 + (b + r) % 4) {
                            const std::string text = "xq " + std::string(place, ' ') + word + separator +
                                                     (separator.empty() ? " " : "") + "Orion de " + word +
                                                     " Martin " + beginnings[(b + 1) % beginnings.size()] +
                                                     thirds[(t + r) % thirds.size()] + " orion";
                            matched += same_matches_both_ways(text, *detector);
                            if (::testing::Test::HasFailure())
                                return;
                        }
                    }
        }
        EXPECT_GT(matched, 2000u);
    }

    // The quick walk also leaves out the words after a word of no term with
    // bytes beyond ASCII (one that the sink answers), when a plain
    // separator ends it: against the plain walk, each such word (its first
    // letter beyond ASCII and folding to a term's first letter or not, one
    // within or last, cut by an invisible character, a malformed byte)
    // before each separator, then words that only go on a term, words that
    // may begin one, a term, a tag or another such word, at every place of
    // sixteen bytes, under terms whose later words also begin terms.
    TEST(term_tokenizer, words_after_a_word_beyond_ascii_of_no_term_passed_over_as_found_word_by_word)
    {
        const std::vector<std::vector<imposed_term>> term_lists = {
            {{"Jeanne Martin", KIND_PERSON, false}, {"Paul Girard", KIND_PERSON, false},
             {"Projet Orion", KIND_ORG, false}, {"Atelier Vega", KIND_ORG, false},
             {"Banque du Rhone", KIND_ORG, false}, {"Villeurbanne", KIND_LOCATION, false},
             {"Saint-Etienne", KIND_LOCATION, false}, {"ACME-42", KIND_ID, false}},
            {{"Banque du Rhone", KIND_ORG, false}, {"du Rhone", KIND_LOCATION, false}, {"Martin", KIND_PERSON, true},
             {"\xC3\xA9t\xC3\xA9 indien", KIND_TITLE, false}, {"Etienne", KIND_PERSON, false}},
            {{"\xC3\x89lodie Dur\xC3\xA9", KIND_PERSON, false}, {"sign\xC3\xA9", KIND_ORG, false},
             {"pr\xC3\xA9vu", KIND_ORG, true}, {"x", KIND_ID, false}},
        };
        const std::vector<std::string> words = {
            "\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89", "\xC3\xA9quipe", "pr\xC3\xA9vu", "PR\xC3\x89VU", "sign\xC3\xA9",
            "envoy\xC3\xA9", "d\xC3\xA9lai", "\xC3\xA0", "\xD0\xBC\xD0\xB8", "\xC3\xA9lodi", "Dur\xC3\xA9s",
            "Mar\xE2\x80\x8Btin", "Jean\xC2\xADnette", "pa\xC3\xBCl", "\xC3\x9F" "a",
        };
        const std::vector<std::string> separators = {
            " ", "  ", "\n", "\r\n", ",", ", ", "-", "'", ". ", "\t", "[", "[[ORG:x]]", " [[PERSON:Jean#Z1]] ",
        };
        const std::vector<std::string> afters = {
            "du Rhone", "Martin de", "Rhone", "Jeanne Martin", "jeannette martin", "Paul Girard", "x", "xy du",
            "Saint-Etienne", "Etienne", "\xC3\x89tienne", "\xC3\xA9t\xC3\xA9 indien", "\xC3\x89lodie Dur\xC3\xA9",
            "sign\xC3\xA9", "pr\xC3\xA9vu", "Banque du Rhone", "banque  du\nRhone", "de la", "42 ACME-42",
        };
        std::size_t matched = 0;
        for (const auto& terms : term_lists) {
            const auto detector = make_detector(terms);
            for (std::size_t w = 0; w < words.size(); ++w)
                for (const std::string& separator : separators)
                    for (std::size_t a = 0; a < afters.size(); ++a)
                        for (std::size_t place = 0; place < 17; place += 1 + (a + w) % 3) {
                            const std::string text = "le " + std::string(place, ' ') + words[w] + separator +
                                                     afters[a] + " " + words[(w + a) % words.size()] + separator +
                                                     afters[(a + 1) % afters.size()];
                            matched += same_matches_both_ways(text, *detector);
                            if (::testing::Test::HasFailure())
                                return;
                        }
        }
        EXPECT_GT(matched, 5000u);
    }

    // After a word that every term holding it has last, the words that no
    // term begins are passed over as after a word of no term: against the
    // plain walk, under terms whose words are last in one term and before
    // another in the other (folded or as written), over rows of such words,
    // words that go on a term but begin none, words of other first letters
    // and separators, each row from every place.
    TEST(term_tokenizer, words_after_a_last_word_passed_over_as_found_word_by_word)
    {
        const std::vector<std::vector<imposed_term>> term_lists = {
            {{"Jeanne Martin", KIND_PERSON, false}, {"Paul Girard", KIND_PERSON, false},
             {"Banque du Rhone", KIND_ORG, false}, {"Villeurbanne", KIND_LOCATION, false},
             {"ACME-42", KIND_ID, false}},
            // girard and du last in one term, before another word in the
            // other; Martin last folded, first as written.
            {{"Paul Girard", KIND_PERSON, false}, {"Girard Vega du", KIND_ORG, false}, {"Banque du", KIND_ORG, false},
             {"du Rhone Vega", KIND_LOCATION, false}, {"Jeanne Martin", KIND_PERSON, false},
             {"Martin Rhone", KIND_TITLE, true}, {"42", KIND_ID, true}},
            // A term of one word that is also the last of a longer one.
            {{"Vega", KIND_ORG, false}, {"Atelier Vega", KIND_ORG, false}, {"rhone vega", KIND_LOCATION, false},
             {"Martin", KIND_PERSON, true}},
        };
        const std::vector<std::string> words = {
            "Jeanne", "Martin", "MARTIN", "martin", "Paul", "Girard", "girard", "Banque", "du", "DU", "Rhone",
            "rhone", "Vega", "VEGA", "Atelier", "Villeurbanne", "ACME", "42", "la", "et", "de", "mois",
            "pr\xC3\xA9vu", "\xC3\xA9t\xC3\xA9", "Mar\xE2\x80\x8Btin", "[[ORG:x]]",
        };
        const std::vector<std::string> separators = {" ", " ", " ", "  ", "   ", "\n", ", ", "-", "'", "\xC2\xA0"};
        draws next{4242};
        std::size_t matched = 0;
        for (const auto& terms : term_lists) {
            const auto detector = make_detector(terms);
            for (int round = 0; round < 3000; ++round) {
                std::string row;
                const std::size_t count = 2 + next(10);
                for (std::size_t k = 0; k < count; ++k)
                    row += words[next(words.size())] + separators[next(separators.size())];
                if (round % 2 == 0)
                    row.pop_back();
                for (std::size_t place = 0; place < 17; place += 1 + next(5)) {
                    const std::string text = "le" + std::string(place + 1, ' ') + row;
                    matched += same_matches_both_ways(text, *detector);
                    if (::testing::Test::HasFailure())
                        return;
                }
            }
        }
        EXPECT_GT(matched, 20000u);
    }

    TEST(imposed_terms, index_files_terms_under_folded_last_word)
    {
        const auto detector = make_detector({{"Projet Orion", KIND_ORG, true},
                                             {"  ", KIND_ORG, false},
                                             {"Orion", KIND_PERSON, false},
                                             {"a b c", KIND_ID, false}});
        ASSERT_EQ(detector->term_sequences.size(), 3u);  // the blank term yields no word
        EXPECT_EQ(detector->term_sequences[0].words, (std::vector<std::string>{"Projet", "Orion"}));
        EXPECT_EQ(detector->term_index.at("orion"), (std::vector<std::uint64_t>{0, 1}));
        EXPECT_EQ(detector->term_index.at("c"), (std::vector<std::uint64_t>{2}));
        EXPECT_EQ(detector->longest_term, 3u);

        detector_options options = detector_test::all_kinds({{"Orion", KIND_PERSON, false}});
        options.enabled_kinds = {KIND_ORG};
        EXPECT_TRUE(dlib::pii_detector(options).term_sequences.empty());
    }

    struct merge_row
    {
        const char* name;
        std::string text;
        std::vector<detected_span> spans;
        std::vector<found_value> expected;
    };

    TEST(imposed_terms, merge_cuts_only_what_a_term_overlaps)
    {
        const auto detector = make_detector({{"Orion", KIND_ORG, false}});
        const std::string contact = "Orion: +33 1 23 45 67 89, ::1, -33.86, (212) 555-1234, @handle";
        auto span_of = [&](const std::string& value, entity_kind kind) {
            const std::size_t at = contact.find(value);
            return detected_span{at, at + value.size(), kind, 0.8};
        };
        const std::vector<merge_row> rows = {
            {"person cut, comma trimmed", "Durand, Orion", {{0, 13, KIND_PERSON, 0.7}},
             {{"Durand", KIND_PERSON}, {"Orion", KIND_ORG}}},
            {"pieces on both sides", "M. Orion Durand", {{0, 15, KIND_PERSON, 0.7}},
             {{"M", KIND_PERSON}, {"Orion", KIND_ORG}, {"Durand", KIND_PERSON}}},
            {"e-mail covering the term keeps it", "orion@acme.fr", {{0, 13, KIND_EMAIL, 0.9}},
             {{"orion@acme.fr", KIND_EMAIL}}},
            {"values of other kinds keep their punctuation",
             contact,
             {span_of("+33 1 23 45 67 89", KIND_PHONE), span_of("::1", KIND_IPV6), span_of("-33.86", KIND_GEO),
              span_of("(212) 555-1234", KIND_PHONE), span_of("@handle", KIND_ID)},
             {{"Orion", KIND_ORG},
              {"+33 1 23 45 67 89", KIND_PHONE},
              {"::1", KIND_IPV6},
              {"-33.86", KIND_GEO},
              {"(212) 555-1234", KIND_PHONE},
              {"@handle", KIND_ID}}},
            {"name spans that no term touches stay whole", "(Dupont) Orion", {{0, 8, KIND_PERSON, 0.7}},
             {{"(Dupont)", KIND_PERSON}, {"Orion", KIND_ORG}}},
            {"a piece without letters is dropped", "Orion, ", {{0, 7, KIND_PERSON, 0.7}}, {{"Orion", KIND_ORG}}},
            {"overlapping spans come back sorted", "Paris Orion Lyon",
             {{0, 16, KIND_PERSON, 0.7}, {1, 5, KIND_PERSON, 0.7}},
             {{"Paris", KIND_PERSON}, {"aris", KIND_PERSON}, {"Orion", KIND_ORG}, {"Lyon", KIND_PERSON}}},
            {"unsorted input comes back sorted", "Orion Paris Lyon",
             {{12, 16, KIND_LOCATION, 0.6}, {6, 11, KIND_LOCATION, 0.6}},
             {{"Orion", KIND_ORG}, {"Paris", KIND_LOCATION}, {"Lyon", KIND_LOCATION}}},
        };
        for (const merge_row& row : rows) {
            std::vector<detected_span> spans = row.spans;
            detector->merge_imposed_terms(row.text, spans);
            EXPECT_EQ(values_of(row.text, spans), row.expected) << row.name;
        }
    }

    TEST(imposed_terms, merge_keeps_scores_and_gives_terms_one)
    {
        const auto detector = make_detector({{"Orion", KIND_ORG, false}});
        std::vector<detected_span> spans = {{0, 13, KIND_PERSON, 0.7}};
        detector->merge_imposed_terms("Durand, Orion", spans);
        ASSERT_EQ(spans.size(), 2u);
        EXPECT_EQ(spans[0].score, 0.7);
        EXPECT_EQ(spans[1].score, 1.0);

        std::vector<detected_span> untouched = {{0, 4, KIND_PERSON, 0.7}};
        detector->merge_imposed_terms("(Jo) nothing", untouched);
        EXPECT_EQ(untouched[0].end, 4u);  // no term: spans as they were
    }

    // The terms that the merge puts into the spans, by the steps it took
    // before it went through the matches once: the matches freed of
    // overlaps (term_tokens), then those that no span of a kind other than a
    // name's covers, the last span beginning at or before the match taken.
    std::vector<term_match> merged_terms_by_steps(const std::string& text, std::vector<detected_span> spans,
                                                  const dlib::pii_detector& detector)
    {
        std::stable_sort(spans.begin(), spans.end(),
                         [](const detected_span& a, const detected_span& b) { return a.begin < b.begin; });
        std::vector<term_match> kept;
        for (const term_match& m : detector.term_tokens(text)) {
            const detected_span* last = nullptr;
            for (const detected_span& s : spans)
                if (s.begin <= m.begin)
                    last = &s;
            const bool name = last != nullptr && (last->kind == KIND_PERSON || last->kind == KIND_LOCATION);
            if (last == nullptr || name || last->end < m.end)
                kept.push_back(m);
        }
        return kept;
    }

    // Overlapping matches (each of the nested terms begins at another word)
    // under spans of names and of other kinds drawn over random words: the
    // terms of the merge (the spans of score 1) are those of the steps
    // above; a match that overlaps one that a span covers stays out.
    TEST(imposed_terms, merge_takes_the_terms_of_term_tokens_that_no_value_covers)
    {
        const auto detector = make_detector({{"Orion Vega", KIND_ORG, false},
                                             {"Vega Lyon", KIND_LOCATION, false},
                                             {"Orion", KIND_ORG, false},
                                             {"Lyon Orion Vega", KIND_ORG, false}});
        const std::vector<std::string> pieces = {"Orion", "Vega", "Lyon", "orion", "mot", "ORION", "vega"};
        const entity_kind kinds[] = {KIND_PERSON, KIND_EMAIL, KIND_LOCATION, KIND_PHONE};
        draws next{4242};
        std::size_t dropped = 0;
        for (int round = 0; round < 3000; ++round) {
            std::string text;
            std::vector<std::pair<std::size_t, std::size_t>> words;
            const std::size_t count = 1 + next(12);
            for (std::size_t k = 0; k < count; ++k) {
                if (!text.empty())
                    text += next(5) == 0 ? ".\n" : " ";
                const std::string& w = pieces[next(pieces.size())];
                words.emplace_back(text.size(), text.size() + w.size());
                text += w;
            }
            std::vector<detected_span> spans;
            for (std::size_t k = next(4); k > 0; --k) {
                const std::size_t first = next(words.size());
                const std::size_t last = first + next(std::min<std::size_t>(3, words.size() - first));
                spans.push_back({words[first].first, words[last].second, kinds[next(4)], 0.5});
            }
            const std::vector<term_match> want = merged_terms_by_steps(text, spans, *detector);
            std::vector<detected_span> merged = spans;
            detector->merge_imposed_terms(text, merged);
            std::vector<term_match> got;
            for (const detected_span& s : merged)
                if (s.score == 1.0)
                    got.push_back(term_match{s.begin, s.end, s.kind});
            expect_same_matches(got, want, text);
            dropped += detector->term_tokens(text).size() - want.size();
            if (::testing::Test::HasFailure())
                return;
        }
        EXPECT_GT(dropped, 100u);
    }

    TEST(imposed_terms, term_across_a_window_cut)
    {
        // Words up to the cut so that the window ends after the blank inside
        // the term; the merge runs over the whole text.
        std::string text;
        while (text.size() < 67000)
            text += "mot ";
        const std::size_t cut_blank = dlib::window_max_bytes - 10;
        text.resize(cut_blank - 6, 'x');
        text += " Projet";
        text += " Orion";
        text += std::string(20, '-');
        ASSERT_EQ(text[cut_blank + 1], ' ');
        while (text.size() < 90000)
            text += "mot ";
        const auto windows = dlib::detection_windows(text);
        ASSERT_GE(windows.size(), 2u);
        ASSERT_EQ(windows[0].end, cut_blank + 2);  // just after the blank between the two words

        const auto detector = make_detector({{"Projet Orion", KIND_ORG, false}});
        const auto spans = detector->find_spans(text, {});
        ASSERT_EQ(spans.size(), 1u);
        EXPECT_EQ(text_of(text, spans[0]), "Projet Orion");
    }

    // The term search folds only the words whose first byte and length may
    // be those of a folded term word; that holds while every letter or digit
    // folds on its own to one byte at least and to no more bytes than it has,
    // and an ASCII one to its small letter.
    TEST(term_tokenizer, each_letter_folds_within_its_own_bytes)
    {
        std::string one;
        for (std::uint32_t c = 0; c <= 0x10FFFF; ++c) {
            if ((c >= 0xD800 && c <= 0xDFFF) || !is_letter_or_digit(c))
                continue;
            one.clear();
            append_utf8(one, c);
            const std::string folded = fold_text(one);
            ASSERT_GE(folded.size(), 1u) << std::hex << c;
            ASSERT_LE(folded.size(), one.size()) << std::hex << c;
            if (c < 0x80) {
                ASSERT_EQ(folded, std::string(1, static_cast<char>(lower_code_point(c)))) << std::hex << c;
            }
            // Folding a word is folding each of its code points.
            ASSERT_EQ(fold_text("x" + one + "1"), "x" + folded + "1") << std::hex << c;
        }
    }

    // Runs of ASCII letters and digits are read eight bytes a step: each
    // byte value, after runs of every length that put it at each place of a
    // step, ends the word exactly when it is no ASCII letter or digit.
    TEST(term_tokenizer, word_ends_at_every_byte_and_offset)
    {
        for (unsigned b = 0; b < 256; ++b) {
            const auto c = static_cast<char>(b);
            const bool word_byte = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9');
            for (std::size_t length = 1; length <= 18; ++length) {
                const std::string run(length, length % 2 == 0 ? 'q' : 'Z');
                const std::string text = run + c + "x9";
                std::vector<std::string> got;
                dlib::tokenize_terms(text, [&](const dlib::term_token& t) { got.push_back(t.text); });
                const std::vector<std::string> expected =
                    word_byte ? std::vector<std::string>{text} : std::vector<std::string>{run, "x9"};
                ASSERT_EQ(got, expected) << b << " " << length;
            }
        }
    }

    TEST(term_tokenizer, joined_words_and_skipped_tags)
    {
        struct row
        {
            std::string text;
            std::vector<std::pair<std::string, bool>> tokens;
        };
        const std::vector<row> rows = {
            {"[[PERSON:abc#XYZ]]Paris", {{"Paris", false}}},
            {"[[FOO:abc]] Paris", {{"FOO", false}, {"abc", true}, {"Paris", false}}},
            {"[[ORGANISATION:x]] y", {{"y", false}}},
            {"New  York", {{"New", false}, {"York", true}}},
            {"New - York", {{"New", false}, {"York", false}}},
            {"a\nb", {{"a", false}, {"b", false}}},
            {"l'avocat A4", {{"l", false}, {"avocat", true}, {"A4", true}}},
            // Invisible characters (soft hyphen, zero-width space) are left
            // out of the words they stand in, before or after.
            {"Jo\xC2\xADs\xC3\xA9\xE2\x80\x8B Du\xC2\xAD\xC2\xADrand", {{"Jos\xC3\xA9", false}, {"Durand", true}}},
            {"\xC2\xAD" "ab\xC2\xAD", {{"ab", false}}},
            {"[[PERSON:" + std::string(20001, 'a') + "]] z", {{"PERSON", false}, {std::string(20001, 'a'), true},
                                                               {"z", false}}},
        };
        for (const row& r : rows) {
            std::vector<std::pair<std::string, bool>> got;
            dlib::tokenize_terms(r.text, [&](const dlib::term_token& t) { got.emplace_back(t.text, t.joined); });
            EXPECT_EQ(got, r.tokens) << r.text.substr(0, 40);
        }
    }
}
