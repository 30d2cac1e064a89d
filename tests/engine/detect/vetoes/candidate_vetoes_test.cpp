// The vetoes of the rule pass: the common-word test, the drop of candidates
// made of vocabulary, and the start of accepted organisation names.
#include "engine/detect/vetoes/candidate_vetoes.h"

#include "engine/detect/frame/detector_seams.h"
#include "engine/detect/frame/recognizer_families.h"
#include "engine/detect/frame/word_tokens.h"
#include "engine/detect/lists/word_list_catalogue.h"
#include "engine/detect/names/name_text.h"
#include "engine/detect/organisations/joined_organisations.h"
#include "engine/detect/vetoes/regulation_references.h"
#include "engine/interface/entity_kind.h"
#include "engine/interface/text_case.h"
#include "tests/engine/detect/frame/detector_fixture.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
    // The candidate is the part of the text between "[" and "]", which are
    // removed from the text.
    struct marked
    {
        std::string text;
        std::uint64_t begin = 0;
        std::uint64_t end = 0;
    };

    marked mark(const std::string& with_brackets)
    {
        marked m;
        const decoded_text raw(with_brackets, true);
        for (std::uint32_t c : raw.code_points) {
            if (c == '[') {
                m.begin = decoded_text(m.text, true).size();
                continue;
            }
            if (c == ']') {
                m.end = decoded_text(m.text, true).size();
                continue;
            }
            append_utf8(m.text, c);
        }
        return m;
    }

    bool rejects(const dlib::pii_detector& detector, const std::string& with_brackets, std::int32_t kind)
    {
        const marked m = mark(with_brackets);
        const decoded_text decoded(m.text, true);
        return dlib::rejects_candidate(detector, m.text, decoded, m.begin, m.end, kind);
    }

    TEST(is_common_word, short_digits_listed_elided_and_hyphenated_words)
    {
        struct row
        {
            const char* word;
            bool full;
            bool common;
        } rows[] = {
            {"x", false, true},           {"2024", false, true},        {"bonjour", true, true},
            {"maison", false, false},    {"vodizu", true, false},      {"l'avocat", true, true},
            {"l'vodizu", true, false},    {"vodizu'avocat", true, false}, {"l'", true, false},
            {"auto-ecole", true, true},   {"auto-vodizu", true, false}, {"a-12-b", false, true},
            {"rgpd", false, true},        {"ferrari", false, false},
        };
        for (const row& r : rows) EXPECT_EQ(dlib::is_common_word(r.word, r.full), r.common) << r.word << " " << r.full;
    }

    struct pass_view
    {
        std::string text;
        decoded_text decoded;
        dlib::word_tokens words;
        std::vector<dlib::code_point_range> protected_ranges;
        detect_context context;
        dlib::rule_pass_text pass;

        explicit pass_view(std::string t)
            : text(std::move(t)), decoded(text, true), words(dlib::tokenize_words(decoded)),
              pass{text, decoded, words, context, protected_ranges, nullptr}
        {
        }
    };

    TEST(rejects_candidate, vocabulary_is_dropped_names_are_kept)
    {
        const auto detector = detector_test::make_detector();
        struct row
        {
            const char* text;
            std::int32_t kind;
            bool rejected;
        } rows[] = {
            // Other kinds and candidates without a word are never dropped.
            {"[bonjour]", KIND_DATE, false},
            {"[bonjour]", KIND_EMAIL, false},
            {"[--]", KIND_PERSON, false},
            // Persons.
            {"[Bonjour Madame]", KIND_PERSON, true},
            {"[Vodizu]", KIND_PERSON, false},
            {"Monsieur [Bonjour]", KIND_PERSON, false},
            {"M. [Bonjour]", KIND_PERSON, false},
            {"Nom : [Bonjour]", KIND_PERSON, false},
            {"Nom [Bonjour]", KIND_PERSON, true},
            {"[Rose Bonjour]", KIND_PERSON, true},   // an ambiguous first name goes on to the common test
            {"[Sophie Bonjour]", KIND_PERSON, false},
            // Places.
            {"[RGPD 2016]", KIND_LOCATION, true},
            {"[Lyon]", KIND_LOCATION, false},
            {"[75001]", KIND_LOCATION, false},
            {"[12207-6173]", KIND_LOCATION, false},
            {"[bonjour]", KIND_LOCATION, true},
            // Addresses.
            {"[3 etage]", KIND_ADDRESS, false},
            {"[12 bis]", KIND_ADDRESS, false},
            {"[12]", KIND_ADDRESS, false},
            {"[article 12 et article 14]", KIND_ADDRESS, true},
            {"[rue Vodizu]", KIND_ADDRESS, false},
            // Organisations.
            {"[Banque de France]", KIND_ORG, false},
            {"[Banque de bonjour]", KIND_ORG, true},
            {"[Vodizu SARL]", KIND_ORG, false},
            {"[Vodizu Consulting]", KIND_ORG, false},
            {"[Bonjour Madame]", KIND_ORG, true},
            {"[SharePoint]", KIND_ORG, true},  // splits into two common words
            {"[red team]", KIND_ORG, true},
            // A listed organisation that is a common word, as the head.
            {"[Orange]", KIND_ORG, false},
            {"[Metro Merci]", KIND_ORG, false},
            // A field label standing whole, though a word of it is a first name.
            {"[P.IVA]: 01234567890", KIND_PERSON, true},
            {"[Partita IVA] 01234567890", KIND_PERSON, true},
            {"[Partita IVA] 01234567890", KIND_ORG, true},
            {"[Code postal] 75001", KIND_LOCATION, true},
            {"[Iva Petrova] a signé.", KIND_PERSON, false},
            {"[Partita IVA Rossi]", KIND_PERSON, false},
            // A software name among the words: the product after its maker,
            // the listed heads of an ORG candidate, a listed organisation.
            {"[Microsoft Teams] Teams", KIND_ORG, true},
            {"[Microsoft Teams]", KIND_ORG, true},
            {"[Airbus Teams]", KIND_ORG, true},
            {"[Airbus Teams]", KIND_PERSON, true},
            {"[Airbus SharePoint]", KIND_LOCATION, true},
            {"[Airbus]", KIND_ORG, false},
            {"[Airbus] Teams", KIND_ORG, true},
            {"[Airbus Teams] Teams", KIND_ORG, true},
            {"[Vodizu Teams] Teams", KIND_PERSON, false},
            {"[Airbus Vodizu]", KIND_PERSON, false},
        };
        for (const row& r : rows) {
            EXPECT_EQ(rejects(*detector, r.text, r.kind), r.rejected) << r.text << " as " << r.kind;
            // The pass form, whose words are those of the text.
            const marked m = mark(r.text);
            const pass_view view(m.text);
            EXPECT_EQ(dlib::rejects_candidate(*detector, view.pass, m.begin, m.end, r.kind), r.rejected)
                << r.text << " as " << r.kind << " (pass form)";
        }
    }

    TEST(rejects_candidate, a_product_after_its_maker)
    {
        const auto detector = detector_test::make_detector();
        EXPECT_TRUE(rejects(*detector, "[Microsoft] Teams", KIND_ORG));
        EXPECT_FALSE(rejects(*detector, "[Microsoft] a écrit", KIND_ORG));
    }

    TEST(rejects_candidate, learned_person_values_are_kept)
    {
        const auto detector = detector_test::make_detector();
        EXPECT_TRUE(rejects(*detector, "[Bonjour Madame]", KIND_PERSON));
        detector->learned_person_values.insert("bonjour madame");
        EXPECT_FALSE(rejects(*detector, "[Bonjour Madame]", KIND_PERSON));
    }

    TEST(trim_organisation_start, leading_clause_and_common_words)
    {
        const auto detector = detector_test::make_detector();
        struct row
        {
            const char* text;
            const char* start;  // what the organisation starts with
        } rows[] = {
            {"selon la mairie de Lyon", "mairie de Lyon"},
            {"Vodizu mairie de Lyon", "Vodizu mairie de Lyon"},  // not a common word first
            {"la Vodizu", "la Vodizu"},                          // no head noun
            {"Cabinet conseil pour Société Générale", "Société Générale"},
            {"Cabinet conseil pour les Vodizu", "Cabinet conseil pour les Vodizu"},
        };
        for (const row& r : rows) {
            const std::string text = r.text;
            const decoded_text decoded(text, true);
            const std::uint64_t b = dlib::trim_organisation_start(*detector, text, decoded, 0, decoded.size());
            EXPECT_EQ(text.substr(decoded.offsets[b]), r.start) << r.text;
        }
    }

    // The rule pass's view of a text: its words lend their folds and list
    // flags to the vetoes.
    TEST(rejects_candidate, words_of_the_text_answer_as_the_plain_path)
    {
        const auto detector = detector_test::make_detector();
        struct row
        {
            const char* text;
            std::int32_t kind;
        } rows[] = {
            // Persons announced by a title, a first name, a role cue or a label.
            {"Monsieur [Bonjour]", KIND_PERSON},     {"M. [Bonjour]", KIND_PERSON},
            {"Sophie [Bonjour]", KIND_PERSON},       {"avocat [Bonjour]", KIND_PERSON},
            {"Nom : [Bonjour]", KIND_PERSON},        {"Nom [Bonjour]", KIND_PERSON},
            {"Madame [Bonjour Merci]", KIND_PERSON}, {"[Bonjour Madame]", KIND_PERSON},
            {"l'Avocat [Merci]", KIND_PERSON},       {"12 [Bonjour]", KIND_PERSON},
            {"Nom :  [Bonjour]", KIND_PERSON},       {"Mme.[Bonjour]", KIND_PERSON},
            {"Sophie   [Bonjour] Teams", KIND_PERSON}, {"[Bonjour] Sophie", KIND_PERSON},
            {"le rapport de Madame [Bonjour Merci] et Sophie", KIND_PERSON},
            // Organisations of one word and more, and products after makers.
            {"[Vodizu]", KIND_ORG},                  {"[Banque de France]", KIND_ORG},
            {"[Banque de bonjour]", KIND_ORG},       {"[Microsoft] Teams", KIND_ORG},
            {"[Airbus]", KIND_ORG},                  {"[Bonjour Madame]", KIND_ORG},
            {"chez [Microsoft]   Teams demain", KIND_ORG}, {"[Microsoft Bonjour] Teams", KIND_ORG},
            {"[Mairie de Lyon]", KIND_ORG},          {"[SharePoint]", KIND_ORG},
            // Words of the organisation lists, countries and regions, and
            // words that split or cannot split at a case change.
            {"[Vodizu Partners]", KIND_ORG},         {"[Vodizu Trading]", KIND_ORG},
            {"[Agence Vodizu]", KIND_ORG},           {"[DGFiP]", KIND_ORG},
            {"[Vodizu SA]", KIND_ORG},               {"[Banque de France]", KIND_ORG},
            {"[Conseil Vodizu de Bretagne]", KIND_ORG}, {"[Red Team]", KIND_ORG},
            {"[Vodizu France]", KIND_ORG},           {"[SharePoint Vodizu]", KIND_PERSON},
            {"[Sharepoint]", KIND_ORG},              {"[HTMLParser]", KIND_LOCATION},
            // Heads of several words that are listed organisations, joined
            // by single blanks or not.
            {"[Société Générale Vodizu]", KIND_ORG}, {"[Société  Générale Vodizu]", KIND_ORG},
            {"[Banque de France Vodizu Merci]", KIND_ORG}, {"[Banque-de-France Vodizu]", KIND_ORG},
            // A head of one word that is a listed organisation, a word of
            // the text or a run that cuts one, and one that is not listed.
            // Listed organisations that are common words too: the head
            // alone keeps them.
            {"[Airbus Vodizu]", KIND_ORG},           {"x[Airbus Vodizu]", KIND_ORG},
            {"[Airbus Merci] Teams", KIND_ORG},      {"[Merci Vodizu]", KIND_ORG},
            {"[Orange]", KIND_ORG},                  {"x[Orange]", KIND_ORG},
            {"[Metro Merci]", KIND_ORG},             {"[Merci Orange]", KIND_ORG},
            // Places and addresses.
            {"[Lyon]", KIND_LOCATION},               {"[rue Vodizu]", KIND_ADDRESS},
            {"[article 12 et article 14]", KIND_ADDRESS},
        };
        for (const row& r : rows) {
            const marked m = mark(r.text);
            const pass_view view(m.text);
            EXPECT_EQ(dlib::rejects_candidate(*detector, view.pass, m.begin, m.end, r.kind),
                      dlib::rejects_candidate(*detector, m.text, view.decoded, m.begin, m.end, r.kind))
                << r.text << " as " << r.kind;
        }
    }

    TEST(rejects_candidate, kinds_without_vetoes_are_kept_unsettled)
    {
        // Whatever settled held before, a kind without vetoes leaves it
        // unsettled; the vetoed kinds settle these candidates.
        const auto detector = detector_test::make_detector();
        struct row
        {
            const char* text;
            std::int32_t kind;
            bool rejected;
            dlib::text_veto settled;
        } rows[] = {
            {"[bonjour]", KIND_DATE, false, dlib::text_veto::unsettled},
            {"[Microsoft Teams]", KIND_EMAIL, false, dlib::text_veto::unsettled},
            {"[Bonjour Madame]", KIND_ORG, true, dlib::text_veto::rejected},
            {"[Vodizu SARL]", KIND_ORG, false, dlib::text_veto::kept},
            {"[Airbus Vodizu]", KIND_ORG, false, dlib::text_veto::kept},
        };
        for (const row& r : rows) {
            const marked m = mark(r.text);
            const pass_view view(m.text);
            for (const dlib::text_veto before : {dlib::text_veto::rejected, dlib::text_veto::kept}) {
                dlib::text_veto settled = before;
                const std::size_t first = dlib::first_word_at_or_after(view.words.list(), m.begin);
                EXPECT_EQ(dlib::rejects_candidate(*detector, view.pass, first, m.begin, m.end, r.kind, settled),
                          r.rejected)
                    << r.text << " as " << r.kind;
                EXPECT_EQ(settled, r.settled) << r.text << " as " << r.kind;
            }
        }
    }

    TEST(rejects_candidate, learned_persons_of_several_words_answer_as_the_plain_path)
    {
        // The fold of a candidate of words that single blanks join is put
        // together from the words' folds: the answers and the memory
        // questions asked are those of the plain path, joined or not.
        const auto detector = detector_test::make_detector();
        detector->learned_person_values.insert("bonjour madame");
        detector->learned_person_values.insert("elodie oeuvre merci");
        const char* texts[] = {
            "[Bonjour Madame]",        "[Bonjour  Madame]",     "[Bonjour\u00A0Madame]",
            "[BONJOUR MADAME] merci",  "[Bonjour-Madame]",      "le [Bonjour Madame Merci]",
            "[\u00C9lodie \u0152uvre Merci]", "[Elodie Oeuvre Merci]", "[Bon\u00ADjour Madame]",
            "[Bonjour Madame2]",       "[Bonjour Madame.]",     "x[Bonjour Madame]",
        };
        for (const char* t : texts) {
            const marked m = mark(t);
            const pass_view view(m.text);
            dlib::pii_detector::memory_questions asked_pass;
            dlib::pii_detector::memory_questions asked_plain;
            detector->questions = &asked_pass;
            const bool by_pass = dlib::rejects_candidate(*detector, view.pass, m.begin, m.end, KIND_PERSON);
            detector->questions = &asked_plain;
            const bool plain = dlib::rejects_candidate(*detector, m.text, view.decoded, m.begin, m.end, KIND_PERSON);
            detector->questions = nullptr;
            EXPECT_EQ(by_pass, plain) << t;
            EXPECT_EQ(asked_pass.keys, asked_plain.keys) << t;
        }
        EXPECT_FALSE(rejects(*detector, "[Bonjour Madame]", KIND_PERSON));
        EXPECT_FALSE(rejects(*detector, "[\u00C9lodie \u0152uvre Merci]", KIND_PERSON));
    }

    TEST(rejects_candidate, person_values_keyed_by_the_memory_answer_as_the_set_alone)
    {
        // Values learned through add_person_value are keyed beside the set,
        // and the vetoes turn folds away by those keys; values put in the
        // set alone are asked of the set. The fold of a candidate's bytes
        // and its key are kept with the bytes on the thread. Both answer
        // alike and note the same questions, for values of one word and of
        // several, held and not, while learning and not, in both forms,
        // whichever asks first about the same bytes; and as a thread that
        // has kept nothing answers.
        const auto keyed = detector_test::make_detector();
        const auto set_alone = detector_test::make_detector();
        for (const char* value : {"girard", "bonjour madame", "elodie oeuvre merci", "vodizu"}) {
            keyed->add_person_value(value);
            set_alone->learned_person_values.insert(value);
        }
        ASSERT_EQ(keyed->person_value_keys.size(), keyed->learned_person_values.size());
        ASSERT_NE(set_alone->person_value_keys.size(), set_alone->learned_person_values.size());
        const char* texts[] = {
            "[Girard]",          "[GIRARD] merci",         "[Girarde]",   "[Bonjour Madame]",
            "[Bonjour  Madame]", "[\u00C9lodie \u0152uvre Merci]", "[Vodizu]", "Monsieur [Vodizu]",
            "[Vodizu Girard]",   "[Bonjour]",              "[Madame]",    "x[Girard]",
            "[Girard]e",         "le [Bonjour Madame]",    "[Bonjour Madame] Girard",
        };
        struct answer
        {
            bool rejected = false;
            dlib::pii_detector::memory_questions asked;
            dlib::text_veto settled = dlib::text_veto::unsettled;
        };
        for (const char* t : texts) {
            const marked m = mark(t);
            const pass_view view(m.text);
            const std::size_t first = dlib::first_word_at_or_after(view.words.list(), m.begin);
            for (const bool learning : {false, true}) {
                for (const bool by_pass : {false, true}) {
                    const auto ask = [&](dlib::pii_detector& d, answer& a) {
                        d.questions = learning ? &a.asked : nullptr;
                        a.rejected = by_pass ? dlib::rejects_candidate(d, view.pass, first, m.begin, m.end,
                                                                       KIND_PERSON, a.settled)
                                             : dlib::rejects_candidate(d, m.text, view.decoded, m.begin, m.end,
                                                                       KIND_PERSON);
                        d.questions = nullptr;
                    };
                    // The reference: a thread of its own keeps nothing yet.
                    answer fresh;
                    std::thread([&] { ask(*keyed, fresh); }).join();
                    // Each asks first in turn: the first leaves the fold of
                    // the candidate's bytes and its key for the second.
                    answer answers[2];
                    for (int turn = 0; turn < 2; ++turn) {
                        const int k = by_pass ? 1 - turn : turn;
                        ask(k == 0 ? *keyed : *set_alone, answers[k]);
                    }
                    const std::string where = std::string(t) + (learning ? " learning" : "") +
                                              (by_pass ? " pass form" : " plain form");
                    for (const answer& a : answers) {
                        EXPECT_EQ(a.rejected, fresh.rejected) << where;
                        EXPECT_EQ(a.asked.keys, fresh.asked.keys) << where;
                        EXPECT_EQ(a.asked.person_values_empty, fresh.asked.person_values_empty) << where;
                        EXPECT_EQ(a.settled, fresh.settled) << where;
                    }
                }
            }
        }
        EXPECT_FALSE(rejects(*keyed, "[Bonjour Madame]", KIND_PERSON));
        EXPECT_TRUE(rejects(*detector_test::make_detector(), "[Bonjour Madame]", KIND_PERSON));
    }

    TEST(rejects_candidate, candidates_of_words_answer_as_the_plain_form_whatever_the_same_bytes_met_before)
    {
        // The answer of the words of a PERSON candidate that is one word of
        // the text, and that of an ORG candidate of words of the text, is
        // kept with its bytes: the same bytes in other places (before a
        // team word, decoded otherwise, cut out of a longer word, words
        // parted otherwise, as another kind) answer as the plain form does,
        // in either order of asking, while learning and not, and settle
        // alike each time.
        const auto detector = detector_test::make_detector();
        struct row
        {
            const char* text;
            std::int32_t kind;
        } rows[] = {
            {"[Red] Team", KIND_PERSON},        {"[Red] Sophie", KIND_PERSON},   {"la [Red]", KIND_PERSON},
            {"[Rene\u0301] Girard", KIND_PERSON}, {"[Ren]e\u0301", KIND_PERSON}, {"[Ren\u00E9]", KIND_PERSON},
            {"[Vodizu]", KIND_PERSON},          {"[Vodi]zu", KIND_PERSON},       {"x[Vodizu]", KIND_PERSON},
            {"[Vodizu]", KIND_ORG},             {"[Vodizu]", KIND_LOCATION},     {"[Vodizu] Teams", KIND_PERSON},
            {"[Bonjour]", KIND_PERSON},         {"[bonjour]", KIND_PERSON},      {"Monsieur [Bonjour]", KIND_PERSON},
            {"[SharePoint]", KIND_PERSON},      {"[Sharepoint]", KIND_PERSON},   {"[Microsoft] Teams", KIND_PERSON},
            {"[Iva]", KIND_PERSON},             {"[IVA]", KIND_PERSON},          {"[Nino]", KIND_PERSON},
            {"[Girard]", KIND_PERSON},          {"[Girard] Team", KIND_PERSON},  {"Nom : [Girard]", KIND_PERSON},
            {"[Agence de Red] Team", KIND_ORG}, {"[Agence de Red] Sophie", KIND_ORG}, {"[Agence de Red] Team", KIND_ORG},
            {"[Vodizu Red] Team", KIND_ORG},    {"[Vodizu Red] Sophie", KIND_ORG}, {"[Red Team]", KIND_ORG},
            {"[Vodizu Partners]", KIND_ORG},    {"[Vodizu  Partners]", KIND_ORG}, {"x[Vodizu Partners]", KIND_ORG},
            {"[Vodizu Partners]", KIND_PERSON}, {"[Vodizu-Partners]", KIND_ORG},  {"[Vodizu Partner]s", KIND_ORG},
            {"[(Vodizu SA]", KIND_ORG},         {"[Vodizu SA)]", KIND_ORG},       {"[Vodizu SA]", KIND_ORG},
            {"[Banque de France]", KIND_ORG},   {"[Banque de France] Teams", KIND_ORG}, {"[Banque de]", KIND_ORG},
            {"[Rene\u0301 Vodizu]", KIND_ORG},  {"[Ren\u00E9 Vodizu]", KIND_ORG}, {"[Bon\u00ADjour Vodizu]", KIND_ORG},
            {"[Soci\u00E9t\u00E9 G\u00E9n\u00E9rale]", KIND_ORG}, {"[Mairie de Lyon]", KIND_ORG},
            {"[Merci Vodizu]", KIND_ORG},       {"[Bonjour Madame]", KIND_ORG},  {"[SharePoint Vodizu]", KIND_ORG},
        };
        detector->learned_person_values.insert("girard");
        const std::size_t count = std::size(rows);
        std::vector<dlib::text_veto> first_settled(2 * count);
        for (int round = 0; round < 2; ++round) {
            for (std::size_t k = 0; k < count; ++k) {
                const std::size_t at = round == 0 ? k : count - 1 - k;
                const row& r = rows[at];
                const marked m = mark(r.text);
                const pass_view view(m.text);
                const std::size_t first = dlib::first_word_at_or_after(view.words.list(), m.begin);
                for (const bool learning : {false, true}) {
                    dlib::pii_detector::memory_questions asked_pass;
                    dlib::pii_detector::memory_questions asked_plain;
                    dlib::text_veto settled = dlib::text_veto::unsettled;
                    detector->questions = learning ? &asked_pass : nullptr;
                    const bool by_pass =
                        dlib::rejects_candidate(*detector, view.pass, first, m.begin, m.end, r.kind, settled);
                    detector->questions = learning ? &asked_plain : nullptr;
                    const bool plain = dlib::rejects_candidate(*detector, m.text, view.decoded, m.begin, m.end, r.kind);
                    detector->questions = nullptr;
                    EXPECT_EQ(by_pass, plain) << r.text << " as " << r.kind << (learning ? " learning" : "");
                    EXPECT_EQ(asked_pass.keys, asked_plain.keys) << r.text;
                    dlib::text_veto& before = first_settled[2 * at + (learning ? 1 : 0)];
                    if (round == 0)
                        before = settled;
                    else
                        EXPECT_EQ(settled, before) << r.text << " as " << r.kind << (learning ? " learning" : "");
                }
            }
        }
        detector->learned_person_values.clear();
    }

    TEST(alnum_runs_over_words, runs_are_those_of_the_plain_walk)
    {
        // Every range of texts with joiners, digits, letters beyond ASCII,
        // a soft hyphen and a combining accent: the runs found with the word
        // list are alnum_runs_into's.
        const char* texts[] = {
            "Jean-Pierre d'Arc l\u2019\u00C9cole 12-B x--y a'-b",
            "rue 12bis, 3e \u00E9tage -Vodizu- 'quoted' 2024-01-02",
            "Vo\u00ADdizu Rene\u0301 \u0391\u03B8\u03AE\u03BD\u03B1 \u041C\u043E\u0441\u043A\u0432\u0430",
            "A1B2 c3-4d e'5 6'f ' - \u2019",
            "",
        };
        for (const char* t : texts) {
            const std::string text = t;
            const decoded_text decoded(text, true);
            const dlib::word_tokens tokens = dlib::tokenize_words(decoded);
            const std::vector<dlib::word_token>& words = tokens;
            const std::size_t n = decoded.size();
            dlib::run_list runs;
            std::vector<const dlib::word_token*> run_words;
            for (std::size_t a = 0; a <= n; ++a) {
                std::size_t from = 0;
                while (from < words.size() && words[from].begin < a)
                    ++from;
                for (std::size_t b = a; b <= n + 1; ++b) {
                    dlib::alnum_runs_over_words(decoded, words, from, a, b, runs, &run_words);
                    EXPECT_EQ(runs, dlib::alnum_runs(decoded, a, b)) << t << " [" << a << ", " << b << ")";
                    // The word of a run is the one with its begin and end.
                    ASSERT_EQ(run_words.size(), runs.size());
                    for (std::size_t k = 0; k < runs.size(); ++k) {
                        const dlib::word_token* same = nullptr;
                        for (const dlib::word_token& w : words)
                            if (w.begin == runs[k].first && w.end == runs[k].second)
                                same = &w;
                        EXPECT_EQ(run_words[k], same) << t << " [" << a << ", " << b << ") run " << k;
                    }
                }
            }
        }
    }

    TEST(trim_organisation_start, words_of_the_text_answer_as_the_plain_path)
    {
        const auto detector = detector_test::make_detector();
        const char* texts[] = {
            "selon la mairie de Lyon",
            "Vodizu mairie de Lyon",
            "la Vodizu",
            "Cabinet conseil pour Société Générale",
            "Cabinet conseil pour les Vodizu",
            "le cabinet l'Avocat Vodizu",
            "une société pour Airbus",
            "ÉCOLE conseil pour la Mairie de Lyon",
        };
        for (const char* t : texts) {
            const pass_view view(t);
            const std::uint64_t n = view.decoded.size();
            for (std::uint64_t b = 0; b < n; ++b)
                EXPECT_EQ(dlib::trim_organisation_start(*detector, view.pass, b, n),
                          dlib::trim_organisation_start(*detector, view.text, view.decoded, b, n))
                    << t << " from " << b;
        }
    }

    TEST(is_common_word, answers_hold_when_many_words_share_the_cache)
    {
        // Far more words than the cache has slots, asked in two rounds: a
        // word whose slot another took is worked out again, never answered
        // from another word's entry.
        const char* known[] = {"bonjour", "maison", "vodizu", "l'avocat", "auto-ecole", "auto-vodizu", "rgpd"};
        std::vector<bool> first[2];
        for (int full = 0; full < 2; ++full)
            for (const char* w : known)
                first[full].push_back(dlib::is_common_word(w, full == 1));
        for (int round = 0; round < 2; ++round) {
            for (int k = 0; k < 20000; ++k)
                dlib::is_common_word("vodizu" + std::to_string(k) + "x", (k & 1) != 0);
            for (int full = 0; full < 2; ++full)
                for (std::size_t i = 0; i < std::size(known); ++i)
                    EXPECT_EQ(dlib::is_common_word(known[i], full == 1), first[full][i]) << known[i] << " " << full;
        }
        EXPECT_TRUE(dlib::is_common_word("bonjour", true));
        EXPECT_FALSE(dlib::is_common_word("vodizu", true));
        EXPECT_FALSE(dlib::is_common_word("vodizu17x", true));
    }

    // Texts of words the vetoes read (names, titles, labels, organisation
    // and place words, software names, references), words beyond ASCII,
    // joiners, digits, invisible characters, tags and malformed bytes, with
    // separators that join or part them.
    std::string generated_text(std::mt19937& rng, std::size_t pieces)
    {
        static const char* const words[] = {
            "Jeanne", "Martin", "Paul", "Girard", "Sophie", "Rose", "Iva", "bonjour", "Bonjour", "Madame",
            "Monsieur", "M.", "Mme", "Nom", "avocat", "Merci", "Microsoft", "Teams", "SARL", "SA", "Consulting",
            "Partners", "Trading", "Banque", "de", "la", "France", "Bretagne", "Conseil", "Agence", "mairie",
            "Mairie", "Lyon", "Paris", "Nice", "rue", "article", "12", "75001", "3", "etage", "bis", "pour",
            "Cabinet", "conseil", "Soci\u00E9t\u00E9", "G\u00E9n\u00E9rale", "SharePoint", "Sharepoint",
            "HTMLParser", "DGFiP", "Airbus", "red", "Red", "team", "Team", "Vodizu", "l'Avocat", "Jean-Pierre",
            "d'Arc", "P.IVA", "Partita", "IVA", "RGPD", "ISO", "27001", "NIS", "2", "directive", "\u00C9lodie",
            "\u0152uvre", "Oeuvre", "\u0391\u03B8\u03AE\u03BD\u03B1", "\u041C\u043E\u0441\u043A\u0432\u0430",
            "Bon\u00ADjour", "Vo\u200Bdizu", "Rene\u0301", "Madame2", "A1B2", "12207-6173", "[[PERSON:Abc#XYZ]]",
            "\xC3", "\xFF\xFE", "\xE2\x80", "\u00C9COLE", "Code", "postal", "Tuesday", "Atelier", "Vega",
            // First names that are common words too.
            "Nino", "Ella", "Bella", "Ben", "Dawn", "Chase",
        };
        static const char* const separators[] = {
            " ", " ", " ", " ", "  ", "\u00A0", "-", "'", "\u2019", ", ", ". ", " : ", ":", "\n", "", "2", " (", ") ",
            "\u2010", "\u00AD", "\u200B",
        };
        std::string text;
        for (std::size_t k = 0; k < pieces; ++k) {
            if (k > 0)
                text += separators[rng() % std::size(separators)];
            text += words[rng() % std::size(words)];
        }
        return text;
    }

    // A range of code points of the text, its ends mostly at the words'
    // ends.
    std::pair<std::uint64_t, std::uint64_t> generated_range(std::mt19937& rng,
                                                            const std::vector<dlib::word_token>& words,
                                                            std::uint64_t size)
    {
        const auto end_at = [&](bool begin) -> std::uint64_t {
            if (words.empty() || rng() % 4 == 0)
                return rng() % (size + 1);
            const dlib::word_token& w = words[rng() % words.size()];
            return begin ? w.begin : w.end;
        };
        std::uint64_t a = end_at(true);
        std::uint64_t b = end_at(false);
        if (a > b)
            std::swap(a, b);
        return {a, b};
    }

    TEST(rejects_candidate, the_pass_form_answers_and_asks_as_the_plain_form_over_generated_texts)
    {
        // The form with the text's words takes each candidate's words from
        // them when they are its runs, and tests a PERSON candidate's words
        // earlier: its answers, and the memory questions it notes, are
        // those of the plain form, with no memory, with learned person
        // values, while learning and not.
        const auto detector = detector_test::make_detector();
        std::mt19937 rng(20241229);
        const std::int32_t kinds[] = {KIND_PERSON, KIND_ORG, KIND_LOCATION, KIND_ADDRESS, KIND_EMAIL};
        std::size_t rejected = 0;
        std::size_t learned_hits = 0;
        for (int t = 0; t < 400; ++t) {
            const pass_view view(generated_text(rng, 2 + rng() % 12));
            const std::vector<dlib::word_token>& words = view.words;
            const std::uint64_t size = view.decoded.size();
            // Learned values: folds of ranges of this text, which the
            // candidates then meet, and a value of no range.
            detector->learned_person_values.clear();
            if (t % 3 != 0) {
                detector->learned_person_values.insert("vodizu madame");
                for (int k = 0; k < 3; ++k) {
                    const auto [a, b] = generated_range(rng, words, size);
                    if (a < b)
                        detector->learned_person_values.insert(fold_text(std::string_view(view.text).substr(
                            view.decoded.offsets[a], view.decoded.offsets[b] - view.decoded.offsets[a])));
                }
            }
            for (int r = 0; r < 60; ++r) {
                const auto [a, b] = generated_range(rng, words, size);
                const std::size_t first = dlib::first_word_at_or_after(words, a);
                for (const std::int32_t kind : kinds) {
                    for (const bool learning : {false, true}) {
                        dlib::pii_detector::memory_questions asked_pass;
                        dlib::pii_detector::memory_questions asked_plain;
                        detector->questions = learning ? &asked_pass : nullptr;
                        const bool by_pass = dlib::rejects_candidate(*detector, view.pass, first, a, b, kind);
                        detector->questions = learning ? &asked_plain : nullptr;
                        const bool plain = dlib::rejects_candidate(*detector, view.text, view.decoded, a, b, kind);
                        detector->questions = nullptr;
                        ASSERT_EQ(by_pass, plain) << view.text << " [" << a << ", " << b << ") as " << kind
                                                  << (learning ? " learning" : "");
                        ASSERT_EQ(asked_pass.keys, asked_plain.keys) << view.text << " [" << a << ", " << b << ")";
                        ASSERT_EQ(asked_pass.person_values_empty, asked_plain.person_values_empty) << view.text;
                        // The seams form, which looks the first word up.
                        ASSERT_EQ(dlib::rejects_candidate(*detector, view.pass, a, b, kind), plain)
                            << view.text << " [" << a << ", " << b << ") as " << kind;
                        rejected += plain ? 1 : 0;
                        learned_hits += kind == KIND_PERSON && !plain && a < b &&
                                                detector->learned_person_values.contains(fold_text(
                                                    std::string_view(view.text).substr(
                                                        view.decoded.offsets[a],
                                                        view.decoded.offsets[b] - view.decoded.offsets[a])))
                                            ? 1
                                            : 0;
                    }
                }
            }
        }
        detector->learned_person_values.clear();
        // The texts reach both answers and the learned values.
        EXPECT_GT(rejected, 0u);
        EXPECT_GT(learned_hits, 0u);
    }

    TEST(rejects_candidate, what_the_text_settles_answers_a_later_pass_under_any_memory)
    {
        // The form that tells what the text settles answers as the form
        // without, notes the same questions, and a settled answer is the
        // answer of a pass without questions whatever person values the
        // memory then holds: none, the candidate's own fold, or others.
        const auto detector = detector_test::make_detector();
        std::mt19937 rng(1229);
        const std::int32_t kinds[] = {KIND_PERSON, KIND_ORG, KIND_LOCATION, KIND_ADDRESS, KIND_EMAIL};
        std::size_t settled_as[3] = {};
        std::size_t person_kept = 0;
        for (int t = 0; t < 300; ++t) {
            const pass_view view(generated_text(rng, 2 + rng() % 12));
            const std::vector<dlib::word_token>& words = view.words;
            const std::uint64_t size = view.decoded.size();
            const auto fold_of = [&](std::uint64_t a, std::uint64_t b) {
                return fold_text(std::string_view(view.text).substr(view.decoded.offsets[a],
                                                                    view.decoded.offsets[b] - view.decoded.offsets[a]));
            };
            for (int r = 0; r < 40; ++r) {
                const auto [a, b] = generated_range(rng, words, size);
                const std::size_t first = dlib::first_word_at_or_after(words, a);
                // The memory of the pass that settles: empty, the
                // candidate's fold, or folds of other ranges.
                const auto remember = [&](int memory) {
                    detector->learned_person_values.clear();
                    if (memory == 1 && a < b)
                        detector->learned_person_values.insert(fold_of(a, b));
                    if (memory == 2) {
                        detector->learned_person_values.insert("vodizu madame");
                        const auto [c, d] = generated_range(rng, words, size);
                        if (c < d)
                            detector->learned_person_values.insert(fold_of(c, d));
                    }
                };
                for (const std::int32_t kind : kinds) {
                    for (const bool learning : {false, true}) {
                        const int memory = static_cast<int>(rng() % 3);
                        remember(memory);
                        dlib::pii_detector::memory_questions asked_settling;
                        dlib::pii_detector::memory_questions asked_plain;
                        dlib::text_veto settled = dlib::text_veto::unsettled;
                        detector->questions = learning ? &asked_settling : nullptr;
                        const bool answer = dlib::rejects_candidate(*detector, view.pass, first, a, b, kind, settled);
                        detector->questions = learning ? &asked_plain : nullptr;
                        const bool plain = dlib::rejects_candidate(*detector, view.pass, first, a, b, kind);
                        detector->questions = nullptr;
                        ASSERT_EQ(answer, plain) << view.text << " [" << a << ", " << b << ") as " << kind;
                        ASSERT_EQ(asked_settling.keys, asked_plain.keys) << view.text << " [" << a << ", " << b << ")";
                        ++settled_as[static_cast<int>(settled)];
                        if (settled == dlib::text_veto::unsettled)
                            continue;
                        ASSERT_EQ(answer, settled == dlib::text_veto::rejected) << view.text;
                        person_kept += kind == KIND_PERSON && settled == dlib::text_veto::kept ? 1 : 0;
                        for (int later = 0; later < 3; ++later) {
                            remember(later);
                            ASSERT_EQ(dlib::rejects_candidate(*detector, view.pass, first, a, b, kind),
                                      settled == dlib::text_veto::rejected)
                                << view.text << " [" << a << ", " << b << ") as " << kind << ", memory " << later
                                << " after " << memory << (learning ? " learning" : "");
                        }
                    }
                }
            }
        }
        detector->learned_person_values.clear();
        // The texts reach every answer, and PERSON candidates that their
        // words keep.
        EXPECT_GT(settled_as[0], 0u);
        EXPECT_GT(settled_as[1], 0u);
        EXPECT_GT(settled_as[2], 0u);
        EXPECT_GT(person_kept, 0u);
    }

    TEST(rejects_candidate, listed_organisations_of_several_words_answer_as_the_plain_form)
    {
        // An ORG candidate whose words single blanks join looks its heads up
        // from the joined folds, and only those that can open a listed
        // entry; the plain form folds each head from the text. Over the
        // listed entries of several words (every seventh), in the texts
        // around them and with their first word changed, every range from
        // a word's begin to a later word's end answers as the plain form.
        const auto detector = detector_test::make_detector();
        std::size_t kept = 0;
        std::size_t entries = 0;
        for (const dlib::word_set* set : {&dlib::known_organisations(), &dlib::public_body_names()}) {
            for (const std::string_view entry : *set) {
                if (entry.find(' ') == std::string_view::npos || entries++ % 7 != 0)
                    continue;
                const std::string whole(entry);
                const std::string rest = whole.substr(whole.find(' '));
                for (const std::string& text : {whole, "Le " + whole + " Conseil", "Vodizu" + rest,
                                                whole + " de Lyon", "selon la " + whole + ", pour"}) {
                    const pass_view view(text);
                    const std::vector<dlib::word_token>& words = view.words;
                    for (std::size_t i = 0; i < words.size(); ++i) {
                        for (std::size_t j = i; j < words.size(); ++j) {
                            const std::uint64_t a = words[i].begin;
                            const std::uint64_t b = words[j].end;
                            const bool plain = dlib::rejects_candidate(*detector, text, view.decoded, a, b, KIND_ORG);
                            ASSERT_EQ(dlib::rejects_candidate(*detector, view.pass, i, a, b, KIND_ORG), plain)
                                << text << " [" << a << ", " << b << ")";
                            kept += plain ? 0 : 1;
                        }
                    }
                }
            }
        }
        EXPECT_GT(kept, 0u);
    }

    TEST(trim_organisation_start, the_pass_form_answers_as_the_plain_form_over_generated_texts)
    {
        // The pass form cuts as the plain form; so does the trim that reads
        // the words the vetoes loaded, right after they kept the candidate
        // as ORG.
        const auto detector = detector_test::make_detector();
        std::mt19937 rng(7);
        std::size_t cut = 0;
        std::size_t cut_after_vetoes = 0;
        for (int t = 0; t < 300; ++t) {
            const pass_view view(generated_text(rng, 3 + rng() % 10));
            const std::vector<dlib::word_token>& words = view.words;
            for (int r = 0; r < 40; ++r) {
                const auto [a, b] = generated_range(rng, words, view.decoded.size());
                const std::uint64_t plain = dlib::trim_organisation_start(*detector, view.text, view.decoded, a, b);
                const std::size_t first = dlib::first_word_at_or_after(words, a);
                ASSERT_EQ(dlib::trim_organisation_start(*detector, view.pass, first, a, b), plain)
                    << view.text << " [" << a << ", " << b << ")";
                cut += plain != a ? 1 : 0;
                dlib::text_veto settled = dlib::text_veto::unsettled;
                if (dlib::rejects_candidate(*detector, view.pass, first, a, b, KIND_ORG, settled))
                    continue;
                ASSERT_EQ(dlib::trim_vetoed_organisation_start(*detector, view.pass, first, a, b), plain)
                    << view.text << " [" << a << ", " << b << ")";
                cut_after_vetoes += plain != a ? 1 : 0;
            }
        }
        EXPECT_GT(cut, 0u);
        EXPECT_GT(cut_after_vetoes, 0u);
    }

    TEST(trim_regulation_reference, the_pass_form_given_the_first_word_cuts_as_the_seams_form_over_generated_texts)
    {
        // The seams form finds the first word that ends after begin by a
        // search of its own; given the first word that begins at or after
        // begin, the other form steps back over a word that begin cuts.
        const auto detector = detector_test::make_detector();
        std::mt19937 rng(11);
        std::size_t trimmed = 0;
        for (int t = 0; t < 300; ++t) {
            const pass_view view(generated_text(rng, 2 + rng() % 10));
            const std::vector<dlib::word_token>& words = view.words;
            for (int r = 0; r < 40; ++r) {
                const auto [a, b] = generated_range(rng, words, view.decoded.size());
                std::uint64_t seams_begin = a;
                std::uint64_t seams_end = b;
                dlib::trim_regulation_reference(*detector, view.pass, seams_begin, seams_end);
                std::uint64_t pass_begin = a;
                std::uint64_t pass_end = b;
                dlib::trim_regulation_reference(*detector, view.pass, dlib::first_word_at_or_after(words, a),
                                                pass_begin, pass_end);
                ASSERT_EQ(pass_begin, seams_begin) << view.text << " [" << a << ", " << b << ")";
                ASSERT_EQ(pass_end, seams_end) << view.text << " [" << a << ", " << b << ")";
                trimmed += seams_begin != a || seams_end != b ? 1 : 0;
            }
        }
        EXPECT_GT(trimmed, 0u);
    }

    TEST(first_word_finder, finds_the_first_word_at_or_after_every_position)
    {
        // With the table and without, over generated texts and the empty
        // text, at every position up to the text's length; and with a
        // table's room kept from text to text, as the rule pass keeps it,
        // longer and shorter in turn.
        std::mt19937 rng(3);
        std::vector<std::uint32_t> room;
        for (int t = 0; t < 200; ++t) {
            const std::string text = t == 0 ? std::string() : generated_text(rng, 1 + rng() % 150);
            const decoded_text decoded(text, true);
            const dlib::word_tokens tokens = dlib::tokenize_words(decoded);
            const std::vector<dlib::word_token>& words = tokens;
            for (const std::size_t questions : {std::size_t{0}, std::size_t{1} << 20}) {
                dlib::first_word_finder find(words, decoded.size(), questions);
                for (std::uint64_t p = 0; p <= decoded.size(); ++p)
                    ASSERT_EQ(find(p), dlib::first_word_at_or_after(words, p)) << text << " at " << p;
                dlib::first_word_finder in_room(words, decoded.size(), questions, room);
                for (std::uint64_t p = decoded.size() + 1; p-- > 0;)
                    ASSERT_EQ(in_room(p), dlib::first_word_at_or_after(words, p)) << text << " at " << p;
            }
        }
    }
}
