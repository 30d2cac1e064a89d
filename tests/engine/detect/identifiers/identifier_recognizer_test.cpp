#include "engine/detect/identifiers/identifier_recognizer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/detect/contact/text_marks.h"
#include "engine/detect/identifiers/tax_code_recognizer.h"

namespace
{

using dlib::identifier_candidate;

struct sentence_row
{
    const char* label;
    const char* prefix;
    const char* value;
    double score;  // 0: not proposed
    int bonus;
    const char* changed;  // the value with one character changed, or ""
};

const sentence_row sentence_rows[] = {
#include "identifier_sentences.inc"
};

constexpr const char* suffix = " on file.";

std::vector<identifier_candidate> scan_all(const decoded_text& text)
{
    std::vector<identifier_candidate> found = dlib::scan_identifiers(text);
    for (const identifier_candidate& c : dlib::scan_tax_codes(text))
        found.push_back(c);
    return found;
}

std::string describe(const std::vector<identifier_candidate>& found)
{
    std::string s;
    for (const identifier_candidate& c : found)
        s += " [" + std::to_string(c.begin) + "," + std::to_string(c.end) + ") " + std::to_string(c.score) + "/" +
             std::to_string(c.bonus);
    return s;
}

TEST(IdentifierRecognizer, EveryIdentifierInASentence)
{
    for (const sentence_row& r : sentence_rows) {
        const std::string sentence = std::string(r.prefix) + r.value + suffix;
        const decoded_text text(sentence, true);
        const std::vector<identifier_candidate> found = scan_all(text);
        if (r.score == 0) {
            EXPECT_TRUE(found.empty()) << r.label << ": " << sentence << describe(found);
        } else {
            const std::size_t begin = decoded_text(r.prefix, true).size();
            const std::size_t end = begin + decoded_text(r.value, true).size();
            ASSERT_EQ(found.size(), 1U) << r.label << ": " << sentence << describe(found);
            EXPECT_EQ(found[0].begin, begin) << r.label;
            EXPECT_EQ(found[0].end, end) << r.label;
            EXPECT_DOUBLE_EQ(found[0].score, r.score) << r.label;
            EXPECT_EQ(found[0].bonus, r.bonus) << r.label;
        }
        if (*r.changed != '\0') {
            const std::string changed = std::string(r.prefix) + r.changed + suffix;
            const std::vector<identifier_candidate> none = scan_all(decoded_text(changed, true));
            EXPECT_TRUE(none.empty()) << r.label << ", changed: " << changed << describe(none);
        }
    }
}

// Sentences around a fixed valid number: what stands before and after it
// decides. {text, begin, end} with begin == end for no proposal.
struct context_row
{
    const char* text;
    std::size_t begin;
    std::size_t end;
};

TEST(IdentifierRecognizer, WhereAValueMayStartAndEnd)
{
    // 756.9217.0769.85 is a valid AHV number; 7569217076985 the same digits.
    const context_row rows[] = {
        {"756.9217.0769.85", 0, 16},
        {"(756.9217.0769.85)", 1, 17},
        {"x756.9217.0769.85", 0, 0},        // after a letter
        {"\xC3\xA9" "756.9217.0769.85", 0, 0},  // after a non-ASCII letter
        {"1756.9217.0769.85", 0, 0},        // after a digit
        {"-756.9217.0769.85", 0, 0},
        {".756.9217.0769.85", 0, 0},
        {"/756.9217.0769.85", 0, 0},
        {"_756.9217.0769.85", 0, 0},
        {"7569217076985", 0, 13},           // 13-digit run without a cue
        {"7569217076985.", 0, 13},          // '.' and nothing after
        {"7569217076985. Next", 0, 13},     // '.' and a blank
        {"7569217076985.1", 0, 0},          // '.' and a digit
        {"7569217076985a", 0, 0},           // a letter after the run
        {"75692170769851", 0, 0},           // 14 digits: no row
        {"7569217076985123456789", 0, 0},   // more than 21 digits
        {"756 9217 0769 85", 0, 16},        // the spaced run
        {"756  9217076985", 0, 0},          // two blanks do not join
        {"756 9217 0769 85 x", 0, 16},      // a blank and no digit end the spaced run
        {"756 9217 0769 85 1", 0, 0},       // a blank and a digit carry it on: 14 digits
    };
    for (const context_row& r : rows) {
        const std::vector<identifier_candidate> found = dlib::scan_identifiers(decoded_text(r.text, true));
        if (r.begin == r.end) {
            EXPECT_TRUE(found.empty()) << r.text << describe(found);
            continue;
        }
        ASSERT_EQ(found.size(), 1U) << r.text << describe(found);
        EXPECT_EQ(found[0].begin, r.begin) << r.text;
        EXPECT_EQ(found[0].end, r.end) << r.text;
    }
}

TEST(IdentifierRecognizer, CasesThatAreNoIdentifier)
{
    const char* const texts[] = {
        // A payment card (16 digits, valid Luhn) is never an identifier.
        "Card 4539 1488 0343 6467 and 4539148803436467",
        // A UUID that mixes small and capital hexadecimal letters.
        "Session 12e27741-6863-4D0C-8525-d5d477019527",
        // Small letters never make a fiscal code or a NINO.
        "brsxvz03b42ir88n tk740400a",
        // A code beginning with a capital other than X, Y or Z is no NIE.
        "NIE A7661554R",
        // Nine digits after a cue of another scheme and a run that needs a cue.
        "IBAN 123456782 Ref 11010119740116",
        // A French passport shape without its cue.
        "Lot 12AB34567 shipped",
    };
    for (const char* text : texts) {
        const std::vector<identifier_candidate> found = dlib::scan_identifiers(decoded_text(text, true));
        EXPECT_TRUE(found.empty()) << text << describe(found);
    }
}

TEST(IdentifierRecognizer, ResumesAfterAValue)
{
    // Two numbers in a row, the second right after a blank: both found, and
    // nothing inside either of them.
    const decoded_text text("AHV 756.9217.0769.85 756.9217.0769.85", true);
    const std::vector<identifier_candidate> found = dlib::scan_identifiers(text);
    ASSERT_EQ(found.size(), 2U) << describe(found);
    EXPECT_EQ(found[0].begin, 4U);
    EXPECT_EQ(found[1].begin, 21U);
}

TEST(TaxCodeRecognizer, PrefixesBodiesAndNeighbours)
{
    // Valid numbers (python-stdnum): partita IVA 00743110157, CIF B58378431,
    // USt-IdNr 136695976, TVA 40303265045, VAT 980780684.
    const context_row rows[] = {
        {"IT 00743110157", 0, 14},
        {"IT00743110157", 0, 13},
        {"IT\xC2\xA0" "00743110157", 0, 14},        // a no-break space after the prefix
        {"IT  00743110157", 0, 0},                  // a second blank ends the attempt
        {"IT 0074 3110 157", 0, 16},                // groups joined by single blanks
        {"(IT 00743110157)", 1, 15},
        {"-IT 00743110157", 1, 15},
        {"/IT 00743110157", 1, 15},
        {".IT 00743110157", 1, 15},
        {"xIT 00743110157", 0, 0},                  // after a letter
        {"1IT 00743110157", 0, 0},                  // after a digit
        {"IT 00743110158", 0, 0},                   // the Luhn digit changed
        {"IT 0074311015", 0, 0},                    // ten digits
        {"00743110157", 0, 0},                      // no prefix and no cue
        {"P.IVA 00743110157", 6, 17},
        {"p. iva: 00743110157", 8, 19},
        {"Partita IVA n. 00743110157", 15, 26},
        {"Codice fiscale societa 00743110157", 23, 34},
        {"IVA and some other words 00743110157", 0, 0},  // the cue is more than 24 code points before
        {"IT 00000000000", 0, 0},                   // seven zeros first
        {"IT 12345671010", 0, 0},                   // office 101
        {"IT 12345675002", 0, 0},                   // office 500
        {"ES B58378431", 0, 12},
        {"CIF B58378431", 4, 13},
        {"ES 12345678Z", 0, 0},                     // a personal number is no company number
        {"DE 136695976", 0, 12},
        {"DE 13669597", 0, 0},                      // eight digits: no other country is tried
        {"FR 40303265045", 0, 14},
        {"GB 980 7806 84", 0, 14},
        {"GB 980780685", 0, 0},
        {"XY 00743110157", 0, 0},                   // not a prefix: the letters belong to the body
        {"IT 00743110157123", 0, 0},                // body longer than 13
        {"IT 0074311015712", 0, 0},                 // 13 characters fail the check
    };
    for (const context_row& r : rows) {
        const std::vector<identifier_candidate> found = dlib::scan_tax_codes(decoded_text(r.text, true));
        if (r.begin == r.end) {
            EXPECT_TRUE(found.empty()) << r.text << describe(found);
            continue;
        }
        ASSERT_EQ(found.size(), 1U) << r.text << describe(found);
        EXPECT_EQ(found[0].begin, r.begin) << r.text;
        EXPECT_EQ(found[0].end, r.end) << r.text;
        EXPECT_DOUBLE_EQ(found[0].score, 0.9);
        EXPECT_EQ(found[0].bonus, 2);
    }
}

}  // namespace

namespace
{

// The dotted Dutch BSN after its cue, and the usual words of other languages
// for a passport and a vehicle identification number.
TEST(IdentifierRecognizer, DottedBsnAndCuesOfEachLanguage)
{
    const struct
    {
        const char* text;
        const char* value;  // "" when nothing is found
    } rows[] = {
        {"BSN 1112.22.333", "1112.22.333"},
        {"burgerservicenummer: 1112.22.333.", "1112.22.333"},
        {"BSN 1112.22.334", ""},      // the eleven test fails
        {"Ref 1112.22.333", ""},      // no cue
        {"BSN 111.222.333", ""},      // not the dotted layout
        {"Reisepass 12AB34567", "12AB34567"},
        {"pasaporte 12AB34567", "12AB34567"},
        {"passaporto 12AB34567", "12AB34567"},
        {"paspoort 12AB34567", "12AB34567"},
        {"Fahrgestellnummer WVWZZZ1JZXW000001", "WVWZZZ1JZXW000001"},
        {"numero de bastidor WVWZZZ1JZXW000001", "WVWZZZ1JZXW000001"},
        {"telaio WVWZZZ1JZXW000001", "WVWZZZ1JZXW000001"},
    };
    for (const auto& row : rows) {
        const decoded_text text(row.text, true);
        const std::vector<identifier_candidate> found = dlib::scan_identifiers(text);
        if (*row.value == '\0') {
            EXPECT_TRUE(found.empty()) << row.text << describe(found);
            continue;
        }
        ASSERT_EQ(found.size(), 1U) << row.text << describe(found);
        const std::string_view all(row.text);
        EXPECT_EQ(std::string(all.substr(text.offsets[found[0].begin], text.offsets[found[0].end] - text.offsets[found[0].begin])),
                  row.value)
            << row.text;
    }
}

}  // namespace

namespace
{

std::string utf8_of(std::uint32_t c)
{
    std::string s;
    append_utf8(s, c);
    return s;
}

// The scans jump over the code points that cannot start a value: a value
// after each kind of neighbour, at every distance from the text's start
// (the jumps read eight code points a step), is found as it is alone.
TEST(IdentifierRecognizer, ValuesAtEveryOffsetAfterEveryNeighbour)
{
    const char* const values[] = {"756.9217.0769.85", "12e27741-6863-4d0c-8525-d5d477019527", "BRSXVZ03B42IR88N",
                                  "X7661554R",        "30723685D",                            "IT 00743110157",
                                  "DE 136695976",     "7569217076985",                        "d5d47701-6863-4d0c-8525-12e277419527"};
    const std::uint32_t neighbours[] = {0,    'x',  'g',     'F',     '1',     '-',   '.',    '/',
                                        '_',  '(',  ',',     '@',     '[',     0xE9,  0x130,  0x4E2D,
                                        0x7FFF, 0x8000, 0x10400, 0x1D400, 0x2014, 0xA0, 0xFFFD};
    const std::uint32_t fillers[] = {' ', 'z', ';', 0xE9, 0x4E2D, 0x10041};
    for (const char* value : values) {
        for (const std::uint32_t neighbour : neighbours) {
            const std::string alone = (neighbour != 0 ? utf8_of(neighbour) : std::string()) + value + " on file.";
            const decoded_text alone_text(alone, true);
            const std::vector<identifier_candidate> expected = scan_all(alone_text);
            for (std::size_t offset = 0; offset <= 19; ++offset) {
                // Fillers that start nothing, then a blank: the neighbour
                // stands where it stood at the text's start.
                std::string text;
                for (std::size_t k = 0; k + 1 < offset; ++k)
                    text += utf8_of(fillers[(k * 5 + offset) % std::size(fillers)]);
                if (offset > 0)
                    text += ' ';
                text += alone;
                const std::vector<identifier_candidate> found = scan_all(decoded_text(text, true));
                std::vector<identifier_candidate> shifted = expected;
                for (identifier_candidate& c : shifted) {
                    c.begin += offset;
                    c.end += offset;
                }
                EXPECT_EQ(describe(found), describe(shifted)) << text;
            }
        }
    }
}

// The scan that reads the code points as the marks narrowed them proposes
// what it proposes narrowing them itself, over texts of the sentences of
// every identifier, their changed values and code points beyond ASCII,
// joined without and with blanks, the marks kept from text to text as the
// rule pass keeps them (a shorter text after a longer one leaves the longer
// one's bytes after its own).
TEST(IdentifierRecognizer, ReadingTheMarkedBytesProposesTheSame)
{
    std::vector<std::string> pieces;
    for (const sentence_row& r : sentence_rows) {
        pieces.push_back(std::string(r.prefix) + r.value + suffix);
        if (*r.changed != '\0')
            pieces.push_back(std::string(r.prefix) + r.changed);
        pieces.push_back(r.value);
    }
    for (const char* extra : {"\xC3\xA9", "\xE2\x80\x99", "-", "_", " ", "\n", "\xF0\x9F\x98\x80", "deadbeef"})
        pieces.push_back(extra);
    std::mt19937 random(29);
    dlib::contact_scan::text_marks marks;
    std::size_t proposed = 0;
    for (int round = 0; round < 1500; ++round) {
        std::string utf8;
        for (std::size_t k = 1 + random() % (round % 5 == 0 ? 40 : 6); k > 0; --k) {
            utf8 += pieces[random() % pieces.size()];
            if (random() % 2 == 0)
                utf8 += ' ';
        }
        const decoded_text text(utf8, round % 2 == 0);
        dlib::contact_scan::mark_text(text.code_points.data(), text.size(), marks);
        const std::vector<identifier_candidate> own = dlib::scan_identifiers(text);
        const std::vector<identifier_candidate> read =
            dlib::scan_identifiers(text, marks.narrowed.empty() ? nullptr : marks.narrowed.data());
        ASSERT_EQ(describe(read), describe(own)) << utf8;
        proposed += own.size();
    }
    // The texts hold values enough for the comparison to tell.
    EXPECT_GT(proposed, 1000U);
}

}  // namespace
