// The label "BIC" or "SWIFT" of a bank field and the code it announces.
#include "engine/detect/labels/bank_code_fields.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
    struct row
    {
        const char* text;
        const char* piece;  // first occurrence, ASCII text before it
        bool label;         // is_bank_code_label of the piece
        bool code;          // is_labelled_bank_code of the piece
    };

    const row rows[] = {
        {"BIC : BNPAFRPPXXX", "BIC", true, false},
        {"BIC : BNPAFRPPXXX", "BNPAFRPPXXX", false, true},
        {"BIC: BARCGB22", "BARCGB22", false, true},
        {"BIC BUKBGB22.", "BIC", true, false},             // before the code itself
        {"BIC BUKBGB22.", "BUKBGB22", false, true},
        {"SWIFT code: NWBKGB2L", "SWIFT", true, false},
        {"SWIFT code: NWBKGB2L", "NWBKGB2L", false, true},
        {"SWIFT-Code: COBADEFFXXX", "COBADEFFXXX", false, true},
        {"Code BIC = AGRIFRPP879", "BIC", true, false},
        {"IBAN/BIC below", "BIC", true, false},
        {"the IBAN and BIC of the firm", "BIC", true, false},
        {"BIC, IBAN and address", "BIC", true, false},
        {"BIC/SWIFT", "BIC", true, false},
        {"Le RIB et le BIC figurent en bas.", "BIC", true, false},
        // Named in a sentence about a bank account.
        {"Mon BIC est CMCIFR2A et mon IBAN suit.", "BIC", true, false},
        {"Le BIC de votre banque figure sur le relevé.", "BIC", true, false},
        {"Please confirm the BIC of your bank.", "BIC", true, false},
        {"Der BIC Ihrer Bank steht unten.", "BIC", true, false},
        {"Le groupe BIC a ouvert un compte.", "BIC", false, false},  // the firm, after a head noun
        {"La banque\nBIC a publie ses comptes.", "BIC", false, false}, // banking word on another line
        // The firm, or a code without a label.
        {"Les actions de BIC ont monte.", "BIC", false, false},
        {"un stylo BIC bleu", "BIC", false, false},
        {"Bic : stylo", "Bic", false, false},               // not in capitals
        {"BICS : 12", "BICS", false, false},
        {"Client CRLYFRPP ici", "CRLYFRPP", false, false},
        {"BIC : BNPAFRP", "BNPAFRP", false, false},          // seven code points
        {"BIC : BNPA1RPP", "BNPA1RPP", false, false},        // a digit among the first six
        {"BIC : BNPAFRPPX", "BNPAFRPPX", false, false},      // nine code points
        {"BIC : xBNPAFRPP", "BNPAFRPP", false, false},       // glued to a letter
    };

    TEST(BankCodeFields, LabelsAndCodes)
    {
        for (const row& r : rows) {
            const std::string text = r.text;
            const decoded_text decoded(text, true);
            // Every text is ASCII up to its piece, so bytes are code points.
            const std::uint64_t b = text.find(r.piece);
            ASSERT_NE(b, std::string::npos) << r.text;
            const std::uint64_t e = b + std::string(r.piece).size();
            EXPECT_EQ(dlib::is_bank_code_label(decoded, b, e), r.label) << r.piece << " in " << r.text;
            EXPECT_EQ(dlib::is_labelled_bank_code(decoded, b, e), r.code) << r.piece << " in " << r.text;
        }
    }

    TEST(BankCodeFields, AccentedCodeWordAndBounds)
    {
        const std::string text = "C\xC3\xB3" "digo SWIFT BSCHESMM";
        const decoded_text decoded(text, true);
        EXPECT_TRUE(dlib::is_bank_code_label(decoded, 7, 12));
        EXPECT_TRUE(dlib::is_labelled_bank_code(decoded, 13, 21));
        EXPECT_FALSE(dlib::is_bank_code_label(decoded, 7, 7));
        EXPECT_FALSE(dlib::is_bank_code_label(decoded, 7, 40));
        EXPECT_FALSE(dlib::is_labelled_bank_code(decoded, 13, 40));
    }

    // Words beyond ASCII: their letters belong to the word and are folded
    // as every word list's keys are.
    TEST(BankCodeFields, WordsBeyondAscii)
    {
        const struct
        {
            const char* text;
            const char* piece;
            bool label;
        } cases[] = {
            {"Zur \xC3\x9C" "berweisung: der BIC steht unten.", "BIC", true},  // banking word with a capital umlaut
            {"IBAN BIC\xC5\x82", "BIC", false},                                  // glued to a letter beyond Latin-1
            {"\xC5\x81" "IBAN BIC", "BIC", false},                                // "IBAN" is no word there
        };
        for (const auto& c : cases) {
            const std::string text = c.text;
            const decoded_text decoded(text, true);
            const std::size_t byte = text.find(c.piece);
            ASSERT_NE(byte, std::string::npos) << c.text;
            std::uint64_t b = 0;
            while (decoded.offsets[b] < byte)
                ++b;
            const std::uint64_t e = b + std::string(c.piece).size();
            EXPECT_EQ(dlib::is_bank_code_label(decoded, b, e), c.label) << c.text;
        }
    }
}
