// The shared vocabularies: every list holds the distinct entries of its
// literal, in folded form, and phrase lists match whole phrases only.
#include "engine/detect/lists/word_list_catalogue.h"

#include "engine/detect/lists/common_words.h"
#include "engine/detect/lists/word_list_versions.h"
#include "engine/interface/text_case.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>

namespace
{
    // Pins down the contents of the shared word lists and the helpers that work on them. The tests
    // are table driven: a row pairs a list, reached through its accessor or its address, with an
    // exact count, a near size, sample entries or a stated digest, and a loop checks each row.
    // Some tests walk whole lists to check folded form, permitted characters and which lists must
    // not overlap. The last ones cover the German nationality endings and the digest, which is
    // compared with the text of the generated sources read from disk. The tests share only the
    // lists, which they do not change.
    struct sized_list
    {
        const char* name;
        // The accessor rather than the list, so the table holds plain function pointers and the
        // list is fetched when a loop calls it.
        const dlib::word_set& (*set)();
        // In the test of the generated lists the same field is a size to land near, not an exact
        // count.
        std::size_t entries;  // distinct entries of the literal
    };

    TEST(word_list_catalogue, every_list_holds_the_distinct_entries_of_its_literal_folded)
    {
        // The counts are exact, so adding or removing a distinct entry in a literal needs the
        // number changed here too. A repeated entry does not count. The organisation vocabulary
        // also takes in entries of other lists, so a new legal form or partner word may move its
        // count as well.
        const sized_list lists[] = {
            {"common_acronyms", dlib::common_acronyms, 293},
            {"function_words", dlib::function_words, 335},
            {"greeting_words", dlib::greeting_words, 119},
            {"software_names", dlib::software_names, 294},
            {"file_extensions", dlib::file_extensions, 82},
            {"medical_terms", dlib::medical_terms, 284},
            {"ambiguous_first_names", dlib::ambiguous_first_names, 268},
            {"salutation_titles", dlib::salutation_titles, 37},
            {"civil_titles", dlib::civil_titles, 111},
            {"person_role_cues", dlib::person_role_cues, 93},
            {"birth_residence_cues", dlib::birth_residence_cues, 31},
            {"office_titles", dlib::office_titles, 135},
            {"gender_words", dlib::gender_words, 42},
            {"street_types_fr", dlib::street_types_fr, 56},
            {"street_types_en", dlib::street_types_en, 34},
            {"residence_cues", dlib::residence_cues, 46},
            {"country_names", dlib::country_names, 315},
            {"region_names", dlib::region_names, 179},
            {"company_forms", dlib::company_forms, 83},
            {"short_company_forms", dlib::short_company_forms, 25},
            {"organisation_words", dlib::organisation_words, 165},
            {"partner_words", dlib::partner_words, 19},
            {"business_activity_words", dlib::business_activity_words, 125},
            {"trade_words", dlib::trade_words, 53},
            {"sector_words", dlib::sector_words, 143},
            {"organisation_vocabulary", dlib::organisation_vocabulary, 504},
            {"public_body_acronyms", dlib::public_body_acronyms, 304},
            {"public_body_words", dlib::public_body_words, 88},
            {"public_body_names", dlib::public_body_names, 244},
            {"regulation_acronyms", dlib::regulation_acronyms, 62},
        };
        for (const sized_list& list : lists) {
            const dlib::word_set& set = list.set();
            EXPECT_EQ(set.size(), list.entries) << list.name;
            for (const std::string_view entry : set) {
                // Text already in folded form comes back from folding unchanged, so comparing an
                // entry with its own folded form is the whole test.
                EXPECT_EQ(fold_text(entry), entry) << list.name;
                // A bar separates the entries of a phrase literal. One left inside an entry means
                // the literal was split by the wrong rule, for example at blanks.
                EXPECT_EQ(entry.find_first_of("|\t\n"), std::string::npos) << list.name << ": " << entry;
            }
        }
    }

    // Many rows come in pairs that show where an entry ends: "cote d'ivoire" is listed but
    // "ivoire" is not. For French street types one list keeps "rond-point" whole and refuses
    // "rond", while street_type_words does the reverse and holds only the parts.
    TEST(word_list_catalogue, entries_and_near_misses)
    {
        struct row
        {
            const dlib::word_set& (*set)();
            const char* key;
            bool listed;
        } rows[] = {
            {dlib::country_names, "cote d'ivoire", true},
            {dlib::country_names, "ivoire", false},
            {dlib::country_names, "burkina faso", true},
            {dlib::region_names, "provence-alpes-cote d'azur", true},
            {dlib::public_body_names, "hm revenue & customs", true},
            {dlib::public_body_names, "revenue", false},
            {dlib::street_types_fr, "lieu-dit", true},
            {dlib::street_types_fr, "rond-point", true},
            {dlib::street_types_fr, "lieu", false},
            {dlib::street_types_fr, "rond", false},
            {dlib::street_type_words, "lieu", true},
            {dlib::street_type_words, "dit", true},
            {dlib::street_type_words, "rond", true},
            {dlib::street_type_words, "point", true},
            {dlib::street_type_words, "rond-point", false},
            {dlib::organisation_vocabulary, "gmbh", true},     // from the legal forms
            {dlib::organisation_vocabulary, "kommune", true},  // its own
            {dlib::organisation_vocabulary, "bros", true},     // from the partner words
            {dlib::organisation_vocabulary, "mairie", true},   // from the organisation words
            {dlib::software_names, "node.js", true},
            {dlib::software_names, "hyper-v", true},
            {dlib::function_words, "jusqu", true},
            {dlib::regulation_acronyms, "it-grundschutz", true},
            {dlib::civil_titles, "Dr", false},  // keys are folded
        };
        // The key goes to the list as written, with no folding on the way, which is what the row
        // with a capital letter relies on.
        for (const row& r : rows) EXPECT_EQ(r.set().contains(r.key), r.listed) << r.key;
    }

    // The generated lists hold about the number of entries they are made for.
    TEST(word_list_catalogue, generated_lists_land_near_their_sizes)
    {
        // Here the sizes are targets, so regenerating a list may shift its count a little without
        // an edit to this table.
        const sized_list lists[] = {
            {"first_names", dlib::first_names, 4170},
            {"known_organisations", dlib::known_organisations, 2093},
            {"nationality_words", dlib::nationality_words, 756},
            {"consumer_mail_domains", dlib::consumer_mail_domains, 72},
            {"common_words", dlib::common_words, 10895},
            {"procurement_terms", dlib::procurement_terms, 572},
        };
        for (const sized_list& list : lists) {
            const double size = static_cast<double>(list.set().size());
            // The tolerance is 2 percent of the target, on both sides. For 4170 first names that
            // is 83.4, so 4087 to 4253 entries pass; for 72 mail domains it is 1.44, so only 71 to
            // 73 do.
            EXPECT_NEAR(size, static_cast<double>(list.entries), 0.02 * static_cast<double>(list.entries))
                << list.name;
        }
    }

    // Tells which lists may have blanks inside an entry. The name must equal the one the shared
    // table gives the list, letter for letter.
    bool is_phrase_list(std::string_view name)
    {
        for (const std::string_view phrases :
             {"country_names", "region_names", "french_regions", "known_organisations", "public_body_names",
              "nationality_words"})
            if (name == phrases)
                return true;
        // A name not given above counts as a word list, the stricter case: a new phrase list left
        // out of the table fails at its first entry with a blank instead of slipping through.
        return false;
    }

    TEST(word_list_catalogue, every_shared_list_is_folded_and_words_hold_no_blank)
    {
        // The count is fixed so that a list added to or dropped from the shared table has to be
        // acknowledged here.
        EXPECT_EQ(dlib::shared_word_lists().size(), 42u);
        for (const dlib::named_word_list& list : dlib::shared_word_lists()) {
            // Without this an empty list would pass, since the loop over its entries would check
            // nothing.
            EXPECT_GT(list.set().size(), 0u) << list.name;
            for (const std::string_view entry : list.set()) {
                // An assertion that ends the test, because front() and back() below are undefined
                // on an empty entry.
                ASSERT_FALSE(entry.empty()) << list.name;
                EXPECT_EQ(fold_text(entry), entry) << list.name;
                EXPECT_EQ(entry.find_first_of("|\t\n\r"), std::string_view::npos) << list.name << ": " << entry;
                // Only these ASCII characters may remain after folding. A byte of an accented
                // UTF-8 letter lies outside both ranges and the punctuation, so an entry that kept
                // its accent fails here.
                for (const char c : entry)
                    EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                std::string_view("-'&., ").find(c) != std::string_view::npos)
                        << list.name << ": " << entry;
                // A word may hold no blank at all. A phrase may hold single blanks between its
                // words, as "pays de la loire" does, but none at either end and no two in a row.
                if (!is_phrase_list(list.name))
                    EXPECT_EQ(entry.find(' '), std::string_view::npos) << list.name << ": " << entry;
                else
                    EXPECT_TRUE(entry.front() != ' ' && entry.back() != ' ' &&
                                entry.find("  ") == std::string_view::npos)
                        << list.name << ": " << entry;
            }
        }
    }

    // One list and a sample of entries it must hold. Only their presence is checked, so the list
    // may hold any number of others.
    struct telling
    {
        const char* list;
        const dlib::word_set& (*set)();
        const char* entries;  // blank-separated, or "|"-separated for a phrase list
    };

    TEST(word_list_catalogue, generated_lists_hold_their_telling_entries)
    {
        // Adjacent string pieces are joined by the compiler with nothing between them, so each
        // piece but the last must end in its separator. Without the blank after "klervi" the test
        // would look up "klervimaiwenn".
        const telling rows[] = {
            {"first_names", dlib::first_names,
             "pierre michel philippe nathalie jean-baptiste marie-therese gwenael goulven riwal tugdual soizic klervi "
             "maiwenn hamish niamh eilidh giuseppe jurgen amadou amandeep bartosz belkacem chunhua ekaterina "
             "funmilayo haoran kazimierz kehinde nirmala przemyslaw souleymane xiaoming jean-pierre jean-claude "
             "marie-claude anne-sophie alonso alparslan yaakov robert joseph emma"},
            {"procurement_terms", dlib::procurement_terms,
             "accompagnement accord-cadre acheteur adjudicateur bordereau critere durcissement groupement ponderation "
             "reversibilite kick-off logigramme maquettage abnahme auftraggeber bietergemeinschaft adjudicatario "
             "simulacion simulazione stakeholderkarte tender interministeriel guichet quantique surcout pilotage "
             "auditer wiederherstellen identificare uberwachen"},
            {"common_words", dlib::common_words,
             // the French and English function, correspondence and project words
             "le la les un une des du de d l en et ou mais donc facture devis commande livraison regards sincerely "
             "appendix identifiant jalon livrable doublon kickoff rollout cutover backlog stakeholders attendees "
             "signoff "
             // frequent and rarer English words, then French ones
             "one like time get also only after see make think back want because most proposal province purchased "
             "recognition reputation observation phenomenon publisher environ ouais siecle visage recemment "
             "utilisateurs dessins devaient diplome enregistrement prefet ordonnance remuneration testament tienne "
             "traditionnels transporter usages "
             // office and administrative words of Spanish, Italian and German
             "recursos humanos nominas contabilidad tesoreria direzione amministrazione segreteria infine dopo entro "
             "tramite adjunto recibido betreff datum anlage unterschrift vertrag wird kann muss durfen ordine "
             "messaggio bilancio condominiale recogida procedimiento habiles fristgerecht verschoben monatlich "
             "wochenende "
             // the short literals, the software vocabulary and the procurement terms
             "condena fallamos verurteilt centraux prozentpunkte nullptr typedef branche nomenclature criticite "
             "correctif remediation verbose insecure deprecated hardening misconfiguration baseline inventory "
             "sicherheitslucke vulnerabilidad dependencia accord-cadre uberwachen"},
            {"male_first_names", dlib::male_first_names, "pierre michel philippe jean-pierre giuseppe jurgen"},
            {"french_regions", dlib::french_regions,
             "bretagne|ile-de-france|pays de la loire|seine-saint-denis|corse-du-sud|guyane|la reunion|mayotte|alsace|"
             "picardie|val-d'oise"},
            {"nationality_words", dlib::nationality_words,
             "afghan|afghane|allemand|allemande|francais|francaise|grec|grecque|cap-verdien|neo-zelandais|sri-lankais|"
             "britannique|suisse|bahreini|bhoutanais|seychellois|trinidadien|albanian|british|chinese|dutch|english|"
             "french|german|irish|scottish|welsh|cape verdean|costa rican|south korean|north korean|new zealander|"
             "northern irish|sierra leonean|south african|sri lankan|kenyan|nigerian|pakistani|senegalese|italiano|"
             "italiana|francese|tedesco|tedesca|inglese|svizzero|espanol|espanola|frances|francesa|aleman|alemana|"
             "estadounidense|deutsch|deutsche|deutscher|osterreichisch|schweizerisch|franzosisch|britisch|englisch|"
             "amerikanisch|us-amerikanisch|turkisch"},
        };
        for (const telling& row : rows) {
            const std::string_view entries = row.entries;
            // One bar anywhere makes the whole row bar-separated, which keeps "cape verdean" in
            // one piece. A row with a single phrase and no bar would be cut at its blanks.
            const char separator = entries.find('|') != std::string_view::npos ? '|' : ' ';
            std::size_t start = 0;
            while (start < entries.size()) {
                // For "pierre michel" the first pass finds the blank at 6 and takes 0 to 6. The
                // second starts at 7, finds none, takes the rest up to 13 and leaves start at 14,
                // which ends the loop.
                std::size_t end = entries.find(separator, start);
                // Needed for the last entry: npos plus one wraps round to 0, and the loop would
                // start over without end.
                if (end == std::string_view::npos)
                    end = entries.size();
                EXPECT_TRUE(row.set().contains(entries.substr(start, end - start)))
                    << row.list << ": " << entries.substr(start, end - start);
                start = end + 1;
            }
        }
    }

    // The loops go through whole lists, so a word newly added to one list can fail here because of
    // another. A greeting that is also a first name, for instance, has to leave one of the two.
    TEST(word_list_catalogue, lists_are_pruned_against_each_other)
    {
        // No title, function word or greeting stands as a first name.
        for (const dlib::word_set* other : {&dlib::function_words(), &dlib::civil_titles(), &dlib::salutation_titles(),
                                            &dlib::greeting_words(), &dlib::gender_words()})
            for (const std::string_view word : *other)
                EXPECT_FALSE(dlib::first_names().contains(word)) << word;
        // Men's names are first names, and none of them a woman's.
        for (const std::string_view name : dlib::male_first_names())
            EXPECT_TRUE(dlib::first_names().contains(name)) << name;
        for (const char* name : {"nathalie", "marie-therese", "giulia", "sabine", "emma"})
            EXPECT_FALSE(dlib::male_first_names().contains(name)) << name;
        // Legal forms are never common words: "AG" or "SA" must still close a firm's name.
        for (const dlib::word_set* forms : {&dlib::company_forms(), &dlib::short_company_forms()})
            for (const std::string_view form : *forms)
                EXPECT_FALSE(dlib::common_words().contains(form)) << form;
        // Names that are no ordinary word are no common words.
        for (const char* name :
             {"jurgen", "giuseppe", "nathalie", "przemyslaw", "xiaoming", "gwenael", "souleymane", "john", "peter",
              "marie"})
            EXPECT_FALSE(dlib::common_words().contains(name)) << name;
    }

    // An inflected form counts when a listed stem is left once its ending is taken off:
    // "deutschen" is "deutsch" and "en", "britischem" is "britisch" and "em". The refused rows
    // show that both halves matter, the stem in "tischen" and the ending in "franzosischerin".
    TEST(is_nationality_word, listed_words_and_german_endings)
    {
        struct row
        {
            const char* word;
            bool nationality;
        } rows[] = {
            {"francaise", true},
            {"costa rican", true},
            {"franzosisch", true},    // a listed stem alone
            {"franzosischer", true},  // stem and ending
            {"deutschen", true},
            {"spanische", true},
            {"britischem", true},
            {"deutsches", true},
            {"tischen", false},       // "tisch" ends in "isch" but is no listed stem
            {"franzosischerin", false},
            {"ische", false},         // too short for a stem and an ending
            {"ivoire", false},
            {"Francaise", false},     // keys are folded
            {"", false},
        };
        for (const row& r : rows) EXPECT_EQ(dlib::is_nationality_word(r.word), r.nationality) << r.word;
    }

    // The first check fixes the digested text: distinct entries in sorted order, joined by a
    // newline with none at the end. "b a b" therefore gives "a\nb".
    TEST(word_list_digest, depends_on_the_entries_only)
    {
        // SHA-256 of "a\nb".
        EXPECT_EQ(dlib::word_list_digest(dlib::make_word_set("b a b")),
                  "7e18f737311b2dc3b2f269dd78396b0351f14fb66efa879f768cb23181883c78");
        const std::string ab = dlib::word_list_digest(dlib::make_word_set("a b"));
        // The same two entries, in another order and through the phrase maker, must give the same
        // digest.
        EXPECT_EQ(ab, dlib::word_list_digest(dlib::make_phrase_set("b|a")));
        EXPECT_NE(ab, dlib::word_list_digest(dlib::make_word_set("a c")));
    }

    // The digest each generated source states is the digest of the list built
    // from it: a hand edit that skipped the generator shows here.
    TEST(word_list_digest, generated_sources_state_the_digest_of_their_lists)
    {
        struct source
        {
            const char* file;
            // The name of the constant inside the source, which may differ from that of the
            // accessor: "procurement" stands for procurement_terms.
            const char* literal;
            const dlib::word_set* set;
        };
        const source sources[] = {
            {"generated_first_names.cpp", "first_names", &dlib::first_names()},
            {"generated_first_names.cpp", "male_first_names", &dlib::male_first_names()},
            {"generated_french_regions.cpp", "french_regions", &dlib::french_regions()},
            {"generated_known_organisations.cpp", "known_organisations", &dlib::known_organisations()},
            {"generated_nationality_words.cpp", "nationality_words", &dlib::nationality_words()},
            {"generated_consumer_mail_domains.cpp", "consumer_mail_domains", &dlib::consumer_mail_domains()},
            {"generated_common_words.cpp", "procurement", &dlib::procurement_terms()},
        };
        for (const source& s : sources) {
            // The source is read when the test runs, so the source tree must still be at the path
            // compiled in.
            std::ifstream in(std::string(MVT_SOURCE_DIR) + "/engine/detect/lists/" + s.file);
            ASSERT_TRUE(in) << s.file;
            std::stringstream text;
            text << in.rdbuf();
            // The digest comment must stand on the line directly above its constant, which is
            // indented by four blanks. The name is matched between "const " and " =", so
            // "first_names" does not match the male_first_names constant in the same file.
            const std::regex stated("// digest ([0-9a-f]{64})\n    const char\\* const " + std::string(s.literal) +
                                    " =");
            std::smatch m;
            // Kept in a named string because the match holds iterators into it, which must stay
            // valid until the digest is read below.
            const std::string body = text.str();
            // Ends the test when no digest is found, as the captured group would then be empty and
            // the comparison below would say nothing useful.
            ASSERT_TRUE(std::regex_search(body, m, stated)) << s.file;
            // The digest is computed from the built list, not from the literal's text, so
            // reordering or repeating entries in the source leaves it valid, while a changed entry
            // does not.
            EXPECT_EQ(m[1].str(), dlib::word_list_digest(*s.set)) << s.file;
        }
    }
}
