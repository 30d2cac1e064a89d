#include "engine/detect/labels/field_labels.h"

#include "engine/detect/labels/field_label_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

namespace
{

TEST(field_label_table, holds_every_label_once_with_its_first_kind)
{
    EXPECT_EQ(field_label_list_size(), 846u);
    EXPECT_EQ(field_labels().size(), 838u);

    std::map<entity_kind, int> per_kind;
    for (const auto& [key, kind] : field_labels()) {
        ++per_kind[kind];
        ASSERT_FALSE(key.empty());
        EXPECT_LE(key.size(), 34u) << key;
        EXPECT_NE(key.front(), ' ') << key;
        EXPECT_NE(key.back(), ' ') << key;
        EXPECT_EQ(key.find("  "), std::string::npos) << key;
        for (char c : key)
            EXPECT_TRUE((c >= 'a' && c <= 'z') || c == ' ' || c == '\'' || c == '-' || c == '.' || c == ',' ||
                        c == '/')
                << key;
    }
    // Distinct keys per kind (the listed counts less the repeated labels).
    EXPECT_EQ(per_kind[KIND_PERSON], 319);
    EXPECT_EQ(per_kind[KIND_ID], 156);
    EXPECT_EQ(per_kind[KIND_ADDRESS], 54);
    EXPECT_EQ(per_kind[KIND_SIRET], 3);
    EXPECT_EQ(per_kind.count(KIND_CARD), 0u);
    EXPECT_EQ(per_kind.count(KIND_IPV6), 0u);
    EXPECT_EQ(per_kind.count(KIND_MAC), 0u);
    EXPECT_EQ(per_kind.count(KIND_URL), 0u);
}

TEST(field_label_table, kinds_of_sample_labels)
{
    const struct
    {
        const char* key;
        entity_kind kind;
    } rows[] = {
        {"patient", KIND_PERSON}, {"adresse", KIND_ADDRESS}, {"a", KIND_PERSON},     {"von", KIND_PERSON},
        {"para", KIND_PERSON},    {"cf", KIND_ID},           {"cp", KIND_LOCATION},  {"plz", KIND_LOCATION},
        {"strasse", KIND_ADDRESS}, {"strase", KIND_ADDRESS}, {"plz/ort", KIND_LOCATION}, {"iban", KIND_IBAN},
        {"umsatzsteuer-identifikationsnummer", KIND_ID},      {"numero de passeport", KIND_ID},
        {"coordonnees gps", KIND_GEO}, {"ip-adresse", KIND_IPV4}, {"rcs", KIND_SIRET}, {"anrede", KIND_TITLE},
    };
    for (const auto& row : rows) {
        const auto found = field_labels().find(row.key);
        ASSERT_NE(found, field_labels().end()) << row.key;
        EXPECT_EQ(found->second, row.kind) << row.key;
    }
    EXPECT_FALSE(is_field_label("Prenom"));
    EXPECT_FALSE(is_field_label("prénom"));
    EXPECT_FALSE(is_field_label("numero de client"));
    EXPECT_TRUE(is_field_label("numero client"));
}

TEST(normalize_field_label, gives_the_lookup_key)
{
    const struct
    {
        const char* label;
        const char* key;
    } rows[] = {
        {"N° de client :", "numero de client"},
        {"Client No.", "client number"},
        {"NUM. DOSSIER", "numero dossier"},
        {"Adresse_Email", "adresse email"},
        {"Numéro", "numero"},
        {"Nom :", "nom"},
        {"NOM", "nom"},
        {"nom_", "nom"},
        {"Nom*", "nom"},
        {"Tél. -", "tel"},
        {"N°", "numero"},
        {"No.", "numero"},
        {"Nr", "numero"},
        {"Numéro de téléphone", "numero de telephone"},
        {"numéro d'ordre", "numero d'ordre"},
        {"  Date   of\tbirth ", "date of birth"},
        {"Nº client", "numero client"},
        {"", ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(normalize_field_label(row.label), row.key) << row.label;
}

TEST(field_label_kind, looks_up_the_key_and_its_variants)
{
    const struct
    {
        const char* label;
        entity_kind kind;
    } rows[] = {
        {"Nom :", KIND_PERSON},
        {"Date de naissance", KIND_DATE},
        {"E-mail address", KIND_EMAIL},
        {"IBAN", KIND_IBAN},
        {"N° de client", KIND_NONE},  // neither "numero de client" nor "client" is a label
        {"Numéro de passeport", KIND_ID},
        {"numéro passeport", KIND_ID},  // through "numero de passeport"
        {"Numéro d'ordre", KIND_NONE},  // "ordre" is no label
        {"Numéro de téléphone", KIND_PHONE},
        {"Adresse email", KIND_EMAIL},
        {"Votre nom", KIND_PERSON},
        {"Votre adresse e-mail", KIND_EMAIL},
        {"Votre adresse courriel", KIND_EMAIL},
        {"Numéro de sécurité sociale", KIND_NIR},
        {"", KIND_NONE},
    };
    for (const auto& row : rows)
        EXPECT_EQ(field_label_kind(normalize_field_label(row.label)), row.kind) << row.label;
}

TEST(field_label_kind, numero_rules_refuse_a_person_through_the_rest)
{
    // "numero client" is an ID label of its own.
    EXPECT_EQ(field_label_kind("numero client"), KIND_ID);
    // "numero de client" gives "client" as the rest; "numero de client" is no
    // key, "client" is no key either: nothing.
    EXPECT_EQ(field_label_kind("numero de client"), KIND_NONE);
    // The rest is a PERSON label: refused.
    EXPECT_EQ(field_label_kind("numero patient"), KIND_NONE);
    // The rest is an ID label: taken.
    EXPECT_EQ(field_label_kind("numero passport"), KIND_ID);
    // "d'" is dropped after "de ".
    EXPECT_EQ(field_label_kind("numero de d'imei"), KIND_ID);
    // One level only for "votre ": "votre adresse ip" looks up "adresse ip".
    EXPECT_EQ(field_label_kind("votre adresse ip"), KIND_IPV4);
    EXPECT_EQ(field_label_kind("votre adresse inconnue"), KIND_NONE);
}

TEST(field_label_kind, refuses_long_keys)
{
    const std::string long_key = "nom" + std::string(46, 'x');  // 49 bytes
    EXPECT_EQ(long_key.size(), 49u);
    EXPECT_EQ(field_label_kind(long_key), KIND_NONE);
    // The same bound applies before the "adresse " rule.
    EXPECT_EQ(field_label_kind("adresse " + std::string(41, 'x')), KIND_NONE);
}

}  // namespace

namespace
{

// The label written in capitals, or with each word's first letter raised.
std::string raised(std::string text, bool every_letter)
{
    bool word_start = true;
    for (char& c : text) {
        if (c >= 'a' && c <= 'z' && (every_letter || word_start))
            c = static_cast<char>(c - 32);
        word_start = c == ' ';
    }
    return text;
}

// The prefilter may only turn away a label whose key is no label.
void expect_kept_when_a_label(const std::string& label)
{
    if (is_field_label(normalize_field_label(label))) {
        EXPECT_TRUE(may_be_field_label(label)) << label;
    }
}

TEST(may_be_field_label, keeps_every_label_of_the_table_as_documents_write_it)
{
    // Every key, and every key spelled in the ways the key is read from:
    // capitals, raised first letters, signs after it, '_' and runs of
    // blanks between its words, a number word in front of it, and each of
    // these cut after any byte (the cut pieces are often labels too).
    std::size_t turned_away = 0;
    for (const auto& entry : field_labels()) {
        const std::string& key = entry.first;
        std::string underscored = key;
        std::replace(underscored.begin(), underscored.end(), ' ', '_');
        std::string doubled;
        for (char c : key)
            doubled += c == ' ' ? std::string("  ") : std::string(1, c);
        const std::string spellings[] = {
            key, raised(key, true), raised(key, false), key + " :", key + ".", key + " *", key + " -",
            underscored, doubled, "N° " + key, "No. " + key, "Nr " + key, "Numéro " + key, key + " nr",
            key + " No.", "\t" + key, key + "\xC2\xB0",
        };
        EXPECT_TRUE(may_be_field_label(key)) << key;
        for (const std::string& spelling : spellings) {
            for (std::size_t cut = 1; cut <= spelling.size(); ++cut) {
                const std::string piece = spelling.substr(0, cut);
                expect_kept_when_a_label(piece);
                expect_kept_when_a_label(piece + " nom");
                expect_kept_when_a_label(piece + " Number");
                turned_away += may_be_field_label(piece + "zq") ? 0 : 1;
            }
        }
    }
    // The test turns most non-labels away.
    EXPECT_GT(turned_away, 10000u);
}

TEST(may_be_field_label, turns_away_names_and_keeps_what_it_cannot_read)
{
    const struct
    {
        const char* label;
        bool kept;
    } rows[] = {
        {"Marie Lefèvre", false}, {"de Jean", false},  {"Vodizu Partners", false},
        {"Nom", true},            {"Partita IVA", true}, {"Kunden-Nr.", true},
        {"Nicolas", true},  // a word that starts with 'n' may be a number word
        {"Émile", true},    // no leading ASCII letter: nothing to test
        {"", true},         {"  nom", true},
    };
    for (const auto& row : rows)
        EXPECT_EQ(may_be_field_label(row.label), row.kept) << row.label;
}

}  // namespace
