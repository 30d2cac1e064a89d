// Forms and tables written in plain text: the labelled values and table
// cells handed on with their kinds, and what a value of a known kind yields.
#include "engine/detect/labels/labelled_fields.h"
#include "engine/interface/entity_kind.h"
#include "tests/engine/detect/names/names_test_support.h"

#include <gtest/gtest.h>

#include <random>

#include <string>
#include <utility>
#include <vector>

namespace
{
    using kinded = std::vector<std::pair<std::string, std::int32_t>>;

    // Keeps the value and kind of each find and drops the rest, so the tests that use it check
    // neither positions nor scores. The order of the finds is kept, and since vectors are compared
    // element by element, a right set of finds in another order fails.
    kinded with_kinds(const std::vector<names_test::found>& all)
    {
        kinded out;
        for (const names_test::found& f : all) out.emplace_back(f.value, f.kind);
        return out;
    }

    // The rows pair near misses: the same label with a colon, with a bar alone, and with a colon
    // followed by a bar. The kind can depend on the line before: "À : Lyon" alone gives a person,
    // but a location once the line above is "Né le : 12/03/1980", whose date is itself not among
    // the finds.
    TEST(scan_labelled_fields, labels_colons_and_values)
    {
        struct row
        {
            const char* text;
            // An empty list is a real expectation: the scan must hand on nothing for that text.
            kinded found;
        } rows[] = {
            {"Nom : Vodizu", {{"Vodizu", KIND_PERSON}}},
            {"Nom :\nVodizu", {{"Vodizu", KIND_PERSON}}},
            {"Nom :\r\nVodizu", {{"Vodizu", KIND_PERSON}}},
            {"Nom :\n\nVodizu", {}},  // a blank line cancels the pending label
            {"Nom : Vodizu Prénom : Paul", {{"Vodizu", KIND_PERSON}, {"Paul", KIND_PERSON}}},
            {"Nom | Vodizu", {}},
            {"Nom: | Vodizu", {{"Vodizu", KIND_PERSON}}},
            {"Né le : 12/03/1980\nÀ : Lyon", {{"Lyon", KIND_LOCATION}}},
            {"À : Lyon", {{"Lyon", KIND_PERSON}}},
            {"Merci de : venir", {}},
            {"De : Paul Vodizu", {{"Paul Vodizu", KIND_PERSON}}},
            {"Voir https://vodizu.fr", {}},
            {"Tél. : 06 12 34 56 78", {{"06 12 34 56 78", KIND_PHONE}}},
            {"Nom (: Vodizu", {}},
        };
        // EXPECT rather than ASSERT, so one failing row does not hide the others; the text
        // streamed at the end tells which row it was.
        for (const row& r : rows)
            EXPECT_EQ(with_kinds(names_test::run_family(dlib::scan_labelled_fields, r.text)), r.found) << r.text;
    }

    TEST(scan_labelled_fields, a_field_kind_for_the_whole_text)
    {
        const auto detector = detector_test::make_detector();
        const std::string text = "Lyon";
        names_test::pass_view view(text);
        // The text has no label and no colon, so the kind expected below can come only from this
        // setting, which has to be in place before the scan runs.
        view.context.field_kind = KIND_LOCATION;
        std::vector<rule_span> out;
        dlib::scan_labelled_fields(*detector, view.pass, out);
        EXPECT_EQ(with_kinds(names_test::as_found(text, view.decoded, out)), (kinded{{"Lyon", KIND_LOCATION}}));
    }

    // Cells take their kind from the header cell of the same column, and a column such as
    // "commentaire" yields nothing. The same three columns are read with semicolons but not with
    // commas. A row with fewer cells than the header ends the table: neither its own cells nor
    // those of the full row after it are handed on.
    TEST(scan_text_tables, header_lines_and_rows)
    {
        struct row
        {
            const char* text;
            kinded found;
        } rows[] = {
            {"Nom;Prénom;Ville\nVodizu; Paul ;Lyon",
             {{"Vodizu", KIND_PERSON}, {"Paul", KIND_PERSON}, {"Lyon", KIND_LOCATION}}},
            {"Nom;Prénom;Ville\n\nVodizu; Paul ;Lyon", {}},
            {"Nom;Prénom;Ville\nVodizu;Paul\nMarbex;Jean;Nice", {}},  // a short row closes the table
            {"nom,ville,commentaire\nVodizu,Lyon,rien", {}},
            {"nom;ville;commentaire\nVodizu;Lyon;rien", {{"Vodizu", KIND_PERSON}, {"Lyon", KIND_LOCATION}}},
            {"| Nom | Prénom |\n|---|:---:|\n| Vodizu | Paul |", {{"Vodizu", KIND_PERSON}, {"Paul", KIND_PERSON}}},
            {"Nom\tVille\r\nVodizu\tLyon", {{"Vodizu", KIND_PERSON}, {"Lyon", KIND_LOCATION}}},
            {"Nom;Ville de résidence habituelle de la personne\nVodizu;Lyon", {}},  // a 41-code-point cell
            // Empty cells, a separator ending the row and long rows.
            {"Nom;Prénom;Ville\nVodizu;;Lyon", {{"Vodizu", KIND_PERSON}, {"Lyon", KIND_LOCATION}}},
            {"Nom;Prénom;Ville\nVodizu;Paul;", {{"Vodizu", KIND_PERSON}, {"Paul", KIND_PERSON}}},
            {"Nom;Prénom;Ville\n;Paul;Lyon;", {}},
            {"| Nom | Prénom | Ville |\n|  Vodizu  |  Paul  |  Lyon  |\n| Marbex | | Nice |",
             {{"Vodizu", KIND_PERSON}, {"Paul", KIND_PERSON}, {"Lyon", KIND_LOCATION}, {"Marbex", KIND_PERSON},
              {"Nice", KIND_LOCATION}}},
        };
        for (const row& r : rows)
            EXPECT_EQ(with_kinds(names_test::run_family(dlib::scan_text_tables, r.text)), r.found) << r.text;
    }

    // Positions count code points, not bytes: "Nom", U+FF1A and "Vodizu" take 12 bytes, yet the
    // line ends at 10, which is 3 + 1 + 6.
    TEST(read_line, the_facts_of_one_walk)
    {
        // separators: bit 0 '|', bit 1 tab, bit 2 ';', bit 3 ','.
        struct row
        {
            const char* text;
            // Index of the break that ends the line, or the size of the text when no break
            // follows.
            std::uint64_t end;
            // Where the following line starts. It equals end only when the text stops there;
            // otherwise it is one further, or two for a "\r\n" pair: 3 and 5 for "Nom\r\nVille", 3
            // and 4 for "Nom\rVille".
            std::uint64_t next;
            bool blank;
            bool colon;
            // The bits add up over the line: "\tNom;Ville,Pays|x" holds all four separators, so 1
            // + 2 + 4 + 8 = 15.
            unsigned separators;
        } rows[] = {
            {"", 0, 0, true, false, 0},
            {"Nom : Vodizu", 12, 12, false, true, 0},
            {"Nom\r\nVille", 3, 5, false, false, 0},
            {"Nom\rVille", 3, 4, false, false, 0},
            {" \t \nNom", 3, 4, true, false, 2},  // a tab in a blank line is still a separator
            {"\tNom;Ville,Pays|x", 17, 17, false, false, 15},
            {"\xC2\xA0\xE3\x80\x80 x", 4, 4, false, false, 0},     // U+00A0 and U+3000 are blank
            {"\xC2\xA0\xE3\x80\x80\n", 2, 3, true, false, 0},
            {"Nom\xEF\xBC\x9AVodizu", 10, 10, false, true, 0},     // U+FF1A
            {"Nom\xE2\x80\xA8Ville", 3, 4, false, false, 0},        // U+2028 ends the line
            {"\xE2\x80\xA9", 0, 1, true, false, 0},                 // so does U+2029
            {"\xC3\xA9t\xC3\xA9 : x", 7, 7, false, true, 0},
        };
        for (const row& r : rows) {
            const decoded_text decoded(r.text, true);
            const dlib::line_facts line = dlib::read_line(decoded, 0);
            EXPECT_EQ(line.end, r.end) << r.text;
            EXPECT_EQ(line.next, r.next) << r.text;
            EXPECT_EQ(line.blank, r.blank) << r.text;
            EXPECT_EQ(line.colon, r.colon) << r.text;
            EXPECT_EQ(line.separators, r.separators) << r.text;
            // line_end finds the same end without the other facts, and gives the next line's start
            // through its last argument. Both must match read_line, or callers that mix the two
            // would step through a text differently.
            std::uint64_t next = 0;
            EXPECT_EQ(dlib::line_end(decoded, 0, next), line.end) << r.text;
            EXPECT_EQ(next, line.next) << r.text;
        }
    }

    // The facts as the header states them, read code point by code point.
    dlib::line_facts plain_facts(const std::vector<std::uint32_t>& cp, std::uint64_t position)
    {
        // The range 0x0A to 0x0D takes in line feed, vertical tab, form feed and carriage return.
        const auto is_break = [](std::uint32_t c) { return (c >= 0x0A && c <= 0x0D) || c == 0x2028 || c == 0x2029; };
        // The loop only ever clears blank and only ever sets colon and separators, so it relies on
        // line_facts starting as blank, without colon and with no separator bit. An empty line
        // keeps those starting values and so counts as blank.
        dlib::line_facts line;
        std::uint64_t e = position;
        for (; e < cp.size() && !is_break(cp[e]); ++e) {
            const std::uint32_t c = cp[e];
            line.blank = line.blank && dlib::is_field_white_space(c);
            line.colon = line.colon || c == ':' || c == 0xFF1A;
            line.separators |= (c == '|' ? 1U : 0U) | (c == '\t' ? 2U : 0U) | (c == ';' ? 4U : 0U) | (c == ',' ? 8U : 0U);
        }
        line.end = e;
        // At the end of the text there is no break to step over, so next stays at e. The bound on
        // e + 1 is tested before cp[e + 1] is read, as a text may end in a lone '\r'. Only '\r'
        // followed by '\n' is one break; '\n' followed by '\r' makes two lines.
        line.next = e == cp.size() ? e : e + (cp[e] == '\r' && e + 1 < cp.size() && cp[e + 1] == '\n' ? 2 : 1);
        return line;
    }

    // The facts of two walks over a line, field by field.
    ::testing::AssertionResult same_facts(const dlib::line_facts& got, const dlib::line_facts& want)
    {
        if (got.end == want.end && got.next == want.next && got.blank == want.blank && got.colon == want.colon &&
            got.separators == want.separators)
            return ::testing::AssertionSuccess();
        // Gives all five facts whichever differs, the value got first and the value wanted after
        // "for".
        return ::testing::AssertionFailure() << "end " << got.end << " for " << want.end << ", next " << got.next
                                             << " for " << want.next << ", blank " << got.blank << " for "
                                             << want.blank << ", colon " << got.colon << " for " << want.colon
                                             << ", separators " << got.separators << " for " << want.separators;
    }

    // The walk jumps over code points sixteen or thirty-two at a time in
    // bytes, then eight at a time once a code point from U+00FF is met:
    // every mark at every place of lines of a few steps, beside code points
    // that share its low bits, that the packing saturates, or that send the
    // walk from bytes to 16-bit lanes.
    TEST(read_line, agrees_with_a_plain_walk_everywhere)
    {
        // Two colons, four separators and six line breaks: the code points that change a fact
        // other than blank.
        const std::uint32_t marks[] = {':', 0xFF1A, '|', '\t', ';', ',', '\n', '\r', 0x0B, 0x0C, 0x2028, 0x2029};
        // None of these is a mark, but many would pass for one if cut short: 0x13A has the low
        // byte of ':' and 0x1003A its low 16 bits, while 0x10A and 0x1000A do the same for '\n'.
        // 0x08 and 0x0E lie just outside the run from tab to '\r', and 0xFE and 0xFF on the two
        // sides of the change to wider lanes.
        const std::uint32_t others[] = {' ', 'a', 'Z', '.', 0x08, 0x0E, '{', 0x7F, 0xA0, 0xE9, 0x3000, 0x2000,
                                        0x10A, 0x13A, 0x7FFF, 0x8000, 0x1003A, 0x1000A, 0x7FFFFFFF, 0x8000003Au,
                                        0xFE, 0xFF, 0x2019, 0xFFFF800Au, 0xFFFFFFFFu};
        const auto check = [](const std::vector<std::uint32_t>& cp, const std::string& what) {
            decoded_text decoded;
            // The code points are set directly instead of being decoded from a string, since
            // values such as 0xFFFFFFFF lie beyond Unicode and could not come from valid text.
            decoded.code_points = cp;
            // Starting from every position shifts where the blocks of the walk fall on the same
            // text. The last start, at the size itself, is the empty line at the end of the text,
            // where nothing may be read.
            for (std::uint64_t position = 0; position <= cp.size(); ++position) {
                // A failed ASSERT returns from the lambda alone: the remaining positions of this
                // text are skipped, but the loops outside go on to the next text.
                ASSERT_TRUE(same_facts(dlib::read_line(decoded, position), plain_facts(cp, position)))
                    << what << " from " << position;
            }
        };
        // 52 is 32 + 16 + 4, so the longest texts have room for a wide step, a narrower one and a
        // remainder. The place at == size stands for a text without the mark.
        for (std::size_t size = 0; size <= 52; ++size)
            for (std::size_t at = 0; at <= size; ++at)
                for (const std::uint32_t mark : marks) {
                    std::vector<std::uint32_t> cp(size);
                    // The table has 25 entries and 3 shares no factor with 25, so any 25 places in
                    // a row meet every entry once. Adding at shifts the start, so the neighbours
                    // of the mark change with its place: for at 4 and k 7 the index is 25 % 25 =
                    // 0, a space.
                    for (std::size_t k = 0; k < size; ++k)
                        cp[k] = others[(k * 3 + at) % std::size(others)];
                    // When at equals size there is no such element to write.
                    if (at < size)
                        cp[at] = mark;
                    check(cp, "size " + std::to_string(size) + " mark " + std::to_string(mark) + " at " +
                                  std::to_string(at));
                }
        // The seed is fixed and the standard defines the output of mt19937, so a failing round can
        // be run again with the same text.
        std::mt19937 random(5);
        for (int round = 0; round < 500; ++round) {
            std::vector<std::uint32_t> cp(random() % 120);
            // About one code point in six is a mark, which gives lines short enough for several
            // marks to meet within one block.
            for (std::uint32_t& c : cp)
                c = random() % 6 == 0 ? marks[random() % std::size(marks)] : others[random() % std::size(others)];
            check(cp, "round " + std::to_string(round));
        }
    }

    // read_lines reads the lines of a text in one walk over bits worked out
    // 64 code points at a time in bytes, made again in 16-bit lanes where
    // the walk meets a code point from U+00FF: every mark at every place of
    // texts of several words of bits and many lines, beside code points
    // that share its low bits, that narrow to 0xFF, that the packing
    // saturates or reads negative, gives the lines of read_line's walk from
    // each line's start.
    TEST(read_lines, agree_with_the_walk_of_read_line_at_every_place)
    {
        const std::uint32_t marks[] = {':', 0xFF1A, '|', '\t', ';', ',', '\n', '\r', 0x0B, 0x0C, 0x2028, 0x2029};
        // Beyond the values used for read_line, 0x3B3A has the codes of ';' and ':' as its two
        // bytes, so a comparison made on bytes instead of whole lanes would see marks in it.
        const std::uint32_t others[] = {' ',    'a',    'Z',        '.',        0x08,        0x0E,       '{',
                                        0x7F,   0xA0,   0xE9,       0x3000,     0x2000,      0x10A,      0x13A,
                                        0x7FFF, 0x8000, 0x1003A,    0x1000A,    0x7FFFFFFF,  0x8000003Au, 0xFE,
                                        0xFF,   0x2019, 0xFFFF800Au, 0xFFFFFFFFu, 0x2B,      0x3B3A,     0x1680};
        const auto check = [](const std::vector<std::uint32_t>& cp, const std::string& what) {
            decoded_text decoded;
            decoded.code_points = cp;
            std::vector<dlib::line_facts> want;
            // Each line starts at the next of the one before. For a start inside the text, next is
            // always further on, so the loop ends. An empty text has no lines, and a break at the
            // very end opens no extra one: "a\n" is a single line whose next is 2, the size.
            for (std::uint64_t line = 0; line < cp.size(); line = want.back().next)
                want.push_back(dlib::read_line(decoded, line));
            const std::vector<dlib::line_facts> got = dlib::read_lines(decoded);
            // The counts have to agree before the loop below uses one index for both lists.
            ASSERT_EQ(got.size(), want.size()) << what;
            for (std::size_t k = 0; k < want.size(); ++k)
                ASSERT_TRUE(same_facts(got[k], want[k])) << what << " line " << k;
        };
        // Lines of a few code points to more than a word of bits, the
        // other code points in turn wide or not, and the mark at every place.
        for (std::size_t size = 0; size <= 150; ++size)
            for (std::size_t at = 0; at <= size; ++at)
                for (const std::uint32_t mark : marks) {
                    std::vector<std::uint32_t> cp(size);
                    // Line length from 3 to 73 code points with the break counted, so the longest
                    // pass the 64 of one word. For size 100 it is 3 + 29 = 32, with breaks at 31,
                    // 63 and 95.
                    const std::size_t line = 3 + size % 71;
                    // Blocks of 16 take turns: one of plain letters, then two from the other code
                    // points, so the walk goes in and out of wide stretches. For size 100 the
                    // letters fill places 32 to 47 and 80 to 95, save the break at 95, as the
                    // break is tested first.
                    for (std::size_t k = 0; k < size; ++k)
                        cp[k] = k % line == line - 1 ? '\n'
                                : (k / 16 + size) % 3 == 0 ? U'a' + k % 26
                                                          : others[(k * 3 + at) % std::size(others)];
                    // The mark may replace a '\n' laid above; unless it is a break itself, two
                    // lines then become one longer line.
                    if (at < size)
                        cp[at] = mark;
                    check(cp, "size " + std::to_string(size) + " mark " + std::to_string(mark) + " at " +
                                  std::to_string(at));
                }
        std::mt19937 random(7);
        for (int round = 0; round < 2000; ++round) {
            std::vector<std::uint32_t> cp(random() % 400);
            // Drawn once for a text, so that some texts stay nearly all letters and others are
            // mixed throughout: the share from the other code points goes from 2 in 40 when wide
            // is 0 to 14 in 40 when it is 3.
            const unsigned wide = random() % 4;
            for (std::uint32_t& c : cp) {
                // One draw decides the group: 0 and 1 give a mark, so one code point in twenty,
                // and half of the marks are breaks. Lines therefore run to about 40 code points,
                // with many longer than 64.
                const unsigned pick = random() % 40;
                c = pick < 2 ? marks[random() % std::size(marks)]
                    : pick < 4 + wide * 4 ? others[random() % std::size(others)]
                                          : U'a' + random() % 26;
            }
            check(cp, "round " + std::to_string(round));
        }
    }

    // read_lines into a list kept from text to text, as the rule pass keeps
    // it, leaves there the lines of the last text alone: texts of more lines
    // and of fewer in turn give the lines read into a new list, the facts
    // of the walk from each line's start.
    TEST(read_lines, into_a_kept_list_the_lines_of_the_last_text)
    {
        // The order matters: the texts have 5, 1, 0, 5 and 2 lines, so the list has to shrink,
        // become empty, grow again and shrink once more.
        const char* const texts[] = {"Nom : Paul\nTel ; 06 12\n\nVille | Lyon\r\nfin",
                                     "une ligne",
                                     "",
                                     "a\n\n\nb:c\u2028d\te,f\n",
                                     "x\ny"};
        // Declared outside the loop on purpose: a new list for each text could not show lines left
        // over from the one before.
        std::vector<dlib::line_facts> kept;
        for (const char* text : texts) {
            const decoded_text decoded(text, true);
            dlib::read_lines(decoded, kept);
            std::vector<dlib::line_facts> want;
            for (std::uint64_t line = 0; line < decoded.size(); line = want.back().next)
                want.push_back(dlib::read_line(decoded, line));
            // Lines left from a longer text would show here as a count too high. The check also
            // guards kept[k] below, which would run past the end if the list were too short.
            ASSERT_EQ(kept.size(), want.size()) << text;
            EXPECT_EQ(dlib::read_lines(decoded).size(), want.size()) << text;
            for (std::size_t k = 0; k < want.size(); ++k) {
                EXPECT_EQ(kept[k].end, want[k].end) << text << " line " << k;
                EXPECT_EQ(kept[k].next, want[k].next) << text << " line " << k;
                EXPECT_EQ(kept[k].blank, want[k].blank) << text << " line " << k;
                EXPECT_EQ(kept[k].colon, want[k].colon) << text << " line " << k;
                EXPECT_EQ(kept[k].separators, want[k].separators) << text << " line " << k;
            }
        }
    }

    struct value_row
    {
        const char* value;
        std::int32_t kind;
        kinded found;
    };

    // Treats the whole text as one value of the given kind, from code point 0 to the decoded size,
    // with no label or header around it.
    kinded value_of_kind(const std::string& text, std::int32_t kind)
    {
        const auto detector = detector_test::make_detector();
        const names_test::pass_view view(text);
        std::vector<rule_span> out;
        dlib::find_value_of_kind(*detector, view.pass, 0, view.decoded.size(), kind, out);
        return with_kinds(names_test::as_found(text, view.decoded, out));
    }

    // The kind asked for is not always the kind returned: a plate or a SIRET comes back as
    // KIND_ID, an address may add a location, and a person may add titles. Emails and dates yield
    // nothing here even when well formed.
    TEST(find_value_of_kind, the_parts_a_value_yields)
    {
        // Finds are listed in the order they are added, not that of the text: "M. et Mme Vodizu"
        // gives the name first and then its titles. In a list of nationalities an unknown word
        // ends the reading, so "italienne" is lost after "inconnue" though it is found after "et".
        const value_row rows[] = {
            {" M. et Mme Vodizu", KIND_PERSON, {{"Vodizu", KIND_PERSON}, {"M.", KIND_TITLE}, {"Mme", KIND_TITLE}}},
            {"Monsieur", KIND_PERSON, {}},
            {"Vodizu 12", KIND_PERSON, {{"Vodizu", KIND_PERSON}}},
            {"Paul Vodizu et", KIND_PERSON, {{"Paul Vodizu", KIND_PERSON}}},
            {"paul vodizu", KIND_PERSON, {}},
            {"Nom", KIND_PERSON, {}},
            {"Ana Bea Cid Dan Eve Fay Gil", KIND_PERSON, {}},
            {"ACME (filiale)", KIND_ORG, {{"ACME", KIND_ORG}}},
            {"Vodizu Inc.", KIND_ORG, {{"Vodizu Inc.", KIND_ORG}}},
            {"A", KIND_ORG, {}},
            {"75002", KIND_LOCATION, {{"75002", KIND_LOCATION}}},
            {"123", KIND_LOCATION, {}},
            {"N/A", KIND_LOCATION, {}},
            {"Lyon, Rhône", KIND_LOCATION, {{"Lyon", KIND_LOCATION}}},
            {"12 rue de la Paix, 75002 Paris, France", KIND_ADDRESS,
             {{"12 rue de la Paix", KIND_ADDRESS}, {"75002 Paris", KIND_LOCATION}}},
            {"rue de la Paix", KIND_ADDRESS, {{"rue de la Paix", KIND_ADDRESS}}},
            {"+33 (0)1 23 45 67 89", KIND_PHONE, {{"+33 (0)1 23 45 67 89", KIND_PHONE}}},
            {"01 23 45 67 89 (bureau)", KIND_PHONE, {{"01 23 45 67 89", KIND_PHONE}}},
            {"0123-456 poste 12", KIND_PHONE, {}},
            {"AB-123-CD", KIND_ID, {{"AB-123-CD", KIND_ID}}},
            {"Passeport n° 12AB34567", KIND_ID, {{"12AB34567", KIND_ID}}},
            {"AB 12", KIND_ID, {}},
            {"AB-123-CD", KIND_PLATE, {{"AB-123-CD", KIND_ID}}},
            {"732 829 320 00074", KIND_SIRET, {{"732 829 320 00074", KIND_ID}}},
            {"française et italienne", KIND_NATIONALITY, {{"française", KIND_NATIONALITY}, {"italienne", KIND_NATIONALITY}}},
            {"française, inconnue, italienne", KIND_NATIONALITY, {{"française", KIND_NATIONALITY}}},
            {"M.", KIND_TITLE, {{"M.", KIND_TITLE}}},
            {"Mme.", KIND_TITLE, {{"Mme.", KIND_TITLE}}},
            {"Madame.", KIND_TITLE, {{"Madame", KIND_TITLE}}},
            {"Dr.", KIND_TITLE, {}},
            {"Masculin (M)", KIND_GENDER, {{"Masculin", KIND_GENDER}}},
            {"paul@vodizu.fr", KIND_EMAIL, {}},
            {"12/03/1980", KIND_DATE, {}},
        };
        for (const value_row& r : rows) EXPECT_EQ(value_of_kind(r.value, r.kind), r.found) << r.value;
    }

    TEST(find_value_of_kind, scores_bonuses_and_learning)
    {
        const auto detector = detector_test::make_detector();
        const std::string text = "Mme Vodizu";
        const names_test::pass_view view(text);
        std::vector<rule_span> out;
        dlib::find_value_of_kind(*detector, view.pass, 0, view.decoded.size(), KIND_PERSON, out);
        // The indexes below need both finds: the name at 0 and its title "Mme" at 1, the order in
        // which a person's parts are added.
        ASSERT_EQ(out.size(), 2u);
        EXPECT_EQ(out[0].score, 0.95);
        // Written against the kind's own priority, so the test holds the bonus of 8 and not the
        // base value.
        EXPECT_EQ(out[0].priority, dlib::pii_kind_priority(KIND_PERSON) + 8);
        // Only the name is vouched for; the title found beside it must not be.
        EXPECT_TRUE(out[0].vouched);
        EXPECT_FALSE(out[1].vouched);
    }

    // Runs the labels through the detector's own pass instead of calling one scan directly. Each
    // text is asked for one kind at a time, so a value given under the wrong label's kind would
    // show as an extra entry in one list and a missing one in the other.
    TEST(labelled_fields, through_the_rule_pass)
    {
        const auto detector = detector_test::make_detector();
        EXPECT_EQ(names_test::detected(*detector, "Nom : Vodizu\nVille : Lyon", KIND_PERSON),
                  std::vector<std::string>{"Vodizu"});
        // The same detector has already read this text once for the other kind, and the answer
        // must still be "Lyon" alone.
        EXPECT_EQ(names_test::detected(*detector, "Nom : Vodizu\nVille : Lyon", KIND_LOCATION),
                  std::vector<std::string>{"Lyon"});
    }
}
