// Reference codes after a noun, registrations of professionals and dated
// references, proposed as ID.
#include "engine/detect/identifiers/reference_codes.h"

#include "engine/interface/entity_kind.h"
#include "tests/engine/detect/names/names_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    struct row
    {
        const char* text;
        std::vector<std::string> found;
    };

    void expect_rows(dlib::recognizer_family family, const std::vector<row>& rows)
    {
        for (const row& r : rows)
            EXPECT_EQ(names_test::values(names_test::run_family(family, r.text)), r.found) << r.text;
    }

    TEST(find_reference_codes, codes_after_a_reference_noun)
    {
        expect_rows(dlib::find_reference_codes,
                    {
                        {"dossier AB1", {}},
                        {"dossier ABC1D", {}},  // one digit
                        {"dossier : n° AB12CD", {"AB12CD"}},
                        {"Dossier n° 2023-0042", {"2023-0042"}},
                        {"facture 2021", {}},  // a year
                        {"facture 20-21", {"20-21"}},
                        {"facture 2021A", {"2021A"}},
                        {"dossier AB12.pdf", {}},
                        {"facture 1234,50", {}},
                        {"facture 1234 €", {}},
                        {"facture 1234 EUR", {}},
                        {"facture AB1234 EUR", {"AB1234"}},
                        {"dossier\n12345", {}},
                        {"dossier nr12345", {"nr12345"}},
                        {"dossier n no num numero nr 12345", {}},  // five label words
                        {"Aktenzeichen: 12 O 345/21", {}},
                        {"Your invoice number is INV-2024-0042.", {"INV-2024-0042"}},
                    });
    }

    TEST(find_professional_registrations, numbers_after_a_professional_body)
    {
        expect_rows(dlib::find_professional_registrations,
                    {
                        {"iscritto all'Ordine degli Avvocati di Milano n. 12345", {"12345"}},
                        {"Ordine dei Medici n. 12", {}},
                        {"Ordine dei Medici n. 123456789012345", {}},
                        {"Colegio de Abogados de Madrid n. colegiado 45678", {"45678"}},
                        {"Ordre\nn° 12345", {}},
                        {"ordre des médecins numéro 12/345", {"12/345"}},
                    });
    }

    TEST(find_dated_references, prefix_year_and_serial)
    {
        expect_rows(dlib::find_dated_references,
                    {
                        {"ref ABC-2021-00042", {"ABC-2021-00042"}},
                        {"CVE-2021-44228", {}},
                        {"GHSA-2021-1234", {}},
                        {"ABC-1989-00042", {}},
                        {"ABC-2100-00042", {}},
                        {"ABC-2021-42", {}},
                        {"ABC-2021-1234567", {}},
                        {"xABC-2021-00042", {}},
                        {"-ABC-2021-00042", {}},
                        {"ABC-2021-00042-7", {}},
                        {"ABC-2021-00042-, fin", {"ABC-2021-00042"}},
                        {"ABCDEFG-2021-00042", {}},
                        {"ABCDEF-2021-00042", {"ABCDEF-2021-00042"}},
                        {"A-2021-00042", {}},
                        {"1ABC-2021-00042", {}},
                        {"\xC3\x89" "ABC-2021-00042", {}},
                        {"(AB-2020-123, CD-2021-456)", {"AB-2020-123", "CD-2021-456"}},
                        {"AB-2020-123-CD-2021-456", {}},
                        {"AB\xE2\x80\x90" "2020\xE2\x80\x91" "123", {"AB\xE2\x80\x90" "2020\xE2\x80\x91" "123"}},
                    });
        const auto found = names_test::run_family(dlib::find_dated_references, "ABC-2021-00042");
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].score, 0.8);
        EXPECT_EQ(found[0].priority, dlib::pii_kind_priority(KIND_ID));
    }
}
