// Names of regulations and standards: the one-word test and the trim of a
// candidate's ends, also through the whole rule pass.
#include "engine/detect/vetoes/regulation_references.h"

#include "engine/detect/frame/detector_seams.h"
#include "engine/interface/entity_kind.h"
#include "engine/interface/text_case.h"
#include "tests/engine/detect/names/names_test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
    // Whether the word at the given byte offset of the text is a reference.
    bool reference_at(const std::string& text, std::size_t byte)
    {
        const decoded_text decoded(text, true);
        // Turns the byte offset into a code point index by walking the offsets table. The walk has
        // no bound of its own, so the offset must lie inside the text and on the first byte of a
        // character. In "règlement DORA" byte 11 gives index 10, since "è" takes two bytes.
        std::uint64_t a = 0;
        while (decoded.offsets[a] < byte) ++a;
        // The word ends at the first code point that is neither letter nor digit. For "NIS 2" and
        // "NIS-Richtlinie" the range is just "NIS", so the number or the noun that makes it a
        // reference has to be found by the tested function in the text around the range.
        std::uint64_t e = a;
        while (e < decoded.size() && is_letter_or_digit(decoded.code_points[e])) ++e;
        return dlib::is_regulation_reference(text, decoded, a, e);
    }

    TEST(is_regulation_reference, acronyms_short_words_pairs_and_context)
    {
        // The offset is in bytes, as reference_at expects, so an accented letter before the word
        // counts twice. A new row needs an offset that falls on the start of a word.
        struct row
        {
            const char* text;
            std::size_t at;
            bool reference;
        } rows[] = {
            {"RGPD", 0, true},
            {"rgpd", 0, true},
            {"NIS 2", 0, true},
            {"NIS-Richtlinie", 0, true},
            {"directive NIS", 10, true},
            {"r\xC3\xA8glement DORA", 11, true},
            {"DORA 2022", 0, true},
            {"nis 2", 0, false},   // short words count only in capitals
            {"Dora 2022", 0, false},
            {"DORA", 0, false},    // alone: no number, no noun, no neighbour
            {"AI Act", 0, true},
            {"ai act", 0, true},   // a pair needs no capitals
            {"Data Act", 0, true},
            {"NIS et DORA 2022", 0, true},  // the neighbour across the conjunction is one
            {"NIS et Vodizu", 0, false},
            {"Vodizu", 0, false},
        };
        for (const row& r : rows) EXPECT_EQ(reference_at(r.text, r.at), r.reference) << r.text;
    }

    // The function is given only where the code starts, not where it ends. The rows that expect
    // false each take away one part of the citation: "Art. 6 GDPR" lacks the joining word that
    // "Art. 6 of the GDPR" has, and "Art. du CGI" lacks the number.
    TEST(follows_article_citation, the_code_an_article_number_cites)
    {
        struct row
        {
            const char* text;
            const char* code;  // its first occurrence
            bool cited;
        } rows[] = {
            {"TVA non applicable, art. 293 B du CGI.", "CGI", true},
            {"Selon l'article L. 441-10 du CCH, ici.", "CCH", true},
            {"Art. 6 of the GDPR applies.", "GDPR", true},
            {"Ai sensi dell'art. 2 del CAD il documento.", "CAD", true},
            {"Operación exenta según el art. 20 de la LIVA.", "LIVA", true},
            {"Kleinunternehmer gemäß § 19 UStG.", "UStG", true},
            {"Art. 5 bis du CGI.", "CGI", true},
            // No article number, no "art." or "§", or no joining word after "art.".
            {"Les bureaux de CGI à Paris.", "CGI", false},
            {"Le chapitre 4 du CGI.", "CGI", false},
            {"Art. du CGI.", "CGI", false},
            {"Art. 6 GDPR applies.", "GDPR", false},
            {"Les 20 salariés du CGI.", "CGI", false},
        };
        for (const row& r : rows) {
            const std::string text = r.text;
            const decoded_text decoded(text, true);
            // The code must occur in the text, because the scan below stops only at an offset that
            // reaches this byte. "UStG" is at byte 31 but index 28, as "ä", "ß" and "§" take two
            // bytes each.
            const std::size_t byte = text.find(r.code);
            std::uint64_t a = 0;
            while (decoded.offsets[a] < byte) ++a;
            EXPECT_EQ(dlib::follows_article_citation(text, decoded, a), r.cited) << r.text;
        }
    }

    TEST(trim_regulation_reference, cuts_references_off_both_ends)
    {
        // The whole text is the candidate here. What is left is compared exactly, so a blank or a
        // conjunction remaining at either end fails the row just as an uncut reference does.
        struct row
        {
            const char* text;
            const char* left;  // "" when everything was cut
        } rows[] = {
            {"Vodizu RGPD", "Vodizu"},
            {"RGPD", ""},
            {"Acme ISO 27001", "Acme"},
            {"Acme NIS 2", "Acme"},
            {"Directive NIS Vodizu", "Vodizu"},
            {"Directive Vodizu", "Directive Vodizu"},
            {"Lot 12", "Lot 12"},
            {"RGPD et ISO 27001 Vodizu", "Vodizu"},
            {"Vodizu GDPR and ISO", "Vodizu"},
            {"Vodizu PSD2", "Vodizu"},
            {"Vodizu IT-Grundschutz", "Vodizu"},
        };
        for (const row& r : rows) {
            const std::string text = r.text;
            const decoded_text decoded(text, true);
            // Both ends are passed by reference and moved inwards. For "RGPD et ISO 27001 Vodizu"
            // they start as 0 and 24 and come back as 18 and 24, which means that the cut went
            // through "RGPD", the conjunction and the numbered standard in one call.
            std::uint64_t b = 0;
            std::uint64_t e = decoded.size();
            dlib::trim_regulation_reference(text, decoded, b, e);
            // The test of b < e covers a candidate that was cut away entirely, and keeps the
            // unsigned subtraction from wrapping. When nothing is cut at the end, e is still
            // size(), so the offsets table needs an entry for the end of the text.
            const std::string left = b < e ? text.substr(decoded.offsets[b], decoded.offsets[e] - decoded.offsets[b]) : "";
            EXPECT_EQ(left, r.left) << r.text;
            // The rule pass's form, which looks at the words first, cuts the same.
            const auto detector = detector_test::make_detector();
            // The second form takes a rule pass instead of a text and its decoding. It gets its
            // own pair of ends, because b and e have already been moved by the first call.
            const names_test::pass_view view(text);
            std::uint64_t pb = 0;
            std::uint64_t pe = view.decoded.size();
            dlib::trim_regulation_reference(*detector, view.pass, pb, pe);
            // Lengths are compared with an empty range counted as 0, so the two forms may leave
            // different ends once all is cut. The starts are compared separately and have to agree
            // even then.
            EXPECT_EQ(pb < pe ? pe - pb : 0, b < e ? e - b : 0) << r.text;
            EXPECT_EQ(pb, b) << r.text;
        }
    }

    TEST(trim_regulation_reference, no_person_or_organisation_is_a_regulation)
    {
        const auto detector = detector_test::make_detector();
        // Two sentences by three kinds make six passes, and each has to find nothing. The kind is
        // written to the message because the same sentence is tried with all three.
        for (const char* text : {"Conformité RGPD et ISO 27001 exigée.", "Le règlement DORA s'applique."})
            for (std::int32_t kind : {KIND_PERSON, KIND_ORG, KIND_LOCATION})
                EXPECT_TRUE(names_test::detected(*detector, text, kind).empty()) << text << " " << kind;
    }
}
