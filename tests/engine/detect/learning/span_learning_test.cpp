// What a document teaches its later texts: the learning step over accepted
// spans, the remembered values found again, and the per-document memory that
// never reaches another document.
#include "engine/detect/frame/detector_seams.h"
#include "engine/detect/learning/remembered_values.h"
#include "engine/detect/lists/common_words.h"
#include "engine/detect/lists/name_word_sets.h"
#include "engine/detect/lists/word_list_catalogue.h"
#include "engine/detect/vetoes/candidate_vetoes.h"

#include "engine/interface/entity_kind.h"
#include "engine/interface/text_case.h"
#include "engine/interface/text_checks.h"
#include "tests/engine/detect/names/names_test_support.h"
#include "tests/support/file_calls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace
{
    rule_span span_over(const std::string& text, const std::string& value, std::int32_t kind, double score,
                        bool vouched = false)
    {
        const decoded_text decoded(text, true);
        const std::size_t byte = text.find(value);
        rule_span s;
        while (decoded.offsets[s.begin] < byte) ++s.begin;
        s.end = s.begin;
        while (decoded.offsets[s.end] < byte + value.size()) ++s.end;
        s.kind = kind;
        s.score = score;
        s.vouched = vouched;
        return s;
    }

    void learn(dlib::pii_detector& detector, const std::string& text, std::vector<rule_span> spans)
    {
        const decoded_text decoded(text, true);
        dlib::learn_span_values(detector, text, decoded, spans);
    }

    std::vector<std::string> remembered(const dlib::pii_detector& detector)
    {
        std::vector<std::string> out;
        for (const auto& v : detector.remembered_values) {
            std::string s = entity_kind_name(v.kind) + ":";
            for (const std::string& w : v.words) s += (s.back() == ':' ? "" : " ") + w;
            out.push_back(s);
        }
        return out;
    }

    TEST(number_tokens, digit_runs_join_the_words_in_text_order)
    {
        const decoded_text decoded("75001 Paris, lot 12B", true);
        const auto words = dlib::tokenize_words(decoded);
        const auto tokens = dlib::number_tokens(decoded, words);
        std::vector<std::string> folded;
        for (const auto& t : tokens) folded.emplace_back(t.folded);
        EXPECT_EQ(folded, (std::vector<std::string>{"75001", "paris", "lot", "12", "b"}));
        EXPECT_EQ(tokens[0].casing, dlib::casing_none);
        EXPECT_TRUE(tokens[0].text.empty());
        EXPECT_EQ(tokens[3].begin, 17u);
        EXPECT_EQ(tokens[3].end, 19u);
    }

    TEST(learn_span_values, what_each_kind_teaches)
    {
        const auto detector = detector_test::make_detector();
        const std::string text =
            "Paul Vodizu, Marbex Ghent, Acme SA, SA Acme SARL, Societe Durand SARL, 75001 Marbexville, Zorbex Ltd, "
            "paul.d42@vodizu-conseil.fr, contact@gmail.com";
        learn(*detector, text,
              {span_over(text, "Paul Vodizu", KIND_PERSON, 0.5, true), span_over(text, "Marbex Ghent", KIND_PERSON, 0.99),
               span_over(text, "Acme SA", KIND_ORG, 0.9), span_over(text, "SA Acme SARL", KIND_ORG, 0.9),
               span_over(text, "Societe Durand SARL", KIND_ORG, 0.9), span_over(text, "75001 Marbexville", KIND_LOCATION, 0.9),
               span_over(text, "Zorbex Ltd", KIND_ORG, 0.79), span_over(text, "paul.d42@vodizu-conseil.fr", KIND_EMAIL, 1),
               span_over(text, "contact@gmail.com", KIND_EMAIL, 1)});
        EXPECT_TRUE(detector->learned_person_values.contains("paul vodizu"));
        EXPECT_TRUE(detector->learned_name_words.contains("vodizu"));
        EXPECT_FALSE(detector->learned_person_values.contains("marbex ghent"));  // not vouched
        EXPECT_EQ(remembered(*detector),
                  (std::vector<std::string>{"ORG:acme", "ORG:acme sa", "ORG:sa acme sarl", "ORG:societe durand",
                                            "ORG:societe durand sarl", "ORG:durand", "LOCATION:marbexville",
                                            "LOCATION:75001 marbexville"}));
        EXPECT_EQ(detector->learned_domains, (dlib::text_set{"vodizu-conseil.fr"}));
        EXPECT_TRUE(detector->learned_mail_words.contains("paul"));
        EXPECT_FALSE(detector->learned_mail_words.contains("contact"));  // a common word
    }

    // A value with no company form or postcode to leave out is remembered
    // once: the detector ends as after remembering its words twice, as the
    // learning step did before it skipped the second, same call.
    TEST(learn_span_values, a_value_kept_whole_is_remembered_as_twice)
    {
        const auto learned = detector_test::make_detector();
        const auto twice = detector_test::make_detector();
        const std::string text = "Zorbex Consulting, Marbexville, Vodizu, SARL, Acme SARL";
        const struct
        {
            const char* value;
            std::int32_t kind;
            std::vector<std::string> words;
        } rows[] = {{"Zorbex Consulting", KIND_ORG, {"zorbex", "consulting"}},
                    {"Marbexville", KIND_LOCATION, {"marbexville"}},
                    {"Vodizu", KIND_ORG, {"vodizu"}},
                    {"SARL", KIND_ORG, {"sarl"}},
                    {"Acme SARL", KIND_ORG, {"acme", "sarl"}}};
        std::vector<rule_span> spans;
        for (const auto& row : rows) {
            spans.push_back(span_over(text, row.value, row.kind, 0.9));
            if (std::string_view(row.value) == "Acme SARL") {
                twice->remember_value({"acme"}, row.kind);
            } else if (std::string_view(row.value) == "SARL") {
                twice->remember_value({}, row.kind);
            } else {
                twice->remember_value(row.words, row.kind);
            }
            twice->remember_value(row.words, row.kind);
        }
        learn(*learned, text, spans);
        EXPECT_EQ(remembered(*learned), remembered(*twice));
        EXPECT_EQ(remembered(*learned), (std::vector<std::string>{"ORG:zorbex consulting", "LOCATION:marbexville",
                                                                  "ORG:vodizu", "ORG:sarl", "ORG:acme",
                                                                  "ORG:acme sarl"}));
        EXPECT_EQ(learned->remembered_keys, twice->remembered_keys);
        EXPECT_EQ(learned->remembered_value_keys, twice->remembered_value_keys);
        EXPECT_EQ(learned->remembered_index, twice->remembered_index);
    }

    TEST(learn_span_values, long_values_are_not_remembered)
    {
        const auto detector = detector_test::make_detector();
        std::string longest, longer;
        for (std::size_t i = 0; i < dlib::pii_detector::max_remembered_words; ++i)
            longest += (i == 0 ? "" : " ") + std::string("Orion");
        longer = longest + " Orion";
        const std::string text = longest + ", " + longer + ".";
        learn(*detector, text, {span_over(text, longest, KIND_ORG, 0.9)});
        learn(*detector, text, {span_over(text, longer, KIND_LOCATION, 0.9)});
        ASSERT_EQ(detector->remembered_values.size(), 1u);
        EXPECT_EQ(detector->remembered_values[0].kind, KIND_ORG);
        EXPECT_EQ(detector->remembered_values[0].words.size(), dlib::pii_detector::max_remembered_words);
    }

    // The former learning of a vouched person value: its fold put in with
    // add_person_value, then each significant word of the value.
    void old_learn_person(dlib::pii_detector& detector, std::string_view value)
    {
        detector.add_person_value(fold_text(value));
        const decoded_text decoded(value, true);
        for (const dlib::word_token& token : dlib::tokenize_words(decoded)) {
            if (token.end - token.begin < 2)
                continue;
            const std::string_view f = token.folded;
            if (f.find_first_of("0123456789_") != std::string_view::npos)
                continue;
            if (dlib::name_particles().contains(f) || dlib::civil_titles().contains(f) ||
                dlib::common_words().contains(f) || dlib::is_common_word(f, true))
                continue;
            detector.learned_name_words.insert(std::string(f));
        }
    }

    // Person values learned from generated texts, many named again in
    // other casings, against the former learning: the values, their keys
    // and the name words end the same, as after each text in turn.
    TEST(learn_span_values, person_values_as_the_former_learning)
    {
        const char* const words[] = {"Paul",  "VODIZU", "de",  "la",     "Marbex", "M.",  "Mme", "Jean-Luc",
                                     "o'Neil", "Zorbex", "le",  "x",      "Ab12",   "a_b", "Ghent", "Éloïse",
                                     "ÉLOÏSE", "vodizu", "Dr", "Durand", "van",    "paul", "Q",    "Orion"};
        std::mt19937 random(20261230);
        const auto learned = detector_test::make_detector();
        const auto former = detector_test::make_detector();
        for (int round = 0; round < 300; ++round) {
            std::string text;
            std::vector<std::pair<std::string, bool>> values;
            for (int v = 0; v < 1 + static_cast<int>(random() % 4); ++v) {
                std::string value;
                for (int w = 0; w < 1 + static_cast<int>(random() % 4); ++w)
                    value += (w == 0 ? "" : " ") + std::string(words[random() % std::size(words)]);
                values.emplace_back(value, random() % 4 != 0);
                text += value + ", ";
            }
            std::vector<rule_span> spans;
            std::size_t from = 0;
            for (const auto& [value, vouched] : values) {
                rule_span s;
                s.kind = KIND_PERSON;
                s.score = 0.9;
                const decoded_text decoded(text, true);
                const std::size_t byte = text.find(value, from);
                from = byte + value.size();
                while (decoded.offsets[s.begin] < byte) ++s.begin;
                s.end = s.begin;
                while (decoded.offsets[s.end] < from) ++s.end;
                s.vouched = vouched;
                spans.push_back(s);
                if (vouched)
                    old_learn_person(*former, value);
            }
            learn(*learned, text, spans);
            ASSERT_EQ(learned->learned_person_values, former->learned_person_values) << text;
            ASSERT_EQ(learned->learned_name_words, former->learned_name_words) << text;
            ASSERT_EQ(learned->person_value_keys, former->person_value_keys) << text;
        }
    }

    // A text that names values again and again, of every kind the learning
    // reads and with the flags it reads, and their spans.
    std::pair<std::string, std::vector<rule_span>> named_values_text(std::mt19937& random)
    {
        const struct
        {
            const char* value;
            std::int32_t kind;
            double score;
            bool vouched;
            bool acronym;
        } values[] = {
            {"Paul Vodizu", KIND_PERSON, 0.9, true, false},  {"Paul Vodizu", KIND_PERSON, 0.9, false, false},
            {"PAUL VODIZU", KIND_PERSON, 0.5, true, false},  {"Orion", KIND_ORG, 0.9, false, true},
            {"Orion", KIND_ORG, 0.9, false, false},          {"Orion", KIND_LOCATION, 0.9, false, false},
            {"Orion", KIND_ORG, 0.7, false, true},           {"Acme SARL", KIND_ORG, 0.9, false, false},
            {"Acme SARL", KIND_ORG, 0.79, false, false},     {"75001 Marbexville", KIND_LOCATION, 0.9, false, false},
            {"Societe Durand", KIND_ORG, 0.95, false, false}, {"paul.d42@vodizu-conseil.fr", KIND_EMAIL, 1, false, false},
            {"jean%40zorbex.com", KIND_EMAIL, 1, false, false}, {"contact@gmail.com", KIND_EMAIL, 1, false, false},
            {"12/05/2021", KIND_DATE, 1, false, false},      {"\xC3\x89lo\xC3\xAFse Ghent", KIND_PERSON, 0.9, true, false},
            {"Zorbex Marbexville", KIND_ORG, 0.9, false, false}, {"Zorbex Marbexville", KIND_LOCATION, 0.9, false, false},
        };
        std::string text;
        std::vector<std::pair<std::size_t, std::size_t>> picks;  // value, byte offset
        for (int v = 0; v < 1 + static_cast<int>(random() % 12); ++v) {
            const std::size_t pick = random() % std::size(values);
            picks.emplace_back(pick, text.size());
            text += std::string(values[pick].value) + ", ";
        }
        const decoded_text decoded(text, true);
        std::vector<rule_span> spans;
        for (const auto& [pick, byte] : picks) {
            rule_span s;
            while (decoded.offsets[s.begin] < byte) ++s.begin;
            s.end = s.begin;
            while (decoded.offsets[s.end] < byte + std::string_view(values[pick].value).size()) ++s.end;
            s.kind = values[pick].kind;
            s.score = values[pick].score;
            s.vouched = values[pick].vouched;
            s.acronym = values[pick].acronym;
            spans.push_back(s);
        }
        return {text, spans};
    }

    // Every part of the memory that the learning writes is the same, in
    // the same order.
    void expect_same_memory(const dlib::pii_detector& a, const dlib::pii_detector& b, const std::string& text)
    {
        ASSERT_EQ(remembered(a), remembered(b)) << text;
        ASSERT_EQ(a.remembered_keys, b.remembered_keys) << text;
        ASSERT_EQ(a.remembered_value_keys, b.remembered_value_keys) << text;
        ASSERT_EQ(a.remembered_index, b.remembered_index) << text;
        ASSERT_TRUE(std::equal(std::begin(a.remembered_first), std::end(a.remembered_first),
                               std::begin(b.remembered_first)))
            << text;
        ASSERT_EQ(a.learned_person_values, b.learned_person_values) << text;
        ASSERT_EQ(a.person_value_keys, b.person_value_keys) << text;
        ASSERT_EQ(a.learned_name_words, b.learned_name_words) << text;
        ASSERT_EQ(a.learned_mail_words, b.learned_mail_words) << text;
        ASSERT_EQ(a.mail_word_keys, b.mail_word_keys) << text;
        ASSERT_EQ(a.learned_domains, b.learned_domains) << text;
        ASSERT_EQ(a.learned_organisations, b.learned_organisations) << text;
    }

    // Texts that name the same values again and again learned in one call,
    // and one span a call by a detector that forgets before each what it
    // has learned, so that it learns every span: the memory ends the same,
    // part for part and in the same order, after each text.
    TEST(learn_span_values, values_named_again_are_learned_as_one_span_a_call)
    {
        std::mt19937 random(20261231);
        const auto together = detector_test::make_detector();
        const auto apart = detector_test::make_detector();
        for (int round = 0; round < 200; ++round) {
            const auto [text, spans] = named_values_text(random);
            for (const rule_span& s : spans) {
                apart->learned_lessons.clear();
                learn(*apart, text, {s});
            }
            learn(*together, text, spans);
            ASSERT_NO_FATAL_FAILURE(expect_same_memory(*together, *apart, text));
        }
    }

    // Texts of one document, each learned once, against the former learning,
    // which passed a value named again in the same text only: a detector
    // that forgets the values it has learned before each text. The memory
    // ends the same after each text, and after reset_memory the detector
    // learns the values again as a new one does.
    TEST(learn_span_values, values_named_in_earlier_texts_as_the_former_learning)
    {
        std::mt19937 random(20261232);
        for (int document = 0; document < 20; ++document) {
            const auto learned = detector_test::make_detector();
            auto former = detector_test::make_detector();
            for (int round = 0; round < 40; ++round) {
                if (round == 20) {
                    learned->reset_memory();
                    former = detector_test::make_detector();
                }
                const auto [text, spans] = named_values_text(random);
                learn(*learned, text, spans);
                former->learned_lessons.clear();
                learn(*former, text, spans);
                ASSERT_NO_FATAL_FAILURE(expect_same_memory(*learned, *former, text));
            }
        }
    }

    // The former learning of an e-mail address: its domain in small
    // letters unless a consumer one, then the name words of its local part
    // put in as add_mail_word put them.
    void old_learn_email(dlib::pii_detector& detector, std::string_view value)
    {
        std::size_t at = value.find('@');
        std::size_t after = at + 1;
        if (at == std::string_view::npos && (at = value.find("%40")) != std::string_view::npos)
            after = at + 3;
        const std::string_view local = at == std::string_view::npos ? value : value.substr(0, at);
        const std::string domain = to_lower_utf8(at == std::string_view::npos ? value : value.substr(after));
        if (!dlib::consumer_mail_domains().contains(domain) && domain.find('.') != std::string::npos &&
            detector.learned_domains.size() < dlib::pii_detector::max_learned_domains)
            detector.learned_domains.insert(domain);
        std::string run;
        for (std::size_t k = 0; k <= local.size(); ++k) {
            const char c = k < local.size() ? local[k] : '\0';
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
                run.push_back(static_cast<char>(c | 0x20));
                continue;
            }
            if (run.size() >= 3 && !dlib::common_words().contains(run) &&
                detector.learned_mail_words.emplace(run).second &&
                detector.mail_word_keys.size() + 1 == detector.learned_mail_words.size()) {
                const auto key = dlib::pii_detector::short_key(dlib::pii_detector::mail_word_key(run));
                detector.mail_word_keys.add(&key);
            }
            run.clear();
        }
    }

    // Addresses made of pieces (capitals, letters beyond ASCII and bytes
    // that are no UTF-8 in the domain, escaped at signs, consumer domains,
    // repeats) against the former learning: the domains, mail words and
    // their keys end the same.
    TEST(learn_span_values, mail_addresses_as_the_former_learning)
    {
        const char* const locals[] = {"paul.vodizu", "PAUL", "contact", "j-l_marbex42",
                                      "zorbex",      "Ab",   "",        "éloïse.x"};
        const char* const domains[] = {"vodizu-conseil.fr", "GMAIL.com", "Marbex.CO.UK", "ÉCOLE.fr",         "d\xff.fr",
                                       "M\x85z.fr",         "localhost", "gmail.com",    "Zorbex-Holding.De"};
        const char* const signs[] = {"@", "%40", ""};
        std::mt19937 random(20261231);
        const auto learned = detector_test::make_detector();
        const auto former = detector_test::make_detector();
        for (int round = 0; round < 400; ++round) {
            const std::string value = std::string(locals[random() % std::size(locals)]) +
                                      signs[random() % std::size(signs)] + domains[random() % std::size(domains)];
            const std::string text = "<" + value + ">";
            const decoded_text decoded(text, true);
            rule_span s;
            s.begin = 1;
            s.end = decoded.size() - 1;
            s.kind = KIND_EMAIL;
            s.score = 1;
            learn(*learned, text, {s});
            old_learn_email(*former, value);
            ASSERT_EQ(learned->learned_domains, former->learned_domains) << value;
            ASSERT_EQ(learned->learned_mail_words, former->learned_mail_words) << value;
            ASSERT_EQ(learned->mail_word_keys, former->mail_word_keys) << value;
        }
    }

    TEST(learn_span_values, domains_stop_at_their_limit)
    {
        const auto detector = detector_test::make_detector();
        std::string text;
        std::vector<rule_span> spans;
        for (std::size_t i = 0; i <= dlib::pii_detector::max_learned_domains; ++i) {
            const std::string mail = "a@d" + std::to_string(i) + ".fr";
            text += mail + " ";
        }
        for (std::size_t i = 0; i <= dlib::pii_detector::max_learned_domains; ++i)
            spans.push_back(span_over(text, "a@d" + std::to_string(i) + ".fr ", KIND_EMAIL, 1));
        for (rule_span& s : spans) --s.end;
        learn(*detector, text, spans);
        EXPECT_EQ(detector->learned_domains.size(), dlib::pii_detector::max_learned_domains);
        EXPECT_FALSE(detector->learned_domains.contains("d256.fr"));
    }

    TEST(find_remembered_values, occurrences_of_remembered_values)
    {
        const auto detector = detector_test::make_detector();
        detector->remember_value({"marbex", "sarl"}, KIND_ORG);
        detector->remember_value({"75001", "paris"}, KIND_LOCATION);
        detector->remember_value({"marbex", "12"}, KIND_ADDRESS);
        struct row
        {
            const char* text;
            std::vector<std::string> found;
        } rows[] = {
            {"chez marbex sarl", {}},  // never from a word in small letters
            {"chez Marbex sarl", {"Marbex sarl"}},
            {"chez MARBEX SARL", {"MARBEX SARL"}},
            {"chez Marbex, SARL", {"Marbex, SARL"}},
            {"chez Marbex - SARL", {}},
            {"au 75001 Paris", {"75001 Paris"}},
            {"au A75001 Paris", {}},
            {"au 75001 Parisien", {}},
            {"au Marbex 12", {"Marbex 12"}},
            {"au Marbex 12B", {}},
        };
        for (const row& r : rows)
            EXPECT_EQ(names_test::values(names_test::run_family(dlib::find_remembered_values, r.text, *detector)), r.found)
                << r.text;
        detector->remember_value({"marbex", "sarl"}, KIND_PERSON);
        EXPECT_EQ(names_test::run_family(dlib::find_remembered_values, "Marbex SARL", *detector).size(), 2u);
    }

    // The walk passes the code points between words eight a step while it
    // looks for digits: a remembered number after gaps of every length, of
    // code points whose low bits are those of a digit, is found where it is.
    TEST(find_remembered_values, numbers_after_gaps_of_every_length)
    {
        const auto detector = detector_test::make_detector();
        detector->remember_value({"75001", "paris"}, KIND_LOCATION);
        const char* const gap_code_points[] = {" ", "-", "/", ":", "\xC4\xB0" /* U+0130 */, "\xE3\x80\xB0" /* U+3030 */,
                                               "\xF0\x90\x80\xB0" /* U+10030 */, "\xEF\xBC\x90" /* U+FF10 */};
        for (std::size_t gap = 1; gap <= 26; ++gap) {
            std::string text = "au";
            for (std::size_t k = 0; k < gap; ++k)
                text += k + 1 == gap ? " " : gap_code_points[(k * 3 + gap) % std::size(gap_code_points)];
            text += "75001 Paris,";
            for (std::size_t k = 0; k < gap; ++k)
                text += gap_code_points[(k + gap) % std::size(gap_code_points)];
            text += " 75001 PARIS";
            std::vector<std::string> found =
                names_test::values(names_test::run_family(dlib::find_remembered_values, text, *detector));
            std::sort(found.begin(), found.end());
            EXPECT_EQ(found, (std::vector<std::string>{"75001 PARIS", "75001 Paris"})) << text;
        }
    }

    // Many values under one first word, of one to three words: each is
    // matched on all its words, whatever the others listed with it.
    TEST(find_remembered_values, values_sharing_a_first_word)
    {
        const auto detector = detector_test::make_detector();
        detector->remember_value({"quintaxe"}, KIND_ORG);
        detector->remember_value({"quintaxe", "et", "fils"}, KIND_ORG);
        detector->remember_value({"quintaxe", "2024"}, KIND_ORG);
        detector->remember_value({"quintaxe", "et", "filles"}, KIND_ORG);
        struct row
        {
            const char* text;
            std::vector<std::string> found;
        } rows[] = {
            {"chez Quintaxe", {"Quintaxe"}},
            {"chez Quintaxe et fils", {"Quintaxe et fils", "Quintaxe"}},
            {"chez Quintaxe et filles.", {"Quintaxe et filles", "Quintaxe"}},
            {"chez Quintaxe et", {"Quintaxe"}},
            {"chez Quintaxe   et fils", {"Quintaxe"}},  // three blanks: too far
            {"chez Quintaxe  et fils", {"Quintaxe  et fils", "Quintaxe"}},
            {"chez Quintaxe 2024", {"Quintaxe 2024", "Quintaxe"}},
            {"chez Quintaxe 20245", {"Quintaxe"}},
        };
        for (const row& r : rows) {
            std::vector<std::string> found =
                names_test::values(names_test::run_family(dlib::find_remembered_values, r.text, *detector));
            std::vector<std::string> expected = r.found;
            std::sort(found.begin(), found.end());
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(found, expected) << r.text;
        }
    }

    // The values found at one place come in the order they were learned,
    // whatever their lengths, and a value is proposed once however many of
    // its words it shares with others.
    TEST(find_remembered_values, values_at_one_place_in_the_order_learned)
    {
        const auto detector = detector_test::make_detector();
        detector->remember_value({"quintaxe", "et", "fils"}, KIND_ORG);
        detector->remember_value({"quintaxe"}, KIND_ORG);
        detector->remember_value({"quintaxe", "et", "fils", "associes"}, KIND_ORG);
        detector->remember_value({"quintaxe", "et"}, KIND_LOCATION);
        detector->remember_value({"quintaxe", "et", "fils"}, KIND_PERSON);
        EXPECT_EQ(names_test::values(names_test::run_family(dlib::find_remembered_values,
                                                            "chez Quintaxe et fils associes", *detector)),
                  (std::vector<std::string>{"Quintaxe et fils", "Quintaxe", "Quintaxe et fils associes", "Quintaxe et",
                                            "Quintaxe et fils"}));
    }

    // A person named once after a civil title is found again without it in
    // the same document; another document on the same detector, or on
    // detectors of other threads, does not know the name.
    TEST(document_memory, a_learned_name_stays_in_its_document)
    {
        detector_options options = detector_test::all_kinds();
        const std::string first = "Monsieur Vodizu a signé. Plus tard, Vodizu est revenu.";
        const std::string second = "Plus tard, Vodizu est revenu.";
        auto persons = [](const dlib::pii_detector& d, const std::string& text) {
            std::vector<std::string> out;
            for (const detected_span& s : d.find_spans(text, {}))
                if (s.kind == KIND_PERSON) out.push_back(text.substr(s.begin, s.end - s.begin));
            return out;
        };
        std::vector<std::vector<std::string>> results(8);
        std::vector<std::thread> threads;
        for (std::size_t t = 0; t < results.size(); ++t)
            threads.emplace_back([&, t] {
                dlib::pii_detector detector(options);
                for (int round = 0; round < 3; ++round) {
                    const std::string& document = (t + round) % 2 == 0 ? first : second;
                    detector.reset_memory();
                    detector.learn_document(document, {});
                    const auto found = persons(detector, document);
                    if (round == 2) results[t] = found;
                    const std::vector<std::string> expected =
                        &document == &first ? std::vector<std::string>{"Vodizu", "Vodizu"} : std::vector<std::string>{};
                    if (found != expected) results[t] = {"round " + std::to_string(round) + " differs"};
                }
            });
        for (std::thread& t : threads) t.join();
        const std::vector<std::string> both = {"Vodizu", "Vodizu"};
        for (std::size_t t = 0; t < results.size(); ++t)
            EXPECT_EQ(results[t], t % 2 == 0 ? both : std::vector<std::string>{}) << "thread " << t;
    }

    // The same through one engine shared by eight threads: each call learns
    // from its own document only.
    TEST(document_memory, one_engine_on_eight_threads)
    {
        morvantel::testing::engine_with_terms e(std::string(32, '\x07'), "");
        // The tagger alone reads "Vodizu" in neither sentence ("Plus tard,
        // Vodizu" it reads as a town): only what the first call learned
        // would tag the second text.
        const std::string first = "Monsieur Vodizu a signé. Vodizu est revenu plus tard.";
        const std::string second = "Vodizu est revenu plus tard.";
        std::vector<std::string> outputs(16);
        std::vector<std::thread> threads;
        for (std::size_t t = 0; t < 8; ++t)
            threads.emplace_back([&, t] {
                for (std::size_t k = 0; k < 2; ++k) {
                    const std::size_t i = 2 * t + k;
                    outputs[i] = morvantel::testing::anonymize_text(e.engine, i % 2 == 0 ? first : second).output;
                }
            });
        for (std::thread& t : threads) t.join();
        for (std::size_t i = 0; i < outputs.size(); ++i) {
            if (i % 2 == 0)
                EXPECT_EQ(outputs[i].find("Vodizu"), std::string::npos) << outputs[i];
            else
                EXPECT_EQ(outputs[i], second) << outputs[i];
        }
    }
}

namespace
{
    // The candidates and questions of find_remembered_values as a plain
    // walk over the whole token list gives them: at each token that may
    // start a value (not in small letters), the remembered-first bits, the
    // keys of the tokens from it on (up to remembered_key_words, each at
    // most two code points after the one before), and every value, in the
    // order learned, whose words the tokens from it fold to.
    struct remembered_walk
    {
        std::vector<std::tuple<std::uint64_t, std::uint64_t, std::int32_t>> found;
        std::vector<dlib::pii_detector::short_key_type> keys;  // sorted, once each
    };

    remembered_walk plain_remembered_walk(const dlib::pii_detector& detector, const std::string& text)
    {
        const names_test::pass_view view(text);
        const dlib::word_tokens tokens = dlib::number_tokens(view.decoded, view.words);
        const auto joins = [&](std::uint64_t p) {
            return p < view.decoded.size() && is_letter_or_digit(view.decoded.code_points[p]);
        };
        remembered_walk walk;
        for (std::size_t i = 0; i < tokens.size(); ++i) {
            const dlib::word_token& first = tokens[i];
            if (first.casing == dlib::casing_other)
                continue;
            const std::size_t slot = dlib::pii_detector::first_slot(first.folded);
            const std::uint32_t bit = dlib::pii_detector::length_bit(first.folded);
            if ((detector.remembered_first[slot] & bit) == 0) {
                walk.keys.push_back(dlib::pii_detector::short_key(dlib::pii_detector::remembered_bit_key(slot, bit)));
                continue;
            }
            std::uint64_t key = dlib::pii_detector::remembered_first_key(first.folded);
            walk.keys.push_back(dlib::pii_detector::short_key(key));
            for (std::size_t k = 1; k < dlib::pii_detector::remembered_key_words && i + k < tokens.size(); ++k) {
                if (tokens[i + k].begin > tokens[i + k - 1].end + 2)
                    break;
                key = dlib::pii_detector::remembered_next_key(key, tokens[i + k].folded);
                walk.keys.push_back(dlib::pii_detector::short_key(key));
            }
            for (const auto& value : detector.remembered_values) {
                const std::size_t n = value.words.size();
                bool match = detector.is_enabled(value.kind) && i + n <= tokens.size();
                for (std::size_t k = 0; k < n && match; ++k)
                    match = tokens[i + k].folded == value.words[k] &&
                            (k == 0 || tokens[i + k].begin <= tokens[i + k - 1].end + 2);
                if (!match || (is_all_digits(value.words.front()) && first.begin > 0 && joins(first.begin - 1)) ||
                    (is_all_digits(value.words.back()) && joins(tokens[i + n - 1].end)))
                    continue;
                walk.found.emplace_back(first.begin, tokens[i + n - 1].end, value.kind);
            }
        }
        std::sort(walk.keys.begin(), walk.keys.end());
        walk.keys.erase(std::unique(walk.keys.begin(), walk.keys.end()), walk.keys.end());
        return walk;
    }

    // The same from find_remembered_values itself.
    remembered_walk searched_remembered_walk(dlib::pii_detector& detector, const std::string& text)
    {
        const names_test::pass_view view(text);
        dlib::pii_detector::memory_questions asked;
        detector.questions = &asked;
        std::vector<rule_span> out;
        dlib::find_remembered_values(detector, view.pass, out);
        detector.questions = nullptr;
        remembered_walk walk;
        for (const rule_span& s : out)
            walk.found.emplace_back(s.begin, s.end, s.kind);
        walk.keys.assign(asked.keys.begin(), asked.keys.end());
        std::sort(walk.keys.begin(), walk.keys.end());
        walk.keys.erase(std::unique(walk.keys.begin(), walk.keys.end()), walk.keys.end());
        return walk;
    }

    // Random texts of capitalised and small words, numbers and gaps of
    // every length, some longer than the tokens the search keeps at once,
    // against random remembered values of their words.
    TEST(find_remembered_values, the_candidates_and_questions_of_a_plain_walk)
    {
        const char* const words[] = {"Quintaxe", "quintaxe", "Vodizu", "Marbex", "SARL", "Lefevre", "Paris",
                                     "75001", "2024", "12", "et", "fils", "Fils", "de", "la", "Banque", "X"};
        const char* const gaps[] = {" ", " ", " ", ", ", " - ", "\n", "  ", ". ", "", "a3"};
        const std::int32_t kinds[] = {KIND_ORG, KIND_PERSON, KIND_LOCATION, KIND_ADDRESS};
        {
            // Every token may start a value, so the tokens read ahead never
            // run out over hundreds of tokens.
            const auto detector = detector_test::make_detector();
            detector->remember_value({"quintaxe"}, KIND_ORG);
            detector->remember_value({"quintaxe", "quintaxe", "fils"}, KIND_PERSON);
            std::string text;
            for (int k = 0; k < 700; ++k)
                text += k % 97 == 0 ? "Quintaxe fils " : "Quintaxe ";
            const remembered_walk plain = plain_remembered_walk(*detector, text);
            const remembered_walk fast = searched_remembered_walk(*detector, text);
            EXPECT_EQ(fast.found, plain.found);
            EXPECT_EQ(fast.keys, plain.keys);
            EXPECT_GT(fast.found.size(), 700u);
        }
        std::mt19937 random(29);
        std::size_t found = 0;
        for (int round = 0; round < 300; ++round) {
            const auto detector = detector_test::make_detector();
            for (int v = static_cast<int>(random() % 12); v > 0; --v) {
                std::vector<std::string> value;
                for (int k = static_cast<int>(1 + random() % (random() % 8 == 0 ? 13 : 4)); k > 0; --k)
                    value.push_back(fold_text(words[random() % std::size(words)]));
                detector->remember_value(value, kinds[random() % std::size(kinds)]);
            }
            std::string text;
            for (int k = static_cast<int>(random() % (round % 3 == 0 ? 1500 : 40)); k > 0; --k) {
                text += words[random() % std::size(words)];
                text += gaps[random() % std::size(gaps)];
            }
            const remembered_walk plain = plain_remembered_walk(*detector, text);
            const remembered_walk fast = searched_remembered_walk(*detector, text);
            if (detector->remembered_values.empty())
                continue;
            ASSERT_EQ(fast.found, plain.found) << text;
            ASSERT_EQ(fast.keys, plain.keys) << text;
            found += fast.found.size();
        }
        EXPECT_GT(found, 100u);
    }
}
