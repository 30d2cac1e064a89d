#include "engine/detect/labels/field_labels.h"

#include "engine/detect/labels/field_label_table.h"

#include <gtest/gtest.h>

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
