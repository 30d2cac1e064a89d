#include "engine/detect/frame/pii_detector.h"

#include "engine/detect/lists/common_words.h"
#include "engine/detect/frame/detection_windows.h"
#include "engine/detect/frame/rule_pass.h"
#include "engine/detect/frame/word_tokens.h"
#include "engine/interface/text_case.h"
#include "tests/engine/detect/frame/detector_fixture.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <algorithm>
#include <limits>
#include <random>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <iterator>
#include <string_view>
#include <tuple>
#include <utility>

namespace
{
    using detector_test::make_detector;
    using detector_test::text_of;

    // Spans with their scores, to compare two passes to the last bit.
    using found = std::vector<std::tuple<std::uint64_t, std::uint64_t, std::int32_t, double>>;
    found spans(const std::vector<detected_span>& list)
    {
        found out;
        for (const detected_span& s : list)
            out.emplace_back(s.begin, s.end, s.kind, s.score);
        return out;
    }

    TEST(pii_detector, enabled_kinds_and_candidates)
    {
        detector_options options;
        options.enabled_kinds = {KIND_PERSON, KIND_DATE, 40, -3};
        const dlib::pii_detector detector(options);
        EXPECT_EQ(detector.enabled_kinds, (1u << KIND_PERSON) | (1u << KIND_DATE));

        std::vector<rule_span> list;
        detector.add_candidate(list, 3, 3, KIND_PERSON, 0.5, 0, false);
        detector.add_candidate(list, 4, 3, KIND_PERSON, 0.5, 0, false);
        detector.add_candidate(list, 0, 3, KIND_ORG, 0.5, 0, false);
        detector.add_candidate(list, 0, 3, 40, 0.5, 0, false);
        EXPECT_TRUE(list.empty());
        detector.add_candidate(list, 1, 3, KIND_PERSON, 0.6, 7, true);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].priority, 57);
        EXPECT_TRUE(list[0].vouched);
        EXPECT_FALSE(list[0].anchored || list[0].from_model || list[0].known_kind || list[0].acronym);
    }

    TEST(pii_detector, remembered_values)
    {
        auto detector = make_detector();
        detector->remember_value({}, KIND_ORG);
        detector->remember_value({"abc"}, KIND_ORG);
        detector->remember_value({"12345"}, KIND_ORG);
        detector->remember_value({"facture"}, KIND_ORG);
        detector->remember_value({"facture", "devis"}, KIND_ORG);  // every word common
        EXPECT_TRUE(detector->remembered_values.empty());

        detector->remember_value({"acme", "bank"}, KIND_ORG);
        detector->remember_value({"acme", "bank"}, KIND_ORG);
        detector->remember_value({"acme", "bank"}, KIND_PERSON);
        // Places are judged by the procurement words only.
        detector->remember_value({"facture", "devis"}, KIND_LOCATION);
        ASSERT_EQ(detector->remembered_values.size(), 3u);
        EXPECT_TRUE(detector->remembered_keys.contains("ORG:acme bank "));
        EXPECT_TRUE(detector->remembered_keys.contains("PERSON:acme bank "));
        EXPECT_EQ(detector->remembered_index.at("acme"), (std::vector<std::uint64_t>{0, 1}));
        EXPECT_EQ(detector->remembered_values[2].kind, KIND_LOCATION);

        detector->learned_organisations.insert("ACME");
        detector->version_dates.insert("1.2.3");
        detector->cache->entries["x"] = {};
        detector->learn_document("Tel. 06 12 34 56 78", {});
        detector->reset_memory();
        EXPECT_TRUE(detector->remembered_values.empty() && detector->remembered_keys.empty() &&
                    detector->remembered_index.empty() && detector->learned_organisations.empty() &&
                    detector->version_dates.empty() && detector->cache->entries.empty() &&
                    detector->learned_scans.empty() && detector->learned_scan_bytes == 0);
    }

    // The detection pass reads the scans the learning pass kept for the same
    // text, and only for it: its spans are those of scanning anew.
    TEST(pii_detector, kept_scans_give_the_spans_of_new_ones)
    {
        struct row
        {
            const char* learned;
            const char* detected;
        };
        const row rows[] = {
            {"Tel. 06 12 34 56 78, IBAN FR76 3000 6000 0112 3456 7890 189, le 12/05/2021.",
             "Tel. 06 12 34 56 78, IBAN FR76 3000 6000 0112 3456 7890 189, le 12/05/2021."},
            // The same length, other values in other places.
            {"Tel. 06 12 34 56 78 le 12/05/2021, IP 192.168.10.200.",
             "IP 192.168.10.200, tel. 06 12 34 56 78 le 12/05/2021."},
            {"Ref. AB-123456 du 3 mars 2020.", "Du 3 mars 2020, ref. AB-123456."},
        };
        auto spans = [](const dlib::pii_detector& d, const std::string& text) {
            std::vector<std::tuple<std::uint64_t, std::uint64_t, std::int32_t>> out;
            for (const detected_span& s : d.detect(text, {}))
                out.emplace_back(s.begin, s.end, s.kind);
            return out;
        };
        for (const row& r : rows) {
            auto kept = make_detector();
            kept->learn_document(r.learned, {});
            ASSERT_EQ(kept->learned_scans.size(), 1u);
            auto fresh = make_detector();
            fresh->learn_document(r.learned, {});
            fresh->learned_scans.clear();
            const auto found = spans(*kept, r.detected);
            EXPECT_FALSE(found.empty()) << r.detected;
            EXPECT_EQ(found, spans(*fresh, r.detected)) << r.learned << " / " << r.detected;
        }
    }

    TEST(pii_detector, kept_vetoes_answer_as_the_vetoes_under_a_later_memory)
    {
        // The learning pass keeps what the text alone settled of the
        // candidate vetoes (and where an ORG candidate starts); a later
        // pass over the kept scans gives the candidates of a pass over new
        // scans, whatever person values the memory holds by then.
        const char* const texts[] = {
            "Jean Dupont travaille avec Marie Martin chez Marbex Conseil, 12 rue de la Paix, Lyon.",
            "Cabinet conseil pour Soci\u00E9t\u00E9 G\u00E9n\u00E9rale, selon la mairie de Lyon, avec Sophie Girard.",
            "Bonjour Madame Rose, Microsoft Teams et Nino Bella signent pour Atelier Vega.",
            "Nom : Iva Partita. Merci Monsieur Paul Vodizu, avocat \u00E0 Paris, et Ella de la Banque de France.",
            "Selon la Mairie de Lyon, le Cabinet Conseil pour Soci\u00E9t\u00E9 G\u00E9n\u00E9rale SA signe.",
            "Le Groupe Conseil pour la Banque Populaire SARL et la Mairie de Nantes.",
            "Notre Mairie de Lyon, Votre Agence Conseil de Lyon, Ancienne Banque de France, Grande Mairie de Paris.",
            "Cabinet Conseil Pour Soci\u00E9t\u00E9 G\u00E9n\u00E9rale, Chez Mairie de Lyon, Selon Agence Vega.",
            // Candidates that a regulation reference cuts or takes whole.
            "Selon la Directive NIS 2 et le RGPD, Jean Dupont audite Marbex Conseil ISO 27001 avec Marie Martin.",
            "La norme ISO 27001 de Sophie Girard, le R\u00E8glement DORA pour Atelier Vega et NIS Vodizu.",
            // Candidates inside code-like tokens.
            "Monsieur DUPONT-42 est venu. Madame MARTIN-12 aussi, avec Jean Dupont.",
            "Le patient DUPONT-1A n\u00E9 \u00E0 LYON-2 et Jean Dupont.",
        };
        auto fields = [](const std::vector<rule_span>& list) {
            std::vector<std::tuple<std::uint64_t, std::uint64_t, std::int32_t, double, std::int32_t>> out;
            for (const rule_span& s : list)
                out.emplace_back(s.begin, s.end, s.kind, s.score, s.priority);
            return out;
        };
        std::size_t kept_vetoes = 0;
        for (const char* text : texts) {
            auto detector = make_detector();
            detector->learned_texts_outlive = true;
            detector->learn_document(text, {});
            const dlib::text_scans kept = detector->learned_scans.at(text)->view();
            ASSERT_TRUE(kept.vocabulary_kept) << text;
            kept_vetoes += kept.vetoes.size();
            const decoded_text decoded(text, true);
            const dlib::word_tokens words = dlib::tokenize_words(decoded);
            // The memory as learned, without person values, then with the
            // folds of each word and of each two words that follow.
            std::vector<std::string> values;
            const std::vector<dlib::word_token>& list = words;
            for (std::size_t k = 0; k < list.size(); ++k) {
                values.emplace_back(list[k].folded);
                if (k + 1 < list.size())
                    values.push_back(std::string(list[k].folded) + " " + std::string(list[k + 1].folded));
            }
            for (int memory = 0; memory < 3; ++memory) {
                if (memory == 1)
                    detector->learned_person_values.clear();
                if (memory == 2)
                    for (const std::string& v : values)
                        detector->learned_person_values.insert(v);
                std::vector<rule_span> from_kept;
                detector->run_rules(text, decoded, {}, kept, from_kept);
                std::vector<rule_span> from_new;
                detector->run_rules(text, decoded, {}, dlib::scan_text(*detector, text, decoded), from_new);
                EXPECT_FALSE(from_new.empty()) << text;
                EXPECT_EQ(fields(from_kept), fields(from_new)) << text << ", memory " << memory;
            }
        }
        EXPECT_GT(kept_vetoes, 0u);
    }

    // The kept scans are found by the learned text's bytes: a copy of them
    // when the caller's text may go, a view of it when it outlives the
    // detector. Either way the detection pass finds what it finds with the
    // text kept alive.
    TEST(pii_detector, kept_scans_hold_their_text_unless_it_outlives_the_detector)
    {
        const std::string text = "Tel. 06 12 34 56 78, IBAN FR76 3000 6000 0112 3456 7890 189, le 12/05/2021.";
        auto spans = [](const dlib::pii_detector& d, const std::string& t) {
            std::vector<std::tuple<std::uint64_t, std::uint64_t, std::int32_t, double>> out;
            for (const detected_span& s : d.detect(t, {}))
                out.emplace_back(s.begin, s.end, s.kind, s.score);
            return out;
        };
        auto alive = make_detector();
        const std::string alive_text = text;
        alive->learn_document(alive_text, {});
        const auto expected = spans(*alive, text);
        ASSERT_FALSE(expected.empty());

        auto copying = make_detector();
        {
            std::string passing = text;
            copying->learn_document(passing, {});
            passing.assign(passing.size(), 'x');
        }
        ASSERT_EQ(copying->learned_scans.size(), 1u);
        EXPECT_EQ(copying->learned_scans.begin()->first, text);
        EXPECT_EQ(copying->learned_scans.begin()->first.data(),
                  copying->learned_scans.begin()->second->own_text().data());
        EXPECT_EQ(spans(*copying, text), expected);

        auto viewing = make_detector();
        viewing->learned_texts_outlive = true;
        viewing->learn_document(text, {});
        ASSERT_EQ(viewing->learned_scans.size(), 1u);
        EXPECT_EQ(viewing->learned_scans.begin()->first.data(), text.data());
        EXPECT_TRUE(viewing->learned_scans.begin()->second->own_text().empty());
        EXPECT_EQ(viewing->learned_scan_bytes, text.size());
        EXPECT_EQ(spans(*viewing, text), expected);
    }

    // The learning pass's spans serve the detection pass only while the
    // memory and the context are those it ran under: whatever the memory
    // gains since, or another context, runs the pass again.
    TEST(pii_detector, learned_spans_serve_only_the_same_memory_and_context)
    {
        // Vocabulary values, e-mail addresses, labelled fields, reference
        // codes and user names too, whose candidates the learning pass keeps.
        const std::string text = "Le contrat ACME du 12/05/2021, version 1.2.10 et 12.05.21. Jean Dupont, "
                                 "Renault SAS, 12 rue de la Paix, 75002 Paris, nationalité française.\n"
                                 "Courriel : contact@vodizu-conseil.fr, voir vodizu-equipe.fr/agenda, "
                                 "dossier AB-123456, login=jvodizu.\nNom : Paul Martin";
        auto kinds = [](const std::vector<detected_span>& spans) {
            std::vector<std::tuple<std::uint64_t, std::uint64_t, std::int32_t>> out;
            for (const detected_span& s : spans)
                out.emplace_back(s.begin, s.end, s.kind);
            return out;
        };
        // A detector that learned the same text and was taught the same,
        // detecting without the kept scans.
        auto fresh_spans = [&](auto&& teach, const detect_context& context) {
            auto fresh = make_detector();
            fresh->learn_document(text, {});
            teach(*fresh);
            fresh->learned_scans.clear();
            return kinds(fresh->detect(text, context));
        };
        const auto nothing = [](dlib::pii_detector&) {};
        const auto organisation = [](dlib::pii_detector& d) { d.learned_organisations.insert("ACME"); };
        const auto version = [](dlib::pii_detector& d) { d.version_dates.insert("12.05.21"); };
        // A domain the document taught makes a mention of it an address.
        const auto domain = [](dlib::pii_detector& d) { d.learned_domains.insert("vodizu-equipe.fr"); };

        auto kept = make_detector();
        kept->learn_document(text, {});
        ASSERT_TRUE(kept->learned_scans.at(text)->learned);
        ASSERT_TRUE(kept->learned_scans.at(text)->vocabulary_kept);
        EXPECT_FALSE(kept->learned_scans.at(text)->view().vocabulary.empty());
        EXPECT_FALSE(kept->learned_scans.at(text)->view().emails.empty());
        EXPECT_FALSE(kept->learned_scans.at(text)->view().labels.empty());
        EXPECT_FALSE(kept->learned_scans.at(text)->view().references.empty());
        EXPECT_EQ(kinds(kept->detect(text, {})), fresh_spans(nothing, {}));

        const detect_context hinted{KIND_ORG, 0};
        EXPECT_EQ(kinds(kept->detect(text, hinted)), fresh_spans(nothing, hinted));
        EXPECT_NE(fresh_spans(nothing, hinted), fresh_spans(nothing, {}));

        organisation(*kept);
        const auto with_organisation = kinds(kept->detect(text, {}));
        EXPECT_EQ(with_organisation, fresh_spans(organisation, {}));
        EXPECT_NE(with_organisation, fresh_spans(nothing, {}));

        auto dated = make_detector();
        dated->learn_document(text, {});
        version(*dated);
        EXPECT_EQ(kinds(dated->detect(text, {})), fresh_spans(version, {}));

        auto mailed = make_detector();
        mailed->learn_document(text, {});
        domain(*mailed);
        const auto with_domain = kinds(mailed->detect(text, {}));
        EXPECT_EQ(with_domain, fresh_spans(domain, {}));
        EXPECT_NE(with_domain, fresh_spans(nothing, {}));
    }

    // What a later text teaches of the person values and remembered values
    // leaves the learning pass's spans of an earlier text in use only when
    // none of it could be found there; either way the detection pass gives
    // the spans of running anew under the memory as it is.
    TEST(pii_detector, learned_spans_serve_while_nothing_learned_since_is_in_the_text)
    {
        const std::string text = "Rendez-vous avec Paul Martin le 12/05/2021 a Lyon, puis avec jean dupont "
                                 "au 12 rue de la Paix.";
        using teaching = void (*)(dlib::pii_detector&);
        struct row
        {
            const char* name;
            teaching before;  // taught before the text is learned
            teaching after;   // taught after it
            bool reused;
        };
        const teaching nothing = [](dlib::pii_detector&) {};
        const teaching other_person = [](dlib::pii_detector& d) { d.add_person_value("zoe zarbek"); };
        const teaching other_value = [](dlib::pii_detector& d) { d.remember_value({"pato", "holding"}, KIND_ORG); };
        // A value whose first word has the first byte and length of "12".
        const teaching other_address = [](dlib::pii_detector& d) {
            d.remember_value({"pato", "holding"}, KIND_ORG);
            d.remember_value({"14", "avenue", "foch"}, KIND_LOCATION);
        };
        const row rows[] = {
            {"a first remembered value", nothing,
             [](dlib::pii_detector& d) { d.remember_value({"paul", "martin"}, KIND_PERSON); }, false},
            {"a value of the text", other_value,
             [](dlib::pii_detector& d) { d.remember_value({"paul", "martin"}, KIND_PERSON); }, false},
            // A value never starts at a word in small letters.
            {"a value of the text in small letters", other_value,
             [](dlib::pii_detector& d) { d.remember_value({"jean", "dupont"}, KIND_PERSON); }, true},
            {"a value of words not in the text", other_value,
             [](dlib::pii_detector& d) { d.remember_value({"zarbek", "partners"}, KIND_ORG); }, true},
            {"a first word of the text, a second not after it", other_value,
             [](dlib::pii_detector& d) { d.remember_value({"paul", "zarbek"}, KIND_PERSON); }, true},
            {"a one-word value of the text", other_value,
             [](dlib::pii_detector& d) { d.remember_value({"lyon"}, KIND_LOCATION); }, false},
            // A value is found only where all its words are, however many.
            {"a long value of the text", other_value,
             [](dlib::pii_detector& d) { d.remember_value({"paul", "martin", "le", "12", "05"}, KIND_PERSON); },
             false},
            {"a long value whose first four words are in the text", other_value,
             [](dlib::pii_detector& d) { d.remember_value({"paul", "martin", "le", "12", "06"}, KIND_PERSON); },
             true},
            // Up to the six words a value is keyed by, over the marks
            // between them, and from a digit run; a longer value is keyed
            // by its first six, so that the text runs again when they are
            // in it, whatever the words after them.
            {"a value of six words whose last is not in the text", other_value,
             [](dlib::pii_detector& d) {
                 d.remember_value({"paul", "martin", "le", "12", "05", "2022"}, KIND_ORG);
             },
             true},
            {"a value of twelve words of the text", other_value,
             [](dlib::pii_detector& d) {
                 d.remember_value({"paul", "martin", "le", "12", "05", "2021", "a", "lyon", "puis", "avec", "jean",
                                   "dupont"},
                                  KIND_ORG);
             },
             false},
            {"a value of twelve words whose first six are in the text", other_value,
             [](dlib::pii_detector& d) {
                 d.remember_value({"paul", "martin", "le", "12", "05", "2021", "a", "lyon", "puis", "avec", "jean",
                                   "durand"},
                                  KIND_ORG);
             },
             false},
            {"a value of twelve words whose sixth is not in the text", other_value,
             [](dlib::pii_detector& d) {
                 d.remember_value({"paul", "martin", "le", "12", "05", "2022", "a", "lyon", "puis", "avec", "jean",
                                   "dupont"},
                                  KIND_ORG);
             },
             true},
            {"a long value of the text from a digit run", other_address,
             [](dlib::pii_detector& d) { d.remember_value({"12", "rue", "de", "la", "paix"}, KIND_LOCATION); },
             false},
            {"a long value from a digit run whose last word is not in the text", other_address,
             [](dlib::pii_detector& d) { d.remember_value({"12", "rue", "de", "la", "gare"}, KIND_LOCATION); },
             true},
            {"a first mail word", nothing, [](dlib::pii_detector& d) { d.add_mail_word("martin"); }, false},
            {"a mail word of the text", [](dlib::pii_detector& d) { d.add_mail_word("zarbek"); },
             [](dlib::pii_detector& d) { d.add_mail_word("martin"); }, false},
            {"a mail word not in the text", [](dlib::pii_detector& d) { d.add_mail_word("zarbek"); },
             [](dlib::pii_detector& d) { d.add_mail_word("quartz"); }, true},
            {"a first person value", nothing,
             [](dlib::pii_detector& d) { d.add_person_value("paul martin"); }, false},
            {"a person value not in the text", other_person,
             [](dlib::pii_detector& d) { d.add_person_value("anna zarbek"); }, true},
        };
        auto kinds = [](const std::vector<detected_span>& spans) {
            std::vector<std::tuple<std::uint64_t, std::uint64_t, std::int32_t>> out;
            for (const detected_span& s : spans)
                out.emplace_back(s.begin, s.end, s.kind);
            return out;
        };
        for (const row& r : rows) {
            auto kept = make_detector();
            r.before(*kept);
            kept->learn_document(text, {});
            r.after(*kept);
            const auto& scans = *kept->learned_scans.at(text);
            EXPECT_EQ(kept->answers_as_under(scans.memory, scans.questions), r.reused) << r.name;

            auto fresh = make_detector();
            r.before(*fresh);
            fresh->learn_document(text, {});
            r.after(*fresh);
            fresh->learned_scans.clear();
            EXPECT_EQ(kinds(kept->detect(text, {})), kinds(fresh->detect(text, {}))) << r.name;

            // Settled once the memory is as it stays: the same decision,
            // without the questions.
            auto settled = make_detector();
            r.before(*settled);
            settled->learn_document(text, {});
            r.after(*settled);
            settled->settle_learned_scans();
            const auto& settled_scans = *settled->learned_scans.at(text);
            EXPECT_EQ(settled_scans.spans_hold, r.reused) << r.name;
            EXPECT_TRUE(settled_scans.questions.keys.empty()) << r.name;
            EXPECT_EQ(kinds(settled->detect(text, {})), kinds(fresh->detect(text, {}))) << r.name;

            // Swept while the memory may still grow: settled now when it
            // no longer holds, kept with its questions when it does.
            auto swept = make_detector();
            r.before(*swept);
            swept->learn_document(text, {});
            r.after(*swept);
            const auto& swept_scans = *swept->learned_scans.at(text);
            const auto asked = swept_scans.questions.keys;
            swept->settle_failed_scans();
            EXPECT_EQ(swept_scans.settled, !r.reused) << r.name;
            EXPECT_EQ(swept_scans.questions.keys, r.reused ? asked : decltype(asked){}) << r.name;
            EXPECT_EQ(kinds(swept->detect(text, {})), kinds(fresh->detect(text, {}))) << r.name;
            swept->settle_learned_scans();
            EXPECT_EQ(swept_scans.spans_hold, r.reused) << r.name;
            EXPECT_EQ(kinds(swept->detect(text, {})), kinds(fresh->detect(text, {}))) << r.name;
        }
        // The remembered value of the text is found there, also when the
        // text was settled before it was learned.
        auto taught = make_detector();
        taught->learn_document(text, {});
        const auto before = kinds(taught->detect(text, {}));
        taught->remember_value({"lyon"}, KIND_LOCATION);
        const auto after = kinds(taught->detect(text, {}));
        EXPECT_NE(after, before);
        auto settled = make_detector();
        settled->learn_document(text, {});
        settled->settle_learned_scans();
        ASSERT_TRUE(settled->learned_scans.at(text)->spans_hold);
        EXPECT_EQ(kinds(settled->detect(text, {})), before);
        settled->remember_value({"lyon"}, KIND_LOCATION);
        EXPECT_EQ(kinds(settled->detect(text, {})), after);
    }

    // The memory's keys are 32 bits: two person values can share one. A
    // value learned before the text holds the key that the text then asks
    // about another value; when that other value is learned later, the pass
    // must run again, not give its learning spans.
    TEST(pii_detector, a_key_shared_with_an_earlier_value_still_marks_a_later_one)
    {
        // Two values "paul <four letters>" whose keys share their 32 bits.
        std::unordered_map<dlib::pii_detector::short_key_type, std::string> seen;
        std::string earlier, asked;
        for (int n = 0; n < 26 * 26 * 26 * 26 && asked.empty(); ++n) {
            std::string surname;
            for (int k = 0, v = n; k < 4; ++k, v /= 26)
                surname += static_cast<char>('a' + v % 26);
            const std::string value = "paul " + surname;
            const auto key = dlib::pii_detector::short_key(dlib::pii_detector::person_value_key(value));
            const auto [at, added] = seen.emplace(key, value);
            if (!added) {
                earlier = at->second;
                asked = value;
            }
        }
        ASSERT_FALSE(asked.empty());
        std::string name = asked;
        name[0] = 'P';
        name[5] = static_cast<char>(name[5] - 'a' + 'A');
        const std::string text = "Rendez-vous avec " + name + " le 12/05/2021 a Lyon.";

        auto kept = make_detector();
        kept->add_person_value(earlier);
        kept->learn_document(text, {});
        const auto& scans = *kept->learned_scans.at(text);
        kept->add_person_value(asked);
        EXPECT_FALSE(kept->answers_as_under(scans.memory, scans.questions)) << text;

        auto fresh = make_detector();
        fresh->add_person_value(earlier);
        fresh->learn_document(text, {});
        fresh->add_person_value(asked);
        fresh->learned_scans.clear();
        const auto spans = [](const std::vector<detected_span>& found) {
            std::vector<std::tuple<std::uint64_t, std::uint64_t, std::int32_t, double>> out;
            for (const detected_span& s : found)
                out.emplace_back(s.begin, s.end, s.kind, s.score);
            return out;
        };
        EXPECT_EQ(spans(kept->detect(text, {})), spans(fresh->detect(text, {}))) << text;
    }

    // The former check of a pass's questions, part by part, each keyed
    // part asked through its own table.
    bool former_answers_as_under(const dlib::pii_detector& d, const dlib::pii_detector::memory_mark& mark,
                                 const dlib::pii_detector::memory_questions& asked)
    {
        const dlib::pii_detector::memory_mark now = d.memory_size_mark();
        for (const std::size_t part : {1, 6, 7, 8})
            if (now.sizes[part] != mark.sizes[part])
                return false;
        if (now.sizes[2] != mark.sizes[2] &&
            (asked.mail_words_empty || d.mail_word_keys.size() != now.sizes[2] ||
             d.mail_word_keys.learned_since(mark.sizes[2], asked.keys)))
            return false;
        if (now.sizes[0] != mark.sizes[0] &&
            (asked.person_values_empty || d.person_value_keys.size() != now.sizes[0] ||
             d.person_value_keys.learned_since(mark.sizes[0], asked.keys)))
            return false;
        return now.sizes[3] == mark.sizes[3] ||
               (!asked.remembered_empty && d.remembered_value_keys.size() == now.sizes[3] &&
                !d.remembered_value_keys.learned_since(mark.sizes[3], asked.keys));
    }

    // Memories grown by generated steps (person values, mail words and
    // remembered values learned with their keys, or put in without them,
    // and the other parts), questions of the keys of values learned before
    // and after their marks and of no value: answers_as_under, with the
    // keys indexed and without, answers as the former check.
    TEST(pii_detector, answers_as_under_as_the_former_check)
    {
        const char* const words[] = {"paul", "vodizu", "marbex", "orion", "acme", "zorbex", "lyon", "ghent"};
        std::mt19937 random(20261230);
        std::size_t held_grown = 0, failed = 0;  // answers for a memory grown since the mark
        for (int round = 0; round < 60; ++round) {
            auto d = make_detector();
            std::vector<std::pair<dlib::pii_detector::memory_mark, dlib::pii_detector::memory_questions>> passes;
            std::vector<dlib::pii_detector::short_key_type> keys_seen = {0, 1};
            auto word = [&] { return std::string(words[random() % std::size(words)]) + std::to_string(random() % 6); };
            for (int step = 0; step < 80; ++step) {
                const std::string w = word();
                switch (random() % 12) {
                case 0: case 1: case 2:
                    d->add_person_value(w);
                    keys_seen.push_back(dlib::pii_detector::short_key(dlib::pii_detector::person_value_key(w)));
                    break;
                case 3: case 4:
                    d->add_mail_word(w);
                    keys_seen.push_back(dlib::pii_detector::short_key(dlib::pii_detector::mail_word_key(w)));
                    break;
                case 5: case 6: case 7:
                    d->remember_value({w, word()}, KIND_ORG);
                    if (d->remembered_value_keys.size() > 0) {
                        const auto* k = d->remembered_value_keys.keys_of(d->remembered_value_keys.size() - 1);
                        keys_seen.insert(keys_seen.end(), k, k + 2);
                    }
                    break;
                case 8:
                    if (random() % 4 == 0)
                        (random() % 2 == 0 ? d->learned_person_values : d->learned_mail_words).insert(w);
                    else if (random() % 6 == 0)
                        d->learned_name_words.insert(w);
                    break;
                default: {
                    dlib::pii_detector::memory_questions q;
                    for (int k = static_cast<int>(random() % 30); k > 0; --k)
                        q.keys.push_back(random() % 3 == 0 ? static_cast<dlib::pii_detector::short_key_type>(random())
                                                           : keys_seen[random() % keys_seen.size()]);
                    q.person_values_empty = random() % 8 == 0;
                    q.remembered_empty = random() % 8 == 0;
                    q.mail_words_empty = random() % 8 == 0;
                    passes.emplace_back(d->memory_size_mark(), std::move(q));
                }
                }
                if (step % 20 != 19)
                    continue;
                dlib::numbered_key_index index;
                index.index(d->keys_indexed());
                for (const auto& [mark, q] : passes) {
                    const bool former = former_answers_as_under(*d, mark, q);
                    ASSERT_EQ(d->answers_as_under(mark, q), former) << "round " << round << ", step " << step;
                    ASSERT_EQ(d->answers_as_under(mark, q, &index), former) << "round " << round << ", step " << step;
                    if (!(mark == d->memory_size_mark()))
                        (former ? held_grown : failed) += 1;
                }
            }
        }
        EXPECT_GT(held_grown, 200U);
        EXPECT_GT(failed, 1000U);
    }

    // A person value learned after the text keeps the pass from giving its
    // learning spans again; each family kept with the scans that reads
    // another part of the memory then gives what it gave the learning pass
    // only while that part is as it was: the spans, scores included, are
    // those of running anew under the memory as it is, whatever else was
    // learned since (remembered values answer as under the learning pass
    // only when none of the text's was learned).
    TEST(pii_detector, families_of_the_rest_of_the_memory_serve_while_it_answers_the_same)
    {
        const std::string text = "Rendez-vous avec Paul Martin le 12/05/2021 chez Vodizu Conseil a Lyon, "
                                 "voir vodizu-equipe.fr/agenda et https://docs.python.org/3/library/index.html, "
                                 "version 1.2.10 du 12.05.21, ACME, PATO et Pato Holding, voir intranet.vodizu.net/equipe.";
        using teaching = void (*)(dlib::pii_detector&);
        // The memory the text's own learning adds nothing to but person
        // values: the values, name words and domain a text of the same
        // words teaches.
        const teaching before = [](dlib::pii_detector& d) {
            d.remember_value({"vodizu", "conseil"}, KIND_ORG);
            d.learned_domains.insert("vodizu-equipe.fr");
            d.learned_organisations.insert("ACME");
            d.learn_document("Rendez-vous avec Paul Martin le 12/05/2021 chez Vodizu Conseil a Lyon, "
                             "voir vodizu-equipe.fr/agenda et https://docs.python.org/3/library/index.html, "
                             "version 1.2.10 du 12.05.21, ACME, PATO et Pato Holding, voir intranet.vodizu.net/equipe. ", {});
        };
        const teaching person = [](dlib::pii_detector& d) { d.add_person_value("paul martin"); };
        struct row
        {
            const char* name;
            teaching after;  // taught after the text is learned, with the person value
            bool remembered_kept;
        };
        const row rows[] = {
            {"the person value alone", [](dlib::pii_detector&) {}, true},
            {"a remembered value not in the text", [](dlib::pii_detector& d) {
                 d.remember_value({"zarbek", "partners"}, KIND_ORG);
             }, true},
            {"a remembered value of the text", [](dlib::pii_detector& d) {
                 d.remember_value({"pato", "holding"}, KIND_ORG);
             }, false},
            {"a learned organisation", [](dlib::pii_detector& d) { d.learned_organisations.insert("PATO"); }, true},
            {"a version date", [](dlib::pii_detector& d) { d.version_dates.insert("12.05.21"); }, true},
            {"a domain", [](dlib::pii_detector& d) { d.learned_domains.insert("vodizu.net"); }, true},
            {"a name word", [](dlib::pii_detector& d) { d.learned_name_words.insert("vodizu"); }, true},
        };
        auto unlearned = make_detector();
        before(*unlearned);
        unlearned->learn_document(text, {});
        const found learned = spans(unlearned->detect(text, {}));
        {
            const auto& scans = *unlearned->learned_scans.at(text);
            ASSERT_TRUE(scans.memory_families_kept);
            ASSERT_NE(scans.memory_families, nullptr);
            EXPECT_FALSE(scans.memory_families->urls.empty());
            EXPECT_FALSE(scans.memory_families->url_ranges.empty());
            EXPECT_FALSE(scans.memory_families->organisations.empty());
        }
        for (const row& r : rows) {
            auto kept = make_detector();
            before(*kept);
            kept->learn_document(text, {});
            person(*kept);
            r.after(*kept);
            const auto& scans = *kept->learned_scans.at(text);
            EXPECT_FALSE(kept->answers_as_under(scans.memory, scans.questions)) << r.name;
            EXPECT_EQ(kept->remembered_as_under(scans.memory, scans.questions), r.remembered_kept) << r.name;

            auto fresh = make_detector();
            before(*fresh);
            fresh->learn_document(text, {});
            person(*fresh);
            r.after(*fresh);
            fresh->learned_scans.clear();
            const found again = spans(kept->detect(text, {}));
            EXPECT_EQ(again, spans(fresh->detect(text, {}))) << r.name;
            // The person value learned late is seen.
            EXPECT_NE(again, learned) << r.name;
        }
    }

    // Texts where what a later window or block teaches (organisations and
    // places remembered with the words around them, person values a cue
    // vouches for, e-mail words) stands in earlier ones: the detection pass
    // gives what running every window anew under the whole memory gives,
    // scores included, whichever windows it serves from the learning pass.
    TEST(pii_detector, detection_after_late_learning_gives_the_spans_of_a_plain_rerun)
    {
        using pairs = std::vector<std::pair<std::string, std::string>>;
        const std::vector<std::string> words = {"le", "rapport", "de", "la", "réunion", "du", "the", "meeting",
                                                "Tuesday", "and", "pour", "les", "dossier", "avec", "client", "mois"};
        // Values written anywhere (the organisations and places learned
        // with the words around them keep coming), and values each as the
        // early part of the text writes it and as the last quarter does,
        // with the cue or form that teaches it.
        const std::vector<std::string> values = {"Atelier Vega", "Jeanne Martin", "Paul Girard", "Banque du Rhone",
                                                 "Villeurbanne", "Projet Orion", "Vodizu Conseil SARL", "ACME"};
        const pairs people = {{"Hugo Zarbek", "Monsieur Hugo Zarbek"},
                              {"Nora Vilk", "écrire à nora.vilk@vodizu.fr"},
                              {"Zarbek Partners", "chez Zarbek Partners SA"},
                              {"Lina Quartz", "Madame Lina Quartz"}};
        // A mail domain of everyone's is not learned: the mail words alone
        // are, some from the first window on.
        const pairs mail = {{"Nora Vilk", "écrire à nora.vilk@gmail.com"}};
        // Values of many words taught late, written early in full or by
        // their first words alone.
        const pairs long_values = {
            {"Banque Populaire du Rhone et des Alpes", "chez Banque Populaire du Rhone et des Alpes SA"},
            {"Banque Populaire du Rhone", "chez Banque Populaire du Rhone et des Alpes SA"},
            {"Cabinet Vodizu Conseil et Associés de Lyon", "chez Cabinet Vodizu Conseil et Associés de Lyon SARL"},
            {"14 avenue du Marechal Foch", "au 14 avenue du Marechal Foch, 69006 Lyon"}};
        auto make_text = [&](const std::vector<std::string>& anywhere, const pairs& late, std::size_t size) {
            std::uint32_t state = 12345;
            auto next = [&state] {
                state = state * 1103515245U + 12345U;
                return state >> 8;
            };
            std::string text;
            while (text.size() < size) {
                const std::uint32_t count = 6 + next() % 10;
                for (std::uint32_t w = 0; w < count; ++w) {
                    text += w > 0 ? " " : "";
                    const std::uint32_t pick = next();
                    if (pick % 6 == 0 && !anywhere.empty()) {
                        text += anywhere[pick / 6 % anywhere.size()];
                    } else if (pick % 37 == 1) {
                        const auto& value = late[pick / 37 % late.size()];
                        text += text.size() * 4 > size * 3 ? value.second : value.first;
                    } else {
                        text += words[pick / 6 % words.size()];
                    }
                }
                text += next() % 5 == 0 ? ".\n\n" : ".\n";
            }
            return text;
        };
        struct row
        {
            const char* name;
            std::string text;
            bool in_blocks;
            std::size_t longest_value = 0;  // the memory holds a value of at least so many words
        };
        const std::string mixed = make_text(values, people, 3 * dlib::window_max_bytes);
        const std::string mail_late = make_text({"écrire à ines.dorn@gmail.com"}, mail, 3 * dlib::window_max_bytes);
        const std::string long_late = make_text({"Atelier Vega", "ACME"}, long_values, 3 * dlib::window_max_bytes);
        const row rows[] = {{"windows of one text", mixed, false},
                            {"blocks of a document", mixed, true},
                            {"windows, mail words learned late", mail_late, false},
                            {"windows, long values learned late", long_late, false, 6},
                            {"blocks, long values learned late", long_late, true, 6}};
        std::size_t early = 0, held = 0;  // texts swept as they were learned, and texts kept with questions
        for (const row& r : rows) {
            const std::string& text = r.text;
            ASSERT_GT(dlib::detection_windows(text).size(), 2U) << r.name;
            // The paragraphs, as a document's blocks.
            std::vector<std::string_view> blocks;
            for (std::size_t b = 0; b < text.size();) {
                std::size_t e = text.find("\n\n", b);
                e = e == std::string::npos ? text.size() : e + 2;
                blocks.push_back(std::string_view(text).substr(b, e - b));
                b = e;
            }
            auto learn = [&](dlib::pii_detector& d) {
                d.reset_memory();
                d.learned_texts_outlive = true;
                if (r.in_blocks)
                    for (const std::string_view block : blocks)
                        d.learn_document(block, {});
                else
                    dlib::collect_in_windows(text, d, {});
            };
            auto find = [&](const dlib::pii_detector& d) {
                found out;
                if (r.in_blocks)
                    for (const std::string_view block : blocks) {
                        const found more = spans(d.find_spans(block, {}));
                        out.insert(out.end(), more.begin(), more.end());
                    }
                else
                    out = spans(d.find_spans(text, {}));
                return out;
            };
            auto kept = make_detector();
            learn(*kept);
            // The memory grew after some window was learned.
            std::size_t changed = 0;
            for (const auto& [learned, scans] : kept->learned_scans)
                changed += scans->memory == kept->memory_size_mark() ? 0 : 1;
            EXPECT_GT(changed, 0U) << r.name;
            std::size_t longest = 0;
            for (const auto& value : kept->remembered_values)
                longest = std::max(longest, value.words.size());
            EXPECT_GE(longest, r.longest_value) << r.name;

            auto plain = make_detector();
            learn(*plain);
            plain->learned_scans.clear();
            const found expected = find(*plain);
            EXPECT_FALSE(expected.empty()) << r.name;
            EXPECT_EQ(find(*kept), expected) << r.name;

            // Swept as it learns: each text whose answers the memory has
            // already changed is settled then, without its questions; the
            // others keep theirs as they were, and settle at the end as
            // they do unswept.
            auto swept = make_detector();
            swept->question_sweep_bytes = 64;
            learn(*swept);
            for (const auto& [learned, scans] : swept->learned_scans) {
                const dlib::kept_scans& unswept = *kept->learned_scans.at(learned);
                if (scans->settled) {
                    ++early;
                    EXPECT_FALSE(scans->spans_hold) << r.name;
                    EXPECT_TRUE(scans->questions.keys.empty()) << r.name;
                    EXPECT_FALSE(unswept.learned && kept->answers_as_under(unswept.memory, unswept.questions))
                        << r.name;
                } else {
                    held += scans->questions.keys.empty() ? 0 : 1;
                    EXPECT_EQ(scans->questions.keys, unswept.questions.keys) << r.name;
                }
            }
            EXPECT_EQ(find(*swept), expected) << r.name;
            swept->settle_learned_scans();
            kept->settle_learned_scans();
            for (const auto& [learned, scans] : swept->learned_scans)
                EXPECT_EQ(scans->spans_hold, kept->learned_scans.at(learned)->spans_hold) << r.name;
            EXPECT_EQ(find(*swept), expected) << r.name;
        }
        EXPECT_GT(early, 0U);
        EXPECT_GT(held, 0U);
    }

    std::string sha256_raw(const std::string& text)
    {
        unsigned char digest[SHA256_DIGEST_LENGTH];
        SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
        return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
    }

    TEST(attached_recognizers, cache_answers_a_text_again)
    {
        auto detector = make_detector();
        int calls = 0;
        detector->add_recognizer([&](const std::string&) {
            ++calls;
            return std::vector<dlib::pii_span>{{0, 2, "GIVEN_NAME", 0, 0.9}};
        });
        const std::int64_t id = detector->recognizers.back().id;
        const std::string text = "Jo est là";
        const decoded_text decoded(text, true);
        std::vector<rule_span> candidates;
        std::vector<dlib::code_point_range> hints;
        detector->run_recognizers(text, decoded, {}, candidates, hints);
        detector->run_recognizers(text, decoded, {}, candidates, hints);
        EXPECT_EQ(calls, 1);
        const std::string key = std::to_string(id) + ":" + sha256_raw(text);
        ASSERT_EQ(detector->cache->entries.count(key), 1u);
        EXPECT_EQ(detector->cache->entries.at(key).at(0).type, "GIVEN_NAME");

        // A full cache is emptied before the next new result is stored.
        detector->cache->entries.clear();
        for (int k = 0; k < 8192; ++k)
            detector->cache->entries[std::to_string(k)] = {};
        detector->run_recognizers("autre", decoded_text("autre", true), {}, candidates, hints);
        EXPECT_EQ(detector->cache->entries.size(), 1u);
        EXPECT_EQ(calls, 2);

        // After a reset the recognizer runs again.
        detector->reset_memory();
        detector->run_recognizers(text, decoded, {}, candidates, hints);
        EXPECT_EQ(calls, 3);

        // No recognizer call for an empty text.
        detector->run_recognizers("", decoded_text("", true), {}, candidates, hints);
        EXPECT_EQ(calls, 3);
    }

    // The model candidates of a text, to compare passes.
    std::vector<std::tuple<std::uint64_t, std::uint64_t, std::int32_t, double, bool>> model_candidates_of(
        const std::vector<rule_span>& candidates)
    {
        std::vector<std::tuple<std::uint64_t, std::uint64_t, std::int32_t, double, bool>> out;
        for (const rule_span& c : candidates)
            if (c.from_model)
                out.emplace_back(c.begin, c.end, c.kind, c.score, c.vouched);
        return out;
    }

    TEST(attached_recognizers, settled_spans_are_kept_per_text_and_enabled_kinds)
    {
        auto detector = make_detector();
        const std::string text = "Jean Dupont travaille chez Marbex Conseil.";
        detector->add_recognizer([](const std::string&) {
            return std::vector<dlib::pii_span>{
                {0, 4, "GIVEN_NAME", 0, 0.95}, {5, 11, "FAMILY_NAME", 0, 0.95}, {27, 41, "ORGANIZATION", 0, 0.95}};
        });
        const decoded_text decoded(text, true);
        std::vector<dlib::code_point_range> hints;
        std::vector<rule_span> first, again;
        detector->run_recognizers(text, decoded, {}, first, hints);
        ASSERT_EQ(detector->cache->settled.size(), 1u);
        detector->run_recognizers(text, decoded, {}, again, hints);
        const auto found = model_candidates_of(first);
        EXPECT_EQ(model_candidates_of(again), found);
        ASSERT_EQ(found.size(), 2u);
        EXPECT_EQ(std::get<2>(found[0]), KIND_PERSON);
        EXPECT_EQ(std::get<2>(found[1]), KIND_ORG);

        // A detector that shares the cache but leaves organisations out
        // settles the spans again, without the organisation.
        auto no_organisations = make_detector();
        no_organisations->recognizers = detector->recognizers;
        no_organisations->cache = detector->cache;
        no_organisations->enabled_kinds &= ~(1U << KIND_ORG);
        std::vector<rule_span> without;
        no_organisations->run_recognizers(text, decoded, {}, without, hints);
        EXPECT_EQ(detector->cache->settled.size(), 2u);
        const auto persons = model_candidates_of(without);
        ASSERT_EQ(persons.size(), 1u);
        EXPECT_EQ(persons[0], found[0]);

        // The full detector still reads its own settled spans.
        std::vector<rule_span> last;
        detector->run_recognizers(text, decoded, {}, last, hints);
        EXPECT_EQ(model_candidates_of(last), found);

        detector->reset_memory();
        EXPECT_TRUE(detector->cache->settled.empty());
    }

    // The learning pass keeps each recognizer's answers with the text's
    // scans; a later pass over the text with those scans takes them even
    // when the cache has been emptied since, and finds what a pass that
    // asks the recognizers again finds.
    TEST(attached_recognizers, kept_scans_answer_for_the_recognizers_after_the_cache_is_emptied)
    {
        auto detector = make_detector();
        int calls = 0;
        const std::string text = "Jean Dupont travaille avec Marie chez Marbex Conseil.";
        detector->add_recognizer([&](const std::string&) {
            ++calls;
            return std::vector<dlib::pii_span>{{0, 4, "GIVEN_NAME", 0, 0.95},
                                               {5, 11, "FAMILY_NAME", 0, 0.95},
                                               {27, 32, "WEAK", 0, 0.3},
                                               {5, 100, "WEAK", 0, 0.3}};
        });
        detector->add_recognizer([&](const std::string&) {
            ++calls;
            return std::vector<dlib::pii_span>{{38, 52, "ORGANIZATION", 0, 0.95}, {12, 21, "WEAK", 0, 0.3}};
        });
        detector->reset_memory();
        detector->learned_texts_outlive = true;
        detector->learn_document(text, {});
        ASSERT_EQ(calls, 2);
        const dlib::text_scans kept = detector->learned_scans.at(text)->view();
        ASSERT_TRUE(kept.recognizers_kept);
        // Each recognizer's settled spans and hints, the second's after the
        // first's; the hint past the text's end is none.
        std::vector<std::uint32_t> counts(kept.recognized_counts.begin(), kept.recognized_counts.end());
        ASSERT_EQ(counts.size(), 4u);
        EXPECT_EQ(counts[1], 1u);
        EXPECT_EQ(counts[3], 1u);
        std::vector<std::pair<std::uint32_t, std::uint32_t>> hints;
        for (const dlib::kept_range& h : kept.recognized_hints)
            hints.emplace_back(h.begin, h.end);
        EXPECT_EQ(hints, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{27, 32}, {12, 21}}));

        detector->cache->entries.clear();
        detector->cache->settled.clear();
        const decoded_text decoded(text, true);
        std::vector<rule_span> from_kept;
        detector->run_rules(text, decoded, {}, kept, from_kept);
        EXPECT_EQ(calls, 2);
        std::vector<rule_span> asked;
        detector->run_rules(text, decoded, {}, dlib::scan_text(*detector, text, decoded), asked);
        EXPECT_EQ(calls, 4);
        auto fields = [](const std::vector<rule_span>& list) {
            std::vector<std::tuple<std::uint64_t, std::uint64_t, std::int32_t, double>> out;
            for (const rule_span& s : list)
                out.emplace_back(s.begin, s.end, s.kind, s.score);
            return out;
        };
        EXPECT_EQ(fields(from_kept), fields(asked));
        EXPECT_GE(asked.size(), 2u);
    }

    TEST(attached_recognizers, weak_spans_become_hints)
    {
        auto detector = make_detector();
        const std::string text = "ab \xc3\xa9 cd";  // "é" is bytes 3 and 4
        detector->add_recognizer([&](const std::string&) {
            return std::vector<dlib::pii_span>{{0, 2, "WEAK", 0, 0.3},   {4, 5, "WEAK", 0, 0.3},
                                               {0, 100, "WEAK", 0, 0.3}, {5, 5, "WEAK", 0, 0.3},
                                               {6, 8, "WEAK", 0, 0.3},   {0, 2, "ORGANIZATION", 0, 0.9}};
        });
        std::vector<rule_span> candidates;
        std::vector<dlib::code_point_range> hints;
        detector->run_recognizers(text, decoded_text(text, true), {}, candidates, hints);
        std::vector<std::pair<std::uint64_t, std::uint64_t>> got;
        for (const auto& h : hints)
            got.emplace_back(h.begin, h.end);
        EXPECT_EQ(got, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{0, 2}, {3, 4}, {5, 7}}));
    }

    TEST(attached_recognizers, failure_propagates_and_stores_nothing)
    {
        auto detector = make_detector();
        detector->add_recognizer([](const std::string&) -> std::vector<dlib::pii_span> {
            throw std::runtime_error("model failed");
        });
        EXPECT_THROW(detector->find_spans("texte", {}), std::runtime_error);
        EXPECT_TRUE(detector->cache->entries.empty());
    }

    TEST(rule_pass, kind_hint)
    {
        const auto detector = make_detector();
        const std::string text = "  Jean Dupont  ";
        const auto spans = detector->find_spans(text, {KIND_PERSON, 0});
        ASSERT_EQ(spans.size(), 1u);
        EXPECT_EQ(text_of(text, spans[0]), "Jean Dupont");
        EXPECT_EQ(spans[0].score, 1.0);
        EXPECT_EQ(spans[0].kind, KIND_PERSON);

        EXPECT_TRUE(detector->find_spans("   \t\n", {KIND_PERSON, 0}).empty());
        // A TITLE, GENDER or NATIONALITY hint goes to the value test.
        const auto title = detector->find_spans("Monsieur", {KIND_TITLE, 0});
        ASSERT_EQ(title.size(), 1u);
        EXPECT_EQ(title[0].kind, KIND_TITLE);
        EXPECT_EQ(title[0].end, 8u);
        EXPECT_TRUE(detector->find_spans("Vodizu", {KIND_TITLE, 0}).empty());

        detector_options options = detector_test::all_kinds();
        options.enabled_kinds = {KIND_ORG};
        EXPECT_TRUE(dlib::pii_detector(options).find_spans(text, {KIND_PERSON, 0}).empty());

        // Malformed bytes are kept inside the value's byte range.
        const std::string bad = "\xff" "Jo\xc3";
        const auto bad_spans = detector->find_spans(bad, {KIND_PERSON, 0});
        ASSERT_EQ(bad_spans.size(), 1u);
        EXPECT_EQ(bad_spans[0].begin, 0u);
        EXPECT_EQ(bad_spans[0].end, bad.size());
    }

    TEST(rule_pass, learned_organisations_in_capitals)
    {
        auto detector = make_detector();
        detector->learned_organisations.insert("ACME");
        const std::string text = "ACME, ACME2, xACME, _ACME, Acme et (ACME).";
        std::vector<std::string> found;
        for (const detected_span& s : detector->find_spans(text, {}))
            found.push_back(text_of(text, s) + "@" + std::to_string(s.begin));
        EXPECT_EQ(found, (std::vector<std::string>{"ACME@0", "ACME@36"}));
    }

    TEST(rule_pass, candidate_order)
    {
        auto span = [](std::uint64_t b, std::uint64_t e, std::int32_t priority, std::int32_t kind) {
            rule_span s;
            s.begin = b;
            s.end = e;
            s.priority = priority;
            s.kind = kind;
            return s;
        };
        std::vector<rule_span> list = {span(0, 4, 75, 1), span(0, 4, 92, 2), span(5, 9, 60, 3),
                                       span(2, 9, 60, 4), span(1, 8, 60, 5), span(1, 8, 60, 6)};
        dlib::order_candidates(list);
        std::vector<std::int32_t> kinds;
        for (const rule_span& s : list)
            kinds.push_back(s.kind);
        // 92 first; of the 60s the longer, then the earlier, then list order.
        EXPECT_EQ(kinds, (std::vector<std::int32_t>{2, 1, 5, 6, 4, 3}));
    }

    // order_candidates against the stable sort it stands for, over lists
    // with many ties and over lists whose keys do not fit one integer
    // (a huge begin, a begin past its end, the extreme priorities).
    TEST(rule_pass, candidate_order_matches_stable_sort)
    {
        std::mt19937_64 random(20261229);
        const auto plain_order = [](std::vector<rule_span> list) {
            std::stable_sort(list.begin(), list.end(), [](const rule_span& a, const rule_span& b) {
                if (a.priority != b.priority)
                    return a.priority > b.priority;
                const std::uint64_t la = a.end - a.begin;
                const std::uint64_t lb = b.end - b.begin;
                if (la != lb)
                    return la > lb;
                return a.begin < b.begin;
            });
            return list;
        };
        struct shape
        {
            std::size_t max_count;
            std::uint64_t positions;
            std::int32_t priorities;
            std::int32_t lowest;
            bool wild;
        };
        const std::vector<shape> shapes = {
            {4, 4, 2, 0, false},        {40, 12, 3, 50, false},  {2000, 70000, 23, 50, false},
            {300, 30, 400, -200, false}, {200, 1000, 5, 0, true},  {6000, 1 << 22, 300, -150, false},
            {3000, 2, 1, 7, false},
        };
        for (const shape& sh : shapes) {
            for (int round = 0; round < 200; ++round) {
                const std::size_t count = static_cast<std::size_t>(random() % (sh.max_count + 1));
                std::vector<rule_span> list(count);
                for (std::size_t i = 0; i < count; ++i) {
                    rule_span& s = list[i];
                    s.begin = random() % sh.positions;
                    s.end = s.begin + random() % 8;
                    s.priority = sh.lowest + static_cast<std::int32_t>(random() % sh.priorities);
                    s.kind = static_cast<std::int32_t>(i);
                    if (sh.wild) {
                        switch (random() % 6) {
                        case 0: s.begin = s.end + 1 + random() % 3; break;
                        case 1: s.begin = std::uint64_t{1} << (40 + random() % 24); s.end = s.begin + random() % 4; break;
                        case 2: s.priority = std::numeric_limits<std::int32_t>::min(); break;
                        case 3: s.priority = std::numeric_limits<std::int32_t>::max(); break;
                        default: break;
                        }
                    }
                }
                const std::vector<rule_span> expected = plain_order(list);
                dlib::order_candidates(list);
                ASSERT_EQ(list.size(), expected.size());
                for (std::size_t i = 0; i < list.size(); ++i)
                    ASSERT_TRUE(list[i].kind == expected[i].kind && list[i].begin == expected[i].begin &&
                                list[i].end == expected[i].end && list[i].priority == expected[i].priority)
                        << "shape " << (&sh - shapes.data()) << " round " << round << " at " << i;
            }
        }
    }

    // order_by_begin against the stable sort it stands for: short and long
    // lists, lists already in order, many spans of one begin, and begins
    // too large for a key of begin and index.
    TEST(rule_pass, order_by_begin_matches_stable_sort)
    {
        std::mt19937_64 random(20261230);
        struct shape
        {
            std::size_t max_count;
            std::uint64_t positions;
            bool in_order;
            bool huge;
        };
        const std::vector<shape> shapes = {
            {3, 3, false, false},      {40, 6, false, false},      {3000, 70000, false, false},
            {3000, 40, false, false},  {2000, 5000, true, false},  {500, 1000, false, true},
        };
        for (const shape& sh : shapes) {
            for (int round = 0; round < 100; ++round) {
                const std::size_t count = static_cast<std::size_t>(random() % (sh.max_count + 1));
                std::vector<rule_span> list(count);
                for (std::size_t i = 0; i < count; ++i) {
                    rule_span& s = list[i];
                    s.begin = random() % sh.positions;
                    if (sh.huge && random() % 4 == 0)
                        s.begin = std::uint64_t{1} << (50 + random() % 14);
                    s.end = s.begin + random() % 8;
                    s.kind = static_cast<std::int32_t>(i);
                }
                if (sh.in_order)
                    std::sort(list.begin(), list.end(),
                              [](const rule_span& a, const rule_span& b) { return a.begin < b.begin; });
                std::vector<rule_span> expected = list;
                std::stable_sort(expected.begin(), expected.end(),
                                 [](const rule_span& a, const rule_span& b) { return a.begin < b.begin; });
                dlib::order_by_begin(list);
                ASSERT_EQ(list.size(), expected.size());
                for (std::size_t i = 0; i < list.size(); ++i)
                    ASSERT_TRUE(list[i].kind == expected[i].kind && list[i].begin == expected[i].begin &&
                                list[i].end == expected[i].end)
                        << "shape " << (&sh - shapes.data()) << " round " << round << " at " << i;
            }
        }
    }

    TEST(rule_pass, code_like_tokens)
    {
        struct row
        {
            std::string text;
            std::uint64_t begin, end;
            bool code;
        };
        const std::vector<row> rows = {
            {"AB-12", 0, 2, true},      {"Ab-12", 0, 2, false}, {"AB-CD", 0, 2, false},
            {"AB12", 0, 2, false},      {"AB", 0, 2, false},    {"x 12-AB y", 5, 7, true},
            {"\xc3\x89T\xc3\x89-1", 0, 3, true},
        };
        for (const row& r : rows) {
            rule_span s;
            s.begin = r.begin;
            s.end = r.end;
            EXPECT_EQ(dlib::is_code_like_token(decoded_text(r.text, true), s), r.code) << r.text;
        }
    }

    // The test of a code-like token before it read the candidate's own code
    // points first: the token around the candidate, then its code points.
    bool former_code_like_token(const decoded_text& decoded, const rule_span& c)
    {
        const std::vector<std::uint32_t>& cps = decoded.code_points;
        const auto token_char = [](std::uint32_t x) { return is_letter(x) || (x >= '0' && x <= '9') || x == '-'; };
        if (!((c.begin > 0 && token_char(cps[c.begin - 1])) || (c.end < cps.size() && token_char(cps[c.end]))))
            return false;
        std::uint64_t b = c.begin;
        std::uint64_t e = c.end;
        while (b > 0 && token_char(cps[b - 1]))
            --b;
        while (e < cps.size() && token_char(cps[e]))
            ++e;
        bool digit = false;
        bool hyphen = false;
        for (std::uint64_t k = b; k < e; ++k) {
            const std::uint32_t x = cps[k];
            if (x >= '0' && x <= '9')
                digit = true;
            else if (x == '-')
                hyphen = true;
            else if (lower_code_point(x) == x)
                return false;
        }
        return digit && hyphen;
    }

    // The test answers as the former one for every span of generated texts
    // of capitals, small letters, digits, hyphens, blanks, signs and letters
    // beyond ASCII.
    TEST(rule_pass, code_like_tokens_as_the_former_test)
    {
        const std::vector<std::string> pieces = {"A", "Z", "a", "z", "0", "7", "-", " ", ".", "_", "/",
                                                 "\xC3\x89", "\xC3\xA9", "\xC3\x9F", "\xE2\x80\x99", "\xCE\xA3"};
        std::mt19937 random(41);
        std::size_t code_like = 0;
        for (int round = 0; round < 3000; ++round) {
            std::string utf8;
            for (std::size_t k = random() % 14; k > 0; --k)
                utf8 += pieces[random() % (round % 3 == 0 ? 7 : pieces.size())];
            const decoded_text decoded(utf8, true);
            for (std::uint64_t b = 0; b < decoded.size(); ++b)
                for (std::uint64_t e = b + 1; e <= decoded.size(); ++e) {
                    rule_span s;
                    s.begin = b;
                    s.end = e;
                    const bool expected = former_code_like_token(decoded, s);
                    ASSERT_EQ(dlib::is_code_like_token(decoded, s), expected) << utf8 << " [" << b << "," << e << ")";
                    code_like += expected ? 1 : 0;
                }
        }
        // The texts hold code-like tokens enough for the comparison to tell.
        EXPECT_GT(code_like, 1000U);
    }

    TEST(rule_pass, departement_brackets)
    {
        struct row
        {
            std::string text;
            std::uint64_t end;  // end of the LOCATION span before the pass
            std::string expected;
        };
        const std::vector<row> rows = {
            {"Lyon (69) x", 4, "Lyon (69)"},
            {"Lyon (96)", 4, "Lyon"},
            {"Lyon (69a)", 4, "Lyon"},
            {"Lyon (69)a", 4, "Lyon"},
            {"Lyon (00)", 4, "Lyon"},
            {"Ajaccio (2A)", 7, "Ajaccio (2A)"},
            {"Fort-de-France (972)", 14, "Fort-de-France (972)"},
            {"Paris (75001)", 5, "Paris (75001)"},
            {"Paris(75001)", 5, "Paris(75001)"},
            {"Paris  (75)", 5, "Paris"},
            {"Lyon (69", 4, "Lyon"},
            {"Lyon (69)", 8, "Lyon (69)"},  // the span ends inside the bracket
        };
        for (const row& r : rows) {
            const decoded_text decoded(r.text, true);
            rule_span s;
            s.begin = 0;
            s.end = r.end;
            s.kind = KIND_LOCATION;
            std::vector<rule_span> accepted = {s};
            dlib::interval_set occupied = {{0, r.end}};
            dlib::extend_departement_brackets(decoded, occupied, accepted);
            EXPECT_EQ(r.text.substr(0, accepted[0].end), r.expected) << r.text;
            EXPECT_EQ(occupied.at(0), accepted[0].end);
        }
        // A bracket already taken by another span stays with it.
        const decoded_text decoded("Lyon (69)", true);
        rule_span s;
        s.end = 4;
        s.kind = KIND_LOCATION;
        std::vector<rule_span> accepted = {s};
        dlib::interval_set occupied = {{0, 4}, {6, 8}};
        dlib::extend_departement_brackets(decoded, occupied, accepted);
        EXPECT_EQ(accepted[0].end, 4u);
    }

    TEST(rule_pass, word_before_blanks)
    {
        const decoded_text decoded("Rue  DU 8 mai", true);
        std::uint64_t position = 8;
        EXPECT_EQ(dlib::word_before_blanks(decoded, position), "du");
        EXPECT_EQ(position, 5u);
        EXPECT_EQ(dlib::word_before_blanks(decoded, position), "rue");
        EXPECT_EQ(position, 0u);
        EXPECT_EQ(dlib::word_before_blanks(decoded, position), "");
        EXPECT_EQ(position, 0u);
    }

    TEST(common_words, literal_lists)
    {
        const dlib::word_set& words = dlib::common_words();
        for (const char* w : {"facture", "condanniamo", "centrales", "prozentpunkte", "nullptr", "accord-cadre"})
            EXPECT_TRUE(words.contains(w)) << w;
        EXPECT_FALSE(words.contains("Facture"));
        EXPECT_FALSE(words.contains("si\xc3\xa8" "cle"));
        EXPECT_TRUE(words.contains("siecle"));
        EXPECT_TRUE(dlib::procurement_terms().contains("tender"));
        EXPECT_FALSE(dlib::procurement_terms().contains("facture"));
    }

    TEST(pii_detector, threads_give_the_outputs_of_one)
    {
        const std::vector<imposed_term> terms = {{"Projet Orion", KIND_ORG, false}, {"Durand", KIND_PERSON, true}};
        std::vector<std::string> texts = {"Le projet orion de M. Durand.", "durand, Projet  Orion",
                                          std::string(70000, 'a') + " Durand " + std::string(1000, 'b'),
                                          "\xff\xfe Durand\xc3"};
        auto run_all = [&] {
            auto detector = make_detector(terms);
            detector->add_recognizer([](const std::string& text) {
                return std::vector<dlib::pii_span>{{0, std::min<std::uint64_t>(text.size(), 4), "WEAK", 0, 0.3}};
            });
            std::vector<std::vector<std::pair<std::uint64_t, std::uint64_t>>> out;
            for (int round = 0; round < 3; ++round)
                for (const std::string& t : texts) {
                    std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;
                    for (const detected_span& s : detector->find_spans(t, {}))
                        spans.emplace_back(s.begin, s.end);
                    out.push_back(spans);
                }
            return out;
        };
        const auto reference = run_all();
        ASSERT_EQ(reference[0].size(), 3u);  // the organisation, the title "M." and the person
        std::vector<decltype(run_all())> results(8);
        std::vector<std::thread> threads;
        for (std::size_t k = 0; k < results.size(); ++k)
            threads.emplace_back([&, k] { results[k] = run_all(); });
        for (std::thread& t : threads)
            t.join();
        for (const auto& r : results)
            EXPECT_EQ(r, reference);
    }
}
