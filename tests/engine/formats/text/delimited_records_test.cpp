/*
 * Checks the steps that turn delimited text into cells: counting delimiters per record, choosing a
 * delimiter from content and file name, finding a header that holds given column names, splitting
 * into cells with byte offsets, and trimming blanks. A delimiter of 0 means that none was found.
 * The file name matters because a .csv name is accepted on less evidence than other names. Most
 * cases are table rows whose label is printed on failure.
 */
#include "engine/formats/text/delimited_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    std::string show(char delimiter)
    {
        // Invisible delimiters and 0 get words, so that a failed comparison can be read.
        switch (delimiter) {
        case 0: return "none";
        case '\t': return "tab";
        case '\x1F': return "unit separator";
        default: return std::string(1, delimiter);
        }
    }
}

TEST(delimited_records, counts_delimiters_per_record)
{
    using counts = std::vector<std::uint64_t>;
    // The results count delimiters, not fields: "c;d;e" has three fields and yields 2. The last
    // two arguments are the largest number of records and the start offset.
    EXPECT_EQ(dlib::count_delimited_fields("a;b\nc;d;e\n", ';', 30, 0), (counts{1, 2}));
    // Quotes hide delimiters and line ends; blank lines are no records.
    EXPECT_EQ(dlib::count_delimited_fields("\"a;b\";c\r\n\r\n\"x\ny\";z", ';', 30, 0), (counts{1, 1}));
    // CR alone ends a record; a line of spaces is a record without delimiter.
    EXPECT_EQ(dlib::count_delimited_fields("a;b\rc;d\n   \n", ';', 30, 0), (counts{1, 1, 0}));
    // The largest number of records and the start offset are honoured.
    EXPECT_EQ(dlib::count_delimited_fields("a;b\nc;d;e\nf\n", ';', 2, 0), (counts{1, 2}));
    // Offset 4 is the "c" after the four bytes "a;b\n", so the first record is not counted.
    EXPECT_EQ(dlib::count_delimited_fields("a;b\nc;d;e\nf\n", ';', 30, 4), (counts{2, 0}));
    // Empty text has no record at all, which differs from one record with a count of 0.
    EXPECT_EQ(dlib::count_delimited_fields("", ';', 30, 0), counts{});
}

TEST(delimited_records, detects_the_delimiter)
{
    struct row
    {
        const char* what;
        std::string text;
        std::string name;
        char expected;
    };
    // Without a .csv name, three records with equal counts are needed. In "a;b,c,d" the comma wins
    // with 2 per record against 1 for the semicolon. When counts differ, a .csv name falls back to
    // the first record: "a,b,c;d" has two commas and one semicolon, so the comma is taken.
    const std::vector<row> rows = {
        {"tsv name wins over content", "a;b\nc;d\n", "DATA.TSV", '\t'},
        {"tab name", "plain", "x.tab", '\t'},
        {"two records are too few for a text", "a;b\nc;d\n", "notes.txt", 0},
        {"one record is enough for a csv", "a;b\nc;d\n", "table.csv", ';'},
        {"single record csv", "name;city", "t.CSV", ';'},
        {"three records", "a;b\nc;d\ne;f\n", "notes.txt", ';'},
        {"tie goes to the earlier candidate", "a;b,c\nd;e,f\ng;h,i\n", "x", ';'},
        {"higher score wins", "a;b,c,d\ne;f,g,h\ni;j,k,l\n", "x", ','},
        {"unequal counts do not qualify", "a,b,c\nd,e,f\ng,h,i,j\n", "x", 0},
        {"csv fallback takes the first record's most", "a,b,c;d\ne,f,g\nh,i,j,k\n", "x.csv", ','},
        {"csv fallback ignores zero", "abc\ndef\n", "x.csv", 0},
        {"quoted delimiters are not counted", "\"a,b\";c\n\"d,e\";f\n\"g\";h\n", "x", ';'},
        {"quoted line end keeps one record", "a;\"b\nc\"\nd;e\nf;g\n", "x", ';'},
        {"blank line between records", "a|b\n\nc|d\n\ne|f\n", "x", '|'},
        {"line of spaces breaks the equal count", "a;b\n  \nc;d\ne;f\n", "x", 0},
        {"pipes", "a|b|c\nd|e|f\ng|h|i\n", "x", '|'},
        {"tabs", "a\tb\nc\td\ne\tf\n", "x", '\t'},
        {"prose", "Hello, world.\nThis is text.\n", "x", 0},
    };
    for (const auto& r : rows)
        EXPECT_EQ(show(dlib::detect_delimiter(r.text, r.name)), show(r.expected)) << r.what;
}

TEST(delimited_records, finds_the_header_of_imposed_columns)
{
    // The names are given in lower case without accents; header cells such as "Nom" or "Prénom"
    // are folded before they are compared.
    const std::vector<std::string> names = {"nom", "prenom", "email"};
    struct row
    {
        const char* what;
        std::string text;
        std::string name;
        char expected;
    };
    // Candidates are ranked by matched names, then by number of fields, then by order.
    // "nom;x,prenom,email" matches one name when split at semicolons and two at commas, so the
    // comma wins. "nom;x,email" gives one match and two fields either way, so the earlier
    // semicolon stays. A one-column .csv has no real delimiter and gets the unit separator, or the
    // comma if the text already contains that character.
    const std::vector<row> rows = {
        {"tab header in a text file", "Nom\tVille\nDupont\tParis\nMartin\tLyon\n", "a.txt", '\t'},
        {"semicolon header with the accent folded", "Pr\xC3\xA9nom;Ville\nJean;Paris\nAnne;Lyon\n", "a.txt", ';'},
        {"sep line first", "sep=|\nID|Email\n1|a@b.c\n", "export.csv", '|'},
        {"sep line in capitals", "SEP=|\r\nID|Email\r\n1|a@b.c\r\n2|d@e.f\r\n", "export.txt", '|'},
        {"two names, one line after the header", "Nom;Email\nDupont;d@x.fr\n", "a.txt", 0},
        {"two names, two lines after the header", "Nom;Email\nDupont;d@x.fr\nMartin;m@x.fr\n", "a.txt", ';'},
        {"records after the header must fit", "Nom;Email\nDupont;d@x.fr;extra\nMartin;m@x.fr\n", "a.txt", 0},
        {"csv name needs no records", "Nom;Email\n", "a.csv", ';'},
        {"one-column header in a csv", "Email\na@b.c\nd@e.f\n", "a.csv", '\x1F'},
        {"one-column header, unit separator taken", "Email\na\x1F" "b\n", "a.csv", ','},
        {"one-column header in a tsv", "Email\na@b.c\n", "a.tsv", '\t'},
        {"one-column header in a text", "Email\na@b.c\n", "a.txt", 0},
        {"header further down, blank lines skipped", "Export\n\n   \nNom,Ville\nA,B\nC,D\n", "a.txt", ','},
        {"more matches win", "nom;x,prenom,email\n", "a.csv", ','},
        {"equal matches: more fields win", "nom;x,email,y,z\n", "a.csv", ','},
        {"full equality keeps the earlier", "nom;x,email\n", "a.csv", ';'},
        {"quoted names count", "\"Nom\",\"Email\"\n\"a\",\"b\"\n\"c\",\"d\"\n", "a.txt", ','},
        {"no header", "alpha;beta\ngamma;delta\n", "a.csv", 0},
    };
    for (const auto& r : rows)
        EXPECT_EQ(show(dlib::imposed_columns_delimiter(r.text, names, r.name)), show(r.expected)) << r.what;

    // Without names to look for there is no header to find, even in a .csv file.
    EXPECT_EQ(dlib::imposed_columns_delimiter("Nom;Email\n", {}, "a.csv"), 0);

    // Only 16 non-blank lines are read.
    std::string late;
    for (int i = 0; i < 16; ++i)
        late += "line " + std::to_string(i) + "\n";
    // The header is the 17th non-blank line here, one too late.
    EXPECT_EQ(dlib::imposed_columns_delimiter(late + "Nom;Email\n", names, "a.csv"), 0);
    // Dropping the first line makes the header the 16th, the last one read.
    EXPECT_EQ(dlib::imposed_columns_delimiter(late.substr(late.find('\n') + 1) + "Nom;Email\n", names, "a.csv"), ';');
    // A line too long to be a header is counted and skipped.
    EXPECT_EQ(dlib::imposed_columns_delimiter("Nom;" + std::string(65532, 'x') + "\nVille;Pays\n", names, "a.csv"),
              ';');
    // "Nom;" plus 65,532 letters is 65,536 bytes and still passes as a header. One byte more and
    // the line is skipped, and "Ville;Pays" holds none of the names.
    EXPECT_EQ(dlib::imposed_columns_delimiter("Nom;" + std::string(65533, 'x') + "\nVille;Pays\n", names, "a.csv"),
              0);
}

TEST(delimited_records, splits_a_table_into_cells)
{
    std::vector<dlib::csv_cell> cells;
    ASSERT_TRUE(dlib::split_csv_record("a,\"b \"\"q\"\" ,x\",c", ',', cells));
    // ASSERT stops the test here, because the lines below index into the cells.
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(cells[1].text, "b \"q\" ,x");
    EXPECT_TRUE(cells[1].quoted);
    // Offsets are bytes of the raw record between the enclosing quotes, with the end exclusive.
    // The range 3 to 13 spans ten bytes while the text has eight characters, since each doubled
    // quote becomes one.
    EXPECT_EQ(cells[1].begin, 3u);
    EXPECT_EQ(cells[1].end, 13u);
    EXPECT_FALSE(cells[2].quoted);
    EXPECT_EQ(cells[2].column, 2u);
    EXPECT_EQ(cells[2].begin, 15u);

    // Rows and columns count from 0. An empty line makes a row with one empty cell, unlike in
    // count_delimited_fields, where blank lines are skipped.
    struct shape
    {
        std::uint64_t row, column, begin, end;
        const char* text;
    };
    const auto check = [&](const std::string& text, char delim, const std::vector<shape>& expected) {
        std::vector<dlib::csv_cell> got;
        // A failed ASSERT leaves this lambda and not the whole test, so the remaining checks still
        // run.
        ASSERT_TRUE(dlib::split_csv_record(text, delim, got)) << text;
        ASSERT_EQ(got.size(), expected.size()) << text;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].row, expected[i].row) << text << " cell " << i;
            EXPECT_EQ(got[i].column, expected[i].column) << text << " cell " << i;
            EXPECT_EQ(got[i].begin, expected[i].begin) << text << " cell " << i;
            EXPECT_EQ(got[i].end, expected[i].end) << text << " cell " << i;
            EXPECT_EQ(got[i].text, expected[i].text) << text << " cell " << i;
        }
    };
    // CR LF, a final line end opening no row, a delimiter before a line end.
    check("a;b\r\nc;\r\n", ';', {{0, 0, 0, 1, "a"}, {0, 1, 2, 3, "b"}, {1, 0, 5, 6, "c"}, {1, 1, 7, 7, ""}});
    // A text ending in a delimiter, an empty line, a lone CR.
    check("a\n\nb\rc;", ';', {{0, 0, 0, 1, "a"}, {1, 0, 2, 2, ""}, {2, 0, 3, 4, "b"}, {3, 0, 5, 6, "c"}, {3, 1, 7, 7, ""}});
    // A quoted field across a line end; quotes inside an unquoted field.
    check("\"x\ny\";a\"b\n", ';', {{0, 0, 1, 4, "x\ny"}, {0, 1, 6, 9, "a\"b"}});
    // Empty text gives no cell, not one empty cell.
    check("", ';', {});

    // Splitting fails when a quote is still open at the end, or when anything but a delimiter or
    // line end follows a closing quote, as the "b" does in the second text.
    EXPECT_FALSE(dlib::split_csv_record("\"never closed", ',', cells));
    EXPECT_FALSE(dlib::split_csv_record("\"a\"b,c", ',', cells));
    EXPECT_TRUE(dlib::split_csv_record("\"a\"\r\n", ',', cells));
}

TEST(delimited_records, trims_blank_range)
{
    // The range is half-open: "a b" occupies bytes 3 to 5, so last is 6, and the blank inside it
    // stays.
    EXPECT_EQ(dlib::trim_blank_range(" \t a b \r\n").first, 3u);
    EXPECT_EQ(dlib::trim_blank_range(" \t a b \r\n").last, 6u);
    // With nothing but blanks, both ends meet at the text's length, which gives an empty range.
    EXPECT_EQ(dlib::trim_blank_range(" \r\n").first, 3u);
    EXPECT_EQ(dlib::trim_blank_range(" \r\n").last, 3u);
    EXPECT_EQ(dlib::trim_blank_range("").last, 0u);
}
